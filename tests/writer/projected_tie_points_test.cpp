// Projected charts written from the application's georeference: GDAL takes each reference pixel back to its
// latitude and longitude through the CRS the GeoKeys describe.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <tiff60vl/tiff60vl.h>

#include "writer/writer_internal.h"
#include "writer/writer_support.h"

namespace {

using vltest::writer::have;
using vltest::writer::run;
using vltest::writer::ScratchDir;

// Stands for a parameter the application did not give.
constexpr double kUnset = -99999999.0;

struct Chart {
  const char* what;
  int32_t projection;
  // In the order the projection expects, with false easting and northing in the chart's unit. For
  // UTM (101) the single value is the zone, and the hemisphere is not given: the southern case has
  // only its reference point's negative latitude to show it.
  std::vector<double> params;
  int32_t datum;
  int32_t unit;
  const char* geographic;  // the datum's own system, so that PROJ shifts nothing
  // The number of points also chooses how the chart is georeferenced, see repType in write_chart.
  std::vector<RefPoint> points;
};

// Writes a 32 x 32 palette chart and returns the result of TIF_WriteFile, 0 on success. The pixels
// are all alike because only the georeference is tested.
int32_t write_chart(const std::string& path, const Chart& c) {
  constexpr int kSide = 32;
  std::vector<uint8_t> pixels(kSide * kSide, 7);
  std::vector<uint8_t> palette(4 * 256, 0);
  // The request holds a bare pointer to the points. This copy keeps c unchanged and lives until
  // the write has returned.
  std::vector<RefPoint> points = c.points;
  VLAppGeorefSource app{};
  app.kind = 1;
  app.copyright = "test";
  app.chartFileName = "chart.tif";
  app.reserved1 = -1, app.reserved2 = 98, app.reserved3 = 98, app.reserved4 = -1;
  app.datum = c.datum;
  app.projection = c.projection;
  app.numProjParams = static_cast<int32_t>(c.params.size());
  // The count is not checked against the size of projParams, so a new case must not have more
  // parameters than that array holds.
  for (size_t i = 0; i < c.params.size(); ++i) app.projParams[i] = c.params[i];
  app.numRefPoints = static_cast<int32_t>(points.size());
  app.refPoints = points.data();
  VLWriteRequest r{};
  r.path = path.c_str();
  r.pixels = pixels.data();
  r.palette = palette.data();
  r.paletteLayout = TIFFPaletteBGRPad;
  r.width = kSide, r.height = kSide;
  r.samplesPerPixel = 1, r.bitsPerSample = 8;
  r.compression = 1;
  r.xResolution = 300, r.yResolution = 300;
  r.chartScale = 80000;
  // The chart's unit, a linear one in these tests, so tie points are expected in projected
  // coordinates and not in degrees.
  r.referenceUnit = c.unit;
  r.repType = points.size() == 1 ? 1 : 2;  // one tie point with a pixel scale, or control points
  r.layout = 2;
  r.source = &app;
  return TIF_WriteFile(&r, 0);
}

// Longitude and latitude of each pixel through GDAL's view of the file.
std::vector<std::pair<double, double>> gdal_lon_lat(const std::string& path, const char* geographic,
                                                    const std::vector<RefPoint>& points) {
  std::string input;
  char line[64];
  for (const RefPoint& p : points) {
    // Column before row, the order gdaltransform reads, while a RefPoint lists Y before X.
    std::snprintf(line, sizeof line, " '%.6f %.6f'", p.X, p.Y);
    input += line;
  }
  // No source system is given, so GDAL takes it from the file. Each pixel passes through the
  // stored georeference to projected coordinates, then through the inverse projection to degrees,
  // and a mistake in the tie point or in the GeoKeys moves the result.
  const std::string out =
      run("printf '%s\\n'" + input + " | gdaltransform -t_srs EPSG:" + geographic + " '" + path + "' 2>&1");
  std::vector<std::pair<double, double>> lon_lat;
  // Reading stops at the first word that is not a number. An error message therefore leaves the
  // list short, which the callers catch by comparing sizes.
  std::istringstream in(out);
  double lon = 0.0, lat = 0.0, z = 0.0;
  while (in >> lon >> lat >> z) lon_lat.emplace_back(lon, lat);
  return lon_lat;
}

TEST(ProjectedTiePoints, GdalPlacesEveryReferencePixelOnItsLatitudeAndLongitude) {
  if (!have("gdaltransform")) GTEST_SKIP() << "gdaltransform not installed";
  ScratchDir dir("tiff60vl_projected_ties");
  // RefPoint: Lat, Lon, pixel Y, pixel X.
  const Chart charts[] = {
      {"Mercator", 2, {40, -70, 1000, 2000}, 119, 9001, "4326", {{43.0, -70.5, 3.25, 7.5}}},
      {"Mercator from the template's zeros", 2, {40, -70, 1000}, 80, 9002, "4269", {{43.0, -70.5, 0, 0}}},
      {"transverse Mercator in US survey feet",
       3,
       {30, -90, 0.9999, 200000, 100000},
       81,
       9003,
       "4267",
       {{31.5, -88.2, 10, 20}}},
      {"transverse Mercator, keys removed after others were set",
       3,
       {10, 20, kUnset, kUnset},
       118,
       9001,
       "4322",
       {{12.0, 25.0, 5, 5}}},
      {"Lambert conformal conic, control points",
       18,
       {33, 45, 23, -96, 0, 0},
       80,
       9001,
       "4269",
       {{43.0, -70.5, 0, 0}, {42.5, -70.0, 31, 0}, {42.6, -69.8, 31, 31}}},
      {"Lambert conformal conic in fathoms",
       18,
       {-20, -40, -30, 135, 0, 10000000},
       118,
       9014,
       "4322",
       {{-33.9, 151.2, 16, 16}}},
      {"polyconic in Clarke's feet", 23, {-70, 40}, 119, 9005, "4326", {{43.0, -80.0, 2, 30}}},
      {"equirectangular", 10, {}, 119, 9001, "4326", {{-33.0, 151.0, 0, 0}}},
      {"no projection under a projected model", -1, {}, 81, 9002, "4267", {{43.0, -70.5, 1, 1}}},
      {"UTM south in feet", 101, {19}, 119, 9002, "4326", {{-33.0, -70.5, 4, 4}}},
      {"UTM control points",
       101,
       {18},
       81,
       9001,
       "4267",
       {{42.0, -75.0, 0, 0}, {42.0, -74.0, 0, 31}, {41.5, -74.5, 31, 16}}},
  };
  for (const Chart& c : charts) {
    // The same name for every chart, so each write also replaces the chart before it.
    const std::string path = dir.file("chart.tif");
    ASSERT_EQ(write_chart(path, c), 0) << c.what << ": " << RetrieveTIFFErrorString(nullptr);
    const auto lon_lat = gdal_lon_lat(path, c.geographic, c.points);
    ASSERT_EQ(lon_lat.size(), c.points.size()) << c.what << "\n" << run("gdalinfo '" + path + "' 2>&1");
    // 1e-6 degrees is about 0.11 m on the ground. Charts with control points have three of them,
    // just enough to fix the six coefficients of an affine fit, so no residual is left to hide an
    // error.
    for (size_t i = 0; i < c.points.size(); ++i) {
      EXPECT_NEAR(lon_lat[i].first, c.points[i].Lon, 1e-6) << c.what << " point " << i;
      EXPECT_NEAR(lon_lat[i].second, c.points[i].Lat, 1e-6) << c.what << " point " << i;
    }
  }
}

TEST(ProjectedTiePoints, AUnitReadersDisagreeOnKeepsDegreesAndStillWrites) {
  if (!have("listgeo")) GTEST_SKIP() << "listgeo not installed";
  ScratchDir dir("tiff60vl_projected_degrees");
  // Unit 9004 is one that vl::projected_crs refuses, so no projected tie point can be computed for
  // this chart.
  const Chart c{
      "transverse Mercator in modified American feet", 3, {0, -70, 1, 0, 0}, 119, 9004, "4326", {{43.0, -70.5, 0, 0}}};
  const std::string path = dir.file("chart.tif");
  ASSERT_EQ(write_chart(path, c), 0) << RetrieveTIFFErrorString(nullptr);
  const std::string geo = run("listgeo '" + path + "' 2>&1");
  // Longitude, then latitude, as degrees; a projected tie point would show large linear values
  // instead. The run of blanks is listgeo's column padding and is part of the match.
  EXPECT_NE(geo.find("-70.5             43"), std::string::npos) << geo;
}

// A rotated projected chart is placed by its ModelTransformation, whose origin is in the CRS as well.
TEST(ProjectedTiePoints, ARotatedProjectedChartHasItsOriginInTheCrs) {
  if (!have("gdaltransform")) GTEST_SKIP() << "gdaltransform not installed";
  ScratchDir dir("tiff60vl_projected_rotated");
  const Chart c{"rotated UTM", 101, {19}, 119, 9001, "4326", {{42.0, -70.5, 0, 0}}};
  const std::string path = dir.file("chart.tif");
  // These settings are shared state that the writer reads, so they must be set before the write.
  vl::rotation_settings() = {true, 30.0};
  const int32_t written = write_chart(path, c);
  // Reset before the result is asserted: a failed assertion leaves the test at once, and the
  // rotation would then carry over into later tests.
  vl::rotation_settings() = {};
  ASSERT_EQ(written, 0) << RetrieveTIFFErrorString(nullptr);
  const auto lon_lat = gdal_lon_lat(path, c.geographic, c.points);
  ASSERT_EQ(lon_lat.size(), 1u) << run("gdalinfo '" + path + "' 2>&1");
  // For pixel 0, 0 only the translation terms of the matrix count, so the 30 degrees have no
  // influence. If the origin had been stored as -70.5, 42 in degrees, GDAL would take those
  // numbers for metres and land far away.
  EXPECT_NEAR(lon_lat[0].first, -70.5, 1e-6);
  EXPECT_NEAR(lon_lat[0].second, 42.0, 1e-6);
}

}  // namespace
