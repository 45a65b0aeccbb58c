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

// Shared input of every save here. The descriptions place pixels up to 64, the far edge of a
// 64-pixel side.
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
  // The rows share both file names, so each save replaces the chart of the row before, and info is
  // read before the next row starts.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string geo = dir.file("chart.geo.json"), out = dir.file("chart.tif");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the tool opens it.
    std::ofstream(geo) << c.description.dump();
    const auto saved = runTool({"save", kBmp, "--georef", geo, "-o", out});
    ASSERT_EQ(saved.code, 0) << saved.err;
    const auto info = runTool({"--json", "info", out});
    ASSERT_EQ(info.code, 0) << info.err;
    const json header = json::parse(info.out)["chart_header"];
    // The scale is compared with the description itself. The datum goes in by name and comes back
    // as a number, so the row carries the expected code: NAD83 must read back as 80.
    EXPECT_EQ(header["chart_scale"], c.description["scale"]) << header;
    EXPECT_EQ(header["datum"]["code"], c.datum) << header;
    // A fit must be reported for the UTM row too, although it gives a single reference point.
    EXPECT_FALSE(json::parse(info.out)["fit"].is_null());
  }
}

TEST(DescriptionSave, Model1RefusesPointsThePixelSizeContradicts) {
  ScratchDir dir("tiff60vl_description_save_model1");
  // UTM zone 19 at 1:80000 and 300 pixels per inch: 6.773 m a pixel. The second point is 64 pixels east
  // and south of the first as the projection puts it, or a little off that.
  const double kPixel = 0.0254 / 300 * 80000;
  // dx and dy are the error put on the second point, in pixels: positive dx moves it east,
  // positive dy south, hence the minus on the northing. With both 0 it lies 64 * 6.773 = 433.49 m
  // from the first each way.
  auto description = [&](double dx, double dy) {
    // A point of the first's UTM row and column, moved by whole metres converted back through cs2cs.
    std::ostringstream in;
    // The default six digits would print the northing 4759566.507 as 4.75957e+06, about 3.5 m or
    // half a pixel off, as large as the errors under test. Twelve digits keep it to a hundredth of
    // a millimetre.
    in.precision(12);
    in << 500000 + (64 + dx) * kPixel << " " << 4760000 - (64 + dy) * kPixel << "\n500000 4760000\n";
    std::ofstream(dir.file("en.txt")) << in.str();
    // EPSG:4326 makes cs2cs print latitude before longitude, then a height, one line per input
    // line. The moved point was written first, so it is read first, as lat2 and lon2.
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
  // The lambda above runs cs2cs only when called, so this check still comes before the first use.
  if (!have("cs2cs")) GTEST_SKIP() << "PROJ tools not installed";
  // The rows bracket the tolerance: 0.3 pixels each way, 0.42 along the diagonal, is accepted,
  // while 0.6 along one axis is refused. In the last row the point belongs at row 64 - 640 = -576,
  // far north of the first instead of south of it.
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
    // An accepted row leaves its chart under this name. Without the removal, the check that a
    // refused save wrote nothing would find that older file. Removing a file that is not there is
    // no error.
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
  // Rows count downwards, so latitude falls as y grows: lat(40.25) is 49.5975.
  auto lat = [](double y) { return 50.0 - 0.01 * y; };
  // Cutting the pixels to whole numbers would tie column 0 to longitude 10.005 instead of 10, an
  // error of 0.005 degrees against the 1e-9 allowed below. The row 40.25 adds a fraction other
  // than a half.
  const json description = {{"projection", "No Projection"}, {"datum", "WGS84"}, {"scale", 80000}, {"unit", 9102},
                            {"model", 2},
                            {"points",
                             {point(lat(0.5), lon(0.5), 0.5, 0.5), point(lat(0.5), lon(62.5), 62.5, 0.5),
                              point(lat(40.25), lon(0.5), 0.5, 40.25), point(lat(63.5), lon(63.5), 63.5, 63.5)}}};
  const std::string geo = dir.file("chart.geo.json"), out = dir.file("chart.tif");
  std::ofstream(geo) << description.dump();
  const auto saved = runTool({"save", kBmp, "--georef", geo, "-o", out});
  ASSERT_EQ(saved.code, 0) << saved.err;
  // The doubled backslashes leave \n for the shell's printf to expand, giving one pixel a line.
  // The answers come back in the same order, as x, y and z.
  std::istringstream placed(run("printf '0 0\\n64 64\\n' | gdaltransform '" + out + "'"));
  for (double p : {0.0, 64.0}) {
    // Starting from NAN makes the comparison fail if the output ends early. z is read only to keep
    // the stream in step with the next line.
    double x = NAN, y = NAN, z;
    placed >> x >> y >> z;
    EXPECT_NEAR(x, lon(p), 1e-9);
    EXPECT_NEAR(y, lat(p), 1e-9);
  }
}

// A description by "crs" (EPSG code, WKT or PROJ string) and affine "transform": GDAL reads back the EPSG
// system and places every pixel where the transform or the control points say.
TEST(DescriptionSave, CrsAndTransformAsGdalReadsThem) {
  if (!have("gdaltransform") || !have("gdalsrsinfo")) GTEST_SKIP() << "GDAL tools not installed";
  ScratchDir dir("tiff60vl_description_save_crs");
  // The line breaks are stripped so that the WKT enters the description as a single line.
  const std::string wkt = run("gdalsrsinfo -o wkt1 EPSG:3035 | tr -d '\\n'");
  const struct {
    const char* name;
    json description;
    const char* epsg;  // the code GDAL reads back
  } cases[] = {
      {"EPSG code, north up", {{"crs", "EPSG:2154"}, {"transform", {10, 0, 700000, 0, -10, 6600000}}}, "2154"},
      {"PROJ string, turned",
       {{"crs", "+proj=utm +zone=33 +datum=WGS84 +units=m +no_defs"}, {"transform", {8, 6, 500000, 6, -8, 5000000}}},
       "32633"},
      {"WKT", {{"crs", wkt}, {"transform", {25, 0, 4321000, 0, -25, 3210000}}}, "3035"},
      {"geographic in the savers' own terms",
       {{"projection", "No Projection"}, {"datum", "WGS84"}, {"unit", 9102}, {"transform", {0.001, 0, 10, 0, -0.001, 50}}},
       "4326"},
      {"control points on NAD27",
       {{"crs", "EPSG:4267"}, {"model", 2},
        {"points", {point(43, -70, 0, 0), point(43, -69.9, 64, 0), point(42.9, -70, 0.5, 64)}}},
       "4267"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The row is const, so the scale common to all rows is added to a copy.
    json description = c.description;
    description["scale"] = 25000;
    const std::string geo = dir.file("chart.geo.json"), out = dir.file("chart.tif");
    std::ofstream(geo) << description.dump();
    const auto saved = runTool({"save", kBmp, "--georef", geo, "-o", out});
    ASSERT_EQ(saved.code, 0) << saved.err;
    // GDAL names the system (of the control points too) by its EPSG identifier.
    EXPECT_NE(run("gdalinfo '" + out + "'").find("ID[\"EPSG\"," + std::string(c.epsg) + "]]"), std::string::npos);
    const auto info = runTool({"--json", "info", out});
    EXPECT_EQ(json::parse(info.out)["chart_header"]["chart_scale"], 25000) << info.out;
    if (description.contains("transform")) {
      const auto& t = description["transform"];
      std::istringstream placed(run("printf '0 0\\n64 0\\n13 57\\n' | gdaltransform '" + out + "'"));
      // These pixels must match the printf list in order. They do not lie on one line, so
      // agreement at all three settles all six transform coefficients.
      for (const auto& [col, row] : {std::pair{0, 0}, {64, 0}, {13, 57}}) {
        double x = NAN, y = NAN, z;
        placed >> x >> y >> z;
        // The transform is listed row by row: x = t0 * col + t1 * row + t2, and y likewise from t3
        // to t5. For the turned chart, pixel (13, 57) gives x = 104 + 342 + 500000 = 500446 and y
        // = 78 - 456 + 5000000 = 4999622.
        EXPECT_NEAR(x, t[0].get<double>() * col + t[1].get<double>() * row + t[2].get<double>(), 1e-6);
        EXPECT_NEAR(y, t[3].get<double>() * col + t[4].get<double>() * row + t[5].get<double>(), 1e-6);
      }
    } else {
      // The control points' latitudes and longitudes are on the system's own datum.
      std::istringstream placed(run("printf '0 0\\n64 0\\n0.5 64\\n' | gdaltransform -t_srs EPSG:4267 '" + out + "'"));
      // Longitude is read first here, unlike the cs2cs output above. Three points determine a
      // first-order fit exactly, so no residual is left and 1e-9 degrees can be asked for.
      for (const auto& p : description["points"]) {
        double lon = NAN, lat = NAN, z;
        placed >> lon >> lat >> z;
        EXPECT_NEAR(lon, p["lon"].get<double>(), 1e-9);
        EXPECT_NEAR(lat, p["lat"].get<double>(), 1e-9);
      }
    }
  }
}

TEST(DescriptionSave, CrsAndTransformRefusals) {
  ScratchDir dir("tiff60vl_description_save_refusals");
  // A plain north-up transform of one unit a pixel, acceptable by itself, so that a row using it
  // is refused for its other keys or options.
  const json t = {1, 0, 0, 0, -1, 0};
  // Each row breaks one rule. The points row names no model and is answered as model 1. The
  // transform {1, 2, 0, 2, 4, 0} has determinant 1 * 4 - 2 * 2 = 0, so it flattens the image onto
  // a line.
  const struct {
    json description;
    std::vector<std::string> extra;
    const char* message;
  } cases[] = {
      {{{"crs", "+proj=eqearth +lon_0=10 +ellps=GRS80"}, {"scale", 1000}, {"transform", t}},
       {},
       "its method \"Equal Earth\" (EPSG 1078) has no GeoTIFF coordinate transformation code"},
      // Keys its own reader would refuse are not written.
      {{{"crs", "+proj=tmerc +lon_0=9 +x_0=2e9 +ellps=intl"}, {"scale", 1000}, {"transform", t}},
       {},
       "its GeoKeys would not read back (ProjFalseEastingGeoKey (False easting) is 2000000000 metre, outside"},
      {{{"crs", "not a system"}, {"scale", 1000}, {"transform", t}}, {}, "is not a coordinate system PROJ knows"},
      {{{"crs", "EPSG:4978"}, {"scale", 1000}, {"transform", t}}, {}, "is not a projected or two-dimensional geographic"},
      {{{"crs", "EPSG:4326"}, {"datum", "WGS84"}, {"scale", 1000}, {"transform", t}}, {}, "give no \"datum\" with it"},
      {{{"crs", "EPSG:4326"}, {"scale", 1000}, {"transform", t}, {"points", {point(1, 1, 0, 0)}}},
       {},
       "give no \"points\" with it"},
      {{{"crs", "EPSG:4326"}, {"scale", 1000}, {"points", {point(1, 1, 0, 0), point(0, 2, 9, 9), point(0, 1, 0, 9)}}},
       {},
       "model 1 has no pixel size"},
      {{{"crs", "EPSG:4326"}, {"scale", 1000}, {"transform", {1, 2, 0, 2, 4, 0}}}, {}, "onto a line or a point"},
      {{{"crs", "EPSG:4326"}, {"scale", 1000}, {"transform", t}}, {"--rotate", "10"}, "cannot be combined"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const std::string geo = dir.file("chart.geo.json"), out = dir.file("chart.tif");
    std::ofstream(geo) << c.description.dump();
    std::vector<std::string> args = {"save", kBmp, "--georef", geo, "-o", out};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const auto saved = runTool(args);
    EXPECT_EQ(saved.code, 1);
    EXPECT_NE(saved.err.find(c.message), std::string::npos) << saved.err;
    // No row may write a chart, so nothing is removed between rows; a file left by one would fail
    // the later ones as well.
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

}  // namespace
#endif
