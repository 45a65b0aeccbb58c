// The qar command of the tool: records of a text header, parsing failures, JSON output.
#ifdef TIFF60VL_HAVE_CLI
#include "cli/cli_test_support.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sstream>
#include <string>

#include "platform/scoped_files.h"

namespace {

using vltest::ToolRun;

// Takes the arguments by value so that they can be moved on to the runner.
ToolRun RunTool(std::vector<std::string> args) { return vltest::runTool(std::move(args)); }

std::string Sample(const char* name) {
  return std::string(TIFF60VL_TEST_DATA) + "/qar/" + name;
}

TEST(QarCommand, PrintsRecordsAndParts) {
  ToolRun run = RunTool({"qar", Sample("base_raster.qarh"), Sample("update_raster.qarh")});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.out.find("raster-level base record"), std::string::npos);
  EXPECT_NE(run.out.find("image (2): name=\"N0014986.QRF\", inset=\"1 Harbour Bay\", width=6400"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("colour palette=default (19): 4 records"), std::string::npos);
  // Records of an update part are printed below the part's name and one step further in, which
  // sets them apart from the record's own.
  EXPECT_NE(run.out.find("  revise:\n    ref-point (11): 1 record\n"), std::string::npos) << run.out;
}

TEST(QarCommand, JsonAndFailures) {
  vltest::scoped::TempFolder folder;
  const std::string bad = folder / "bad.qarh";
  // "sounding" is no record token and stands on the third line, which is where the line number 3
  // in both outputs comes from.
  vltest::scoped::writeFile(bad, "qar-header format=1, level=chart, kind=base\ntitle name=x\nsounding x=1\n");
  // One bad file makes the exit code 1 but doesn't stop the run: the JSON array has an entry for
  // each file in the order given, and the good one is complete.
  ToolRun run = RunTool({"--json", "qar", Sample("base_chart.qarh"), bad});
  EXPECT_EQ(run.code, 1);
  const auto doc = nlohmann::json::parse(run.out);
  ASSERT_EQ(doc.size(), 2u);
  EXPECT_EQ(doc[0]["level"], "chart");
  EXPECT_EQ(doc[0]["records"][0]["token"], "panel");
  EXPECT_EQ(doc[0]["records"][0]["elements"][1]["values"]["kind"], "Inset");
  EXPECT_EQ(doc[1]["status"], -1);
  EXPECT_EQ(doc[1]["line"], 3);
  EXPECT_EQ(doc[1]["message"], "Parsing Error: Unrecognized Record Token");

  // Without --json the failure goes to the error stream, with file and line in front of the
  // message.
  ToolRun text = RunTool({"qar", bad});
  EXPECT_EQ(text.code, 1);
  EXPECT_NE(text.err.find("bad.qarh:3: Parsing Error: Unrecognized Record Token (status -1)"), std::string::npos)
      << text.err;
  ToolRun missing = RunTool({"qar", folder / "none.qarh"});
  EXPECT_NE(missing.err.find("Failure to open requested file"), std::string::npos);
}

}  // namespace
#endif
