/*
 * Checks how failed system calls become the library's negative status numbers. An error passes
 * through Windows error codes on its way, whether the library recorded it from errno or the
 * caller's own call left it in errno. Codes without an entry of their own end in -1025.
 */
#include <tiff60vl/frame.h>

#include "frame/error_state.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

namespace {

TEST(LastOsError, TranslatedToLibraryStatus) {
  struct Row {
    int32_t windowsCode;
    int32_t status;
  };
  const Row rows[] = {
      {2, -1003},  {3, -1003},  {15, -1003}, {53, -1003}, {123, -1003}, {161, -1003}, {4, -1004},  {110, -1004},
      {5, -1009},  {19, -1009}, {65, -1009}, {6, -1005},  {8, -1006},   {14, -1006},  {84, -1006}, {23, -1007},
      {25, -1007}, {27, -1007}, {38, -1007}, {32, -1025}, {0, -1025},   {-1, -1025},
  };
  for (const Row& row : rows) EXPECT_EQ(vl::systemErrorStatus(row.windowsCode), row.status) << row.windowsCode;
  // errno values arrive in the Windows numbering first.
  vl::setLastOsErrorFromErrno(ENOENT);
  // On Linux ENOENT is 2 as well, so this line alone proves little; EACCES is 13 there and has to
  // be renumbered to reach -1009.
  EXPECT_EQ(vl::lastOsError(), 2);
  EXPECT_EQ(TIF_TranslateSystemError(), -1003);
  vl::setLastOsErrorFromErrno(EACCES);
  EXPECT_EQ(TIF_TranslateSystemError(), -1009);
  // No error is not reported as success: 0 also gives the general status -1025.
  vl::setLastOsErrorFromErrno(0);
  EXPECT_EQ(TIF_TranslateSystemError(), -1025);
}

// The status of the calling thread's own failed system call, with no library call between.
TEST(LastOsError, CallersOwnFailedCallIsTranslated) {
  struct Row {
    const char* what;
    std::function<int()> call;
    int32_t status;
  };
  const Row rows[] = {
      {"missing file", [] { return ::open("/nonexistent-folder/chart.tif", O_RDONLY); }, -1003},
      {"folder opened for writing", [] { return ::open("/", O_WRONLY); }, -1009},
      {"closed descriptor", [] { return ::close(-1); }, -1005},
  };
  for (const Row& row : rows) {
    // Without this older error the test could not show that a newer errno of the caller takes
    // precedence over what the library recorded.
    vl::setLastOsErrorFromErrno(ESPIPE);  // an earlier failure of the library's own
    ASSERT_EQ(row.call(), -1) << row.what;
    EXPECT_EQ(TIF_TranslateSystemError(), row.status) << row.what;
  }
}

}  // namespace
