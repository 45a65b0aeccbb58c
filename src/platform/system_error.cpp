// The one table that turns errno values into the Windows error numbers the library reports.
#include "platform/system_error.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace vl {
namespace {

struct ErrnoMapping {
  int errnoValue;
  WindowsError windowsError;
};

// Where POSIX gives one errno to what Windows tells apart (ENOENT for a missing file and for a
// missing folder), the caller that knows more refines the number; the table gives the common one.
// A path beyond the length limit reads as "path not found", as Windows reports for an over-long path.
// clang-format off
constexpr ErrnoMapping kErrnoTable[] = {
    {ENOENT,       kWinFileNotFound},
    {ENOTDIR,      kWinPathNotFound},
    {ENAMETOOLONG, kWinPathNotFound},
    {ELOOP,        kWinPathNotFound},
    {EMFILE,       kWinTooManyOpenFiles},
    {ENFILE,       kWinTooManyOpenFiles},
    {EACCES,       kWinAccessDenied},
    {EPERM,        kWinAccessDenied},
    {EISDIR,       kWinAccessDenied},
    {EBADF,        kWinInvalidHandle},
    {ENOMEM,       kWinNotEnoughMemory},
    {EXDEV,        kWinNotSameDevice},
    {EROFS,        kWinWriteProtect},
    {ENXIO,        kWinNotReady},
    {ENODEV,       kWinNotReady},
    {EIO,          kWinDataError},
    {ESPIPE,       kWinSeekError},
    {ETXTBSY,      kWinSharingViolation},
    {EWOULDBLOCK,  kWinSharingViolation},
    {EDEADLK,      kWinLockViolation},
    {ENOLCK,       kWinLockViolation},
    {ENODATA,      kWinHandleEof},
    {ENOTSUP,      kWinNotSupported},
    {ENOSYS,       kWinNotSupported},
    {ENETUNREACH,  kWinBadNetPath},
    {EHOSTUNREACH, kWinBadNetPath},
    {ENETDOWN,     kWinBadNetPath},
    {ECONNREFUSED, kWinNetAccessDenied},
    {EEXIST,       kWinFileExists},
    {EINVAL,       kWinInvalidParameter},
    {EFAULT,       kWinInvalidParameter},
    {EPIPE,        kWinBrokenPipe},
    {ENOSPC,       kWinDiskFull},
    {EDQUOT,       kWinDiskFull},
    {EILSEQ,       kWinInvalidName},
    {ENOTEMPTY,    kWinDirNotEmpty},
    {EBUSY,        kWinBusy},
    {EFBIG,        kWinFileTooLarge},
    {EOVERFLOW,    kWinFileTooLarge},
};
// clang-format on

// Aliases differ between systems (EAGAIN/EWOULDBLOCK, ENOTSUP/EOPNOTSUPP, EDEADLOCK): a value listed
// twice would make the second row dead, so the table is checked to name each errno once.
constexpr bool eachErrnoOnce() {
  for (const ErrnoMapping& a : kErrnoTable) {
    int seen = 0;
    for (const ErrnoMapping& b : kErrnoTable) seen += a.errnoValue == b.errnoValue ? 1 : 0;
    if (seen != 1) return false;
  }
  return true;
}
static_assert(eachErrnoOnce(), "an errno value appears twice in the table");

}  // namespace

int32_t windowsErrorFromErrno(int err) noexcept {
  if (err == 0) return kWinSuccess;
  for (const ErrnoMapping& row : kErrnoTable) {
    if (row.errnoValue == err) return row.windowsError;
  }
  return kWinGeneralFailure;
}

int32_t lastWindowsError() noexcept {
  return windowsErrorFromErrno(errno);
}

int32_t windowsErrorOfOpen(int err, const char* path, bool creating) noexcept {
  if (err != ENOENT) return windowsErrorFromErrno(err);
  if (creating || path == nullptr || *path == '\0') return kWinPathNotFound;
  try {
    std::string folder(path);
    const size_t slash = folder.find_last_of('/');
    folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash == 0 ? 1 : slash);
    struct stat info {};
    const int saved = errno;
    const bool there = ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    errno = saved;
    return there ? kWinFileNotFound : kWinPathNotFound;
  } catch (...) {
    return kWinFileNotFound;  // no memory to tell the two apart
  }
}

}  // namespace vl
