// The last-error text, the last system error and the numbered-error box, as the library's own code reaches them.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace vl {

/// Size of the last-error text with its NUL.
inline constexpr std::size_t kLastErrorTextSize = 512;

/// The TIFF error handler (libtiff's TIFFErrorHandler form): "module: " when module is not
/// null, then the formatted message, cut to fit the last-error text.
void tiffErrorHandler(const char* module, const char* format, va_list args);

/// tiffErrorHandler with the arguments in place.
void setLastErrorText(const char* module, const char* format, ...) __attribute__((format(printf, 2, 3)));

/// What a file open does first: with error reset mode 1, empties the last-error text and
/// sets the last system error to 0; with any other mode, nothing.
void applyErrorReset();

/// Records errno value err as the last OS error and as the last system error, both in the
/// Windows numbers; what file operations do when they fail.
void recordSystemError(int err);
/// The same for errno value err from opening path, ENOENT told apart as a missing folder (3) or file (2).
void recordOpenError(int err, const char* path, bool creating);

/// The library status of a system error in the Windows numbering (TIF_TranslateSystemError's table).
int32_t systemErrorStatus(int32_t windowsCode);

/// Text of a numbered error, or "!!!!! Unknown Error Code !!!!!".
const char* numberedErrorText(int32_t number);

/// Shows numbered error n in a message box (the table's text) and notes n as the error shown.
void showNumberedError(int32_t number);
int32_t shownErrorNumber();

/// The number of the last failed open (0: cannot be opened, 3: not a readable TIFF file).
void setLastOpenErrorNumber(int32_t number);
int32_t lastOpenErrorNumber();

}  // namespace vl
