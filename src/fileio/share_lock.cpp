// Advisory locks that give POSIX openers the sharing rules of the open policies.
#include "fileio/share_lock.h"

#include "fileio/open_policy_table.h"
#include "platform/system_error.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace vl::fileio {
namespace {

// Readers and Writers both tolerate their own kind and exclude the other, which one shared/exclusive lock
// cannot say. Two lock bytes far past any real data can: an opener read-locks the bytes of its class and then
// checks that nobody else holds the bytes it excludes. Read locks only, because a read-only descriptor may not
// take a write lock. Two openers racing into a conflict may both see each other and both fail, but never both
// succeed.
constexpr off_t kReadersByte = 0x7FFFFFFFFFFFFF00;
constexpr off_t kWritersByte = kReadersByte + 1;

bool conflicts(int err) { return err == EAGAIN || err == EACCES; }

int32_t flockFallback(int fd, ShareClass shareClass) {
  // Whole-file locks know only shared and exclusive: Readers and Writers then share the file.
  const int operation = (shareClass == ShareClass::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  if (flock(fd, operation) == 0) return 0;
  return errno == EWOULDBLOCK ? kWinSharingViolation : 0;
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

int32_t ofdLock(int fd, ShareClass shareClass) {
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
    if (conflicts(errno)) return kWinSharingViolation;
    return flockFallback(fd, shareClass);
  }
  for (off_t byte = excluded; byte < excluded + excludedLength; ++byte) {
    if (heldByOthers(fd, byte) != 1) continue;
    struct flock release = byteLock(F_UNLCK, own, ownLength);
    fcntl(fd, F_OFD_SETLK, &release);
    return kWinSharingViolation;
  }
  return 0;
}
#endif

}  // namespace

ShareClass shareClassOf(uint32_t access, uint32_t share) {
  if (share == kShareNone) return ShareClass::Exclusive;
  return (access & kAccessWrite) != 0 ? ShareClass::Writers : ShareClass::Readers;
}

int32_t acquireShareLock(int fd, ShareClass shareClass) {
#ifdef F_OFD_SETLK
  return ofdLock(fd, shareClass);
#else
  return flockFallback(fd, shareClass);
#endif
}

}  // namespace vl::fileio
