// save with a "crs" that has no EPSG code: the user-defined GeoKeys it writes place every pixel where PROJ
// puts the same model coordinates in that CRS, as GDAL reads the file and as xy2ll reads it back.
#ifdef TIFF60VL_HAVE_CLI
#include "cli/cli_test_support.h"
#include "cli/crs_cases.h"
#include "support/run_command.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using vltest::runCommand;
using vltest::runTool;

namespace {

const auto numbers = vltest::numbersIn;

// Beyond the methods: a linear unit EPSG has no code for, and a datum shift to WGS 84 in the keys.
// clang-format off
const vltest::Case kOwnCases[] = {
    {"tmerc_own_unit", "+proj=tmerc +lat_0=0 +lon_0=9.1234567 +k=0.9996 +x_0=500000 +ellps=intl +to_meter=1.2345678", 405000, 4050000, 80, "+proj=longlat +ellps=intl +type=crs"},
    {"lcc_paris_towgs84", "+proj=lcc +lat_1=45.8989188 +lat_2=47.6960144 +lat_0=46.8 +lon_0=0 +x_0=600000 +y_0=2200000 +ellps=clrk80ign +pm=paris +towgs84=-168,-60,320,0,0,0,0", 600000, 2200000, 100, "+proj=longlat +ellps=clrk80ign +towgs84=-168,-60,320,0,0,0,0 +type=crs"},
    {"geographic_towgs84_7", "+proj=longlat +ellps=bessel +towgs84=582,105,414,-1.04,-0.35,3.08,8.3", 8.1234567, 50.1234567, 0.001, "+proj=longlat +ellps=bessel +towgs84=582,105,414,-1.04,-0.35,3.08,8.3 +type=crs"},
};
// clang-format on

class SaveCrsInterop : public ::testing::TestWithParam<vltest::Case> {};

TEST_P(SaveCrsInterop, GdaltransformAndXy2llPlaceEveryPixelWherePROJPutsTheModelCoordinates) {
  const vltest::Case& c = GetParam();
  int status = 0;
  runCommand("gdaltransform --version >/dev/null 2>&1", &status);
  if (status != 0) GTEST_SKIP() << "gdal-bin is not installed";
  const fs::path dir = fs::temp_directory_path() / ("vl_save_crs_" + std::to_string(::getpid()) + "_" + c.name);
  fs::create_directories(dir);
  const std::string geo = (dir / "chart.geo.json").string(), file = (dir / "chart.tif").string();
  std::ofstream(geo) << nlohmann::json{{"crs", c.srs}, {"scale", 25000},
                                       {"transform", {c.pixel, 0, c.west, 0, -c.pixel, c.north}}}
                            .dump();
  const auto saved = runTool({"save", std::string(TIFF60VL_TEST_DATA) + "/chart64.bmp", "--georef", geo, "-o", file});
  ASSERT_EQ(saved.code, 0) << saved.err;

  std::string pixels;  // a 7 x 7 grid inside the 64 x 64 image, off the pixel corners
  std::ostringstream models;
  models.precision(17);
  for (int i = 1; i <= 7; ++i)
    for (int j = 1; j <= 7; ++j) {
      const double x = 8 * i + 0.25, y = 8 * j + 0.75;
      char line[64];
      std::snprintf(line, sizeof line, "%.2f %.2f\n", x, y);
      pixels += line;
      models << c.west + x * c.pixel << " " << c.north - y * c.pixel << "\n";
    }
  // The CRS as it was given, through PROJ, on the model coordinates the transform gives.
  const std::string given = c.model != nullptr ? c.model : c.srs;
  const std::vector<double> expected = numbers(runCommand("printf -- '" + models.str() + "' | gdaltransform -output_xy -s_srs '" +
                                                          given + "' -t_srs '" + c.latLon + "' 2>/dev/null"));
  ASSERT_EQ(expected.size(), 98u) << c.name;
  // GDAL on the saved file, where it reads back south-oriented axes at all.
  if (c.model == nullptr) {
    const std::vector<double> gdal = numbers(
        runCommand("printf -- '" + pixels + "' | gdaltransform -output_xy -t_srs '" + c.latLon + "' " + file + " 2>/dev/null"));
    ASSERT_EQ(gdal.size(), 98u) << c.name;
    for (size_t k = 0; k < 98; ++k) EXPECT_NEAR(gdal[k], expected[k], 1e-7) << c.name << " GDAL value " << k;
  }
  const auto ours = runTool({"xy2ll", file}, pixels);
  ASSERT_EQ(ours.code, 0) << c.name << ": " << ours.err;
  const std::vector<double> got = numbers(ours.out);
  ASSERT_EQ(got.size(), 98u) << c.name;
  for (size_t k = 0; k < 49; ++k) {
    EXPECT_NEAR(got[2 * k], expected[2 * k + 1], 1e-7) << c.name << " point " << k << " latitude";
    EXPECT_NEAR(got[2 * k + 1], expected[2 * k], 1e-7) << c.name << " point " << k << " longitude";
  }
  // A datum shift the CRS carries takes the chart to WGS 84 as it takes the CRS.
  if (std::string(c.srs).find("+towgs84=") != std::string::npos) {
    const std::vector<double> wgs84 = numbers(runCommand("printf -- '" + models.str() + "' | gdaltransform -output_xy -s_srs '" +
                                                         given + "' -t_srs EPSG:4326 2>/dev/null"));
    const auto shifted = runTool({"xy2ll", file, "--crs", "EPSG:4326"}, pixels);
    ASSERT_EQ(shifted.code, 0) << shifted.err;
    const std::vector<double> values = numbers(shifted.out);
    ASSERT_EQ(wgs84.size(), 98u);
    ASSERT_EQ(values.size(), 98u);
    for (size_t k = 0; k < 49; ++k) {
      EXPECT_NEAR(values[2 * k], wgs84[2 * k + 1], 1e-7) << c.name << " WGS 84 point " << k;
      EXPECT_NEAR(values[2 * k + 1], wgs84[2 * k], 1e-7) << c.name << " WGS 84 point " << k;
    }
  }
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Methods, SaveCrsInterop, ::testing::ValuesIn(vltest::kCrsCases),
                         [](const ::testing::TestParamInfo<vltest::Case>& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(OwnUnitsAndShifts, SaveCrsInterop, ::testing::ValuesIn(kOwnCases),
                         [](const ::testing::TestParamInfo<vltest::Case>& info) { return std::string(info.param.name); });

}  // namespace
#endif
