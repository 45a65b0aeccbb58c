// The last-error text, the last system error and the status codes of system errors.
#include <tiff60vl/frame.h>

#include "frame/error_state.h"
#include "platform/platform.h"
#include "platform/system_error.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Failure state belongs to the thread that failed, as errno does: a thread reads its own.
thread_local char g_lastErrorText[vl::kLastErrorTextSize];
// Holds a Windows number when the record functions below set it, but SetStdLibError stores
// whatever value it is given.
thread_local int32_t g_stdLibError = 0;

struct SystemErrorStatus {
  int32_t windowsCode;
  int32_t status;
};

// clang-format off
constexpr SystemErrorStatus kSystemErrorStatus[] = {
    {2, -1003}, {3, -1003}, {15, -1003}, {53, -1003}, {123, -1003}, {161, -1003},  // cannot be found
    {4, -1004}, {110, -1004},                                                      // cannot be opened
    {5, -1009}, {19, -1009}, {65, -1009},                                          // access refused
    {6, -1005},                                                                    // invalid handle
    {8, -1006}, {14, -1006}, {84, -1006},                                          // out of memory
    {23, -1007}, {25, -1007}, {27, -1007}, {38, -1007},                            // input/output
};
// clang-format on
constexpr int32_t kOtherSystemError = -1025;

}  // namespace

namespace vl {

void tiffErrorHandler(const char* module, const char* format, va_list args) {
  std::size_t used = 0;
  g_lastErrorText[0] = '\0';
  if (module) {
    int n = std::snprintf(g_lastErrorText, sizeof g_lastErrorText, "%s: ", module);
    // snprintf returns the length the whole prefix would have had, not what it wrote. A module
    // name of 600 characters gives n = 602, which is cut to 511, so the size left for the message
    // is 1 and vsnprintf writes just the NUL. Without the cut, the subtraction would wrap to a
    // huge size.
    used = n < 0 ? 0 : std::min(static_cast<std::size_t>(n), sizeof g_lastErrorText - 1);
  }
  if (format) std::vsnprintf(g_lastErrorText + used, sizeof g_lastErrorText - used, format, args);
}

void setLastErrorText(const char* module, const char* format, ...) {
  va_list args;
  va_start(args, format);
  tiffErrorHandler(module, format, args);
  va_end(args);
}

void applyErrorReset() {
  if (GetErrorResetMode() != 1) return;
  Reset_TIFFErrorString();
  ResetStdLibError();
}

int32_t systemErrorStatus(int32_t windowsCode) {
  // A code without a row falls through to the general status: 5 gives -1009, while 0 gives -1025,
  // so success has no status of its own here.
  for (const SystemErrorStatus& row : kSystemErrorStatus)
    if (row.windowsCode == windowsCode) return row.status;
  return kOtherSystemError;
}

void recordSystemError(int err) {
  setLastOsErrorFromErrno(err);
  // Read back after the conversion, so that both records hold the same Windows number and not the
  // errno value.
  g_stdLibError = lastOsError();
}

void recordOpenError(int err, const char* path, bool creating) {
  recordOsError(windowsErrorOfOpen(err, path, creating));
  g_stdLibError = lastOsError();
}

}  // namespace vl

extern "C" {

const char* RetrieveTIFFErrorString(uint32_t* length) {
  // The length leaves out the NUL. The text returned is this thread's own buffer, so the thread's
  // next error or reset changes it under the caller.
  if (length) *length = static_cast<uint32_t>(std::strlen(g_lastErrorText));
  return g_lastErrorText;
}

void Reset_TIFFErrorString(void) {
  g_lastErrorText[0] = '\0';
}

int32_t GetStdLibError(void) {
  return g_stdLibError;
}
int32_t GetTIFFStdLibError(void) {
  return g_stdLibError;
}
int32_t SetStdLibError(int32_t error) {
  // Returns the value just stored, not the one it replaces.
  return g_stdLibError = error;
}
void ResetStdLibError(void) {
  g_stdLibError = 0;
}

int32_t TIF_TranslateSystemError(void) {
  // Works from the last OS error, not from g_stdLibError, so SetStdLibError and ResetStdLibError
  // do not change the result.
  return vl::systemErrorStatus(vl::lastOsError());
}

}  // extern "C"
