// xy2ll side by side with gdaltransform on GeoTIFFs whose CRS GDAL wrote as user-defined keys.
#ifdef TIFF60VL_HAVE_CLI
#include "cli/cli_test_support.h"
#include "cli/crs_cases.h"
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

// Writes small GeoTIFFs with gdal_create, runs the command-line tool and gdaltransform on the same
// pixels and compares the numbers. Both outputs become flat lists of doubles, so point k sits at
// 2k and 2k+1. The tool puts latitude first and gdaltransform x (longitude) first, which is why
// the indices cross in the comparisons. Positions then go back through ll2xy and must land on the
// starting pixels. Where gdal_create does not run, the tests skip.
const auto numbers = vltest::numbersIn;

using Case = vltest::Case;
const auto& kCases = vltest::kCrsCases;

class CliCrsInterop : public ::testing::TestWithParam<Case> {};

}  // namespace

// Each method on its own so that the cases run side by side.
TEST_P(CliCrsInterop, XyToLatLonAndBackAgreeWithGdaltransform) {
  const Case& c = GetParam();
  int status = 0;
  runCommand("gdal_create --version >/dev/null 2>&1", &status);
  if (status != 0) GTEST_SKIP() << "gdal-bin is not installed";
  // The process id keeps parallel test processes apart, and the case name keeps cases apart within
  // one process.
  const fs::path dir = fs::temp_directory_path() / ("vl_cli_crs_" + std::to_string(::getpid()) + "_" + c.name);
  fs::create_directories(dir);
  std::string pixels;  // a 7 x 7 grid inside the 64 x 64 image, off the pixel corners
  // Column 8i + 0.25 and row 8j + 0.75 run from 8.25 8.75 to 56.25 56.75. The unequal fractions
  // make a swap of column and row show even where i equals j.
  for (int i = 1; i <= 7; ++i)
    for (int j = 1; j <= 7; ++j) pixels += std::to_string(8 * i) + ".25 " + std::to_string(8 * j) + ".75\n";
  {
    const std::string file = (dir / (std::string(c.name) + ".tif")).string();
    std::ostringstream create;
    // 17 significant digits carry a double through text unchanged, so rounding on the command line
    // cannot pass for a conversion error.
    create.precision(17);
    // The corners are upper left, then lower right. Rows run downwards, so the lower edge is north
    // minus 64 pixels.
    create << "gdal_create -q -of GTiff -outsize 64 64 -bands 1 -a_srs '" << c.srs << "' -a_ullr " << c.west << " "
           << c.north << " " << c.west + 64 * c.pixel << " " << c.north - 64 * c.pixel << " " << file << " 2>&1";
    runCommand(create.str(), &status);
    ASSERT_EQ(status, 0) << create.str();
    const auto ours = runTool({"xy2ll", file}, pixels);
    ASSERT_EQ(ours.code, 0) << c.name << ": " << ours.err;
    const std::vector<double> got = numbers(ours.out);
    // Without a model string, gdaltransform takes pixels and reads the georeference from the file.
    // With one, it gets that string as source CRS and no file, so the pixels must first become
    // model coordinates.
    std::string input = pixels, from = file;
    if (c.model != nullptr) {
      std::ostringstream models;
      models.precision(17);
      const std::vector<double> grid = numbers(pixels);
      for (size_t k = 0; k < grid.size(); k += 2)
        models << c.west + grid[k] * c.pixel << " " << c.north - grid[k + 1] * c.pixel << "\n";
      input = models.str();
      from = std::string("-s_srs '") + c.model + "'";
    }
    // The -- ends printf's options, so that input starting with a negative coordinate is not read
    // as one. No status is taken here; a failed gdaltransform shows up in the size check below.
    const std::vector<double> expected = numbers(
        runCommand("printf -- '" + input + "' | gdaltransform -output_xy -t_srs '" + c.latLon + "' " + from + " 2>/dev/null"));
    // 49 points of two values each. The sizes must be asserted before the loops, which index up to
    // 97.
    ASSERT_EQ(got.size(), 98u) << c.name;
    ASSERT_EQ(expected.size(), 98u) << c.name;
    for (size_t k = 0; k < 49; ++k) {
      EXPECT_NEAR(got[2 * k], expected[2 * k + 1], 1e-7) << c.name << " point " << k << " latitude";
      EXPECT_NEAR(got[2 * k + 1], expected[2 * k], 1e-7) << c.name << " point " << k << " longitude";
    }
    // Back from gdaltransform's positions to the same pixels, within what 1e-7 degrees moves on the ground.
    std::string latLons;
    // The way back starts from gdaltransform's positions, not from the tool's own, so an error
    // that cancels between xy2ll and ll2xy still shows.
    for (size_t k = 0; k < 49; ++k) {
      char line[96];
      std::snprintf(line, sizeof line, "%.15g %.15g\n", expected[2 * k + 1], expected[2 * k]);
      latLons += line;
    }
    const auto back = runTool({"ll2xy", file}, latLons);
    ASSERT_EQ(back.code, 0) << c.name << ": " << back.err;
    const std::vector<double> xy = numbers(back.out), grid = numbers(pixels);
    ASSERT_EQ(xy.size(), 98u) << c.name;
    // 1e-7 degrees are about 0.011 m at 111000 m per degree, rounded up to 0.012 and divided by
    // the pixel size. A pixel below 1 is taken to be in degrees: 0.01 counts as 1110 m and gives
    // 1.1e-5 pixels, while 100 m gives 1.2e-4. The floor of 1e-6 takes over for pixels above 12
    // km.
    const double tolerance = 0.012 / (c.pixel < 1 ? c.pixel * 111000 : c.pixel);
    for (size_t k = 0; k < 98; ++k) EXPECT_NEAR(xy[k], grid[k], std::max(tolerance, 1e-6)) << c.name << " value " << k;
  }
  fs::remove_all(dir);
}

// --crs: an NTF (Paris) chart to WGS 84 (a datum shift) and to a projected CRS of another datum, and back.
TEST(CliCrsTarget, XyToAnyCrsAndBackAgreeWithGdaltransform) {
  int status = 0;
  runCommand("gdal_create --version >/dev/null 2>&1", &status);
  if (status != 0) GTEST_SKIP() << "gdal-bin is not installed";
  const fs::path dir = fs::temp_directory_path() / ("vl_cli_crs_target_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string file = (dir / "ntf.tif").string();
  // 6400 m over 64 pixels gives 100 m pixels.
  runCommand("gdal_create -q -of GTiff -outsize 64 64 -bands 1 -a_srs EPSG:27572 -a_ullr 600000 2430000 606400 2423600 " + file,
        &status);
  ASSERT_EQ(status, 0);
  const std::string pixels = "0.5 0.5\n10.25 40.75\n63.5 63.5\n";
  // The same string goes to --crs and to -t_srs. The flag picks the axis order of the comparison,
  // and the tolerance is in the target's own unit: degrees for the geographic ones, metres for the
  // others.
  struct Target {
    const char* crs;
    bool geographic;
    double tolerance;
  };
  // PROJ strings as GDAL and cs2cs take them, without +type=crs; the second counts from the Paris meridian.
  for (const Target& t : {Target{"EPSG:4326", true, 1e-7}, Target{"EPSG:2154", false, 1e-3},
                          Target{"+proj=utm +zone=31 +datum=WGS84", false, 1e-3},
                          Target{"+proj=longlat +ellps=clrk80ign +pm=paris", true, 1e-7}}) {
    const auto ours = runTool({"xy2ll", file, "--crs", t.crs}, pixels);
    ASSERT_EQ(ours.code, 0) << t.crs << ": " << ours.err;
    const std::vector<double> got = numbers(ours.out);
    const std::vector<double> expected =
        numbers(runCommand("printf '" + pixels + "' | gdaltransform -output_xy -t_srs '" + t.crs + "' " + file));
    ASSERT_EQ(got.size(), 6u) << t.crs;
    ASSERT_EQ(expected.size(), 6u) << t.crs;
    for (size_t k = 0; k < 3; ++k) {
      // Latitude, longitude for a geographic CRS; easting, northing otherwise (gdaltransform: x first).
      EXPECT_NEAR(got[2 * k], expected[2 * k + (t.geographic ? 1 : 0)], t.tolerance) << t.crs << " point " << k;
      EXPECT_NEAR(got[2 * k + 1], expected[2 * k + (t.geographic ? 0 : 1)], t.tolerance) << t.crs << " point " << k;
    }
    // The return trip uses the tool's own output, which the loop above has already held against
    // gdaltransform.
    std::string pairs;
    for (size_t k = 0; k < 3; ++k) {
      char line[96];
      std::snprintf(line, sizeof line, "%.15g %.15g\n", got[2 * k], got[2 * k + 1]);
      pairs += line;
    }
    const auto back = runTool({"ll2xy", file, "--crs", t.crs}, pairs);
    ASSERT_EQ(back.code, 0) << t.crs << ": " << back.err;
    const std::vector<double> xy = numbers(back.out), grid = numbers(pixels);
    ASSERT_EQ(xy.size(), 6u);
    // 1e-4 of a 100 m pixel is 1 cm on the ground.
    for (size_t k = 0; k < 6; ++k) EXPECT_NEAR(xy[k], grid[k], 1e-4) << t.crs << " value " << k;
  }
  // A name PROJ only comes near is refused, not taken for the nearest CRS it knows.
  const auto misspelt = runTool({"xy2ll", file, "--crs", "foo", "1", "1"});
  EXPECT_NE(misspelt.code, 0);
  // The message is checked beside the exit code, so that a failure for another reason does not
  // count as the refusal.
  EXPECT_NE(misspelt.err.find("no CRS is named \"foo\""), std::string::npos) << misspelt.err;
  fs::remove_all(dir);
}

// A datum shift the keys carry (GeogTOWGS84GeoKey, 3 and 7 parameters) takes the chart to WGS 84 as GDAL does.
TEST(CliCrsTarget, KeysDatumShiftToWgs84AgreesWithGdaltransform) {
  int status = 0;
  runCommand("gdal_create --version >/dev/null 2>&1", &status);
  if (status != 0) GTEST_SKIP() << "gdal-bin is not installed";
  const fs::path dir = fs::temp_directory_path() / ("vl_cli_crs_towgs84_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // Order in +towgs84: three translations in metres, three rotations in arc-seconds, a scale in
  // parts per million. The zeros in the first string leave a pure translation; the second uses all
  // seven.
  const char* const shifts[] = {"+ellps=intl +towgs84=-87,-98,-121,0,0,0,0",
                                "+ellps=bessel +towgs84=582,105,414,-1.04,-0.35,3.08,8.3"};
  const std::string pixels = "8.25 8.75\n40.5 60.25\n";
  for (const char* shift : shifts) {
    // Both shifts use one file name, so each pass must write the file before the tool and
    // gdaltransform read it.
    const std::string file = (dir / "shift.tif").string();
    runCommand(std::string("gdal_create -q -of GTiff -outsize 64 64 -bands 1 -a_srs '+proj=tmerc +lon_0=9.1234567 +k=0.9996 "
                      "+x_0=500000 ") + shift + "' -a_ullr 500000 5000000 506400 4993600 " + file,
          &status);
    ASSERT_EQ(status, 0) << shift;
    const auto ours = runTool({"xy2ll", file, "--crs", "EPSG:4326"}, pixels);
    ASSERT_EQ(ours.code, 0) << shift << ": " << ours.err;
    const std::vector<double> got = numbers(ours.out);
    const std::vector<double> expected =
        numbers(runCommand("printf '" + pixels + "' | gdaltransform -output_xy -t_srs EPSG:4326 " + file));
    ASSERT_EQ(got.size(), 4u) << shift;
    ASSERT_EQ(expected.size(), 4u) << shift;
    for (size_t k = 0; k < 2; ++k) {
      EXPECT_NEAR(got[2 * k], expected[2 * k + 1], 1e-7) << shift << " point " << k;
      EXPECT_NEAR(got[2 * k + 1], expected[2 * k], 1e-7) << shift << " point " << k;
    }
  }
  fs::remove_all(dir);
}

// The case name becomes the test's name, for which GoogleTest needs unique names of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Methods, CliCrsInterop, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });
#endif
