// The library's log file: its path and appending text with CR LF line ends.
#include <tiff60vl/frame.h>

#include "frame/api_guard.h"
#include "platform/platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

constexpr const char* kLogFileName = "TIFF60VL.log";

const char* g_logFilePath = nullptr;
std::string g_defaultLogFilePath;

// Every line feed not already behind a carriage return becomes CR LF.
std::string withCrLf(const char* text) {
  std::string out;
  out.reserve(std::strlen(text) * 2);
  char previous = '\0';
  for (const char* p = text; *p; previous = *p++) {
    if (*p == '\n' && previous != '\r') out += '\r';
    out += *p;
  }
  return out;
}

// One append; on any failure the file is cut back to its old end.
int32_t appendToFile(const char* path, const std::string& bytes) {
  int fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return 0;
  struct stat info;
  off_t oldSize = ::fstat(fd, &info) == 0 ? info.st_size : -1;
  std::size_t done = 0;
  while (oldSize >= 0 && done < bytes.size()) {
    ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, oldSize + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  bool ok = oldSize >= 0 && done == bytes.size();
  if (!ok && oldSize >= 0) (void)::ftruncate(fd, oldSize);
  ok = ::close(fd) == 0 && ok;
  return ok ? static_cast<int32_t>(done) : 0;
}

}  // namespace

extern "C" {

const char* SetLogFilePath(const char* path) { return g_logFilePath = path; }

const char* GetLogFilePath(void) { return g_logFilePath; }

int32_t AppendLogMessage(const char* path, const char* text) {
  return vl::guardApi<int32_t>(0, [&]() -> int32_t {
    if (!path) {
      if (!g_logFilePath) {
        std::string folder = vl::stateFolder();
        if (folder.empty()) return 0;
        g_defaultLogFilePath = folder + "/" + kLogFileName;
        g_logFilePath = g_defaultLogFilePath.c_str();
      }
      path = g_logFilePath;
    }
    if (!text || !*text) return 0;
    return appendToFile(path, withCrLf(text));
  });
}

}  // extern "C"
