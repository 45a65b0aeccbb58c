/*
 * Checks who answers a message box. A routine set by the caller receives text and style, and its
 * answer is passed back; after a reset the default routine logs and prints the text.
 */
#include <tiff60vl/frame.h>

#include "platform/platform.h"
#include "platform/scoped_files.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string g_shownText;
uint32_t g_shownStyle = 0;

int32_t answerNo(const char* text, uint32_t style) {
  g_shownText = text;
  g_shownStyle = style;
  return 7;
}

TEST(MessageBox, CallerRoutineThenDefault) {
  EXPECT_EQ(SetMessageBoxRoutine(answerNo), nullptr) << "the default is not handed out";
  EXPECT_EQ(GetMessageToScreen("Error writing palette index tables", 0x10), 7);
  EXPECT_EQ(g_shownText, "Error writing palette index tables");
  EXPECT_EQ(g_shownStyle, 0x10u);
  // Null brings the default back and returns the routine it replaces.
  EXPECT_EQ(SetMessageBoxRoutine(nullptr), answerNo);

  // The default answers OK and leaves the text in the log file and on standard error.
  vltest::scoped::TempFolder folder;
  const std::string log = folder / "box.log";
  // The log path outlives this test, so the old one is put back before the temporary folder goes.
  const char* oldLog = GetLogFilePath();
  SetLogFilePath(log.c_str());
  testing::internal::CaptureStderr();
  EXPECT_EQ(vl::showMessageBox("No Georef Info!", vl::kMessageBoxOk), vl::kMessageBoxAnswerOk);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "No Georef Info!\n");
  // The log line ends in CR LF, standard error in a plain line feed.
  EXPECT_EQ(vltest::scoped::readFile(log), "No Georef Info!\r\n");
  SetLogFilePath(oldLog);
}

}  // namespace
