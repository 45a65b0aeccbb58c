// Geographic saves of turned, skewed and antimeridian point sets, read back by GDAL where the points say.
#ifdef TIFF60VL_HAVE_CLI
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "cli/cli_test_support.h"
#include "writer/writer_support.h"

namespace {

using vltest::runTool;
using vltest::writer::have;
using vltest::writer::run;
using vltest::writer::ScratchDir;

// An affine chart: longitude and latitude of pixel (x, y); the longitude as it runs, unwrapped.
struct Affine {
  // Everything is in degrees. With y counted downwards, a north-up chart has a negative latPerY,
  // and lonPerY or latPerX is nonzero only when the chart is skewed or turned.
  double lon0, lonPerX, lonPerY, lat0, latPerX, latPerY;
  double lon(double x, double y) const { return lon0 + lonPerX * x + lonPerY * y; }
  double lat(double x, double y) const { return lat0 + latPerX * x + latPerY * y; }
};

// A chart running from 179.8 reaches 180.199 at x = 399, which is given as -179.801, so
// neighbouring points can differ by almost 360 degrees in the description.
double given(double lon) { return std::remainder(lon, 360.0); }  // as a description takes it, -180..180

// Each chart formula supplies both the reference points written to the JSON description and the
// positions expected back from gdaltransform, so the saved file is judged against the formula and
// not against the tool's own reading.
TEST(SaveLongitudes, GdalPlacesEveryPixelWhereThePointsSay) {
  if (!have("gdaltransform")) GTEST_SKIP() << "GDAL tools not installed";
  ScratchDir dir("tiff60vl_save_longitudes");
  const std::string image = dir.file("chart.bmp");
  vltest::writer::write_bmp_file(image, vltest::writer::make_bitmap(400, 100, 8));
  const double kTurn = 30.0 * M_PI / 180.0;
  const struct {
    const char* name;
    Affine chart;
    // Order matters to the cases: starting at (399, 99) puts the first longitude at -179.801 while
    // the point at (0, 0) has 179.8.
    std::vector<std::pair<int, int>> pixels;  // the reference points, the first one first
  } cases[] = {
      // Skewed so that (390, 3) lies a little west of the first point though further right.
      {"skewed", {10.0, 0.001, 0.01, 50.0, 0.0, -0.01}, {{10, 90}, {390, 3}, {0, 0}, {400, 93}}},
      {"skewed over Greenwich", {-0.2, 0.001, 0.01, 51.0, 0.0, -0.01}, {{10, 90}, {390, 3}, {0, 0}, {400, 93}}},
      {"turned 30 degrees",
       {20.0, 0.01 * std::cos(kTurn), 0.01 * std::sin(kTurn), 40.0, 0.01 * std::sin(kTurn), -0.01 * std::cos(kTurn)},
       {{0, 0}, {399, 0}, {399, 99}, {0, 99}}},
      {"turned 120 degrees",
       {20.0, -0.01 * 0.5, 0.01 * std::sin(4 * kTurn), 40.0, 0.01 * std::sin(4 * kTurn), 0.01 * 0.5},
       {{200, 50}, {399, 0}, {399, 99}, {0, 99}}},
      {"across the antimeridian", {179.8, 0.001, 0.0, -15.0, 0.0, -0.001}, {{0, 0}, {399, 0}, {399, 99}, {0, 99}}},
      {"across the antimeridian, first point east of it", {179.8, 0.001, 0.0, -15.0, 0.0, -0.001},
       {{399, 99}, {0, 0}, {399, 0}, {0, 99}}},
      {"turned across the antimeridian",
       {179.0, 0.01 * std::cos(kTurn), 0.01 * std::sin(kTurn), 60.0, 0.01 * std::sin(kTurn), -0.01 * std::cos(kTurn)},
       {{0, 0}, {399, 0}, {399, 99}, {0, 99}}},
  };
  for (const auto& c : cases) {
    for (int model : {2, 3}) {
      SCOPED_TRACE(std::string(c.name) + ", model " + std::to_string(model));
      std::ostringstream geo;
      // Seventeen significant digits carry a double through text unchanged; the stream's default
      // of six would round 41.995 and its like by far more than the 1e-7 checked below.
      geo.precision(17);
      geo << R"({"projection": "No Projection", "datum": "WGS84", "scale": 80000, "unit": 9102, "model": )" << model
          << R"(, "points": [)";
      for (size_t i = 0; i < c.pixels.size(); ++i) {
        const auto [x, y] = c.pixels[i];
        geo << (i ? ", " : "") << R"({"x": )" << x << R"(, "y": )" << y << R"(, "lat": )" << c.chart.lat(x, y)
            << R"(, "lon": )" << given(c.chart.lon(x, y)) << "}";
      }
      geo << "]}";
      const std::string description = dir.file("chart.geo.json"), out = dir.file("chart.tif");
      // The temporary stream closes at the end of this statement, so the description is complete
      // on disk before the tool reads it.
      std::ofstream(description) << geo.str();
      const auto saved = runTool({"save", image, "--georef", description, "-o", out});
      ASSERT_EQ(saved.code, 0) << saved.err;
      // GDAL fits its control points with a first-order polynomial: exact for an affine chart.
      const std::vector<std::pair<double, double>> probes = {{0, 0}, {390, 3}, {200, 50}, {399.5, 99.5}, {0, 99}};
      // Some probes, such as (200, 50) and the half pixel (399.5, 99.5), are not reference points
      // in most cases, so positions between the points are checked too.
      std::string input;
      for (const auto& [x, y] : probes) input += std::to_string(x) + " " + std::to_string(y) + "\n";
      std::ofstream(dir.file("probes.txt")) << input;
      std::istringstream placed(run("gdaltransform '" + out + "' < '" + dir.file("probes.txt") + "'"));
      for (const auto& [x, y] : probes) {
        // If the output runs short, the NaNs stay and fail both comparisons. z only takes up the
        // third column.
        double lon = NAN, lat = NAN, z;
        placed >> lon >> lat >> z;
        // Whole turns are dropped: for an expected 180.19, an answer of -179.81 differs by -360
        // and passes.
        EXPECT_NEAR(std::remainder(lon - c.chart.lon(x, y), 360.0), 0.0, 1e-7) << "pixel " << x << " " << y;
        EXPECT_NEAR(lat, c.chart.lat(x, y), 1e-7) << "pixel " << x << " " << y;
      }
    }
  }
}

}  // namespace
#endif
