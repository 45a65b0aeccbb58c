// A projected chart saved in each linear unit lands where the same chart saved in metres lands: gdaltransform
// reads the pixel size and the tie point of the saved file in the file's own unit.
#ifdef TIFF60VL_HAVE_CLI
#include "cli/cli_test_support.h"
#include "support/run_command.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool have(const char* tool) { return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0; }

// Longitude and latitude gdaltransform gives for pixels of a file.
std::vector<double> geographic(const std::string& file, const std::string& pixels) {
  std::istringstream out(vltest::runCommand("printf '" + pixels + "' | gdaltransform -t_srs '+proj=longlat +datum=WGS84' '" +
                                            file + "'"));
  std::vector<double> v;
  for (double lon, lat, z; out >> lon >> lat >> z;) v.push_back(lon), v.push_back(lat);
  return v;
}

TEST(SaveUnits, EveryLinearUnitPlacesTheChartWhereMetresDo) {
  if (!have("gdaltransform")) GTEST_SKIP() << "GDAL tools not installed";
  const fs::path dir = fs::temp_directory_path() / ("vl_save_units_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string bmp = std::string(TIFF60VL_TEST_DATA) + "/chart64.bmp";
  const std::string pixels = "0 0\\n64 0\\n0 64\\n64 64\\n32 32\\n";
  auto save = [&](int unit) {
    const std::string json = (dir / (std::to_string(unit) + ".geo.json")).string();
    const std::string tif = (dir / (std::to_string(unit) + ".tif")).string();
    std::ofstream(json) << R"({"projection": "Transverse Mercator", "datum": "WGS84", "parameters": [0, -69, 0.9996,
        0, 0], "scale": 80000, "unit": )" << unit << R"(, "model": 1, "points": [{"lat": 43, "lon": -70, "x": 0, "y": 0}]})";
    const auto run = vltest::runTool({"save", bmp, "--georef", json, "-o", tif});
    EXPECT_EQ(run.code, 0) << run.err;
    return tif;
  };
  const auto metres = geographic(save(9001), pixels);
  ASSERT_EQ(metres.size(), 10u);
  // The described point is the chart's corner, and the chart runs east and south of it.
  EXPECT_NEAR(metres[0], -70.0, 1e-6);
  EXPECT_NEAR(metres[1], 43.0, 1e-6);
  EXPECT_GT(metres[2], -70.0);
  EXPECT_LT(metres[5], 43.0);
  for (int unit : {9002, 9003, 9005, 9014}) {
    SCOPED_TRACE(unit);
    const auto got = geographic(save(unit), pixels);
    ASSERT_EQ(got.size(), metres.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], metres[i], 1e-7) << "value " << i;
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

// A geographic chart saved in each angular unit EPSG sizes: its tie points and pixel size count in that unit,
// and GDAL and xy2ll both put the described points back where they were given, on the chart's datum.
TEST(SaveUnits, EveryAngularUnitPlacesTheChartWhereDegreesDo) {
  if (!have("gdaltransform")) GTEST_SKIP() << "GDAL tools not installed";
  const fs::path dir = fs::temp_directory_path() / ("vl_save_angular_units_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string bmp = std::string(TIFF60VL_TEST_DATA) + "/chart64.bmp";
  for (int unit : {9102, 9101, 9103, 9104, 9105, 9106}) {
    SCOPED_TRACE(unit);
    const std::string json = (dir / (std::to_string(unit) + ".geo.json")).string();
    const std::string tif = (dir / (std::to_string(unit) + ".tif")).string();
    std::ofstream(json) << R"({"projection": "No Projection", "datum": "NAD27", "scale": 80000, "unit": )" << unit
                        << R"(, "model": 1, "points": [{"lat": 40.5, "lon": -100.5, "x": 0, "y": 0},
                              {"lat": 40.0, "lon": -99.5, "x": 64, "y": 64}]})";
    const auto run = vltest::runTool({"save", bmp, "--georef", json, "-o", tif});
    ASSERT_EQ(run.code, 0) << run.err;
    const std::vector<double> gdal = vltest::numbersIn(
        vltest::runCommand("printf '0 0\\n64 64\\n32 32\\n' | gdaltransform -output_xy -t_srs EPSG:4267 '" + tif + "'"));
    const std::vector<double> expected = {-100.5, 40.5, -99.5, 40.0, -100.0, 40.25};
    ASSERT_EQ(gdal.size(), expected.size());
    for (size_t i = 0; i < gdal.size(); ++i) EXPECT_NEAR(gdal[i], expected[i], 1e-9) << "GDAL value " << i;
    const auto ours = vltest::runTool({"xy2ll", tif}, "0 0\n64 64\n32 32\n");
    const std::vector<double> latLon = vltest::numbersIn(ours.out);
    ASSERT_EQ(latLon.size(), expected.size()) << ours.err;
    for (size_t i = 0; i < latLon.size(); i += 2) {
      EXPECT_NEAR(latLon[i], expected[i + 1], 1e-9) << "latitude " << i / 2;
      EXPECT_NEAR(latLon[i + 1], expected[i], 1e-9) << "longitude " << i / 2;
    }
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

}  // namespace
#endif
