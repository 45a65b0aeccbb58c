/*
 * Checks how errno values turn into Windows error numbers: listed values through a table, values
 * outside it through the general failure code, and last the call that reads errno by itself.
 */
#include "platform/system_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// Several errno values may share one number: EACCES, EPERM and EISDIR all give 5, so a result
// cannot be turned back into its errno.
TEST(SystemError, ErrnoToWindowsNumbers) {
  struct Row {
    int err;
    int32_t expected;
  };
  // clang-format off
  const Row rows[] = {
      {0, 0},           {ENOENT, 2},   {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {EMFILE, 4},  {EACCES, 5},
      {EPERM, 5},       {EISDIR, 5},   {EBADF, 6},   {ENOMEM, 8},       {EROFS, 19},  {EIO, 23},
      {ESPIPE, 25},     {ENODATA, 38}, {ETXTBSY, 32}, {EAGAIN, 32},     {EEXIST, 80}, {EINVAL, 87},
      {ENOSPC, 112},    {EFBIG, 223},
  };
  // clang-format on
  for (const Row& row : rows) EXPECT_EQ(vl::windowsErrorFromErrno(row.err), row.expected) << "errno " << row.err;
}

TEST(SystemError, UnknownErrnoIsAGeneralFailureNotARawNumber) {
  // An unlisted errno never passes as itself: ECHILD (10) would read as Windows 10, "bad environment".
  EXPECT_EQ(vl::windowsErrorFromErrno(ECHILD), vl::kWinGeneralFailure);
  EXPECT_EQ(vl::windowsErrorFromErrno(-1), vl::kWinGeneralFailure);
  EXPECT_EQ(vl::windowsErrorFromErrno(100000), vl::kWinGeneralFailure);
  // lastWindowsError takes no argument, so errno is set right before the call; ENOENT gives 2, as
  // in the table.
  errno = ENOENT;
  EXPECT_EQ(vl::lastWindowsError(), 2);
}

}  // namespace
