// Readers of files and streams keep no more than a cap: an endless description or a line that never ends is
// refused with the limit quoted, and the rest of the input is still served.
#ifdef TIFF60VL_HAVE_CLI
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cli/cli_test_support.h"
#include "writer/writer_support.h"

namespace {

const std::string kData = TIFF60VL_TEST_DATA;

TEST(CliBoundedInput, EndlessOrOverlongInputIsRefusedWithTheLimit) {
  vltest::writer::ScratchDir dir("tiff60vl_cli_bounded");
  const std::string chart = dir.file("chart.tif");
  ASSERT_EQ(vltest::runTool({"save", kData + "/chart64.bmp", "--georef", kData + "/chart64.geo.json", "-o", chart}).code,
            0);
  const std::string good = vltest::runTool({"xy2ll", chart}, "10 10\n").out;
  struct Row {
    const char* what;
    std::vector<std::string> args;
    std::string input;
    const char* told;      // in standard error
    std::string expected;  // standard output
  };
  const std::vector<Row> rows = {
      {"a description at an endless source",
       {"save", kData + "/chart64.bmp", "--georef", "/dev/zero", "-o", dir.file("out.tif")}, "",
       "/dev/zero: more than 16777216 bytes, the most a georeference description may hold", ""},
      {"a line far longer than a pair, then a pair", {"xy2ll", chart}, std::string(1 << 20, '1') + "\n10 10\n",
       "line 1: longer than 4096 characters", "* *\n" + good},
      {"an overlong last line without its newline", {"xy2ll", chart}, "10 10\n" + std::string(5000, ' '),
       "line 2: longer than 4096 characters", good + "* *\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const vltest::ToolRun r = vltest::runTool(row.args, row.input);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find(row.told), std::string::npos) << r.err;
    EXPECT_EQ(r.out, row.expected);
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("out.tif")));
}

}  // namespace
#endif
