// The qar-import command of the tool: a chart with its update, the stored header it writes, failures.
#ifdef TIFF60VL_HAVE_CLI
#include "cli/cli_test_support.h"

#include "platform/scoped_files.h"

#include <gtest/gtest.h>

#include <tiff60vl/header.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using vltest::ToolRun;

ToolRun RunTool(std::vector<std::string> args) { return vltest::runTool(std::move(args)); }

std::string Sample(const char* name) {
  return std::string(TIFF60VL_TEST_DATA) + "/qar/" + name;
}

TEST(QarImportCommand, WritesTheStoredHeaderOfAnUpdatedChart) {
  const vltest::scoped::TempFolder scratch;
  const std::filesystem::path dir = scratch.path();
  const std::string output = (dir / "header.bin").string();
  // The --json switch stands in front of the command name. Standard output is then parsed whole as
  // one JSON document, so an extra line printed there would make the parse throw.
  ToolRun run = RunTool({"--json", "qar-import", Sample("base_chart.qarh"), Sample("import_raster.qarh"),
                         "--update-chart", Sample("import_chart_update.qarh"), "--update-raster",
                         Sample("import_update.qarh"), "--index", "-o", output});
  ASSERT_EQ(run.code, 0) << run.err;
  const auto j = nlohmann::json::parse(run.out);
  EXPECT_TRUE(j["updated"].get<bool>());
  EXPECT_NE(j["dump"].get<std::string>().find("BaseHdrPtr"), std::string::npos);
  std::ifstream in(output, std::ios::binary);
  // The parentheses around the first iterator make this a variable; without them the line would
  // declare a function.
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The stored form may carry one real empty text behind the header's own bytes.
  EXPECT_GE(static_cast<int>(bytes.size()), j["size"].get<int>());
  // Two bytes of slack at most: a header that reports 5000 bytes may give a file of 5000 to 5002.
  EXPECT_LE(static_cast<int>(bytes.size()), j["size"].get<int>() + 2);
  EXPECT_EQ(CheckVLFileOffsets(bytes.data(), 0, static_cast<int32_t>(bytes.size())), 1);
  for (const auto& e : std::filesystem::directory_iterator(dir))
    EXPECT_EQ(e.path().filename(), "header.bin") << "no temporary file is left behind";
}

TEST(QarImportCommand, UpdateNotAppliedIsSaid) {
  // A base chart whose edition is itself an update takes no update: the base chart is printed, with why, and
  // the run fails, since the chart asked for was not made.
  const vltest::scoped::TempFolder scratch;
  const std::filesystem::path dir = scratch.path();
  std::ifstream in(Sample("import_raster.qarh"));
  std::stringstream text;
  text << in.rdbuf();
  std::string raster = text.str();
  const std::string edition = "edition-info edition=12.0";
  ASSERT_NE(raster.find(edition), std::string::npos);
  raster.replace(raster.find(edition), edition.size(), "edition-info edition=12.1");
  const std::string rasterPath = (dir / "minor_raster.qarh").string();
  std::ofstream(rasterPath) << raster;
  const std::vector<std::string> args = {"qar-import", Sample("base_chart.qarh"), rasterPath, "--update-chart",
                                         Sample("import_chart_update.qarh"), "--update-raster",
                                         Sample("import_update.qarh")};
  ToolRun run = RunTool(args);
  EXPECT_EQ(run.code, 1) << run.err;
  EXPECT_NE(run.err.find("import_update.qarh was not applied"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("status -12"), std::string::npos) << run.err;
  std::vector<std::string> json = args;
  json.insert(json.begin(), "--json");
  run = RunTool(json);
  const auto j = nlohmann::json::parse(run.out);
  EXPECT_FALSE(j["updated"].get<bool>());
  EXPECT_EQ(j["status"].get<int>(), -12);
}

TEST(QarImportCommand, FailureSaysWhy) {
  // The sample's row-block list is shorter than its image, so the index cannot be built.
  ToolRun run = RunTool({"qar-import", Sample("base_chart.qarh"), Sample("base_raster.qarh"), "--index"});
  EXPECT_NE(run.code, 0);
  EXPECT_NE(run.err.find("status -3"), std::string::npos) << run.err;
  // The same two records without --index succeed, which ties the failure above to the index and
  // not to the records.
  run = RunTool({"qar-import", Sample("base_chart.qarh"), Sample("base_raster.qarh")});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.out.find("Width/Height: 6400/4800"), std::string::npos);
}

// A header whose polynomial misses its own reference points by more than a pixel is imported with a warning
// naming how far; one that follows them (the sample, within 0.7 px) is not.
TEST(QarImportCommand, APolynomialOffItsReferencePointsIsSaid) {
  const vltest::scoped::TempFolder scratch;
  std::ifstream in(Sample("import_raster.qarh"));
  std::stringstream text;
  text << in.rdbuf();
  const std::string centre = "ref-point x=640, y=480, lat=41.5, lon=-70.5";
  ASSERT_NE(text.str().find(centre), std::string::npos);
  const struct {
    const char* name;
    const char* point;  // the centre point as the raster header gives it
    const char* warning;
  } cases[] = {{"as_given", "ref-point x=640, y=480, lat=41.5, lon=-70.5", nullptr},
               // 0.02 degrees of latitude are 38 rows of this chart
               {"moved", "ref-point x=640, y=480, lat=41.52, lon=-70.5", "the chart header's polynomial is up to 38.5 px off its reference points"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string raster = text.str();
    raster.replace(raster.find(centre), centre.size(), c.point);
    const std::string path = (scratch.path() / (std::string(c.name) + ".qarh")).string();
    std::ofstream(path) << raster;
    const ToolRun run = RunTool({"--json", "qar-import", Sample("base_chart.qarh"), path});
    ASSERT_EQ(run.code, 0) << run.err;
    const auto warnings = nlohmann::json::parse(run.out)["warnings"];
    bool found = false;
    for (const auto& w : warnings) found = found || (c.warning && w == path + ": " + c.warning);
    EXPECT_EQ(found, c.warning != nullptr) << warnings;
    EXPECT_EQ(warnings.size(), c.warning ? 1u : 0u) << warnings;
  }
}

}  // namespace
#endif
