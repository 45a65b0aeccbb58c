// Error and warning routing of the TIFF layer into the library frame.
#include "tifflayer/layer_errors.h"

#include "frame/error_state.h"
#include "frame/frame_settings.h"
#include "platform/platform.h"

#include <tiff60vl/frame.h>

namespace vl {

void layer_verror(const char* module, const char* fmt, va_list ap) {
  tiffErrorHandler(module, fmt, ap);
}

void layer_error(const char* module, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  layer_verror(module, fmt, ap);
  va_end(ap);
}

int layer_error_handler(TIFF*, void*, const char* module, const char* fmt, va_list ap) {
  layer_verror(module, fmt, ap);
  return 1;
}

namespace {
// libtiff's own warning handler (it prints to standard error), noted before anything can replace it.
TIFFErrorHandler g_default_warning_handler = nullptr;
bool g_default_noted = false;
}  // namespace

void note_default_warning_handler() {
  if (g_default_noted) return;
  g_default_warning_handler = TIFFSetWarningHandler(nullptr);
  TIFFSetWarningHandler(g_default_warning_handler);
  g_default_noted = true;
}

// The layer's warnings are dropped unless the caller has put a warning handler of its own into libtiff.
int layer_warning_handler(TIFF*, void*, const char*, const char*, va_list) {
  const TIFFErrorHandler current = TIFFSetWarningHandler(nullptr);
  TIFFSetWarningHandler(current);
  return current != nullptr && current != g_default_warning_handler ? 0 : 1;
}

void layer_note_system_error(int posix_errno) {
  recordSystemError(posix_errno);
}

void layer_clear_errors() {
  applyErrorReset();
}

void layer_open_error(int number) {
  setLastOpenErrorNumber(number);
  showNumberedError(number);
}

int layer_error_reset_mode() {
  return GetErrorResetMode();
}

void layer_message_box(const char* text) {
  showMessageBox(text, kMessageBoxOk | kMessageBoxIconError);
}

}  // namespace vl
