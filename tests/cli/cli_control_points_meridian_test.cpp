// Latitudes and longitudes are degrees east of Greenwich also on a chart whose geographic system counts in
// grads from Paris or in degrees from another meridian: the control points a description gives are taken
// so when they are projected into its crs, and the control points of such a file (as GDAL writes them)
// become the chart header's reference points so.
#ifdef TIFF60VL_HAVE_CLI
#include "cli/cli_test_support.h"
#include "support/run_command.h"
#include "writer/writer_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

using vltest::runCommand;
using vltest::runTool;

namespace {

const auto numbers = vltest::numbersIn;

struct MeridianCase {
  const char* name;
  const char* crs;     // the chart's system
  const char* latLon;  // its datum's latitude and longitude in degrees east of Greenwich, for PROJ and GDAL
  double lat, lon;     // the north-west control point; the others 0.5 degrees east and south of it
};

// clang-format off
const MeridianCase kCases[] = {
    {"paris_grads_projected",  "EPSG:27572", "+proj=longlat +ellps=clrk80ign +type=crs", 48.5, 2.0},
    {"paris_grads_geographic", "EPSG:4807",  "+proj=longlat +ellps=clrk80ign +type=crs", 48.5, 2.0},
    {"jakarta_degrees",        "+proj=longlat +ellps=bessel +pm=jakarta +no_defs", "+proj=longlat +ellps=bessel +type=crs", -6.0, 106.5},
    {"greenwich_utm",          "EPSG:32631", "EPSG:4326", 48.5, 2.0},
};
// clang-format on

void PrintTo(const MeridianCase& c, std::ostream* os) { *os << c.name; }

struct ControlPoint {
  double x, y, lat, lon;
};

std::vector<ControlPoint> pointsOf(const MeridianCase& c) {
  return {{4, 4, c.lat, c.lon}, {60, 8, c.lat, c.lon + 0.5}, {10, 58, c.lat - 0.5, c.lon + 0.1}};
}

std::string pixelLines(const std::vector<ControlPoint>& points) {
  std::string lines;
  for (const ControlPoint& p : points) lines += std::to_string(p.x) + " " + std::to_string(p.y) + "\n";
  return lines;
}

// xy2ll (through the file's model and through the chart header's polynomial) and GDAL put each control
// point's pixel at the latitude and longitude it was given.
void expectPointsWhereGiven(const std::string& file, const MeridianCase& c, const std::vector<ControlPoint>& points,
                            bool withGdal) {
  const std::string pixels = pixelLines(points);
  for (const bool polynomial : {false, true}) {
    SCOPED_TRACE(polynomial ? "chart header's polynomial" : "file's model");
    std::vector<std::string> args{"xy2ll", file};
    if (polynomial) args.push_back("--polynomial");
    const auto ours = runTool(args, pixels);
    ASSERT_EQ(ours.code, 0) << ours.err;
    const std::vector<double> got = numbers(ours.out);
    ASSERT_EQ(got.size(), 2 * points.size());
    for (size_t k = 0; k < points.size(); ++k) {
      EXPECT_NEAR(got[2 * k], points[k].lat, 1e-7) << c.name << " point " << k;
      EXPECT_NEAR(got[2 * k + 1], points[k].lon, 1e-7) << c.name << " point " << k;
    }
  }
  if (!withGdal) return;
  const std::vector<double> gdal = numbers(runCommand("printf -- '" + pixels + "' | gdaltransform -output_xy -t_srs '" +
                                                      c.latLon + "' " + file + " 2>/dev/null"));
  ASSERT_EQ(gdal.size(), 2 * points.size()) << c.name;
  for (size_t k = 0; k < points.size(); ++k) {
    EXPECT_NEAR(gdal[2 * k], points[k].lon, 1e-7) << c.name << " GDAL point " << k;
    EXPECT_NEAR(gdal[2 * k + 1], points[k].lat, 1e-7) << c.name << " GDAL point " << k;
  }
}

bool haveGdal() {
  int status = 0;
  runCommand("gdal_translate --version >/dev/null 2>&1 && gdaltransform --version >/dev/null 2>&1", &status);
  return status == 0;
}

class ControlPointsMeridian : public ::testing::TestWithParam<MeridianCase> {};

TEST_P(ControlPointsMeridian, SavedDescriptionPointsLieWhereGiven) {
  const MeridianCase& c = GetParam();
  vltest::writer::ScratchDir dir((std::string("tiff60vl_cp_meridian_save_") + c.name).c_str());
  const std::string geo = dir.file("chart.geo.json"), file = dir.file("chart.tif");
  nlohmann::json points = nlohmann::json::array();
  for (const ControlPoint& p : pointsOf(c)) points.push_back({{"lat", p.lat}, {"lon", p.lon}, {"x", p.x}, {"y", p.y}});
  std::ofstream(geo) << nlohmann::json{{"crs", c.crs}, {"scale", 50000}, {"model", 2}, {"points", points}}.dump();
  const auto saved = runTool({"save", std::string(TIFF60VL_TEST_DATA) + "/chart64.bmp", "--georef", geo, "-o", file});
  ASSERT_EQ(saved.code, 0) << saved.err;
  expectPointsWhereGiven(file, c, pointsOf(c), haveGdal());
}

TEST_P(ControlPointsMeridian, GdalControlPointsBecomeReferencePointsInGreenwichDegrees) {
  const MeridianCase& c = GetParam();
  if (!haveGdal()) GTEST_SKIP() << "gdal-bin is not installed";
  vltest::writer::ScratchDir dir((std::string("tiff60vl_cp_meridian_gdal_") + c.name).c_str());
  const std::string plain = dir.file("plain.tif"), file = dir.file("gcps.tif");
  int status = 0;
  runCommand("gdal_create -of GTiff -outsize 64 64 -bands 1 -burn 9 " + plain + " >/dev/null 2>&1", &status);
  ASSERT_EQ(status, 0);
  // The control points in the chart's own coordinates, as PROJ puts the latitudes and longitudes there.
  const std::vector<ControlPoint> points = pointsOf(c);
  std::string latLon;
  for (const ControlPoint& p : points) latLon += std::to_string(p.lon) + " " + std::to_string(p.lat) + "\n";
  const std::vector<double> model = numbers(runCommand("printf -- '" + latLon + "' | gdaltransform -output_xy -s_srs '" +
                                                       c.latLon + "' -t_srs '" + c.crs + "' 2>/dev/null"));
  ASSERT_EQ(model.size(), 2 * points.size());
  std::string gcps;
  for (size_t k = 0; k < points.size(); ++k) {
    char gcp[160];
    std::snprintf(gcp, sizeof gcp, " -gcp %g %g %.12f %.12f", points[k].x, points[k].y, model[2 * k], model[2 * k + 1]);
    gcps += gcp;
  }
  runCommand("gdal_translate -q -a_srs '" + std::string(c.crs) + "'" + gcps + " " + plain + " " + file + " 2>/dev/null",
             &status);
  ASSERT_EQ(status, 0);
  expectPointsWhereGiven(file, c, points, false);
}

// A geographic chart across the antimeridian placed by control points with a crs: its tie points run on
// past the edge of the system's turn of the world, so the pixels between them lie between them, not a half
// turn away.
TEST(ControlPointsAntimeridian, PixelsBetweenThePointsLieBetweenThem) {
  struct Row {
    const char* crs;
    const char* latLon;
  };
  // clang-format off
  const Row rows[] = {
      {"EPSG:4326", "EPSG:4326"},
      {"EPSG:4807", "+proj=longlat +ellps=clrk80ign +type=crs"},
      {"+proj=longlat +ellps=bessel +pm=jakarta +no_defs", "+proj=longlat +ellps=bessel +type=crs"},
  };
  // clang-format on
  const std::vector<ControlPoint> corners{{64, 0, -16.0, -179.7}, {0, 0, -16.0, 179.8}, {64, 64, -16.5, -179.7},
                                          {0, 64, -16.5, 179.8}};
  const std::vector<ControlPoint> between{{32, 32, -16.25, -179.95}, {16, 48, -16.375, 179.925}};
  const bool gdal = haveGdal();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.crs);
    vltest::writer::ScratchDir dir("tiff60vl_cp_antimeridian");
    const std::string geo = dir.file("chart.geo.json"), file = dir.file("chart.tif");
    nlohmann::json points = nlohmann::json::array();
    for (const ControlPoint& p : corners) points.push_back({{"lat", p.lat}, {"lon", p.lon}, {"x", p.x}, {"y", p.y}});
    std::ofstream(geo) << nlohmann::json{{"crs", row.crs}, {"scale", 50000}, {"model", 2}, {"points", points}}.dump();
    const auto saved = runTool({"save", std::string(TIFF60VL_TEST_DATA) + "/chart64.bmp", "--georef", geo, "-o", file});
    ASSERT_EQ(saved.code, 0) << saved.err;
    EXPECT_EQ(saved.err.find("polynomial"), std::string::npos) << saved.err;
    const auto ours = runTool({"xy2ll", file}, pixelLines(between));
    ASSERT_EQ(ours.code, 0) << ours.err;
    const std::vector<double> got = numbers(ours.out);
    ASSERT_EQ(got.size(), 2 * between.size());
    for (size_t k = 0; k < between.size(); ++k) {
      EXPECT_NEAR(got[2 * k], between[k].lat, 1e-7) << "point " << k;
      EXPECT_NEAR(std::remainder(got[2 * k + 1] - between[k].lon, 360.0), 0.0, 1e-7) << "point " << k;
    }
    if (!gdal) continue;
    // A datum shift to the system GDAL is asked for is none here: the datums are the same or unknown to it.
    const std::vector<double> theirs = numbers(runCommand("printf -- '" + pixelLines(between) +
                                                          "' | gdaltransform -output_xy -t_srs '" + row.latLon + "' " +
                                                          file + " 2>/dev/null"));
    ASSERT_EQ(theirs.size(), 2 * between.size());
    for (size_t k = 0; k < between.size(); ++k) {
      EXPECT_NEAR(theirs[2 * k + 1], between[k].lat, 1e-7) << "GDAL point " << k;
      EXPECT_NEAR(std::remainder(theirs[2 * k] - between[k].lon, 360.0), 0.0, 1e-7) << "GDAL point " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Meridians, ControlPointsMeridian, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MeridianCase>& info) { return std::string(info.param.name); });

}  // namespace
#endif
