// Error and warning routing of the TIFF layer.
#include "tifflayer/layer_errors.h"

#include <cstdio>
#include <cstring>

namespace vl {
namespace {

char g_last_error[512];
int g_last_system_error;
int g_last_open_error;

}  // namespace

const char* layer_last_error_text() { return g_last_error; }

void layer_verror(const char* module, const char* fmt, va_list ap) {
  size_t used = 0;
  if (module != nullptr) {
    const int n = std::snprintf(g_last_error, sizeof g_last_error, "%s: ", module);
    used = n < 0 ? 0 : static_cast<size_t>(n) < sizeof g_last_error ? static_cast<size_t>(n) : sizeof g_last_error - 1;
  }
  std::vsnprintf(g_last_error + used, sizeof g_last_error - used, fmt, ap);
}

void layer_error(const char* module, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  layer_verror(module, fmt, ap);
  va_end(ap);
}

void layer_vwarning(const char*, const char*, va_list) {}

int layer_error_handler(TIFF*, void*, const char* module, const char* fmt, va_list ap) {
  layer_verror(module, fmt, ap);
  return 1;
}

int layer_warning_handler(TIFF*, void*, const char*, const char*, va_list) {
  // 0 hands the warning on to libtiff's process-wide handler, which the layer clears at start-up, so a
  // warning reaches a caller only through a hook the caller installed.
  return 0;
}

void layer_note_system_error(int posix_errno) { g_last_system_error = posix_errno; }
void layer_clear_errors() {
  g_last_error[0] = '\0';
  g_last_system_error = 0;
}
void layer_open_error(int number) { g_last_open_error = number; }

}  // namespace vl
namespace vl { int layer_error_reset_mode() { return 1; } }
namespace vl { void layer_message_box(const char* text) { std::fprintf(stderr, "%s\n", text); } }
