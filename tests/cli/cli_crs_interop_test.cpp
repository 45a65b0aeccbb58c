// xy2ll side by side with gdaltransform on GeoTIFFs whose CRS GDAL wrote as user-defined keys.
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

struct Case {
  const char* name;
  const char* srs;     // what gdal_create is given, with no EPSG code but the last rows'
  double west, north;  // upper-left corner in the CRS's unit
  double pixel;        // pixel size in the CRS's unit
  const char* latLon;  // the same datum in degrees east of Greenwich, for gdaltransform's output
  // Where GDAL cannot read back what it wrote: the CRS, as PROJ defines it, that gdaltransform converts the
  // model coordinates from instead.
  const char* model = nullptr;
};

// clang-format off
const Case kCases[] = {
    {"tmerc_usft", "+proj=tmerc +lat_0=12.3456789 +lon_0=2.12345678 +k=0.999712345 +x_0=500000.123 +y_0=1000.5 +ellps=intl +units=us-ft", 1640000, 40000, 300, "+proj=longlat +ellps=intl +type=crs"},
    {"tmerc_paris", "+proj=tmerc +lat_0=46.8 +lon_0=0.12345678 +k=0.99987742 +x_0=600000 +y_0=200000 +ellps=clrk80ign +pm=paris", 600000, 210000, 100, "+proj=longlat +ellps=clrk80ign +type=crs"},
    {"tmerc_jakarta_usft", "+proj=tmerc +lat_0=-6.1234567 +lon_0=3.1234567 +k=0.9996123 +x_0=500000.3048 +y_0=10000000 +ellps=bessel +pm=jakarta +units=us-ft", 1640000, 30600000, 300, "+proj=longlat +ellps=bessel +type=crs"},
    {"merc_1sp", "+proj=merc +lon_0=10.1234567 +k=0.9971234 +x_0=100.5 +y_0=20.25 +ellps=WGS84", 1000, 5000000, 100, "+proj=longlat +ellps=WGS84 +type=crs"},
    {"merc_2sp", "+proj=merc +lon_0=10.1234567 +lat_ts=33.1234567 +x_0=100.5 +ellps=WGS84", 1000, 4000000, 100, "+proj=longlat +ellps=WGS84 +type=crs"},
    {"lcc_1sp", "+proj=lcc +lat_1=46.8123456 +lat_0=46.8123456 +lon_0=2.3372291 +k_0=0.99987742 +x_0=600000 +y_0=2200000 +ellps=clrk80ign", 600000, 2200000, 100, "+proj=longlat +ellps=clrk80ign +type=crs"},
    {"lcc_2sp", "+proj=lcc +lat_0=38.1234567 +lon_0=-98.7654321 +lat_1=33.3456789 +lat_2=45.6789012 +x_0=1000.25 +y_0=2000.5 +ellps=GRS80", 1000, 2000, 100, "+proj=longlat +ellps=GRS80 +type=crs"},
    {"lcc_grads_paris", "PROJCS[\"l\",GEOGCS[\"g\",DATUM[\"d\",SPHEROID[\"Clarke 1880 (IGN)\",6378249.2,293.466021293627]],PRIMEM[\"Paris\",2.5969213],UNIT[\"grad\",0.015707963267949]],PROJECTION[\"Lambert_Conformal_Conic_1SP\"],PARAMETER[\"latitude_of_origin\",52.0000001],PARAMETER[\"central_meridian\",0.1234567],PARAMETER[\"scale_factor\",0.99987742],PARAMETER[\"false_easting\",600000],PARAMETER[\"false_northing\",2200000],UNIT[\"metre\",1]]", 600000, 2430000, 100, "+proj=longlat +ellps=clrk80ign +type=crs"},
    {"sterea", "+proj=sterea +lat_0=52.1561605555556 +lon_0=5.38763888888889 +k=0.9999079 +x_0=155000 +y_0=463000 +ellps=bessel", 155000, 463000, 100, "+proj=longlat +ellps=bessel +type=crs"},
    {"polar_a", "+proj=stere +lat_0=90 +lon_0=-45.1234567 +k=0.9941234 +x_0=2000000 +y_0=2000000 +ellps=WGS84", 2000000, 2000000, 1000, "+proj=longlat +ellps=WGS84 +type=crs"},
    {"polar_b", "+proj=stere +lat_0=-90 +lat_ts=-71.1234567 +lon_0=12.3456789 +ellps=WGS84", 100000, 100000, 1000, "+proj=longlat +ellps=WGS84 +type=crs"},
    {"hotine_a", "+proj=omerc +no_uoff +lat_0=4.1234567 +lonc=115.1234567 +alpha=53.31582047 +gamma=53.13010236 +k=0.99984 +x_0=590476.87 +y_0=442857.65 +ellps=evrstSS", 590000, 442000, 100, "+proj=longlat +ellps=evrstSS +type=crs"},
    {"hotine_b", "+proj=omerc +lat_0=4.1234567 +lonc=115.1234567 +alpha=53.31582047 +gamma=53.13010236 +k=0.99984 +x_0=590476.87 +y_0=442857.65 +ellps=evrstSS", 590000, 442000, 100, "+proj=longlat +ellps=evrstSS +type=crs"},
    {"cassini", "+proj=cass +lat_0=10.4416666666667 +lon_0=-61.3333333333333 +x_0=86501.46392052 +y_0=65379.0134283 +ellps=clrk80", 86000, 65000, 100, "+proj=longlat +ellps=clrk80 +type=crs"},
    {"polyconic", "+proj=poly +lat_0=12.3456789 +lon_0=-54.1234567 +x_0=5000000.25 +y_0=10000000 +ellps=intl", 5000000, 11370000, 100, "+proj=longlat +ellps=intl +type=crs"},
    {"equirectangular", "+proj=eqc +lat_ts=12.3456789 +lon_0=1.2345678 +x_0=100.5 +y_0=200.25 +ellps=WGS84", 1000, 2000, 100, "+proj=longlat +ellps=WGS84 +type=crs"},
    {"albers", "+proj=aea +lat_0=23.1234567 +lon_0=-96.1234567 +lat_1=29.5123456 +lat_2=45.5123456 +x_0=100.5 +y_0=200.25 +ellps=GRS80", 1000, 2000, 100, "+proj=longlat +ellps=GRS80 +type=crs"},
    {"laea", "+proj=laea +lat_0=52.1234567 +lon_0=10.1234567 +x_0=4321000.5 +y_0=3210000.25 +ellps=GRS80", 4321000, 3210000, 100, "+proj=longlat +ellps=GRS80 +type=crs"},
    {"cea", "+proj=cea +lat_ts=30.1234567 +lon_0=10.1234567 +x_0=100.5 +y_0=200.25 +ellps=WGS84", 1000, 3000000, 100, "+proj=longlat +ellps=WGS84 +type=crs"},
    {"miller", "+proj=mill +lon_0=10.1234567 +x_0=100.5 +y_0=200.25 +ellps=WGS84", 1000, 3000000, 100, "+proj=longlat +ellps=WGS84 +type=crs"},
    {"nzmg", "+proj=nzmg +lat_0=-41 +lon_0=173 +x_0=2510000 +y_0=6023150 +ellps=intl", 2510000, 6023150, 100, "+proj=longlat +ellps=intl +type=crs"},
    {"orthographic", "+proj=ortho +lat_0=40.1234567 +lon_0=-100.1234567 +x_0=100.5 +y_0=200.25 +ellps=WGS84", 1000, 2000, 100, "+proj=longlat +ellps=WGS84 +type=crs"},
    {"sinusoidal", "+proj=sinu +lon_0=10.1234567 +x_0=100.5 +y_0=200.25 +ellps=WGS84", 1000, 3000000, 100, "+proj=longlat +ellps=WGS84 +type=crs"},
    {"van_der_grinten", "+proj=vandg +lon_0=10.1234567 +x_0=100.5 +y_0=200.25 +R=6371000", 1000, 3000000, 100, "+proj=longlat +R=6371000 +type=crs"},
    {"stereographic", "+proj=stere +lat_0=40.1234567 +lon_0=10.1234567 +k=0.9991234 +x_0=100.5 +y_0=200.25 +ellps=WGS84", 1000, 2000, 100, "+proj=longlat +ellps=WGS84 +type=crs"},
    {"gnomonic", "+proj=gnom +lat_0=40.1234567 +lon_0=10.1234567 +x_0=100.5 +y_0=200.25 +R=6371000", 1000, 2000, 100, "+proj=longlat +R=6371000 +type=crs"},
    {"robinson", "+proj=robin +lon_0=10.1234567 +x_0=100.5 +y_0=200.25 +ellps=WGS84", 1000, 3000000, 100, "+proj=longlat +ellps=WGS84 +type=crs"},
    {"equidistant_conic", "+proj=eqdc +lat_0=23.1234567 +lon_0=-96.1234567 +lat_1=29.5123456 +lat_2=45.5123456 +x_0=100.5 +y_0=200.25 +ellps=GRS80", 1000, 2000, 100, "+proj=longlat +ellps=GRS80 +type=crs"},
    {"azimuthal_equidistant", "+proj=aeqd +lat_0=40.1234567 +lon_0=10.1234567 +x_0=100.5 +y_0=200.25 +ellps=WGS84", 1000, 2000, 100, "+proj=longlat +ellps=WGS84 +type=crs"},
    {"geographic_paris", "+proj=longlat +ellps=clrk80ign +pm=paris", 0.1234567, 49.1234567, 0.001, "+proj=longlat +ellps=clrk80ign +type=crs"},
    {"geographic_grads_paris", "GEOGCS[\"g\",DATUM[\"d\",SPHEROID[\"Clarke 1880 (IGN)\",6378249.2,293.466021293627]],PRIMEM[\"Paris\",2.5969213],UNIT[\"grad\",0.015707963267949]]", 0.1234567, 54.1234567, 0.001, "+proj=longlat +ellps=clrk80ign +type=crs"},
    {"geographic_jakarta", "+proj=longlat +ellps=bessel +pm=jakarta", 0.1234567, -6.1234567, 0.001, "+proj=longlat +ellps=bessel +type=crs"},
    {"tm_south_oriented", "PROJCS[\"t\",GEOGCS[\"g\",DATUM[\"d\",SPHEROID[\"WGS 84\",6378137,298.257223563]],PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]],PROJECTION[\"Transverse_Mercator_South_Orientated\"],PARAMETER[\"latitude_of_origin\",0],PARAMETER[\"central_meridian\",29.1234567],PARAMETER[\"scale_factor\",0.9999123],PARAMETER[\"false_easting\",0],PARAMETER[\"false_northing\",0],UNIT[\"metre\",1]]", -50000, 3300000, 100, "+proj=longlat +ellps=WGS84 +type=crs",
     "+proj=tmerc +axis=wsu +lat_0=0 +lon_0=29.1234567 +k=0.9999123 +ellps=WGS84 +type=crs"},
    {"ntf_lambert_ii", "EPSG:27572", 600000, 2430000, 100, "EPSG:4275"},
    {"ntf_lambert_sud", "EPSG:27563", 600000, 200000, 100, "EPSG:4275"},
};
// clang-format on

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class CliCrsInterop : public ::testing::TestWithParam<Case> {};

}  // namespace

// Each method on its own so that the cases run side by side.
TEST_P(CliCrsInterop, XyToLatLonAndBackAgreeWithGdaltransform) {
  const Case& c = GetParam();
  int status = 0;
  runCommand("gdal_create --version >/dev/null 2>&1", &status);
  if (status != 0) GTEST_SKIP() << "gdal-bin is not installed";
  const fs::path dir = fs::temp_directory_path() / ("vl_cli_crs_" + std::to_string(::getpid()) + "_" + c.name);
  fs::create_directories(dir);
  std::string pixels;  // a 7 x 7 grid inside the 64 x 64 image, off the pixel corners
  for (int i = 1; i <= 7; ++i)
    for (int j = 1; j <= 7; ++j) pixels += std::to_string(8 * i) + ".25 " + std::to_string(8 * j) + ".75\n";
  {
    const std::string file = (dir / (std::string(c.name) + ".tif")).string();
    std::ostringstream create;
    create.precision(17);
    create << "gdal_create -q -of GTiff -outsize 64 64 -bands 1 -a_srs '" << c.srs << "' -a_ullr " << c.west << " "
           << c.north << " " << c.west + 64 * c.pixel << " " << c.north - 64 * c.pixel << " " << file << " 2>&1";
    runCommand(create.str(), &status);
    ASSERT_EQ(status, 0) << create.str();
    const auto ours = runTool({"xy2ll", file}, pixels);
    ASSERT_EQ(ours.code, 0) << c.name << ": " << ours.err;
    const std::vector<double> got = numbers(ours.out);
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
    const std::vector<double> expected = numbers(
        runCommand("printf -- '" + input + "' | gdaltransform -output_xy -t_srs '" + c.latLon + "' " + from + " 2>/dev/null"));
    ASSERT_EQ(got.size(), 98u) << c.name;
    ASSERT_EQ(expected.size(), 98u) << c.name;
    for (size_t k = 0; k < 49; ++k) {
      EXPECT_NEAR(got[2 * k], expected[2 * k + 1], 1e-7) << c.name << " point " << k << " latitude";
      EXPECT_NEAR(got[2 * k + 1], expected[2 * k], 1e-7) << c.name << " point " << k << " longitude";
    }
    // Back from gdaltransform's positions to the same pixels, within what 1e-7 degrees moves on the ground.
    std::string latLons;
    for (size_t k = 0; k < 49; ++k) {
      char line[96];
      std::snprintf(line, sizeof line, "%.15g %.15g\n", expected[2 * k + 1], expected[2 * k]);
      latLons += line;
    }
    const auto back = runTool({"ll2xy", file}, latLons);
    ASSERT_EQ(back.code, 0) << c.name << ": " << back.err;
    const std::vector<double> xy = numbers(back.out), grid = numbers(pixels);
    ASSERT_EQ(xy.size(), 98u) << c.name;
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
  runCommand("gdal_create -q -of GTiff -outsize 64 64 -bands 1 -a_srs EPSG:27572 -a_ullr 600000 2430000 606400 2423600 " + file,
        &status);
  ASSERT_EQ(status, 0);
  const std::string pixels = "0.5 0.5\n10.25 40.75\n63.5 63.5\n";
  struct Target {
    const char* crs;
    bool geographic;
    double tolerance;
  };
  for (const Target& t : {Target{"EPSG:4326", true, 1e-7}, Target{"EPSG:2154", false, 1e-3}}) {
    const auto ours = runTool({"xy2ll", file, "--crs", t.crs}, pixels);
    ASSERT_EQ(ours.code, 0) << t.crs << ": " << ours.err;
    const std::vector<double> got = numbers(ours.out);
    const std::vector<double> expected =
        numbers(runCommand("printf '" + pixels + "' | gdaltransform -output_xy -t_srs " + t.crs + " " + file));
    ASSERT_EQ(got.size(), 6u) << t.crs;
    ASSERT_EQ(expected.size(), 6u) << t.crs;
    for (size_t k = 0; k < 3; ++k) {
      // Latitude, longitude for a geographic CRS; easting, northing otherwise (gdaltransform: x first).
      EXPECT_NEAR(got[2 * k], expected[2 * k + (t.geographic ? 1 : 0)], t.tolerance) << t.crs << " point " << k;
      EXPECT_NEAR(got[2 * k + 1], expected[2 * k + (t.geographic ? 0 : 1)], t.tolerance) << t.crs << " point " << k;
    }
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
    for (size_t k = 0; k < 6; ++k) EXPECT_NEAR(xy[k], grid[k], 1e-4) << t.crs << " value " << k;
  }
  // A name PROJ only comes near is refused, not taken for the nearest CRS it knows.
  const auto misspelt = runTool({"xy2ll", file, "--crs", "foo", "1", "1"});
  EXPECT_NE(misspelt.code, 0);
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
  const char* const shifts[] = {"+ellps=intl +towgs84=-87,-98,-121,0,0,0,0",
                                "+ellps=bessel +towgs84=582,105,414,-1.04,-0.35,3.08,8.3"};
  const std::string pixels = "8.25 8.75\n40.5 60.25\n";
  for (const char* shift : shifts) {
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

INSTANTIATE_TEST_SUITE_P(Methods, CliCrsInterop, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });
#endif
