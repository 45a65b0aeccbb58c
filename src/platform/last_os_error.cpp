// The last operating-system error, kept in the original platform's numbers.
#include "platform/platform.h"
#include "platform/system_error.h"

#include <cerrno>

namespace vl {

// The thread's errno is its last operating-system error, as the last error of a Windows thread is:
// a failed call of the library and a failed call of the caller's own both leave it there.
int32_t lastOsError() {
  return windowsErrorFromErrno(errno);
}

void setLastOsErrorFromErrno(int err) {
  errno = err;
}

}  // namespace vl
