// Error and warning routing of the TIFF layer into the library frame.
#include "tifflayer/layer_errors.h"

#include "frame/error_state.h"
#include "frame/frame_settings.h"
#include "platform/platform.h"

#include <tiff60vl/frame.h>

#include <dlfcn.h>

#include <mutex>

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

const void* module_base(const void* address) {
  Dl_info info{};
  return address != nullptr && ::dladdr(address, &info) != 0 ? info.dli_fbase : nullptr;
}

// libtiff's handler as it stood when this library was loaded: before any caller of ours could
// replace it, unless the caller did so before loading us.
TIFFErrorHandler g_handler_at_load = nullptr;
__attribute__((constructor)) void note_handler_at_load() {
  g_handler_at_load = TIFFSetWarningHandler(nullptr);
  TIFFSetWarningHandler(g_handler_at_load);
}

// libtiff's built-in handler lives in libtiff's own code; a handler anywhere else is the caller's,
// whenever it was installed. Where libtiff is built into the same module as we are, the module
// cannot tell them apart and the handler at load decides.
bool is_builtin_handler(TIFFErrorHandler handler) {
  if (handler == nullptr) return true;
  // Where the two modules lie does not change while the process runs: asked of the loader once.
  static const void* const libtiff = module_base(reinterpret_cast<const void*>(&::TIFFWarning));
  static const void* const ours = module_base(reinterpret_cast<const void*>(&layer_warning_handler));
  if (libtiff == nullptr || libtiff == ours) return handler == g_handler_at_load;
  return module_base(reinterpret_cast<const void*>(handler)) == libtiff;
}

// libtiff offers no way to read its handlers but to replace them and put them back. The peek is
// serialised, so that no warning of ours meets the handlers while they are out.
std::mutex g_peek_lock;

}  // namespace

// The layer's warnings are dropped unless the caller has put a warning handler of its own into libtiff.
int layer_warning_handler(TIFF*, void*, const char*, const char*, va_list) {
  std::lock_guard guard(g_peek_lock);
  const TIFFErrorHandler current = TIFFSetWarningHandler(nullptr);
  TIFFSetWarningHandler(current);
  const TIFFErrorHandlerExt current_ext = TIFFSetWarningHandlerExt(nullptr);
  TIFFSetWarningHandlerExt(current_ext);
  return current_ext == nullptr && is_builtin_handler(current) ? 1 : 0;
}

void layer_note_system_error(int posix_errno) {
  recordSystemError(posix_errno);
}

void layer_note_open_error(int posix_errno, const char* path, bool creating) {
  recordOpenError(posix_errno, path, creating);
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
