// GeoKeys edited in a file GDAL wrote: values out of any real range are refused by name, keys beside an EPSG
// code change it as GDAL reads them.
#ifdef TIFF60VL_HAVE_CLI
#include "cli/cli_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using vltest::runTool;

namespace {

// Rewrites GeoKeys in small GeoTIFFs and checks how the command-line tool reads the result.
// gdal_create writes a base file, listgeo prints its keys as text, sed changes them and geotifcp
// puts them into a copy. The tool must then either refuse the copy with a given message or agree
// with gdaltransform or cs2cs on the same points. Commands that matter by their status go through
// run, those whose text is compared through output. The tests skip where the tools are missing.
int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// Collects the command's standard output up to its end. The exit status is not reported: a command
// that fails or cannot start leaves little or no text, and callers notice when reading numbers
// from it fails.
std::string output(const std::string& command) {
  std::string text;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) text.append(buffer, n);
  pclose(p);
  return text;
}

// geotifcp without arguments prints its usage, which 2>&1 moves into the pipe. The pipeline's
// status is grep's, so geotifcp's own exit code plays no part.
bool haveTools() { return run("gdal_create --version") == 0 && run("geotifcp 2>&1 | grep -q -i usage") == 0; }

// A copy of base whose listgeo text went through the sed expression edit.
std::string edited(const fs::path& dir, const std::string& base, const std::string& name, const std::string& edit) {
  // The text and the copy take their names from name, so it must differ from that of the base file
  // in the same directory; otherwise geotifcp would read and write one file.
  const std::string text = (dir / (name + ".txt")).string(), out = (dir / (name + ".tif")).string();
  // -no_norm leaves out listgeo's interpreted summary, so sed meets the stored keys. The
  // expression stands in single quotes and must not contain one. sed also succeeds when nothing
  // matches, and the copy then keeps the base's keys, so an expression has to spell the key line
  // exactly as listgeo prints it.
  const int rc = run("listgeo -no_norm " + base + " | sed -e '" + edit + "' > " + text + " && geotifcp -g " + text +
                     " " + base + " " + out);
  // An empty name stands for a failed step; callers assert on it before running the tool.
  return rc == 0 ? out : std::string();
}

// One changed key and the text it must provoke. The name also becomes the file name of the edited
// copy, so it has to be unique within the table.
struct Refusal {
  const char* name;
  const char* edit;     // sed expression on the listgeo text
  const char* because;  // what the refusal must say
};

}  // namespace

TEST(CliCrsKeys, ValuesOutOfAnyRealRangeAreRefusedByName) {
  if (!haveTools()) GTEST_SKIP() << "GDAL tools and geotifcp are needed for this test";
  const fs::path dir = fs::temp_directory_path() / ("vl_cli_crs_keys_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string base = (dir / "tmerc.tif").string();
  // The projection is given by its parameters and not by a code, so that latitude, scale, false
  // easting and ellipsoid have key lines of their own for the edits to hit.
  ASSERT_EQ(run("gdal_create -q -of GTiff -outsize 64 64 -bands 1 -a_srs '+proj=tmerc +lat_0=12.3456789 "
                "+lon_0=2.12345678 +k=0.999712345 +x_0=500000 +ellps=intl' -a_ullr 500000 1400000 506400 1393600 " +
                base),
            0);
  // clang-format off
  const Refusal cases[] = {
    {"latitude", "s/ProjNatOriginLatGeoKey (Double,1): .*/ProjNatOriginLatGeoKey (Double,1): 123.4/", "ProjNatOriginLatGeoKey (Latitude of natural origin) is 123.4 degree, outside -90..90"},
    {"scale", "s/ProjScaleAtNatOriginGeoKey (Double,1): .*/ProjScaleAtNatOriginGeoKey (Double,1): 0/", "ProjScaleAtNatOriginGeoKey (Scale factor at natural origin) is 0"},
    {"false_easting", "s/ProjFalseEastingGeoKey (Double,1): .*/ProjFalseEastingGeoKey (Double,1): 1e300/", "ProjFalseEastingGeoKey (False easting) is 1e+300 metre"},
    {"semi_major", "s/GeogSemiMajorAxisGeoKey (Double,1): .*/GeogSemiMajorAxisGeoKey (Double,1): 1e300/", "GeogSemiMajorAxisGeoKey is 1e+300 m"},
    {"flattening", "s/GeogInvFlatteningGeoKey (Double,1): .*/GeogInvFlatteningGeoKey (Double,1): 0.5/", "GeogInvFlatteningGeoKey is 0.5"},
    {"method", "s/ProjCoordTransGeoKey (Short,1): .*/ProjCoordTransGeoKey (Short,1): CT_TransvMercator_Modified_Alaska/", "ProjCoordTransGeoKey 2 (CT_TransvMercator_Modified_Alaska) is no coordinate transformation PROJ implements"},
  };
  // clang-format on
  for (const Refusal& c : cases) {
    // Each case starts again from the same base, so just one key differs and the refusal can be
    // due to that key alone.
    const std::string file = edited(dir, base, c.name, c.edit);
    ASSERT_FALSE(file.empty()) << c.name;
    const auto r = runTool({"xy2ll", file, "1", "1"});
    EXPECT_NE(r.code, 0) << c.name;
    // The expected text holds the key's name and the value put in, as with 123.4 for the latitude,
    // so a general error message does not pass.
    EXPECT_NE(r.err.find(c.because), std::string::npos) << c.name << ": " << r.err;
  }
  fs::remove_all(dir);
}

// A unit key beside an EPSG code changes the CRS the code names, as GDAL reads the file.
TEST(CliCrsKeys, AUnitBesideAnEpsgCodeChangesItAsGdalReadsIt) {
  if (!haveTools()) GTEST_SKIP() << "GDAL tools and geotifcp are needed for this test";
  const fs::path dir = fs::temp_directory_path() / ("vl_cli_crs_override_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string base = (dir / "utm.tif").string();
  ASSERT_EQ(run("gdal_create -q -of GTiff -outsize 64 64 -bands 1 -a_srs EPSG:32633 -a_ullr 500000 5400000 506400 "
                "5393600 " +
                base),
            0);
  // The code 32633 stays and so do the tie point's numbers; the unit key alone changes. 500000 US
  // survey feet are about 152400.3 m, so a reader that ignored the key would miss by far more than
  // the tolerance.
  const std::string file =
      edited(dir, base, "feet", "s/ProjLinearUnitsGeoKey (Short,1): .*/ProjLinearUnitsGeoKey (Short,1): Linear_Foot_US_Survey/");
  ASSERT_FALSE(file.empty());
  const std::string pixels = "0.5 0.5\n10.25 40.75\n63.5 63.5\n";
  const auto ours = runTool({"xy2ll", file}, pixels);
  ASSERT_EQ(ours.code, 0) << ours.err;
  std::istringstream got(ours.out), expected(output("printf '" + pixels + "' | gdaltransform -output_xy -t_srs EPSG:4326 " + file));
  for (int k = 0; k < 3; ++k) {
    double lat = 0, lon = 0, gLon = 0, gLat = 0;
    // Reading inside the assertion makes missing points or error text fail here; otherwise the
    // zeros set above would be compared. The tool's order is latitude, longitude, gdaltransform's
    // the reverse.
    ASSERT_TRUE(got >> lat >> lon && expected >> gLon >> gLat) << k;
    EXPECT_NEAR(lat, gLat, 1e-7) << k;
    EXPECT_NEAR(lon, gLon, 1e-7) << k;
  }
  // A code PROJ does not know is named, not replaced by a CRS made of nothing.
  const std::string unknown =
      edited(dir, base, "unknown", "s/ProjectedCSTypeGeoKey (Short,1): .*/ProjectedCSTypeGeoKey (Short,1): Code-30999/");
  // Code-30999 is how the key text spells a bare number without a name. The same number must come
  // back in the refusal.
  ASSERT_FALSE(unknown.empty());
  const auto refused = runTool({"xy2ll", unknown, "1", "1"});
  EXPECT_NE(refused.code, 0);
  EXPECT_NE(refused.err.find("PROJ does not know EPSG:30999"), std::string::npos) << refused.err;
  fs::remove_all(dir);
}
// A coordinate transformation GDAL never writes (Laborde's oblique Mercator), put into keys GDAL wrote for
// Hotine's, against cs2cs on the same parameters.
TEST(CliCrsKeys, LabordeKeysAgreeWithCs2cs) {
  // A missing cs2cs makes the shell exit with 127, which std::system reports as a value well above
  // 1.
  if (!haveTools() || run("cs2cs") > 1) GTEST_SKIP() << "GDAL tools, geotifcp and cs2cs are needed for this test";
  const fs::path dir = fs::temp_directory_path() / ("vl_cli_crs_laborde_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string base = (dir / "hotine.tif").string();
  // Hotine's form already carries the centre, azimuth, scale and false origin that Laborde's
  // needs, so changing the method key is enough. The cs2cs call below repeats the values under the
  // names lon_0, azi and k_0.
  ASSERT_EQ(run("gdal_create -q -of GTiff -outsize 64 64 -bands 1 -a_srs '+proj=omerc +no_uoff +lat_0=-18.9123456 "
                "+lonc=46.4372291 +alpha=18.9123456 +gamma=18.9123456 +k=0.9995123 +x_0=400000.5 +y_0=800000.25 "
                "+ellps=intl' -a_ullr 400000 800000 406400 793600 " +
                base),
            0);
  const std::string file =
      edited(dir, base, "laborde", "s/ProjCoordTransGeoKey (Short,1): .*/ProjCoordTransGeoKey (Short,1): CT_ObliqueMercator_Laborde/");
  ASSERT_FALSE(file.empty());
  const auto ours = runTool({"xy2ll", file}, "8.25 8.75\n40.5 60.25\n");
  ASSERT_EQ(ours.code, 0) << ours.err;
  // cs2cs gets map coordinates, worked out by hand from the two pixels at 100 m each: 400000 +
  // 8.25 * 100 = 400825 and 800000 - 8.75 * 100 = 799125, then 404050 and 793975 for 40.5 60.25.
  std::istringstream got(ours.out),
      expected(output("printf '400825 799125\\n404050 793975\\n' | cs2cs -f %.12f '+proj=labrd +lat_0=-18.9123456 "
                      "+lon_0=46.4372291 +azi=18.9123456 +k_0=0.9995123 +x_0=400000.5 +y_0=800000.25 +ellps=intl "
                      "+type=crs' '+proj=longlat +ellps=intl +type=crs'"));
  for (int k = 0; k < 2; ++k) {
    // cs2cs prints a height after each position. It is read into z so that the next point starts
    // at its longitude.
    double lat = 0, lon = 0, cLon = 0, cLat = 0, z = 0;
    ASSERT_TRUE(got >> lat >> lon && expected >> cLon >> cLat >> z) << k;
    EXPECT_NEAR(lat, cLat, 1e-7) << k;
    EXPECT_NEAR(lon, cLon, 1e-7) << k;
  }
  fs::remove_all(dir);
}
// A prime meridian given by its code (GeogPrimeMeridianGeoKey) instead of its longitude.
TEST(CliCrsKeys, APrimeMeridianCodeAgreesWithGdaltransform) {
  if (!haveTools()) GTEST_SKIP() << "GDAL tools and geotifcp are needed for this test";
  const fs::path dir = fs::temp_directory_path() / ("vl_cli_crs_meridian_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string base = (dir / "tmerc.tif").string();
  ASSERT_EQ(run("gdal_create -q -of GTiff -outsize 64 64 -bands 1 -a_srs '+proj=tmerc +lat_0=46.8 +lon_0=0.1234567 "
                "+k=0.9998774 +x_0=600000 +y_0=200000 +ellps=clrk80ign +pm=paris' -a_ullr 600000 210000 606400 203600 " +
                base),
            0);
  // The edit replaces the whole key line, name and type included, so the longitude is gone and the
  // code alone gives the meridian.
  const std::string file = edited(
      dir, base, "code", "s/GeogPrimeMeridianLongGeoKey (Double,1): .*/GeogPrimeMeridianGeoKey (Short,1): PM_Paris/");
  ASSERT_FALSE(file.empty());
  const std::string pixels = "8.25 8.75\n40.5 60.25\n";
  const auto ours = runTool({"xy2ll", file}, pixels);
  ASSERT_EQ(ours.code, 0) << ours.err;
  // The target has no +pm and so counts from Greenwich. Paris lies about 2.337 degrees east of it,
  // so a meridian that was dropped would shift the longitudes by that much.
  std::istringstream got(ours.out),
      expected(output("printf '" + pixels + "' | gdaltransform -output_xy -t_srs '+proj=longlat +ellps=clrk80ign "
                      "+type=crs' " + file));
  for (int k = 0; k < 2; ++k) {
    double lat = 0, lon = 0, gLon = 0, gLat = 0;
    ASSERT_TRUE(got >> lat >> lon && expected >> gLon >> gLat) << k;
    EXPECT_NEAR(lat, gLat, 1e-7) << k;
    EXPECT_NEAR(lon, gLon, 1e-7) << k;
  }
  fs::remove_all(dir);
}
#endif
#ifdef TIFF60VL_HAVE_CLI
// A GeogAngularUnitsGeoKey beside a geographic CRS's EPSG code: tie points count in the registry's unit on a
// moving frame (WGS 84, whose files GDAL writes with the key in grads for a WKT in grads) and in the key's
// unit on a fixed datum or a user-defined CRS, as GDAL reads each.
TEST(CliCrsKeys, AnAngularUnitBesideAGeographicCodeIsReadAsGdalReadsIt) {
  if (!haveTools()) GTEST_SKIP() << "GDAL tools and geotifcp are needed for this test";
  const fs::path dir = fs::temp_directory_path() / ("vl_cli_crs_angular_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The edit is a std::string because rows join it from the pieces below; the other fields are
  // plain literals.
  struct Row {
    const char* name;
    const char* srs;     // what gdal_create is given
    std::string edit;    // sed expression on the listgeo text
    const char* latLon;  // degrees east of Greenwich on the same datum, for gdaltransform
  };
  const std::string grad = "s/GeogAngularUnitsGeoKey (Short,1): .*/GeogAngularUnitsGeoKey (Short,1): Angular_Grad/";
  // The leading semicolon separates sed commands, so this piece and the next can only follow
  // another expression. Deleting both ellipsoid keys leaves the code to describe the CRS alone.
  const std::string noEllipsoid = ";/GeogSemiMajorAxisGeoKey/d;/GeogInvFlatteningGeoKey/d";
  // The \n in the replacement splits the line in two: the code becomes User-Defined and a datum
  // key follows, so that the CRS is no longer named by a code.
  const std::string userDefined = ";s/GeographicTypeGeoKey (Short,1): .*/GeographicTypeGeoKey (Short,1): User-Defined\\n"
                                  "      GeogGeodeticDatumGeoKey (Short,1): Datum_WGS84/";
  // clang-format off
  const std::vector<Row> rows = {
      {"wgs84_grad",              "EPSG:4326", grad, "EPSG:4326"},
      {"wgs84_grad_code_only",    "EPSG:4326", grad + noEllipsoid, "EPSG:4326"},
      {"wgs84_radian",            "EPSG:4326", "s/GeogAngularUnitsGeoKey (Short,1): .*/GeogAngularUnitsGeoKey (Short,1): Angular_Radian/", "EPSG:4326"},
      {"wgs84_realization_grad",  "EPSG:9057", grad, "EPSG:9057"},
      {"etrs89_grad",             "EPSG:4258", grad, "EPSG:4258"},
      {"ntf_paris_degree",        "EPSG:4807", "s/GeogAngularUnitsGeoKey (Short,1): .*/GeogAngularUnitsGeoKey (Short,1): Angular_Degree/", "+proj=longlat +ellps=clrk80ign +type=crs"},
      {"user_defined_wgs84_grad", "EPSG:4326", grad + userDefined, "EPSG:4326"},
  };
  // clang-format on
  const std::string pixels = "0.5 0.5\n10.25 40.75\n63.5 63.5\n";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The suffix _base keeps this file apart from the copy, which edited names after the row in
    // the same directory.
    const std::string base = (dir / (std::string(row.name) + "_base.tif")).string();
    // The same corner numbers serve all rows, with pixels of 0.001 units. 11 and 55 read as grads
    // are 9.9 and 49.5 degrees, so taking the wrong unit misses by more than a degree.
    ASSERT_EQ(run("gdal_create -q -of GTiff -outsize 64 64 -bands 1 -a_srs " + std::string(row.srs) +
                  " -a_ullr 11 55 11.064 54.936 " + base),
              0);
    const std::string file = edited(dir, base, row.name, row.edit);
    ASSERT_FALSE(file.empty());
    const auto ours = runTool({"xy2ll", file}, pixels);
    ASSERT_EQ(ours.code, 0) << ours.err;
    std::istringstream got(ours.out), expected(output("printf '" + pixels + "' | gdaltransform -output_xy -t_srs '" +
                                                      row.latLon + "' " + file + " 2>/dev/null"));
    for (int k = 0; k < 3; ++k) {
      double lat = 0, lon = 0, gLon = 0, gLat = 0;
      ASSERT_TRUE(got >> lat >> lon && expected >> gLon >> gLat) << k;
      EXPECT_NEAR(lat, gLat, 1e-7) << k;
      EXPECT_NEAR(lon, gLon, 1e-7) << k;
    }
  }
  fs::remove_all(dir);
}
#endif
