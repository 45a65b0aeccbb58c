// Reading a whole file with a cap on its size, so that a path at an endless source (a device, a pipe) is
// refused instead of filling the memory.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>

namespace vl {

enum class CappedRead { Read, Failed, TooLarge };

/// Reads path into text when it holds at most cap bytes; Failed with errno set when it cannot be opened or
/// read, TooLarge past the cap (text then unchanged).
inline CappedRead readFileCapped(const char* path, std::size_t cap, std::string& text) {
  if (path == nullptr) {
    errno = EINVAL;
    return CappedRead::Failed;
  }
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return CappedRead::Failed;
  std::string content;
  char chunk[16 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      errno = err;
      return CappedRead::Failed;
    }
    if (n == 0) break;
    if (content.size() + static_cast<std::size_t>(n) > cap) {
      ::close(fd);
      return CappedRead::TooLarge;
    }
    content.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  text = std::move(content);
  return CappedRead::Read;
}

}  // namespace vl
