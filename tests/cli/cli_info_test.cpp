/*
 * Runs the command-line tool through runTool and judges it by exit code, output and error text.
 * Commands run with --json are parsed, so the checks land on typed values instead of wording.
 * Tests built on sample files look them up in the interop folder and skip when it or the file is
 * absent; the bad-argument test needs no samples and runs everywhere.
 */
#ifdef TIFF60VL_HAVE_CLI
#include "cli/cli_test_support.h"
#include "support/interop_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

using vltest::runTool;
namespace fs = std::filesystem;

namespace {
fs::path interop() { return vltest::interopDir(); }
}  // namespace

TEST(CliInfo, EveryInteropFileDescribesItselfOrFailsClearly) {
  if (!fs::is_directory(interop())) GTEST_SKIP() << "no interop corpus beside the project";
  int described = 0;
  for (const auto& entry : fs::directory_iterator(interop())) {
    // The comparison is case-sensitive and the iterator stays in the top folder, so chart.TIF or a
    // file in a subfolder is passed over.
    const std::string ext = entry.path().extension().string();
    if (ext != ".tif" && ext != ".tiff") continue;
    const std::string path = entry.path().string();
    auto text = runTool({"info", path});
    if (text.code == 0) {
      ++described;
      EXPECT_NE(text.out.find("Image: "), std::string::npos) << path;
      auto json = runTool({"--json", "info", path});
      ASSERT_EQ(json.code, 0) << path;
      auto j = nlohmann::json::parse(json.out);
      EXPECT_GT(j["image"]["width"].get<int>(), 0) << path;
    } else {
      EXPECT_NE(text.err.find("tiff60vl: "), std::string::npos) << path;
      // The prefix "tiff60vl: " is 10 characters, so more than 12 means at least three follow it.
      EXPECT_GT(text.err.size(), 12u) << path << ": the error says why";
    }
  }
  // Without this floor, a tool that refused every file with a proper message would pass, since the
  // else branch accepts failures.
  EXPECT_GE(described, 10);
}

TEST(CliInfo, GeoKeysOfAUtmFileMatchWhatListgeoPrints) {
  const std::string path = (interop() / "utmsmall.tif").string();
  if (!fs::exists(path)) GTEST_SKIP();
  auto run = runTool({"--json", "info", path});
  ASSERT_EQ(run.code, 0) << run.err;
  auto g = nlohmann::json::parse(run.out)["geotiff"];
  // listgeo: ModelTiepointTag 0 0 0 / 440720 3751320 0, ModelPixelScaleTag 60 60 0,
  // ProjectedCSTypeGeoKey PCS_NAD27_UTM_zone_11N, GeographicTypeGeoKey GCS_NAD27.
  EXPECT_EQ(g["tie_points"]["count"], 1);
  EXPECT_EQ(g["tie_points"]["first"][0], nlohmann::json({0.0, 0.0, 0.0, 440720.0, 3751320.0, 0.0}));
  EXPECT_EQ(g["pixel_scale"], nlohmann::json({60.0, 60.0, 0.0}));
  EXPECT_EQ(g["keys"]["projected_cs_type"], 26711);
  EXPECT_EQ(g["keys"]["geographic_type"], 4267);
  EXPECT_EQ(g["keys"]["utm_zone"], 11);
  EXPECT_EQ(g["keys"]["model_type"], 1);
}

TEST(CliInfo, MissingFileAndBadArguments) {
  auto missing = runTool({"info", "/nonexistent/chart.tif"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("/nonexistent/chart.tif"), std::string::npos) << missing.err;

  auto jsonMissing = runTool({"--json", "info", "/nonexistent/chart.tif"});
  EXPECT_EQ(jsonMissing.code, 1);
  EXPECT_TRUE(nlohmann::json::parse(jsonMissing.out).contains("error"));

  EXPECT_NE(runTool({"info"}).code, 0) << "FILE is required";
  EXPECT_NE(runTool({"header", "x.tif", "--mode", "7"}).code, 0);
  // An x without its y is a usage error, code 2, kept apart from the code 1 of a file that cannot
  // be read.
  auto half = runTool({"xy2ll", "x.tif", "1"});
  EXPECT_EQ(half.code, 2);
}

TEST(CliTransform, FileWithoutGeoreference) {
  const std::string path = (interop() / "be_cog.tiff").string();
  if (!fs::exists(path)) GTEST_SKIP();
  auto run = runTool({"xy2ll", path, "1", "2"});
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("no georeference"), std::string::npos) << run.err;
  auto header = runTool({"header", path});
  EXPECT_EQ(header.code, 1);
  EXPECT_NE(header.err.find("no chart header"), std::string::npos) << header.err;
}
#endif
