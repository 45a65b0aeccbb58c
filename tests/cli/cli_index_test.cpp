// tiff60vl index: a GeoJSON catalogue of the charts in folders, as OGR reads it.
#ifdef TIFF60VL_HAVE_CLI
#include "cli/cli_test_support.h"
#include "support/run_command.h"

#include <gtest/gtest.h>
#include <tiff60vl/apps_catalog.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>
#include <utility>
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

// Where xy2ll puts a pixel of a file: (lon, lat).
std::pair<double, double> xy2ll(const std::string& path, const std::string& x, const std::string& y) {
  const auto answer = nlohmann::json::parse(runTool({"--json", "xy2ll", path, x, y}).out);
  const auto point = answer.is_array() ? answer[0] : answer;
  return {point["lon"].get<double>(), point["lat"].get<double>()};
}

// ogrinfo reads the catalogue as `count` features of that geometry.
void expectOgrReads(const std::string& catalogue, int count, const std::string& geometry) {
  const std::string info = vltest::runCommand("ogrinfo -ro -al -so '" + catalogue + "' 2>&1");
  EXPECT_NE(info.find("Feature Count: " + std::to_string(count)), std::string::npos) << info;
  EXPECT_NE(info.find("Geometry: " + geometry), std::string::npos) << info;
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
  const auto [cornerLon, cornerLat] = xy2ll(kData + "/sample_utm33n.tif", "0", "0");
  EXPECT_NEAR(catalog["features"][1]["geometry"]["coordinates"][0][0][0].get<double>(), cornerLon, 1e-12);
  EXPECT_NEAR(catalog["features"][1]["geometry"]["coordinates"][0][0][1].get<double>(), cornerLat, 1e-12);

  expectOgrReads(out, 3, "Polygon");
  fs::remove_all(dir);
}

// A chart across the antimeridian is cut there into two polygons, longitudes within +-180: whether its
// converter wraps them (UTM zone 60 through PROJ) or runs past 180 (a geographic model from 179.5 to 180.5).
TEST(CliIndex, FootprintsAcrossTheAntimeridianAreCutThereIntoAMultiPolygon) {
  const fs::path dir = fs::temp_directory_path() / ("cli_index_antimeridian_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string create = "gdal_create -q -of GTiff -outsize 100 50 -bands 1 -ot Byte ";
  ASSERT_EQ(std::system((create + "-a_srs EPSG:4326 -a_ullr 179.5 10 180.5 9 '" + (dir / "a.tif").string() + "'").c_str()), 0);
  ASSERT_EQ(std::system((create + "-a_srs EPSG:32660 -a_ullr 700000 1100000 900000 1000000 '" +
                         (dir / "b.tif").string() + "'").c_str()), 0);
  const std::string out = (dir / "catalog.geojson").string();
  ASSERT_EQ(runTool({"index", dir.string(), "-o", out}).code, 0);
  const auto catalog = nlohmann::json::parse(readFile(out));
  ASSERT_EQ(catalog["features"].size(), 2u);
  for (const auto& feature : catalog["features"]) {
    const std::string path = feature["properties"]["path"];
    const auto& geometry = feature["geometry"];
    ASSERT_EQ(geometry["type"], "MultiPolygon") << path;
    ASSERT_EQ(geometry["coordinates"].size(), 2u) << path;
    const auto& west = geometry["coordinates"][0][0];
    const auto& east = geometry["coordinates"][1][0];
    // Each piece closed, on its own side, and touching the antimeridian.
    auto span = [&](const nlohmann::json& ring) {
      EXPECT_EQ(ring.front(), ring.back()) << path;
      double low = 180, high = -180;
      for (const auto& p : ring) low = std::min(low, p[0].get<double>()), high = std::max(high, p[0].get<double>());
      return std::pair{low, high};
    };
    EXPECT_GT(span(west).first, 178.0) << path;
    EXPECT_EQ(span(west).second, 180.0) << path;
    EXPECT_EQ(span(east).first, -180.0) << path;
    EXPECT_LT(span(east).second, -179.0) << path;
    // The image's corners lie on the pieces where xy2ll puts them, a turn apart or not.
    for (auto [x, y, piece] : {std::tuple{"0", "0", &west}, std::tuple{"100", "0", &east}}) {
      auto [lon, lat] = xy2ll(path, x, y);
      if (lon > 180.0) lon -= 360.0;
      bool found = false;
      for (const auto& p : *piece)
        found = found || (std::fabs(p[0].get<double>() - lon) < 1e-9 && std::fabs(p[1].get<double>() - lat) < 1e-9);
      EXPECT_TRUE(found) << path << " corner " << x << "," << y << " at " << lon;
    }
  }
  expectOgrReads(out, 2, "Multi Polygon");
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

// A catalogue whose stream has failed (a full disk, a closed pipe) stops describing charts.
TEST(CatalogWriter, AFailedStreamStopsTheDescribing) {
  vl::prepareForThreads();
  const std::vector<std::string> files(40, kData + "/sample_utm33n.tif");
  for (unsigned threads : {1u, 4u}) {
    std::ostringstream out;
    out.setstate(std::ios::badbit);
    std::atomic<size_t> described{0};
    vl::CatalogOptions options;
    options.threads = threads;
    options.progress = [&](size_t) { ++described; };
    vl::writeCatalog(files, options, out);
    EXPECT_EQ(described.load(), 0u) << threads << " threads";
  }
}

}  // namespace
#endif
