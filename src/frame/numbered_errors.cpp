// The numbered-error box and the numbers that go with it.
#include "frame/error_state.h"
#include "frame/numbered_error_table.h"
#include "platform/platform.h"

#include <algorithm>

namespace vl {

namespace {

constexpr const char* kUnknownErrorText = "!!!!! Unknown Error Code !!!!!";

// Per thread, like the rest of the failure state: a thread's failed open reports its own number.
thread_local int32_t g_shownErrorNumber = 0;
thread_local int32_t g_lastOpenErrorNumber = 0;

}  // namespace

const char* numberedErrorText(int32_t number) {
  auto row = std::lower_bound(kNumberedErrors.begin(), kNumberedErrors.end(), number,
                              [](const NumberedError& e, int32_t n) { return e.number < n; });
  // Every text is a literal, so its view is NUL-terminated.
  return row != kNumberedErrors.end() && row->number == number ? row->text.data() : kUnknownErrorText;
}

// The dialog's first line is empty; on this platform the box carries the second line alone.
void showNumberedError(int32_t number) {
  g_shownErrorNumber = number;
  showMessageBox(numberedErrorText(number), kMessageBoxOk | kMessageBoxIconError);
}

int32_t shownErrorNumber() {
  return g_shownErrorNumber;
}

void setLastOpenErrorNumber(int32_t number) {
  g_lastOpenErrorNumber = number;
}
int32_t lastOpenErrorNumber() {
  return g_lastOpenErrorNumber;
}

}  // namespace vl
