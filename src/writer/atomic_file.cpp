// Files replaced in one step: a temporary beside the target, flushed, then renamed.
#include "writer/atomic_file.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vl {
namespace {

// Builds a file under a dot-prefixed temporary name in the target's folder and moves it over the
// target once its bytes are flushed. AtomicFile::create opens the temporary, the caller writes
// through fd(), then commit flushes, closes and renames; a commit that fails ends in abort, which
// deletes the temporary. A non-empty temp_ marks a pending temporary, so commit is refused without
// a successful create before it. write_file_atomically runs the whole sequence and leaves cleanup
// on its early returns to the destructor.
std::string folder_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t mode_for(const std::string& target) {
  struct stat sb {};
  if (::stat(target.c_str(), &sb) == 0) return sb.st_mode & 07777;
  // The umask can only be read by setting it, so it is put back at once; a mask of 022 gives mode
  // 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

bool AtomicFile::create(const std::string& target) {
  abort();
  if (target.empty() || target.back() == '/') {
    errno = EINVAL;
    return false;
  }
  target_ = target;
  const std::string folder = folder_of(target);
  std::string pattern = (folder == "/" ? std::string("/") : folder + "/") + "." + base_of(target) + ".XXXXXX";
  // mkostemp writes the chosen name over the X's, so it needs a writable, NUL-terminated copy.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return false;
  fd_ = fd;
  temp_ = name.data();
  ::fchmod(fd_, mode_for(target));
  return true;
}

bool AtomicFile::commit() {
  if (temp_.empty()) {
    errno = EINVAL;
    return false;
  }
  int err = 0;
  if (fd_ >= 0) {
    if (::fsync(fd_) != 0) err = errno;
    if (::close(fd_) != 0 && err == 0) err = errno;
    fd_ = -1;
  } else {
    // The owner closed the descriptor; the data still has to reach the disk before the rename.
    const int fd = ::open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) err = errno != 0 ? errno : EIO;
    if (fd >= 0) ::close(fd);
  }
  if (err == 0 && ::rename(temp_.c_str(), target_.c_str()) != 0) err = errno;
  if (err != 0) {
    abort();
    errno = err;
    return false;
  }
  // The temporary name no longer exists after the rename; clearing it keeps the destructor from
  // unlinking anything.
  temp_.clear();
  return true;
}

void AtomicFile::abort() {
  // close and unlink may change errno, and callers read it after the destructor has run on a
  // failed write.
  const int saved = errno;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
  errno = saved;
}

bool write_file_atomically(const std::string& path, std::string_view bytes) {
  AtomicFile file;
  if (!file.create(path)) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(file.fd(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return file.commit();
}

}  // namespace vl
