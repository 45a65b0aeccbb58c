// How the TIFF layer reports errors, warnings and failed system calls.
#pragma once

#include <cstdarg>

#include <tiffio.h>

namespace vl {

// An error of the layer under `module`: goes to the last-error text.
void layer_error(const char* module, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void layer_verror(const char* module, const char* fmt, va_list ap);
// A warning of the layer: discarded unless the caller installed a warning hook with libtiff.
void layer_vwarning(const char* module, const char* fmt, va_list ap);

// Per-file handlers given to libtiff through its open options.
int layer_error_handler(TIFF* file, void* user, const char* module, const char* fmt, va_list ap);
int layer_warning_handler(TIFF* file, void* user, const char* module, const char* fmt, va_list ap);


// The last system error and the numbered open errors of a failed open.
void layer_note_system_error(int posix_errno);
// The same for a failed open of path (with O_CREAT when creating): a missing folder is told as such.
void layer_note_open_error(int posix_errno, const char* path, bool creating);
void layer_clear_errors();
void layer_open_error(int number);

}  // namespace vl

namespace vl {
// Shows a message to the user through the message-box hook (style: OK button).
void layer_message_box(const char* text);
}  // namespace vl
