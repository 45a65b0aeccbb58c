// xy2ll and ll2xy side by side with gdaltransform on GeoTIFFs that GDAL writes.
#ifdef TIFF60VL_HAVE_CLI
#include "cli/cli_test_support.h"
#include "support/run_command.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using vltest::runTool;

namespace {

using vltest::runCommand;

const auto numbers = vltest::numbersIn;

struct Sample {
  const char* name;
  const char* srs;        // the file's projected system
  // Each system keeps its file's own datum (EPSG:4267 for the NAD27 row), so gdaltransform only
  // undoes the projection and adds no datum shift to the comparison.
  const char* geographic; // its geographic system, for gdaltransform's output
  const char* origin;     // upper-left easting and northing
};

}  // namespace

// Each sample goes out through xy2ll, is checked against gdaltransform, and returns through ll2xy,
// so the second half rests on latitudes and longitudes the first half has already compared.
TEST(CliTransformInterop, AgreesWithGdaltransformOnUtmFiles) {
  int status = 0;
  runCommand("gdal_create --version >/dev/null 2>&1", &status);
  if (status != 0) GTEST_SKIP() << "gdal-bin is not installed";
  const fs::path dir = fs::temp_directory_path() / ("vl_cli_interop_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const Sample samples[] = {
      {"wgs84_utm33n", "EPSG:32633", "EPSG:4326", "500000 5400000"},
      {"wgs84_utm33s", "EPSG:32733", "EPSG:4326", "400000 6100000"},
      {"nad27_utm11n", "EPSG:26711", "EPSG:4267", "440720 3751320"},
      {"nad83_utm15n", "EPSG:26915", "EPSG:4269", "600000 3300000"},
  };
  // Four corner values of the 201 x 151 raster, its middle and one fractional position: six pairs,
  // hence the twelve numbers asserted below.
  const std::string pixels = "0 0\n200 0\n0 150\n200 150\n100 75\n37.5 121.25\n";
  for (const Sample& s : samples) {
    const std::string file = (dir / (std::string(s.name) + ".tif")).string();
    std::istringstream origin(s.origin);
    double e0, n0;
    origin >> e0 >> n0;
    std::ostringstream create;
    // The lower-right corner follows from 30 m pixels: 500000 + 201 * 30 = 506030 and 5400000 -
    // 151 * 30 = 5395470. The stream prints six significant digits, enough for 5.39547e+06; an
    // origin needing more would be rounded.
    create << "gdal_create -q -of GTiff -outsize 201 151 -bands 1 -ot Byte -a_srs " << s.srs << " -a_ullr " << e0
           << " " << n0 << " " << e0 + 201 * 30 << " " << n0 - 151 * 30 << " " << file << " 2>&1";
    runCommand(create.str(), &status);
    ASSERT_EQ(status, 0) << create.str();

    auto ours = runTool({"xy2ll", file}, pixels);
    ASSERT_EQ(ours.code, 0) << s.name << ": " << ours.err;
    std::vector<double> got = numbers(ours.out);
    std::vector<double> expected =
        numbers(runCommand("printf '" + pixels + "' | gdaltransform -output_xy -t_srs " + s.geographic + " " + file));
    ASSERT_EQ(got.size(), 12u) << s.name;
    ASSERT_EQ(expected.size(), 12u) << s.name;
    for (size_t i = 0; i < 6; ++i) {
      // gdaltransform prints longitude first and xy2ll latitude first, so got[0] pairs with
      // expected[1].
      EXPECT_NEAR(got[2 * i], expected[2 * i + 1], 1e-6) << s.name << " point " << i << " latitude";
      EXPECT_NEAR(got[2 * i + 1], expected[2 * i], 1e-6) << s.name << " point " << i << " longitude";
    }

    // And back: the fitted inverse returns the pixels to well under a hundredth of a pixel.
    std::ostringstream latLon;
    // Six digits would keep 48.7512 only to 0.0001 degree, about 11 m or a third of a pixel, far
    // more than the 0.01 pixel allowed below.
    latLon.precision(12);
    for (size_t i = 0; i < 6; ++i) latLon << got[2 * i] << " " << got[2 * i + 1] << "\n";
    auto back = runTool({"ll2xy", file}, latLon.str());
    ASSERT_EQ(back.code, 0) << back.err;
    std::vector<double> xy = numbers(back.out);
    std::vector<double> px = numbers(pixels);
    ASSERT_EQ(xy.size(), 12u);
    for (size_t i = 0; i < 12; ++i) EXPECT_NEAR(xy[i], px[i], 0.01) << s.name << " value " << i;
  }
  fs::remove_all(dir);
}
#endif
