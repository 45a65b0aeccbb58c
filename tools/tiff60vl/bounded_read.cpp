// Capped reads of files and input lines.
#include "bounded_read.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vlcli {

bool readCapped(const std::string& path, size_t cap, const char* what, std::string& text, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  std::string content;
  char chunk[64 * 1024];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    // A signal that interrupts the read is no failure; the same read is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = path + ": " + std::strerror(errno);
      ok = false;
      break;
    }
    if (n == 0) break;
    // Tested before appending, so content never exceeds cap; a file of exactly cap bytes passes.
    if (content.size() + static_cast<size_t>(n) > cap) {
      error = path + ": more than " + std::to_string(cap) + " bytes, the most " + what + " may hold";
      ok = false;
      break;
    }
    content.append(chunk, static_cast<size_t>(n));
  }
  ::close(fd);
  // text changes only on success; after a failure the caller still has its old value.
  if (ok) text = std::move(content);
  return ok;
}

bool getLineCapped(std::istream& in, std::string& line, size_t cap, bool& tooLong) {
  line.clear();
  tooLong = false;
  std::streambuf* buffer = in.rdbuf();
  bool any = false;
  for (;;) {
    const int c = buffer->sbumpc();
    if (c == std::char_traits<char>::eof()) {
      // A last line without a newline still counts: "abc" at the end returns true with eofbit
      // alone, and the next call returns false with failbit too.
      in.setstate(any ? std::ios::eofbit : std::ios::eofbit | std::ios::failbit);
      return any;
    }
    any = true;
    if (c == '\n') return true;
    // Past the cap, characters are still consumed, so the next call starts at a fresh line.
    if (line.size() < cap)
      line.push_back(static_cast<char>(c));
    else
      tooLong = true;
  }
}

}  // namespace vlcli
