// CMappedFile: opening, mapping, closing and the object's own state.
#include <tiff60vl/fileio.h>

#include "fileio/open_policy_table.h"
#include "fileio/share_lock.h"
#include "platform/platform.h"
#include "platform/system_error.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>

namespace {

using namespace vl::fileio;

constexpr intptr_t kInvalidHandle = -1;
// The data must fit both a file offset and the address space.
constexpr uint64_t kMaxDataSize = std::min<uint64_t>(std::numeric_limits<off_t>::max(), std::numeric_limits<size_t>::max());
constexpr int32_t kRefusedPolicy = 12;

const char* openErrorMessage(int32_t error, bool readOnly) {
  switch (error) {
    case vl::kWinFileNotFound:
      return readOnly ? "Requested file not found!" : "Specified file doesn't exist!";
    case vl::kWinPathNotFound:
      return "Requested path not found!";
    case vl::kWinSharingViolation:
      return "Sharing violation!";
    case vl::kWinFileExists:
      return "Unable to open/create requested file!";
    case vl::kWinInvalidParameter:
      return "Invalid PARAM for CreateFile ()!";
    default: {
      thread_local char formatted[64];
      std::snprintf(formatted, sizeof formatted, "OpenCreateMappedFile fails, err = %d", error);
      return formatted;
    }
  }
}

// A descriptor of 0, 1 or 2 would read as the "closed" handle value 0 or be mistaken for a standard stream.
int moveAboveStandardStreams(int fd) {
  if (fd > STDERR_FILENO) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  close(fd);
  return moved;
}

// Reserves the room behind the end with real blocks where the file system can, so that a full disk shows here
// and not as a fault on the first write into the view.
int extendFile(int fd, off_t oldSize, off_t newSize) {
  const int err = posix_fallocate(fd, oldSize, newSize - oldSize);
  if (err == 0) return 0;
  if (err != EOPNOTSUPP && err != ENOSYS && err != EINVAL) return err;
  return ftruncate(fd, newSize) == 0 ? 0 : errno;
}

}  // namespace

CMappedFile::CMappedFile() {
  resetToInitialState();
}

CMappedFile::CMappedFile(const char* fileName, MappdFileUsePolicy policy) {
  resetToInitialState();
  if (policy != MappdFileReadExclusive && policy != MappdFileReadShared) {
    fail(kRefusedPolicy, "Inappropriate request to open ReadOnly file!");
  }
  openAndMap(fileName, policy, 0);
}

CMappedFile::CMappedFile(const char* fileName, MappdFileUsePolicy policy, uint32_t extraSize) {
  resetToInitialState();
  OpenCreateMappedFile(fileName, policy, extraSize);
}

CMappedFile::~CMappedFile() {
  CloseMappedFile();
}

void CMappedFile::resetToInitialState() {
  m_hfHandle = kInvalidHandle;
  m_hmHandle = 0;
  m_pbyFileBaseAddr = nullptr;
  m_pbyCurWriteAddr = nullptr;
  m_szFileName[0] = '\0';
  m_ulCurFileOffset = 0;
  m_ulFileSize = 0;
  m_ulFileAccess = 0;
  m_ulShareMode = 0;
  m_lpsaSecurity = nullptr;
  m_ulCreateFlag = 0;
  m_ulAttributes = 0;
  m_hTemplateFile = 0;
  m_nFilError = 0;
  m_pszLineEnds.reset();
  m_pszFieldDelimiters.reset();
  m_pszLineContinuation.reset();
  m_nLineEnds = 0;
  m_nFieldDelimiters = 0;
  m_nLineContinuation = 0;
  m_enumTmpFileUsePolicy = TempFileCreateNew;
  m_enumLogFilePolicy = LogFileOpenExisting;
  m_ulFilePointer = 0;
  m_bWritable = false;
  rebuildCharacterTables();
}

void CMappedFile::rebuildCharacterTables() {
  std::memset(m_isLineEnd, 0, sizeof m_isLineEnd);
  std::memset(m_delimiterNumber, 0, sizeof m_delimiterNumber);
  for (int32_t i = 0; m_pszLineEnds && i < m_nLineEnds; ++i) m_isLineEnd[static_cast<uint8_t>(m_pszLineEnds[i])] = true;
  for (int32_t i = m_nFieldDelimiters - 1; m_pszFieldDelimiters && i >= 0; --i) {
    m_delimiterNumber[static_cast<uint8_t>(m_pszFieldDelimiters[i])] = i + 1;
  }
}

void CMappedFile::fail(int32_t code, const char* message) {
  m_nFilError = code;
  // A refused policy reaches no system call; every other failure is the system's, told to the thread.
  if (code != kRefusedPolicy) vl::recordOsError(code);
  throw sMapdFileException(code, message);
}

size_t CMappedFile::OpenCreateMappedFile(const char* fileName, MappdFileUsePolicy policy, uint32_t extraSize) {
  // Re-opening an open object must not leak its descriptor and view, so what is open is closed first.
  CloseMappedFile();
  resetToInitialState();
  if (policy < MappdFilePrivateTemp || policy > MappdFileReadShared) {
    fail(kRefusedPolicy, "Inappropriate request to open ReadWrite file!");
  }
  openAndMap(fileName, policy, extraSize);
  return m_ulFileSize;
}

void CMappedFile::openAndMap(const char* fileName, MappdFileUsePolicy policy, uint32_t extraSize) {
  const OpenPolicy& row = kOpenPolicies[policy];
  m_ulFileAccess = row.access;
  m_ulShareMode = row.share;
  m_ulAttributes = row.attributes;
  switch (row.creation) {
    case Creation::ByTempPolicy:
      m_ulCreateFlag = m_enumTmpFileUsePolicy == TempFileCreateNew ? kCreateAlways : kOpenAlways;
      break;
    case Creation::ByLogPolicy:
      m_ulCreateFlag = m_enumLogFilePolicy == LogFileCreateNew ? kCreateAlways : kOpenAlways;
      break;
    case Creation::Existing:
      m_ulCreateFlag = kOpenExisting;
      break;
  }
  const bool writable = (m_ulFileAccess & kAccessWrite) != 0;
  const bool readOnlyView = m_ulAttributes == kAttributeReadOnly;
  const bool creating = m_ulCreateFlag != kOpenExisting;
  auto failOpen = [&](int32_t error) { fail(error, openErrorMessage(error, !writable)); };

  if (fileName == nullptr) failOpen(vl::kWinInvalidParameter);
  if (fileName[0] == '\0') failOpen(vl::kWinPathNotFound);

  // Non-blocking so that a FIFO under the name cannot hang the opening; only regular files are accepted below.
  int flags = (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  if (creating) flags |= O_CREAT;
  int fd = open(fileName, flags, 0666);
  if (fd < 0) {
    failOpen(vl::windowsErrorOfOpen(errno, fileName, creating));
  }
  fd = moveAboveStandardStreams(fd);
  if (fd < 0) failOpen(vl::lastWindowsError());
  auto failWithClose = [&](int32_t error, const char* message) {
    close(fd);
    fail(error, message);
  };

  struct stat info {};
  if (fstat(fd, &info) != 0) failWithClose(vl::lastWindowsError(), openErrorMessage(vl::lastWindowsError(), !writable));
  // A folder or device opens on POSIX but is no file to map; the file service refuses those as access denied.
  if (!S_ISREG(info.st_mode)) failWithClose(vl::kWinAccessDenied, openErrorMessage(vl::kWinAccessDenied, !writable));
  if (const int status = fcntl(fd, F_GETFL); status != -1) fcntl(fd, F_SETFL, status & ~O_NONBLOCK);

  const ShareClass shareClass = shareClassOf(m_ulFileAccess, m_ulShareMode);
  if (const int32_t shareError = acquireShareLock(fd, shareClass)) {
    failWithClose(shareError, openErrorMessage(shareError, !writable));
  }
  // Emptied only once the lock is ours, and never under another opener's view.
  if (m_ulCreateFlag == kCreateAlways && info.st_size != 0) {
    if (!takeCutRight(fd, shareClass)) {
      failWithClose(vl::kWinUserMappedFile, openErrorMessage(vl::kWinUserMappedFile, !writable));
    }
    const bool emptied = ftruncate(fd, 0) == 0;
    const int32_t error = vl::lastWindowsError();
    releaseCutRight(fd, shareClass);
    if (!emptied) failWithClose(error, openErrorMessage(error, !writable));
    info.st_size = 0;
  }

  const char* const kMapHandleFailure = "Unable to create map handle for requested file!";
  const uint64_t oldSize = static_cast<uint64_t>(info.st_size);
  const uint64_t dataSize = oldSize + extraSize;
  if (oldSize > kMaxDataSize - extraSize) failWithClose(vl::kWinNotEnoughMemory, kMapHandleFailure);
  if (dataSize == 0) failWithClose(vl::kWinFileInvalid, kMapHandleFailure);
  // A read-only mapping cannot reach past the end of its file: bytes there would fault on the first read.
  if (!writable && extraSize != 0) failWithClose(vl::kWinAccessDenied, kMapHandleFailure);
  if (extraSize != 0) {
    if (const int err = extendFile(fd, static_cast<off_t>(oldSize), static_cast<off_t>(dataSize))) {
      failWithClose(vl::windowsErrorFromErrno(err), kMapHandleFailure);
    }
  }

  const int protection = readOnlyView ? PROT_READ : PROT_READ | PROT_WRITE;
  void* view = mmap(nullptr, static_cast<size_t>(dataSize), protection, MAP_SHARED, fd, 0);
  if (view == MAP_FAILED) {
    const int32_t error = vl::lastWindowsError();
    // The room reserved for this opening goes with it.
    if (extraSize != 0) {
      const bool restored = ftruncate(fd, static_cast<off_t>(oldSize)) == 0;
      static_cast<void>(restored);  // otherwise the file keeps the zero bytes of the room
    }
    failWithClose(error, "Unable to map requested file!");
  }

  m_hfHandle = fd;
  m_hmHandle = static_cast<intptr_t>(dataSize);
  m_pbyFileBaseAddr = static_cast<uint8_t*>(view);
  m_ulFileSize = static_cast<size_t>(dataSize);
  m_ulFilePointer = static_cast<size_t>(oldSize);
  m_ulCurFileOffset = extraSize != 0 ? static_cast<size_t>(oldSize) : 0;
  m_bWritable = !readOnlyView;
  syncWriteAddr();
  const size_t nameLength = std::strlen(fileName);
  const char* keep =
      nameLength > sizeof m_szFileName - 1 ? fileName + nameLength - (sizeof m_szFileName - 1) : fileName;
  std::snprintf(m_szFileName, sizeof m_szFileName, "%s", keep);
}

void CMappedFile::CloseMappedFile() {
  if (!IsFileOpen()) return;
  const int fd = static_cast<int>(m_hfHandle);
  const bool cutOnClose = m_ulCreateFlag != kOpenExisting;
  size_t endOfFile = m_ulFilePointer;
  if (cutOnClose && m_ulFilePointer != m_ulCurFileOffset) {
    // A writer that filled the view directly and never moved the offset still keeps its text: the text up to
    // the first zero byte is taken as written, as long as it does not reach past the old end of the file.
    if (m_ulCurFileOffset == 0 && m_pbyFileBaseAddr != nullptr) {
      const size_t text = strnlen(reinterpret_cast<const char*>(m_pbyFileBaseAddr), m_ulFileSize);
      if (text >= 1 && text <= m_ulFilePointer) m_ulCurFileOffset = text;
    }
    endOfFile = m_ulCurFileOffset;
  }
  // An offset moved past the data must not grow the file with bytes that were never part of it.
  if (endOfFile > m_ulFileSize) endOfFile = m_ulFileSize;
  munmap(m_pbyFileBaseAddr, static_cast<size_t>(m_hmHandle));
  m_pbyFileBaseAddr = nullptr;
  m_pbyCurWriteAddr = nullptr;
  m_hmHandle = 0;
  // Closing reports nothing: a file that cannot be cut, because another opener still maps it or the cut
  // fails, keeps its reserved room as trailing zero bytes.
  if (cutOnClose && takeCutRight(fd, shareClassOf(m_ulFileAccess, m_ulShareMode))) {
    const bool cut = ftruncate(fd, static_cast<off_t>(endOfFile)) == 0;
    static_cast<void>(cut);
  }
  close(fd);
  m_hfHandle = 0;
  m_bWritable = false;
}

int32_t CMappedFile::GetFileError() {
  return m_nFilError;
}

uint8_t* CMappedFile::GetMappedAddr(size_t& size) {
  size = m_ulFileSize;
  return m_pbyFileBaseAddr;
}

uint8_t* CMappedFile::GetMappedAddr(uint32_t& size) {
  size_t whole = 0;
  uint8_t* const data = GetMappedAddr(whole);
  size = whole < std::numeric_limits<uint32_t>::max() ? static_cast<uint32_t>(whole) : std::numeric_limits<uint32_t>::max();
  return data;
}

int32_t CMappedFile::MapSysMem(void* address, size_t size) {
  if (m_pbyFileBaseAddr != nullptr || m_hfHandle != kInvalidHandle) return 0;
  if (address == nullptr || size == 0 || size > kMaxDataSize) return 0;
  m_pbyFileBaseAddr = static_cast<uint8_t*>(address);
  m_ulFileSize = size;
  m_bWritable = true;
  return 1;
}

// The offset may be set anywhere, the write position follows it for the dump; writes never go through it. The
// sum is taken on the integer value because a pointer may not be formed beyond the end of its data.
void CMappedFile::syncWriteAddr() {
  m_pbyCurWriteAddr =
      m_pbyFileBaseAddr == nullptr
          ? nullptr
          : reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(m_pbyFileBaseAddr) + m_ulCurFileOffset);
}

void CMappedFile::UpdateFileOffset(size_t offset) {
  m_ulCurFileOffset = offset;
  syncWriteAddr();
}

int32_t CMappedFile::IsFileOpen() const {
  const bool fileOpen = m_hfHandle != 0 && m_hfHandle != kInvalidHandle;
  const bool mapped = m_hmHandle != 0 && m_hmHandle != kInvalidHandle;
  return fileOpen && mapped ? 1 : 0;
}

namespace {

// Replaces a parsing set with a private copy; on an empty text nothing changes.
int32_t storeCharacterSet(const char* text, std::unique_ptr<char[]>& set, int32_t& count) {
  if (text == nullptr || text[0] == '\0') return 0;
  const size_t length = std::strlen(text);
  set.reset();
  count = 0;
  if (length > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return 0;
  set.reset(new (std::nothrow) char[length + 1]);
  if (!set) return 0;
  std::memcpy(set.get(), text, length + 1);
  count = static_cast<int32_t>(length);
  return count;
}

}  // namespace

int32_t CMappedFile::SpecifyLineEnds(const char* lineEnds) {
  const int32_t stored = storeCharacterSet(lineEnds, m_pszLineEnds, m_nLineEnds);
  rebuildCharacterTables();
  return stored;
}

int32_t CMappedFile::SpecifyRecordDelimiters(const char* delimiters) {
  const int32_t stored = storeCharacterSet(delimiters, m_pszFieldDelimiters, m_nFieldDelimiters);
  rebuildCharacterTables();
  return stored;
}

int32_t CMappedFile::SpecifyLineContinuation(const char* marker) {
  const int32_t stored = storeCharacterSet(marker, m_pszLineContinuation, m_nLineContinuation);
  rebuildCharacterTables();
  return stored;
}
