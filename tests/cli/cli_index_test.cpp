// tiff60vl index: a GeoJSON catalogue of the charts in folders, as OGR reads it.
#ifdef TIFF60VL_HAVE_CLI
#include "cli/cli_test_support.h"
#include "support/run_command.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

using vltest::runTool;
namespace fs = std::filesystem;

namespace {

const std::string kData = TIFF60VL_TEST_DATA;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(CliIndex, FoldersGiveOneFeatureAFileInNameOrderThatOgrReads) {
  const fs::path dir = fs::temp_directory_path() / ("cli_index_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "charts" / "deeper");
  fs::copy_file(kData + "/sample_utm33n.tif", dir / "charts" / "b.tif");
  fs::copy_file(kData + "/sample_utm33n.tif", dir / "charts" / "deeper" / "c.TIFF");
  std::ofstream(dir / "charts" / "a.tif") << "not a TIFF\n";
  std::ofstream(dir / "charts" / "notes.txt") << "not a chart name\n";
  const std::string out = (dir / "catalog.geojson").string();

  auto done = runTool({"index", (dir / "charts").string(), "-o", out, "-j", "3"});
  ASSERT_EQ(done.code, 0) << done.err;
  EXPECT_EQ(done.out, "indexed 3 files (1 not described) into " + out + "\n");
  const std::string text = readFile(out);
  // Standard output without -o carries the same catalogue.
  EXPECT_EQ(runTool({"index", (dir / "charts").string(), "-j", "1"}).out, text);

  const auto catalog = nlohmann::json::parse(text);
  ASSERT_EQ(catalog["features"].size(), 3u);
  const auto& broken = catalog["features"][0];
  EXPECT_TRUE(broken["geometry"].is_null());
  EXPECT_NE(broken["properties"]["error"].get<std::string>().find("a.tif"), std::string::npos);
  for (int i : {1, 2}) {
    const auto& feature = catalog["features"][i];
    EXPECT_TRUE(feature["properties"]["error"].is_null());
    EXPECT_EQ(feature["properties"]["crs"], "EPSG:32633");
    const auto& ring = feature["geometry"]["coordinates"][0];
    ASSERT_EQ(ring.size(), 65u);
    EXPECT_EQ(ring[0], ring[64]);
  }
  // The first vertex is the image's corner as xy2ll converts it (through the exact model here).
  auto corner = runTool({"--json", "xy2ll", kData + "/sample_utm33n.tif", "0", "0"});
  const auto answer = nlohmann::json::parse(corner.out);
  const auto point = answer.is_array() ? answer[0] : answer;
  EXPECT_NEAR(catalog["features"][1]["geometry"]["coordinates"][0][0][0].get<double>(), point["lon"].get<double>(),
              1e-12);
  EXPECT_NEAR(catalog["features"][1]["geometry"]["coordinates"][0][0][1].get<double>(), point["lat"].get<double>(),
              1e-12);

  const std::string info = vltest::runCommand("ogrinfo -ro -al -so '" + out + "' 2>&1");
  EXPECT_NE(info.find("Feature Count: 3"), std::string::npos) << info;
  EXPECT_NE(info.find("Geometry: Polygon"), std::string::npos) << info;
  fs::remove_all(dir);
}

// Many files described on many threads give the catalogue one thread gives, byte for byte.
TEST(CliIndexThreads, EveryThreadCountWritesTheSameCatalogue) {
  const fs::path dir = fs::temp_directory_path() / ("cli_index_threads_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path interop = TIFF60VL_INTEROP_DATA;
  std::vector<fs::path> sources = {kData + "/sample_utm33n.tif"};
  for (const char* name : {"utmsmall.tif", "RGB.byte.tif", "cog_rgb.tif", "gcp.tif", "rgbsmall.tif", "corrupt.tif",
                           "test_color_table.tif", "spaf27_correct.tif", "geomatrix.tif"})
    if (fs::exists(interop / name)) sources.push_back(interop / name);
  for (int copy = 0; copy < 4; ++copy)
    for (size_t i = 0; i < sources.size(); ++i)
      fs::copy_file(sources[i], dir / (std::to_string(copy) + "_" + std::to_string(i) + ".tif"));
  std::ofstream(dir / "broken.tif") << "not a TIFF\n";
  const auto one = runTool({"index", dir.string(), "-j", "1"});
  ASSERT_EQ(one.code, 0) << one.err;
  for (const char* threads : {"3", "8"}) {
    const auto many = runTool({"index", dir.string(), "-j", threads});
    ASSERT_EQ(many.code, 0) << many.err;
    EXPECT_EQ(many.out, one.out) << threads << " threads";
  }
  fs::remove_all(dir);
}

}  // namespace
#endif
