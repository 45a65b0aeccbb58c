// Files replaced in one step: made without a name (or under a temporary one), flushed, then put in place.
#include "platform/atomic_file.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <tiff60vl/writer.h>

namespace vl {
namespace {

std::atomic<bool> g_allow_unnamed{true};

// Named temporaries of writes in progress, for a signal handler to remove: a slot is claimed (1) while its
// name is copied in and only then published (2), so that the handler never reads half a name.
constexpr size_t kSlots = 32;
constexpr size_t kNameRoom = 4096;
struct PendingSlot {
  std::atomic<int> state{0};
  char name[kNameRoom];
};
std::array<PendingSlot, kSlots> g_pending;

int publish_pending(const std::string& name) {
  if (name.size() >= kNameRoom) return -1;
  for (size_t i = 0; i < kSlots; ++i) {
    int expected = 0;
    if (!g_pending[i].state.compare_exchange_strong(expected, 1)) continue;
    std::memcpy(g_pending[i].name, name.c_str(), name.size() + 1);
    g_pending[i].state.store(2);
    return static_cast<int>(i);
  }
  return -1;
}

void withdraw_pending(int slot) {
  if (slot >= 0) g_pending[static_cast<size_t>(slot)].state.store(0);
}

std::string folder_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string temp_pattern(const std::string& target) {
  const std::string folder = folder_of(target);
  return (folder == "/" ? std::string("/") : folder + "/") + "." + base_of(target) + ".";
}

mode_t mode_for(const std::string& target) {
  struct stat sb {};
  if (::stat(target.c_str(), &sb) == 0) return sb.st_mode & 07777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Catchable signals wait while a complete file takes its name, so that a Ctrl-C there leaves either the
// previous file or the new one, and no second name.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

 private:
  sigset_t previous_{};
};

}  // namespace

void allow_unnamed_files(bool allow) { g_allow_unnamed = allow; }

bool AtomicFile::create_unnamed(const std::string& folder) {
#ifdef O_TMPFILE
  // The file gets its name through /proc/self/fd; without /proc it could never be named.
  if (!g_allow_unnamed || ::access("/proc/self/fd", X_OK) != 0) return false;
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return false;  // EOPNOTSUPP, EISDIR, EINVAL...: the folder's file system has no unnamed files
  fd_ = fd;
  return true;
#else
  (void)folder;
  return false;
#endif
}

bool AtomicFile::create_named(const std::string& /*folder*/) {
  std::string pattern = temp_pattern(target_) + "XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // No signal between the file's making and its announcement to the handler that would remove it.
  SignalsHeld held;
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return false;
  fd_ = fd;
  temp_ = name.data();
  slot_ = publish_pending(temp_);
  return true;
}

bool AtomicFile::create(const std::string& target) {
  abort();
  if (target.empty() || target.back() == '/') {
    errno = EINVAL;
    return false;
  }
  target_ = target;
  const std::string folder = folder_of(target);
  if (!create_unnamed(folder) && !create_named(folder)) return false;
  ::fchmod(fd_, mode_for(target));
  return true;
}

int AtomicFile::share_fd() const {
  if (fd_ < 0) {
    errno = EBADF;
    return -1;
  }
  return ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
}

bool AtomicFile::link_into_place() {
  char proc[64];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd_);
  SignalsHeld held;
  if (::linkat(AT_FDCWD, proc, AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno != EEXIST) return false;
  // A previous file: the new one is named beside it and renamed over it, which replaces it in one step.
  std::random_device random;
  for (int attempt = 0; attempt < 64; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
    const std::string name = temp_pattern(target_) + suffix;
    if (::linkat(AT_FDCWD, proc, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    if (::rename(name.c_str(), target_.c_str()) == 0) return true;
    const int err = errno;
    ::unlink(name.c_str());
    errno = err;
    return false;
  }
  errno = EEXIST;
  return false;
}

bool AtomicFile::commit() {
  if (fd_ < 0) {
    errno = EINVAL;
    return false;
  }
  int err = 0;
  if (::fsync(fd_) != 0) err = errno;
  if (err == 0) {
    if (temp_.empty()) {
      if (!link_into_place()) err = errno;
    } else if (::rename(temp_.c_str(), target_.c_str()) != 0) {
      err = errno;
    }
  }
  if (err != 0) {
    abort();
    errno = err;
    return false;
  }
  withdraw_pending(slot_);
  slot_ = -1;
  temp_.clear();
  const int rc = ::close(fd_);
  fd_ = -1;
  (void)rc;  // the data reached the disk with fsync and the file has its name
  return true;
}

void AtomicFile::abort() {
  const int saved = errno;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  withdraw_pending(slot_);
  slot_ = -1;
  temp_.clear();
  if (fd_ >= 0) ::close(fd_);  // an unnamed file goes with its last descriptor
  fd_ = -1;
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

extern "C" TIFF60VL_API void TIF_DiscardPendingWrites(void) {
  // Async-signal-safe: atomics and unlink only.
  for (auto& slot : vl::g_pending)
    if (slot.state.load() == 2) ::unlink(slot.name);
}

struct VLPendingFile {
  vl::AtomicFile file;
};

extern "C" TIFF60VL_API VLPendingFile* TIF_CreatePendingFile(const char* path) {
  if (path == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  auto* pending = new (std::nothrow) VLPendingFile;
  if (pending == nullptr) {
    errno = ENOMEM;
    return nullptr;
  }
  bool made = false;
  try {
    made = pending->file.create(path);
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
  }
  if (!made) {
    const int err = errno;
    delete pending;
    errno = err;
    return nullptr;
  }
  return pending;
}

extern "C" TIFF60VL_API int TIF_PendingFileDescriptor(const VLPendingFile* file) {
  if (file == nullptr) {
    errno = EBADF;
    return -1;
  }
  return file->file.fd();
}

extern "C" TIFF60VL_API int TIF_CommitPendingFile(VLPendingFile* file) {
  if (file == nullptr) {
    errno = EINVAL;
    return -1;
  }
  const bool done = file->file.commit();
  const int err = errno;
  delete file;
  errno = err;
  return done ? 0 : -1;
}

extern "C" TIFF60VL_API void TIF_DiscardPendingFile(VLPendingFile* file) { delete file; }
