// Advisory locks that give POSIX openers the sharing rules of the open policies.
#include "fileio/share_lock.h"

#include "fileio/open_policy_table.h"
#include "platform/system_error.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace vl::fileio {
namespace {

// Readers and Writers both tolerate their own kind and exclude the other, which one shared/exclusive lock
// cannot say. Two lock bytes far past any real data can: an opener read-locks the bytes of its class and then
// checks that nobody else holds the bytes it excludes. Read locks only, because a read-only descriptor may not
// take a write lock. Two openers racing into a conflict may both see each other and both fail, but never both
// succeed.
constexpr off_t kReadersByte = 0x7FFFFFFFFFFFFF00;
constexpr off_t kWritersByte = kReadersByte + 1;

// A shared writer that cuts its file on closing holds the file alone for that moment; openers of its class
// wait that out instead of failing.
constexpr int kCutWaitAttempts = 50;
constexpr auto kCutWaitStep = std::chrono::milliseconds(1);

enum class Outcome { Taken, Busy, Excluded };  // Busy: the own lock was refused; Excluded: the probe failed

bool conflicts(int err) {
  return err == EAGAIN || err == EACCES;
}

Outcome flockFallback(int fd, ShareClass shareClass) {
  // Whole-file locks know only shared and exclusive: Readers and Writers then share the file.
  const int operation = (shareClass == ShareClass::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  if (flock(fd, operation) == 0) return Outcome::Taken;
  return errno == EWOULDBLOCK ? Outcome::Busy : Outcome::Taken;
}

#ifdef F_OFD_SETLK
struct flock byteLock(short type, off_t start, off_t length) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  return lock;
}

// 1 when someone else holds the byte, 0 when it is free, -1 when the system cannot tell.
int heldByOthers(int fd, off_t byte) {
  struct flock probe = byteLock(F_WRLCK, byte, 1);
  if (fcntl(fd, F_OFD_GETLK, &probe) != 0) return -1;
  return probe.l_type != F_UNLCK ? 1 : 0;
}

Outcome ofdLock(int fd, ShareClass shareClass) {
  // own: the bytes this opener holds; excluded: the bytes nobody else may hold.
  off_t own = kReadersByte;
  off_t ownLength = 2;
  off_t excluded = kReadersByte;
  off_t excludedLength = 2;
  if (shareClass == ShareClass::Readers) {
    ownLength = 1;
    excluded = kWritersByte;
    excludedLength = 1;
  } else if (shareClass == ShareClass::Writers) {
    own = kWritersByte;
    ownLength = 1;
    excludedLength = 1;
  }
  struct flock mine = byteLock(F_RDLCK, own, ownLength);
  if (fcntl(fd, F_OFD_SETLK, &mine) != 0) {
    if (conflicts(errno)) return Outcome::Busy;
    return flockFallback(fd, shareClass);
  }
  for (off_t byte = excluded; byte < excluded + excludedLength; ++byte) {
    if (heldByOthers(fd, byte) != 1) continue;
    struct flock release = byteLock(F_UNLCK, own, ownLength);
    fcntl(fd, F_OFD_SETLK, &release);
    return Outcome::Excluded;
  }
  return Outcome::Taken;
}
#endif

}  // namespace

ShareClass shareClassOf(uint32_t access, uint32_t share) {
  if (share == kShareNone) return ShareClass::Exclusive;
  return (access & kAccessWrite) != 0 ? ShareClass::Writers : ShareClass::Readers;
}

int32_t acquireShareLock(int fd, ShareClass shareClass) {
  for (int attempt = 0;; ++attempt) {
#ifdef F_OFD_SETLK
    const Outcome outcome = ofdLock(fd, shareClass);
#else
    const Outcome outcome = flockFallback(fd, shareClass);
#endif
    if (outcome == Outcome::Taken) return 0;
    if (outcome == Outcome::Excluded || shareClass != ShareClass::Writers || attempt == kCutWaitAttempts) {
      return kWinSharingViolation;
    }
    std::this_thread::sleep_for(kCutWaitStep);
  }
}

// Cutting a file under another opener's view would turn that opener's next access past the new end into a
// fault, so a shared writer cuts only while it holds the file alone, and the file service refuses the cut
// otherwise too. The write lock on the Writers byte keeps new shared writers out until the lock is given back.
bool takeCutRight(int fd, ShareClass shareClass) {
  if (shareClass != ShareClass::Writers) return true;
#ifdef F_OFD_SETLK
  struct flock alone = byteLock(F_WRLCK, kWritersByte, 1);
  if (fcntl(fd, F_OFD_SETLK, &alone) != 0 && conflicts(errno)) return false;
#endif
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    releaseCutRight(fd, shareClass);
    return false;
  }
  return true;
}

void releaseCutRight(int fd, ShareClass shareClass) {
  if (shareClass != ShareClass::Writers) return;
#ifdef F_OFD_SETLK
  struct flock shared = byteLock(F_RDLCK, kWritersByte, 1);
  fcntl(fd, F_OFD_SETLK, &shared);
#endif
  flock(fd, LOCK_SH | LOCK_NB);
}

}  // namespace vl::fileio
