// The last operating-system error, kept in the original platform's numbers.
#include "platform/platform.h"
#include "platform/system_error.h"

namespace vl {

namespace {
int32_t g_lastOsError = 0;
}

int32_t lastOsError() {
  return g_lastOsError;
}

void setLastOsError(int32_t windowsCode) {
  g_lastOsError = windowsCode;
}

void setLastOsErrorFromErrno(int err) {
  g_lastOsError = windowsErrorFromErrno(err);
}

}  // namespace vl
