// The exported directory dumps: of bytes, of a named file, and into a ".ttx" file beside it.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <tiff60vl/diag.h>
#include <tiff60vl/fileio.h>
#include <tiff60vl/frame.h>

#include "diag/dir_dump.h"
#include "frame/error_state.h"
#include "platform/platform.h"
#include "platform/atomic_file.h"

namespace {

// Caps on the dump text, each counting one byte for the terminating zero: a full dump into no
// buffer keeps at most 179999 characters. The first two apply only where the caller supplies no
// buffer.
constexpr size_t kFullDumpBuffer = 180000;
constexpr size_t kDumpBuffer = 100000;
constexpr size_t kLogDumpBuffer = 200000;

// The dump text of a named file, headed by its name; false when the file cannot be mapped.
bool file_dump_text(const char* name, int dir_index, int print_mode, std::string& text) {
  if (name == nullptr) return false;
  try {
    // The mapping lasts only until the try block ends, so the dump has to be copied into text
    // before the return.
    CMappedFile file(name, MappdFileReadShared);
    size_t size = 0;
    const uint8_t* bytes = file.GetMappedAddr(size);
    text = "\r\nTIFF/Geo Header Info for file ";
    text += name;
    text += "\r\n";
    // The result is dropped: a mapped file that is not a classic TIFF still yields true, with at
    // least the heading in text.
    vl::dump_tiff_directory(bytes, size, dir_index, print_mode, text);
    return true;
  } catch (const sMapdFileException& e) {
    vl::setLastErrorText("PrintTifHdrForFile", "%s: %s", name, e.message != nullptr ? e.message : "cannot open");
    return false;
  }
}

std::string ttx_path(const std::string& name) { return vl::withExtension(name, ".ttx"); }

}  // namespace

// Returns the dump's status, not a length, and delivers whatever text was produced even when that
// status is -1. A non-null buffer must already hold a NUL-terminated text, because the dump is
// added behind it.
extern "C" TIFF60VL_API int PrintTifHdr(const uint8_t* bytes, size_t size, int dirIndex, int printMode,
                                        int /*unused*/, char* buffer, size_t bufferSize, int /*order*/) {
  std::string text;
  const int rc = vl::dump_tiff_directory(bytes, size, dirIndex, printMode, text);
  if (buffer == nullptr)
    std::fwrite(text.data(), 1, text.size(), stdout);
  else
    vl::append_to_buffer(buffer, bufferSize, text);
  return rc;
}

extern "C" TIFF60VL_API int32_t PrintTifHdrForFile(const char* fileName, int dirIndex, int printMode,
                                                   int /*unused*/, char* buffer, size_t bufferSize, int /*order*/) {
  std::string text;
  if (!file_dump_text(fileName, dirIndex, printMode, text)) return -1;
  // The cap holds without a buffer too, since the cut text also goes to the log and its length is
  // the return value.
  const size_t capacity = buffer != nullptr ? bufferSize : (printMode == 1 ? kFullDumpBuffer : kDumpBuffer);
  // Without this exit, capacity - 1 would wrap to the largest size_t and nothing would be cut.
  if (capacity == 0) return 0;
  if (text.size() > capacity - 1) text.resize(capacity - 1);
  if (buffer != nullptr) {
    // Makes the buffer an empty text, so the append starts at its first byte and old content is
    // replaced.
    buffer[0] = '\0';
    vl::append_to_buffer(buffer, bufferSize, text);
  }
  if (GetLogFilePath() != nullptr) AppendLogMessage(nullptr, text.c_str());
  return static_cast<int32_t>(text.size());
}

extern "C" TIFF60VL_API int32_t LogTifHdrForFile(const char* fileName, int dirIndex, int printMode, int dumpMode,
                                                 const char* extraText, int /*order*/) {
  std::string text;
  if (!file_dump_text(fileName, dirIndex, printMode, text)) return -1;
  const size_t capacity = (printMode == 1 || dumpMode == 1) ? kLogDumpBuffer : kDumpBuffer;
  if (text.size() > capacity - 1) text.resize(capacity - 1);
  // Taken before the extra text is added, so the returned length covers the dump alone.
  const auto length = static_cast<int32_t>(text.size());
  if (extraText != nullptr && *extraText != '\0') {
    const size_t n = std::strlen(extraText);
    std::vector<char> converted(2 * n + 1);
    const int32_t m = CMappedFile::ConvertLineEndsOnOutput(extraText, converted.data(), static_cast<int32_t>(2 * n - 1));
    text.append(converted.data(), static_cast<size_t>(m));
  }
  const std::string path = ttx_path(fileName);
  if (!vl::write_file_atomically(path, text)) {
    // errno is read first, before building the message can overwrite it.
    vl::recordSystemError(errno);
    vl::setLastErrorText("LogTifHdrForFile", "%s: cannot be written", path.c_str());
    return -1;
  }
  return length;
}
