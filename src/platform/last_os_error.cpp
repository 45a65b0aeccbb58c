// The last operating-system error, kept in the original platform's numbers.
#include "platform/platform.h"
#include "platform/system_error.h"

#include <cerrno>

namespace vl {

namespace {

// The thread's errno is its last operating-system error. A number the library sets itself may say
// more than errno can (path not found beside file not found); it stands while errno still holds
// the value it had when the number was set, and any later failure of the system replaces it.
struct NotedError {
  int32_t windowsCode = 0;
  int errnoValue = 0;
};
thread_local NotedError t_noted;

}  // namespace

int32_t lastOsError() {
  const int now = errno;
  return now == t_noted.errnoValue ? t_noted.windowsCode : windowsErrorFromErrno(now);
}

void setLastOsError(int32_t windowsCode) {
  t_noted = {windowsCode, errno};
}

void setLastOsErrorFromErrno(int err) {
  errno = err;
  t_noted = {windowsErrorFromErrno(err), err};
}

}  // namespace vl
