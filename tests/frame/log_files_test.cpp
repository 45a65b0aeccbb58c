/*
 * Checks the two routines that append text to files. AppendLogMessage returns the number of bytes
 * written and uses the stored log path when it is given none; WriteTransientAudit writes to a
 * fixed file name in the current folder. Both the log path and the current folder belong to the
 * whole process, so the tests restore them.
 */
#include <tiff60vl/frame.h>

#include "platform/scoped_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <string>

using vltest::scoped::readFile;
using vltest::scoped::ScopedEnv;
using vltest::scoped::TempFolder;
using vltest::scoped::writeFile;

namespace {

class LogFile : public testing::Test {
 protected:
  void TearDown() override { SetLogFilePath(oldPath_); }
  // The initialiser runs before the test body, so it catches the path before the test can change
  // it.
  const char* oldPath_ = GetLogFilePath();
  TempFolder folder_;
};

TEST_F(LogFile, DefaultPathInTheStateFolder) {
  ScopedEnv state("XDG_STATE_HOME", folder_ / "state");
  SetLogFilePath(nullptr);
  EXPECT_EQ(GetLogFilePath(), nullptr);
  // The default path is worked out by this first append, not by the setter, so the environment has
  // to be in place by now. The result is 5 because the line feed is written as CR LF.
  EXPECT_EQ(AppendLogMessage(nullptr, "one\n"), 5);
  const std::string expected = folder_ / "state/tiff60vl/TIFF60VL.log";
  ASSERT_NE(GetLogFilePath(), nullptr);
  EXPECT_EQ(GetLogFilePath(), expected);
  EXPECT_EQ(AppendLogMessage(nullptr, "two"), 3);
  EXPECT_EQ(readFile(expected), "one\r\ntwo");
}

TEST_F(LogFile, LineEndsBecomeCrLf) {
  const std::string path = folder_ / "a.log";
  writeFile(path, "old\r\n");
  struct Row {
    const char* text;
    int32_t written;
    const char* appended;
  };
  const Row rows[] = {
      {"a\nb\n", 6, "a\r\nb\r\n"},
      {"c\r\nd", 4, "c\r\nd"},  // a pair already there stays one pair
      {"\n\n", 4, "\r\n\r\n"},
      {"", 0, ""},
  };
  // Grows with every row, so each append must also leave the earlier text untouched.
  std::string expected = "old\r\n";
  for (const Row& row : rows) {
    EXPECT_EQ(AppendLogMessage(path.c_str(), row.text), row.written) << row.text;
    expected += row.appended;
  }
  EXPECT_EQ(AppendLogMessage(path.c_str(), nullptr), 0);
  EXPECT_EQ(readFile(path), expected);
  // A given path does not become the stored one.
  SetLogFilePath(nullptr);
  AppendLogMessage(path.c_str(), "x");
  EXPECT_EQ(GetLogFilePath(), nullptr);
}

TEST_F(LogFile, FailureKeepsTheOldLog) {
  const std::string path = folder_ / "full.log";
  writeFile(path, "kept\r\n");
  {
    vltest::scoped::ScopedFileSizeLimit limit(16);
    // A write stopped by the limit could leave part of the text behind; the log must come back to
    // just its old line, and the answer is 0 rather than a partial count.
    EXPECT_EQ(AppendLogMessage(path.c_str(), "this text does not fit under the limit\n"), 0);
  }
  EXPECT_EQ(readFile(path), "kept\r\n");
  EXPECT_EQ(AppendLogMessage((folder_ / "no/such/folder.log").c_str(), "x"), 0);
  EXPECT_EQ(AppendLogMessage(folder_.path().c_str(), "x"), 0) << "a folder is no log";
}

TEST(TransientAudit, TimestampTextAndLineFeed) {
  TempFolder folder;
  std::string oldDir = std::filesystem::current_path().string();
  // The audit file name is relative, so the test has to move into its own folder and back out
  // again at the end.
  ASSERT_EQ(::chdir(folder.path().c_str()), 0);
  EXPECT_EQ(WriteTransientAudit("x", 1, 1), 1);
  EXPECT_EQ(WriteTransientAudit("y", 0, 0), 1);
  // The second argument asks for the line feed and a third argument of 1 for the timestamp; 2
  // gives none, so "z" directly follows "y". The line feed stays a single byte here, unlike in the
  // log.
  EXPECT_EQ(WriteTransientAudit("z", 1, 2), 1);
  std::string text = readFile("TmpAuditFile.txt");
  EXPECT_TRUE(std::regex_match(text, std::regex("[0-2][0-9]:[0-5][0-9]:[0-6][0-9]: x\nyz\n"))) << text;
  // A file that cannot be opened is no failure.
  std::filesystem::remove("TmpAuditFile.txt");
  // A folder with the audit file's name makes the open fail.
  std::filesystem::create_directory("TmpAuditFile.txt");
  EXPECT_EQ(WriteTransientAudit("x", 1, 1), 1);
  ASSERT_EQ(::chdir(oldDir.c_str()), 0);
}

}  // namespace
