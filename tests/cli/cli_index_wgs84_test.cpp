// The catalogue is on WGS 84 whatever a chart's datum, as RFC 7946 wants it: its corners where
// gdaltindex -t_srs EPSG:4326 puts them, each feature keeping the chart's own CRS.
#ifdef TIFF60VL_HAVE_CLI
#include "cli/cli_test_support.h"
#include "support/run_command.h"
#include "writer/writer_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <tiffio.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

using nlohmann::json;
using vltest::runTool;

// Builds charts in several coordinate systems, runs the tool's index command on them and compares
// the GeoJSON ring it prints with positions worked out by GDAL or PROJ, skipping when those
// programs are absent. The first test reads its expected corners from gdaltindex. The second
// strips a saved chart of its GeoTIFF tags, asks xy2ll for a corner on the chart's own datum and
// has cs2cs move that corner. Both work in a scratch directory and take longitude before latitude
// from the GeoJSON.
TEST(CliIndexWgs84, CornersAreWhereGdaltindexPutsThemOnWgs84) {
  if (std::system("gdaltindex --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "gdal-bin is not installed";
  vltest::writer::ScratchDir dir("tiff60vl_index_wgs84");
  // ullr is upper left x and y, then lower right x and y. On 200 x 100 pixels the first case spans
  // 6000 by 6000, so a pixel is 30 wide and 60 high, and swapped axes would show.
  const struct {
    const char* name;
    const char* srs;
    const char* ullr;
  } cases[] = {{"nad27_utm", "EPSG:26711", "440720 3751320 446720 3745320"},
               {"nad27_geographic", "EPSG:4267", "-100.5 40.5 -99.5 40"},
               {"osgb36_grid", "EPSG:27700", "400000 300000 420000 290000"},
               {"wgs84_utm", "EPSG:32633", "500000 5400000 530000 5380000"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string chart = dir.file((std::string(c.name) + ".tif").c_str());
    const std::string gdal = dir.file((std::string(c.name) + ".geojson").c_str());
    // Joined by &&, so a failure of either program gives a nonzero status and stops the test
    // before the GeoJSON is read.
    ASSERT_EQ(std::system(("gdal_create -q -of GTiff -outsize 200 100 -bands 1 -ot Byte -a_srs " + std::string(c.srs) +
                           " -a_ullr " + c.ullr + " '" + chart + "' && gdaltindex -f GeoJSON -t_srs EPSG:4326 '" +
                           gdal + "' '" + chart + "' >/dev/null 2>&1")
                              .c_str()),
              0);
    std::ifstream in(gdal);
    const json expected = json::parse(in)["features"][0]["geometry"]["coordinates"][0];
    const auto index = runTool({"index", chart});
    ASSERT_EQ(index.code, 0) << index.err;
    const json feature = json::parse(index.out)["features"][0];
    EXPECT_EQ(feature["properties"]["crs"], c.srs);
    const json& ring = feature["geometry"]["coordinates"][0];
    // Four edges of 16 points make 64, and the closing point that repeats the first makes 65.
    ASSERT_EQ(ring.size(), 65u);
    // gdaltindex goes upper left, upper right, lower right, lower left; the catalogue down the left edge
    // first, 16 points an edge.
    const int ours[4] = {0, 48, 32, 16};
    for (int k = 0; k < 4; ++k) {
      EXPECT_NEAR(ring[ours[k]][0].get<double>(), expected[k][0].get<double>(), 1e-9) << k;
      EXPECT_NEAR(ring[ours[k]][1].get<double>(), expected[k][1].get<double>(), 1e-9) << k;
    }
  }
}
// A chart with only its header's fit (its GeoTIFF tags taken away) is on the header's datum: the catalogue
// moves it to WGS 84 as cs2cs does.
TEST(CliIndexWgs84, AHeaderOnlyNad27ChartIsMovedAsCs2csMovesIt) {
  if (std::system("command -v cs2cs >/dev/null") != 0) GTEST_SKIP() << "proj-bin is not installed";
  vltest::writer::ScratchDir dir("tiff60vl_index_header_wgs84");
  const std::string data = TIFF60VL_TEST_DATA;
  const std::string description = dir.file("nad27.geo.json"), chart = dir.file("nad27.tif");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // description before save reads it.
  std::ofstream(description) << R"({"projection": "No Projection", "datum": "NAD27", "scale": 80000, "unit": 9102,
      "model": 1, "points": [{"lat": 40.5, "lon": -100.5, "x": 0, "y": 0}, {"lat": 40.0, "lon": -99.5, "x": 64, "y": 64}]})";
  ASSERT_EQ(runTool({"save", data + "/chart64.bmp", "--georef", description, "-o", chart}).code, 0);
  {
    TIFF* tif = ::TIFFOpen(chart.c_str(), "r+");
    ASSERT_NE(tif, nullptr);
    for (uint32_t geotiffTag : {33550u, 33922u, 34264u, 34735u, 34736u, 34737u}) TIFFUnsetField(tif, geotiffTag);
    // Unsetting a field changes only the directory in memory; this call writes the changed
    // directory to the file.
    ASSERT_EQ(TIFFRewriteDirectory(tif), 1);
    ::TIFFClose(tif);
  }
  const auto own = runTool({"xy2ll", chart, "0", "0"});
  ASSERT_EQ(own.code, 0) << own.err;
  std::istringstream ownLatLon(own.out);
  double lat = 0, lon = 0;
  ASSERT_TRUE(ownLatLon >> lat >> lon) << own.out;
  std::ostringstream ask;
  // The default six significant digits would leave three decimals on a longitude near -100.5, far
  // too coarse for the 1e-9 comparison below.
  ask.precision(17);
  // Both EPSG codes put latitude first, so cs2cs reads and prints latitude before longitude.
  ask << "echo '" << lat << ' ' << lon << "' | cs2cs -f %.12f EPSG:4267 EPSG:4326";
  std::istringstream moved(vltest::runCommand(ask.str()));
  double wgsLat = 0, wgsLon = 0;
  ASSERT_TRUE(moved >> wgsLat >> wgsLon);
  const auto index = runTool({"index", chart});
  ASSERT_EQ(index.code, 0) << index.err;
  const json feature = json::parse(index.out)["features"][0];
  ASSERT_EQ(feature["properties"]["datum"], "NORTH_AMERICA_1927_MEAN");
  ASSERT_TRUE(feature["properties"]["crs"].is_null()) << "the chart holds its header alone";
  const json& first = feature["geometry"]["coordinates"][0][0];
  EXPECT_NEAR(first[0].get<double>(), wgsLon, 1e-9);
  EXPECT_NEAR(first[1].get<double>(), wgsLat, 1e-9);
  // Guards against a comparison that would pass with no shift at all, had cs2cs returned its input
  // unchanged.
  EXPECT_GT(std::fabs(first[0].get<double>() - lon), 1e-4) << "about 40 m of datum shift";
}
#endif
