// The last operating-system error, kept in the original platform's numbers.
#include "platform/platform.h"
#include "platform/system_error.h"

namespace vl {
namespace {

// Recorded at the failure itself: errno cannot serve, since whatever runs after a failure (closing what
// was half opened, a message box that makes its log folder) may set it again before the caller asks.
thread_local int32_t t_lastOsError = 0;

}  // namespace

int32_t lastOsError() {
  return t_lastOsError;
}

void recordOsError(int32_t code) {
  t_lastOsError = code;
}

void setLastOsErrorFromErrno(int err) {
  t_lastOsError = windowsErrorFromErrno(err);
}

}  // namespace vl
