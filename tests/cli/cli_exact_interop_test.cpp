// xy2ll and ll2xy through a GeoTIFF's exact model agree with gdaltransform on every CRS kind; --polynomial
// uses the chart header's fit; the exact C conversions answer every point with a status.
#include <tiff60vl/georef.h>
#include <tiff60vl/tifflayer.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli_test_support.h"
#include "support/gdal_corpus.h"
#include "support/interop_dir.h"

namespace {

namespace fs = std::filesystem;

struct Scratch {
  fs::path path;
  Scratch() {
    char tmpl[] = "/tmp/vl_cli_exact_XXXXXX";
    if (const char* made = mkdtemp(tmpl)) path = made;
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  std::string file(const std::string& name) const { return (path / name).string(); }
};

uint32_t imageSize(const std::string& path, uint32_t tag) {
  TIFF* tif = vl::TIFFOpen(path.c_str(), "r");
  uint32_t v = 0;
  if (tif) {
    TIFFGetField(tif, tag, &v);
    vl::TIFFClose(tif);
  }
  return v;
}

// The worst distance in pixels between xy2ll (with the given extra options) and gdaltransform over the
// 9 x 9 grid, and between ll2xy of gdaltransform's latitudes/longitudes and the grid pixels.
std::pair<double, double> worstAgainstGdal(const std::string& path, const std::vector<std::string>& options) {
  const auto grid = vltest::gdalGrid(path, imageSize(path, TIFFTAG_IMAGEWIDTH), imageSize(path, TIFFTAG_IMAGELENGTH));
  if (grid.empty()) return {1e9, 1e9};
  std::ostringstream pixels, geographic;
  pixels.precision(17);
  geographic.precision(17);
  for (const auto& g : grid) {
    pixels << g.x << ' ' << g.y << '\n';
    // gdaltransform goes on past 180 across the antimeridian; the tool takes -180..180.
    geographic << g.lat << ' ' << std::remainder(g.lon, 360.0) << '\n';
  }
  std::vector<std::string> forward{"xy2ll", path}, inverse{"ll2xy", path};
  forward.insert(forward.end(), options.begin(), options.end());
  inverse.insert(inverse.end(), options.begin(), options.end());
  const auto f = vltest::runTool(forward, pixels.str());
  const auto b = vltest::runTool(inverse, geographic.str());
  if (f.code != 0 || b.code != 0) return {1e9, 1e9};
  std::istringstream fo(f.out), bo(b.out);
  double worstForward = 0, worstInverse = 0;
  for (const auto& g : grid) {
    double lat, lon, x, y;
    if (!(fo >> lat >> lon) || !(bo >> x >> y)) return {1e9, 1e9};
    worstForward = std::max(worstForward, g.pixelsFrom(lat, lon));
    worstInverse = std::max(worstInverse, std::hypot(x - g.x, y - g.y));
  }
  return {worstForward, worstInverse};
}

// An empty one-band GeoTIFF made by gdal_create with the given CRS and corner coordinates.
bool gdalCreate(const std::string& path, const std::string& srs, const std::string& ullr,
                const std::string& size = "4000 3000") {
  return std::system(("gdal_create -q -of GTiff -outsize " + size + " -bands 1 -ot Byte -co SPARSE_OK=YES -a_srs " +
                      srs + " -a_ullr " + ullr + " '" + path + "'")
                         .c_str()) == 0;
}

TEST(CliExactInterop, EveryCrsKindAgreesWithGdaltransformToAHundredthOfAPixel) {
  if (!vltest::haveGdalTools()) GTEST_SKIP() << "GDAL tools and geotifcp are needed for this test";
  Scratch dir;
  for (const auto& c : vltest::gdalCorpus()) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(std::string(c.name) + ".tif");
    ASSERT_TRUE(vltest::makeCorpusFile(c, dir.path.string(), path));
    const auto [forward, inverse] = worstAgainstGdal(path, {});
    EXPECT_LT(forward, 0.01);
    EXPECT_LT(inverse, 0.01);
  }
}

TEST(CliExactInterop, LargeUtmChartsAgreeWithGdaltransformToAHundredthOfAPixel) {
  if (!vltest::haveGdalTools()) GTEST_SKIP() << "GDAL tools and geotifcp are needed for this test";
  Scratch dir;
  // 30 m, 300 m and 1 km pixels over 4000 x 3000 images: a 120 km chart up to a 4000 km one.
  const struct {
    const char* name;
    const char* ullr;
  } cases[] = {{"utm30", "300000 5500000 420000 5410000"},
               {"utm300", "-200000 6500000 1000000 5600000"},
               {"utm1k", "-1500000 7500000 2500000 4500000"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(std::string(c.name) + ".tif");
    ASSERT_TRUE(gdalCreate(path, "EPSG:32633", c.ullr));
    const auto exact = worstAgainstGdal(path, {});
    EXPECT_LT(exact.first, 0.01);
    EXPECT_LT(exact.second, 0.01);
  }
}

// --polynomial says so when the header's polynomial names another pixel than the file's georeference
// (a chart over the pole), and stays quiet where it holds (a 120 km UTM chart).
TEST(CliExactInterop, PolynomialWarnsWhereItLeavesTheFilesGeoreference) {
  if (!vltest::haveGdalTools()) GTEST_SKIP() << "GDAL tools and geotifcp are needed for this test";
  Scratch dir;
  const struct {
    const char* name;
    const char* srs;
    const char* ullr;
    bool warns;
  } cases[] = {{"pole", "EPSG:3413", "-3000000 3000000 3000000 -3000000", true},
               {"utm30", "EPSG:32633", "300000 5500000 420000 5410000", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(std::string(c.name) + ".tif");
    ASSERT_TRUE(gdalCreate(path, c.srs, c.ullr));
    const auto polynomial = vltest::runTool({"xy2ll", path, "2000", "1500", "--polynomial"});
    ASSERT_EQ(polynomial.code, 0) << polynomial.err;
    EXPECT_EQ(polynomial.err.find("polynomial is up to") != std::string::npos, c.warns) << polynomial.err;
    const auto exact = vltest::runTool({"xy2ll", path, "2000", "1500"});
    ASSERT_EQ(exact.code, 0) << exact.err;
    EXPECT_EQ(exact.err, "");
  }
}

// Pacific charts (a geographic one from 170 E to 170 W, a UTM zone 60 one reaching past 180) and the world:
// both sides of the antimeridian convert both ways, one polynomial serves the whole chart, and no ring of the
// catalogue outline jumps round the world.
TEST(CliExactInterop, ChartsAcrossTheAntimeridian) {
  if (!vltest::haveGdalTools()) GTEST_SKIP() << "GDAL tools and geotifcp are needed for this test";
  Scratch dir;
  const struct {
    const char* name;
    const char* srs;
    const char* ullr;
  } cases[] = {{"geographic", "EPSG:4326", "170 -10 190 -20"},
               {"utm60s", "EPSG:32760", "700000 8400000 900000 8300000"},
               // the whole world reaches the antimeridian from both sides and is fitted as it stands
               {"world", "EPSG:4326", "-180 90 180 -90"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(std::string(c.name) + ".tif");
    ASSERT_TRUE(gdalCreate(path, c.srs, c.ullr, "400 200"));
    const auto exact = worstAgainstGdal(path, {});
    EXPECT_LT(exact.first, 0.01);
    EXPECT_LT(exact.second, 0.01);
    const auto polynomial = worstAgainstGdal(path, {"--polynomial"});
    EXPECT_LT(polynomial.first, 0.05);
    EXPECT_LT(polynomial.second, 0.05);
    const auto index = vltest::runTool({"index", path});
    ASSERT_EQ(index.code, 0) << index.err;
    // A Polygon, or a MultiPolygon cut at the antimeridian: no ring of it jumps round the world.
    const auto geometry = nlohmann::json::parse(index.out)["features"][0]["geometry"];
    auto polygons = geometry["coordinates"];
    if (geometry["type"] == "Polygon") polygons = nlohmann::json::array({polygons});
    ASSERT_FALSE(polygons.empty());
    double jump = 0;
    for (const auto& polygon : polygons) {
      const auto& ring = polygon[0];
      ASSERT_GE(ring.size(), 4u);
      for (size_t i = 1; i < ring.size(); ++i)
        jump = std::max(jump, std::fabs(ring[i][0].get<double>() - ring[i - 1][0].get<double>()));
    }
    EXPECT_LT(jump, 90.0);
  }
}

TEST(CliExactInterop, InteropFilesAgreeWithGdaltransform) {
  if (!vltest::haveGdalTools()) GTEST_SKIP() << "GDAL tools and geotifcp are needed for this test";
  for (const char* name : {"utmsmall.tif", "RGB.byte.tif", "geomatrix.tif", "spaf27_correct.tif",
                           "test_color_table.tif", "cog_rgb.tif", "pix4d_alpha_nodata.tif", "corrupt.tif",
                           // four control points on one plane, which GDAL fits as that plane
                           "austrian_capitals_model_tie_points_pixel_is_area.tif"}) {
    SCOPED_TRACE(name);
    const std::string path = vltest::interopFile(name);
    if (!fs::exists(path)) GTEST_SKIP() << "interop corpus not found";
    const auto [forward, inverse] = worstAgainstGdal(path, {});
    EXPECT_LT(forward, 0.01);
    EXPECT_LT(inverse, 0.01);
  }
}

TEST(CliExactInterop, InfoGivesTheCrsAndTheExtentAtPixelEdgesAsGdalinfo) {
  const std::string path = vltest::interopFile("utmsmall.tif");
  if (!fs::exists(path)) GTEST_SKIP() << "interop corpus not found";
  const auto r = vltest::runTool({"info", "--json", path});
  ASSERT_EQ(r.code, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["crs"]["epsg"], 26711);
  EXPECT_EQ(j["crs"]["name"], "NAD27 / UTM zone 11N");
  EXPECT_NE(j["crs"]["wkt"].get<std::string>().find("PROJCRS"), std::string::npos);
  EXPECT_NE(j["crs"]["proj"].get<std::string>().find("+proj=utm"), std::string::npos);
  // gdalinfo: Upper Left (440720.000, 3751320.000), Lower Right (446720.000, 3745320.000).
  const auto& corners = j["extent"]["corners"];
  EXPECT_DOUBLE_EQ(corners["upper_left"]["model"][0].get<double>(), 440720.0);
  EXPECT_DOUBLE_EQ(corners["upper_left"]["model"][1].get<double>(), 3751320.0);
  EXPECT_DOUBLE_EQ(corners["lower_right"]["model"][0].get<double>(), 446720.0);
  EXPECT_DOUBLE_EQ(corners["lower_right"]["model"][1].get<double>(), 3745320.0);
  EXPECT_NEAR(corners["upper_left"]["lat"].get<double>(), 33.0 + 54.0 / 60 + 8.47 / 3600, 1e-5);
  EXPECT_NEAR(corners["upper_left"]["lon"].get<double>(), -(117.0 + 38.0 / 60 + 28.21 / 3600), 1e-5);
  EXPECT_LT(j["fit"]["worst_deviation_from_exact_pixels"].get<double>(), 0.05);
  EXPECT_GE(j["fit"]["rms_residual_pixels"].get<double>(), 0.0);
}

TEST(ExactConversions, EveryPointGetsAStatus) {
  if (!vltest::haveGdalTools()) GTEST_SKIP() << "GDAL tools are needed for this test";
  Scratch dir;
  const std::string path = dir.file("polar.tif");
  ASSERT_EQ(std::system(("gdal_create -q -of GTiff -outsize 100 80 -bands 1 -ot Byte -a_srs EPSG:3413 "
                         "-a_ullr -200000 -2000000 -170000 -2024000 '" + path + "'")
                            .c_str()),
            0);
  TIFF* tif = vl::TIFFOpen(path.c_str(), "r");
  ASSERT_NE(tif, nullptr);
  ASSERT_EQ(GEO_HasExactModel(tif), 1);
  const double nan = std::nan("");
  // The south pole has no place on a north polar stereographic map; beyond +-90 there is no latitude.
  const double latLon[] = {71.0, -45.0, -90.0, 0.0, 95.0, 9.0, nan, 9.0, 53.0, 400.0};
  const int32_t expected[] = {GEO_EXACT_OK, GEO_EXACT_NOT_CONVERTIBLE, GEO_EXACT_OUT_OF_RANGE,
                              GEO_EXACT_NOT_A_NUMBER, GEO_EXACT_OUT_OF_RANGE};
  double xy[10];
  int32_t status[5];
  EXPECT_EQ(GEO_LatLonToXYExact(tif, 5, latLon, xy, status), 1);
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(status[k], expected[k]);
    EXPECT_EQ(std::isnan(xy[2 * k]), expected[k] != GEO_EXACT_OK);
  }
  const double pixels[] = {50, 40, nan, 1, 1, INFINITY};
  double ll[6];
  EXPECT_EQ(GEO_XYToLatLonExact(tif, 3, pixels, ll, status), 1);
  EXPECT_EQ(status[0], GEO_EXACT_OK);
  EXPECT_EQ(status[1], GEO_EXACT_NOT_A_NUMBER);
  EXPECT_EQ(status[2], GEO_EXACT_NOT_A_NUMBER);
  vl::TIFFClose(tif);

  // Three control points alone, which lie on a plane whatever the file means: no exact model, every point says so.
  const std::string plain = dir.file("plain.tif"), gcps = dir.file("gcps.tif");
  ASSERT_EQ(std::system(("gdal_create -q -of GTiff -outsize 10 10 -bands 1 -ot Byte '" + plain +
                         "' && gdal_translate -q -a_srs EPSG:32633 -gcp 0 0 500000 5400000 -gcp 10 0 500100 5400000 "
                         "-gcp 0 10 500000 5399900 '" + plain + "' '" + gcps + "'")
                            .c_str()),
            0);
  tif = vl::TIFFOpen(gcps.c_str(), "r");
  ASSERT_NE(tif, nullptr);
  EXPECT_EQ(GEO_HasExactModel(tif), 0);
  EXPECT_EQ(GEO_XYToLatLonExact(tif, 1, pixels, ll, status), -1);
  EXPECT_EQ(status[0], GEO_EXACT_NO_MODEL);
  EXPECT_EQ(GEO_GetExactCrsEpsg(tif), 32633);
  vl::TIFFClose(tif);
}

TEST(CliExactInterop, AGeographicModelInGradsGivesDegrees) {
  if (!vltest::haveGdalTools()) GTEST_SKIP() << "GDAL tools and geotifcp are needed for this test";
  Scratch dir;
  const std::string degrees = dir.file("degrees.tif"), grads = dir.file("grads.tif");
  // The same placement in degrees and in grads (GeogAngularUnitsGeoKey 9105): 10 degrees are 11.1 grads. The
  // geographic CRS in grads is user-defined on the WGS 84 datum: beside WGS 84's own code the key would not
  // count (GDAL reads such tie points in degrees).
  ASSERT_EQ(std::system(("gdal_create -q -of GTiff -outsize 100 80 -bands 1 -ot Byte -a_srs EPSG:4326 "
                         "-a_ullr 10 50 11 49.2 '" + degrees + "' && listgeo -no_norm '" + degrees +
                         "' | sed -e 's/Angular_Degree/Angular_Grad/' "
                         "-e 's/GeographicTypeGeoKey (Short,1): .*/GeographicTypeGeoKey (Short,1): User-Defined\\n"
                         "      GeogGeodeticDatumGeoKey (Short,1): Datum_WGS84/' "
                         "-e 's/^ *10  *50  *0 *$/ 11.1111111111111111 55.5555555555555556 0/' "
                         "-e 's/^ *0.01  *0.0099999*6  *0 *$/ 0.0111111111111111111 0.0111111111111111111 0/' > '" +
                         grads + ".txt' && grep -q Angular_Grad '" + grads + ".txt' && geotifcp -g '" + grads +
                         ".txt' '" + degrees + "' '" + grads + "' >/dev/null")
                            .c_str()),
            0);
  const std::string pixels = "0 0\n50 40\n99.5 79.5\n";
  const auto a = vltest::runTool({"xy2ll", degrees}, pixels);
  const auto b = vltest::runTool({"xy2ll", grads}, pixels);
  ASSERT_EQ(a.code, 0) << a.err;
  ASSERT_EQ(b.code, 0) << b.err;
  EXPECT_EQ(a.out, b.out);
  EXPECT_EQ(a.out.substr(0, a.out.find('\n')), "50.0000000000 10.0000000000");
}

TEST(CliExactInterop, AFileWithoutAGeoreferenceSaysWhy) {
  const std::string path = vltest::interopFile("be_cog.tiff");
  if (!fs::exists(path)) GTEST_SKIP() << "interop corpus not found";
  const auto r = vltest::runTool({"xy2ll", path, "1", "1"});
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.err.find("no GeoKey directory"), std::string::npos) << r.err;
}

}  // namespace
