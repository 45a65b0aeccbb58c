// The operating system's error numbers as the library reports them: errno mapped onto the Windows numbers.
#pragma once

#include <cstdint>

namespace vl {

/// The Windows error numbers that the library's texts, status codes and callers know.
enum WindowsError : int32_t {
  kWinSuccess = 0,
  kWinFileNotFound = 2,
  kWinPathNotFound = 3,
  kWinTooManyOpenFiles = 4,
  kWinAccessDenied = 5,
  kWinInvalidHandle = 6,
  kWinNotEnoughMemory = 8,
  kWinNotSameDevice = 17,
  kWinWriteProtect = 19,
  kWinNotReady = 21,
  kWinDataError = 23,
  kWinSeekError = 25,
  kWinGeneralFailure = 31,
  kWinSharingViolation = 32,
  kWinLockViolation = 33,
  kWinHandleEof = 38,
  kWinNotSupported = 50,
  kWinBadNetPath = 53,
  kWinNetAccessDenied = 65,
  kWinFileExists = 80,
  kWinInvalidParameter = 87,
  kWinBrokenPipe = 109,
  kWinDiskFull = 112,
  kWinInvalidName = 123,
  kWinDirNotEmpty = 145,
  kWinBusy = 170,
  kWinFileTooLarge = 223,
  kWinFileInvalid = 1006,     // a mapping of an empty file
  kWinUserMappedFile = 1224,  // a cut of a file that another opener has mapped
};

/// The Windows error number for an errno value. 0 stays 0; an errno the table does not know
/// becomes kWinGeneralFailure, never a raw errno that could be mistaken for a Windows number.
int32_t windowsErrorFromErrno(int err) noexcept;

/// windowsErrorFromErrno(errno), read at the call.
int32_t lastWindowsError() noexcept;

/// The Windows error number of errno value err from opening path. POSIX gives ENOENT both for a missing
/// file and for a missing folder on its way: a missing folder (always, when the opening was to create
/// the file) is "path not found" (3), a missing file in a folder that is there "file not found" (2).
int32_t windowsErrorOfOpen(int err, const char* path, bool creating) noexcept;

}  // namespace vl
