// The transient audit file in the current folder.
#include <tiff60vl/frame.h>

#include <cstdio>
#include <ctime>

extern "C" {

// Appends text to TmpAuditFile.txt in the current folder, opening and closing it on each call,
// with a local time prefix or a line end when that flag is exactly 1; the result is 1 even when
// the file cannot be opened.
int32_t WriteTransientAudit(const char* text, int32_t newline, int32_t timestamp) {
  std::FILE* file = std::fopen("TmpAuditFile.txt", "a");
  if (!file) return 1;
  if (timestamp == 1) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local)) std::fprintf(file, "%02d:%02d:%02d: ", local.tm_hour, local.tm_min, local.tm_sec);
  }
  if (text) std::fputs(text, file);
  if (newline == 1) {
    std::fputc('\n', file);
    std::fflush(file);
  }
  std::fclose(file);
  return 1;
}

}  // extern "C"
