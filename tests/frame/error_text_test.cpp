/*
 * Checks the error state that callers query after a failure: the last error text, the system error
 * number, and the numbered errors shown in a message box. Texts enter through
 * vl::setLastErrorText, either directly or by way of libtiff's error handler, and are read back
 * together with their length. This state outlives a single test, so the tests undo the handler,
 * reset mode and box routine they install.
 */
#include <tiff60vl/frame.h>

#include "frame/error_state.h"
#include "frame/numbered_error_table.h"

#include "platform/scoped_files.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cerrno>
#include <optional>
#include <string>
#include <type_traits>

namespace {

// Copies the text into a std::string, so that a later error cannot change what is being compared.
std::string lastErrorText(uint32_t* length = nullptr) {
  uint32_t ignored;
  return RetrieveTIFFErrorString(length ? length : &ignored);
}

TEST(LastErrorText, FormedAndCutAsTheHandlerDoes) {
  struct Row {
    const char* what;
    std::optional<std::string> module;
    std::string message;
    std::string expected;
  };
  const std::string longMessage(600, 'm');
  // The text holds at most 511 characters. "M: " takes three of them, which leaves 508 of the 600
  // in the message; a module of 600 characters is itself cut to 511 and leaves no room for the
  // separator or the message.
  const Row rows[] = {
      {"module and message", "TIFFOpen", "x.tif: Cannot open", "TIFFOpen: x.tif: Cannot open"},
      {"no module", std::nullopt, "bad tile", "bad tile"},
      {"cut to the buffer", "M", longMessage, "M: " + longMessage.substr(0, 508)},
      {"module alone fills it", std::string(600, 'a'), "lost", std::string(511, 'a')},
  };
  for (const Row& row : rows) {
    // A missing module is passed as null, and then the ": " separator is left out as well.
    vl::setLastErrorText(row.module ? row.module->c_str() : nullptr, "%s", row.message.c_str());
    uint32_t length = 0;
    EXPECT_EQ(lastErrorText(&length), row.expected) << row.what;
    EXPECT_EQ(length, row.expected.size()) << row.what;
  }
  // The handler writes from the first byte: a short error after a long one leaves no tail.
  vl::setLastErrorText("TIFFOpen", "%s: Cannot open", "x.tif");
  uint32_t length = 0;
  EXPECT_EQ(lastErrorText(&length), "TIFFOpen: x.tif: Cannot open");
  // 8 for the module, 2 for the separator, 5 for the file name and 13 for ": Cannot open" make 28.
  EXPECT_EQ(length, 28u);

  Reset_TIFFErrorString();
  EXPECT_EQ(lastErrorText(&length), "");
  EXPECT_EQ(length, 0u);
  // The length pointer may be null; the text is still returned.
  EXPECT_NE(RetrieveTIFFErrorString(nullptr), nullptr);
}

TEST(LastErrorText, TakesLibtiffErrors) {
  // A signature that drifts from libtiff's handler type fails here at compile time.
  static_assert(std::is_same_v<decltype(&vl::tiffErrorHandler), TIFFErrorHandler>);
  vltest::scoped::TempFolder folder;
  const std::string path = folder / "not-there.tif";
  // libtiff keeps one handler for the whole process and returns the one it replaces, which has to
  // go back before other tests use the library.
  TIFFErrorHandler previous = TIFFSetErrorHandler(vl::tiffErrorHandler);
  EXPECT_EQ(TIFFOpen(path.c_str(), "r"), nullptr);
  TIFFSetErrorHandler(previous);
  // libtiff names the file and the reason; the text starts with the module it reports under.
  std::string text = lastErrorText();
  EXPECT_EQ(text.rfind("TIFFOpen: ", 0), 0u) << text;
  EXPECT_NE(text.find("not-there.tif"), std::string::npos) << text;
}

TEST(LastErrorText, ResetModeDecidesWhatAnOpenClears) {
  const int32_t oldMode = GetErrorResetMode();
  // Clearing depends on the mode being exactly 1, not merely non-zero: mode 2 keeps both the text
  // and the system error number, just as 0 does.
  for (int32_t mode : {1, 0, 2}) {
    SetErrorResetMode(mode);
    vl::setLastErrorText("TIFFOpen", "%s: Cannot open", "gone.tif");
    SetStdLibError(2);
    vl::applyErrorReset();
    bool cleared = mode == 1;
    EXPECT_EQ(lastErrorText().empty(), cleared) << mode;
    EXPECT_EQ(GetStdLibError(), cleared ? 0 : 2) << mode;
  }
  SetErrorResetMode(oldMode);
}

TEST(SystemError, SetGetReset) {
  EXPECT_EQ(SetStdLibError(32), 32);
  EXPECT_EQ(GetStdLibError(), 32);
  EXPECT_EQ(GetTIFFStdLibError(), 32);
  ResetStdLibError();
  EXPECT_EQ(GetStdLibError(), 0);
  // An errno value is translated before it is stored, so EACCES reads back as 5, whereas
  // SetStdLibError keeps its number as given.
  vl::recordSystemError(EACCES);
  EXPECT_EQ(GetStdLibError(), 5);
  EXPECT_EQ(TIF_TranslateSystemError(), -1009);
  ResetStdLibError();
}

TEST(NumberedErrors, TextsByNumber) {
  struct Row {
    int32_t number;
    const char* text;
  };
  // Known numbers are paired with unknown neighbours, such as 21 with 22 and 80 with 79, so a
  // lookup that slips by one entry is noticed.
  const Row rows[] = {
      {0, "File Open Error #0"},
      {3, "Error Reading TIFF Header #3"},
      {21, "Error Writing BMP Image BMIH #21"},
      {22, "!!!!! Unknown Error Code !!!!!"},
      {79, "!!!!! Unknown Error Code !!!!!"},
      {80, "Tif Unsupported Bits Per Sample #80"},
      {127, "!!!!! Unknown Error Code !!!!!"},
      {203, "Tif Write Error #203"},
      {204, "!!!!! Unknown Error Code !!!!!"},
      {-1, "!!!!! Unknown Error Code !!!!!"},
  };
  for (const Row& row : rows) EXPECT_STREQ(vl::numberedErrorText(row.number), row.text) << row.number;
  EXPECT_EQ(vl::kNumberedErrors.size(), 102u);
  // EXPECT_EQ compares the pointers here, not the characters: each number has to lead back to its
  // own entry, so a second entry with the same number but another text would fail.
  for (const vl::NumberedError& e : vl::kNumberedErrors) EXPECT_EQ(vl::numberedErrorText(e.number), e.text.data());
}

std::string g_boxText;
// Takes the place of the message box, so the text can be checked without a dialog.
int32_t recordBox(const char* text, uint32_t) {
  g_boxText = text;
  return 1;
}

TEST(NumberedErrors, BoxShowsTheTableText) {
  SetMessageBoxRoutine(recordBox);
  vl::setLastOpenErrorNumber(3);
  vl::showNumberedError(3);
  EXPECT_EQ(g_boxText, "Error Reading TIFF Header #3");
  EXPECT_EQ(vl::shownErrorNumber(), 3);
  EXPECT_EQ(vl::lastOpenErrorNumber(), 3);
  // A number without a table entry is still remembered as the one shown, although the box gets the
  // general text.
  vl::showNumberedError(22);
  EXPECT_EQ(g_boxText, "!!!!! Unknown Error Code !!!!!");
  EXPECT_EQ(vl::shownErrorNumber(), 22);
  SetMessageBoxRoutine(nullptr);
}

}  // namespace
