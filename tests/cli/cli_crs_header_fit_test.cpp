// --crs on a chart georeferenced by its header's fit alone: the fit's latitudes and longitudes are on the
// header's datum, and the other CRS is reached from there as cs2cs reaches it.
#ifdef TIFF60VL_HAVE_CLI
#include "cli/cli_test_support.h"
#include "support/run_command.h"
#include "writer/writer_support.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using vltest::runTool;

namespace {

const auto numbers = vltest::numbersIn;

TEST(CliCrsHeaderFit, XyToAnyCrsAndBackAgreeWithCs2cs) {
  if (std::system("command -v cs2cs >/dev/null") != 0) GTEST_SKIP() << "proj-bin is not installed";
  vltest::writer::ScratchDir dir("tiff60vl_crs_header_fit");
  const std::string description = dir.file("nad27.geo.json"), chart = dir.file("nad27.tif");
  std::ofstream(description) << R"({"projection": "No Projection", "datum": "NAD27", "scale": 80000, "unit": 9102,
      "model": 1, "points": [{"lat": 40.5, "lon": -100.5, "x": 0, "y": 0}, {"lat": 40.0, "lon": -99.5, "x": 64, "y": 64}]})";
  ASSERT_EQ(runTool({"save", std::string(TIFF60VL_TEST_DATA) + "/chart64.bmp", "--georef", description, "-o", chart}).code, 0);
  {
    // The GeoTIFF tags taken away: the chart header's fit is all that is left.
    TIFF* tif = ::TIFFOpen(chart.c_str(), "r+");
    ASSERT_NE(tif, nullptr);
    for (uint32_t geotiffTag : {33550u, 33922u, 34264u, 34735u, 34736u, 34737u}) TIFFUnsetField(tif, geotiffTag);
    ASSERT_EQ(TIFFRewriteDirectory(tif), 1);
    ::TIFFClose(tif);
  }
  const std::string pixels = "0.5 0.5\n10.25 40.75\n63.5 63.5\n32 17\n";
  const auto own = runTool({"xy2ll", chart}, pixels);
  ASSERT_EQ(own.code, 0) << own.err;
  const std::vector<double> latLon = numbers(own.out);
  ASSERT_EQ(latLon.size(), 8u);
  std::string pairs;
  for (size_t k = 0; k < latLon.size(); k += 2) {
    char line[96];
    std::snprintf(line, sizeof line, "%.15g %.15g\n", latLon[k], latLon[k + 1]);
    pairs += line;
  }
  struct Target {
    const char* crs;
    bool geographic;
    double tolerance;  // degrees, or metres
  };
  for (const Target& t : {Target{"EPSG:4326", true, 1e-9}, Target{"EPSG:32614", false, 1e-4}, Target{"EPSG:4267", true, 1e-12}}) {
    SCOPED_TRACE(t.crs);
    const auto ours = runTool({"xy2ll", chart, "--crs", t.crs}, pixels);
    ASSERT_EQ(ours.code, 0) << ours.err;
    const std::vector<double> got = numbers(ours.out);
    // cs2cs takes and gives the authority's axis order: latitude first for both geographic CRSs here.
    const std::vector<double> expected =
        numbers(vltest::runCommand("printf '" + pairs + "' | cs2cs -f %.12f EPSG:4267 " + t.crs));
    ASSERT_EQ(got.size(), 8u);
    ASSERT_EQ(expected.size(), 12u);
    for (size_t k = 0; k < 4; ++k) {
      EXPECT_NEAR(got[2 * k], expected[3 * k], t.tolerance) << "point " << k;
      EXPECT_NEAR(got[2 * k + 1], expected[3 * k + 1], t.tolerance) << "point " << k;
    }
    if (t.crs == std::string("EPSG:4326")) {
      EXPECT_GT(std::abs(got[1] - latLon[1]), 1e-4) << "about 40 m of datum shift";
    }
    std::string back;
    for (size_t k = 0; k < got.size(); k += 2) {
      char line[96];
      std::snprintf(line, sizeof line, "%.15g %.15g\n", got[k], got[k + 1]);
      back += line;
    }
    const auto xy = runTool({"ll2xy", chart, "--crs", t.crs}, back);
    ASSERT_EQ(xy.code, 0) << xy.err;
    const std::vector<double> px = numbers(xy.out), grid = numbers(pixels);
    ASSERT_EQ(px.size(), grid.size());
    for (size_t k = 0; k < px.size(); ++k) EXPECT_NEAR(px[k], grid[k], 1e-5) << "value " << k;
  }
  // --polynomial names the model itself: --crs keeps to the file's own georeference.
  EXPECT_NE(runTool({"xy2ll", chart, "--crs", "EPSG:4326", "--polynomial", "1", "1"}).code, 0);
}

}  // namespace
#endif
