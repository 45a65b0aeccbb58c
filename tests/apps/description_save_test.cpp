// A save from a georeference description keeps what it was told: scale and datum read back as given,
// points the model contradicts are refused, fractional pixels are placed where they say (by GDAL).
#ifdef TIFF60VL_HAVE_CLI
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <sstream>

#include "cli/cli_test_support.h"
#include "writer/writer_support.h"

namespace {

using nlohmann::json;
using vltest::runTool;
using vltest::writer::have;
using vltest::writer::run;
using vltest::writer::ScratchDir;

const std::string kBmp = std::string(TIFF60VL_TEST_DATA) + "/chart64.bmp";

json point(double lat, double lon, double x, double y) { return {{"lat", lat}, {"lon", lon}, {"x", x}, {"y", y}}; }

TEST(DescriptionSave, ScaleAndDatumReadBackAsGiven) {
  ScratchDir dir("tiff60vl_description_save_header");
  const struct {
    const char* name;
    json description;
    int datum;  // chart datum code
  } cases[] = {
      {"geographic, model 1",
       {{"projection", "No Projection"}, {"datum", "WGS84"}, {"scale", 80000}, {"unit", 9102}, {"model", 1},
        {"points", {point(43, -70, 0, 0), point(42.936, -69.936, 64, 64)}}},
       119},
      {"geographic control points, model 2",
       {{"projection", "No Projection"}, {"datum", "NAD83"}, {"scale", 25000}, {"unit", 9102}, {"model", 2},
        {"points", {point(43, -70, 0, 0), point(43, -69.9, 64, 0), point(42.9, -70, 0, 64)}}},
       80},
      {"UTM on NAD27, model 1",
       {{"projection", "UTM"}, {"datum", "NAD27"}, {"parameters", {19}}, {"scale", 40000}, {"unit", 9001},
        {"points", {point(43, -70, 0, 0)}}},
       81},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string geo = dir.file("chart.geo.json"), out = dir.file("chart.tif");
    std::ofstream(geo) << c.description.dump();
    const auto saved = runTool({"save", kBmp, "--georef", geo, "-o", out});
    ASSERT_EQ(saved.code, 0) << saved.err;
    const auto info = runTool({"--json", "info", out});
    ASSERT_EQ(info.code, 0) << info.err;
    const json header = json::parse(info.out)["chart_header"];
    EXPECT_EQ(header["chart_scale"], c.description["scale"]) << header;
    EXPECT_EQ(header["datum"]["code"], c.datum) << header;
    EXPECT_FALSE(json::parse(info.out)["fit"].is_null());
  }
}

TEST(DescriptionSave, Model1RefusesPointsThePixelSizeContradicts) {
  ScratchDir dir("tiff60vl_description_save_model1");
  // UTM zone 19 at 1:80000 and 300 pixels per inch: 6.773 m a pixel. The second point is 64 pixels east
  // and south of the first as the projection puts it, or a little off that.
  const double kPixel = 0.0254 / 300 * 80000;
  auto description = [&](double dx, double dy) {
    // A point of the first's UTM row and column, moved by whole metres converted back through cs2cs.
    std::ostringstream in;
    in.precision(12);
    in << 500000 + (64 + dx) * kPixel << " " << 4760000 - (64 + dy) * kPixel << "\n500000 4760000\n";
    std::ofstream(dir.file("en.txt")) << in.str();
    std::istringstream back(run("cs2cs -f %.12f EPSG:32619 EPSG:4326 < '" + dir.file("en.txt") + "'"));
    double lat2, lon2, lat1, lon1, z;
    back >> lat2 >> lon2 >> z >> lat1 >> lon1 >> z;
    return json{{"projection", "UTM"},
                {"datum", "WGS84"},
                {"parameters", {19}},
                {"scale", 80000},
                {"unit", 9001},
                {"points", {point(lat1, lon1, 0, 0), point(lat2, lon2, 64, 64)}}};
  };
  if (!have("cs2cs")) GTEST_SKIP() << "PROJ tools not installed";
  const struct {
    double dx, dy;
    const char* refusal;  // empty: accepted
  } cases[] = {
      {0.0, 0.0, ""},
      {0.3, -0.3, ""},
      {0.6, 0.0, "point 2 lies 0.6 pixels from where model 1 puts it"},
      {0.0, -640.0, "point 2 lies 640.0 pixels from where model 1 puts it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "off by " << c.dx << ", " << c.dy);
    const std::string geo = dir.file("chart.geo.json"), out = dir.file("chart.tif");
    std::ofstream(geo) << description(c.dx, c.dy).dump();
    std::filesystem::remove(out);
    const auto saved = runTool({"save", kBmp, "--georef", geo, "-o", out});
    if (*c.refusal == '\0') {
      EXPECT_EQ(saved.code, 0) << saved.err;
    } else {
      EXPECT_EQ(saved.code, 1);
      EXPECT_NE(saved.err.find(c.refusal), std::string::npos) << saved.err;
      EXPECT_FALSE(std::filesystem::exists(out));
    }
  }
}

TEST(DescriptionSave, FractionalPixelsArePlacedWhereTheySay) {
  if (!have("gdaltransform")) GTEST_SKIP() << "GDAL tools not installed";
  ScratchDir dir("tiff60vl_description_save_fraction");
  // Control points at pixel centres of an affine chart of 0.01 degrees a pixel: GDAL's first-order fit of
  // them gives the chart back only when the half pixels are kept.
  auto lon = [](double x) { return 10.0 + 0.01 * x; };
  auto lat = [](double y) { return 50.0 - 0.01 * y; };
  const json description = {{"projection", "No Projection"}, {"datum", "WGS84"}, {"scale", 80000}, {"unit", 9102},
                            {"model", 2},
                            {"points",
                             {point(lat(0.5), lon(0.5), 0.5, 0.5), point(lat(0.5), lon(62.5), 62.5, 0.5),
                              point(lat(40.25), lon(0.5), 0.5, 40.25), point(lat(63.5), lon(63.5), 63.5, 63.5)}}};
  const std::string geo = dir.file("chart.geo.json"), out = dir.file("chart.tif");
  std::ofstream(geo) << description.dump();
  const auto saved = runTool({"save", kBmp, "--georef", geo, "-o", out});
  ASSERT_EQ(saved.code, 0) << saved.err;
  std::istringstream placed(run("printf '0 0\\n64 64\\n' | gdaltransform '" + out + "'"));
  for (double p : {0.0, 64.0}) {
    double x = NAN, y = NAN, z;
    placed >> x >> y >> z;
    EXPECT_NEAR(x, lon(p), 1e-9);
    EXPECT_NEAR(y, lat(p), 1e-9);
  }
}

}  // namespace
#endif
