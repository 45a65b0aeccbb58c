// The library's log file: its path and appending text with CR LF line ends.
#include <atomic>
#include <mutex>
#include <tiff60vl/frame.h>

#include "platform/api_guard.h"
#include "platform/platform.h"

#include <tiff60vl/fileio.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

constexpr const char* kLogFileName = "TIFF60VL.log";

std::atomic<const char*> g_logFilePath{nullptr};
// The default path is made once, by whichever thread appends first without a path of its own.
std::mutex g_defaultPathLock;
std::string g_defaultLogFilePath;

// Opens the log with room behind its end, writes the text there with CR LF line ends and
// closes, which cuts the file at the new end. Room is twice the text plus the converter's
// zero, so that even a text of line feeds alone fits; on any failure the file is cut back
// to its old end.
int32_t appendToFile(const char* path, const char* text) {
  std::size_t length = std::strlen(text);
  if (length > (UINT32_MAX - 1) / 2) return 0;
  CMappedFile file;
  file.OpenCreateMappedFile(path, MappdFileSharedLog, static_cast<uint32_t>(2 * length + 1));
  const size_t oldEnd = file.GetCurFileOffset();
  int32_t written = file.WriteASCIIToFile(text, MappdFileIgnoreTerminator);
  if (written < 0) {
    file.UpdateFileOffset(oldEnd);
    written = 0;
  }
  file.CloseMappedFile();
  return written;
}

}  // namespace

extern "C" {

const char* SetLogFilePath(const char* path) {
  return g_logFilePath = path;
}

const char* GetLogFilePath(void) {
  return g_logFilePath;
}

int32_t AppendLogMessage(const char* path, const char* text) {
  return vl::guardApi<int32_t>(0, [&]() -> int32_t {
    if (!path) {
      if (!g_logFilePath.load()) {
        std::lock_guard guard(g_defaultPathLock);
        if (!g_logFilePath.load()) {
          if (g_defaultLogFilePath.empty()) {
            std::string folder = vl::stateFolder();
            if (folder.empty()) return 0;
            g_defaultLogFilePath = folder + "/" + kLogFileName;
          }
          g_logFilePath = g_defaultLogFilePath.c_str();
        }
      }
      path = g_logFilePath.load();
    }
    if (!text || !*text) return 0;
    return appendToFile(path, text);
  });
}

}  // extern "C"
