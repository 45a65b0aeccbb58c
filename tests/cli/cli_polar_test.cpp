// Charts over a pole, across the antimeridian and continent-wide, made by GDAL's own tools: info's corners
// beside gdaltransform, catalogue footprints through OGR's validity test, previews checked on their pixels.
#ifdef TIFF60VL_HAVE_CLI
#include "cli/cli_test_support.h"
#include "support/gdal_corpus.h"
#include "support/png_image.h"
#include "support/run_command.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using nlohmann::json;
using vltest::runTool;
namespace fs = std::filesystem;

namespace {

struct Chart {
  const char* name;
  // A shell command making {out}, with {base} an empty grey image to give a CRS and corners.
  const char* make;
  int pole;  // +1 holds the north pole, -1 the south pole, 0 neither
};

// clang-format off
const Chart kCharts[] = {
  {"north_centred", "gdal_translate -q -a_srs EPSG:3413 -a_ullr -3000000 3000000 3000000 -3000000 {base} {out}", 1},
  {"south_offset",  "gdal_translate -q -a_srs EPSG:3031 -a_ullr -1000000 2500000 3000000 -500000 {base} {out}", -1},
  {"south_warped",  "gdal_translate -q -a_srs EPSG:4326 -a_ullr -180 -60 180 -90 {base} {out}.ll.tif && "
                    "gdalwarp -q -t_srs EPSG:3031 -ts 300 300 {out}.ll.tif {out}", -1},
  {"north_no_pole", "gdal_translate -q -a_srs EPSG:3413 -a_ullr -200000 -2000000 400000 -2600000 {base} {out}", 0},
  {"pacific_20x10", "gdal_translate -q -a_srs EPSG:4326 -a_ullr 170 5 190 -5 {base} {out}", 0},
  {"utm60_across",  "gdal_translate -q -a_srs EPSG:32660 -a_ullr 700000 1100000 900000 1000000 {base} {out}", 0},
  {"world_mercator", "gdal_translate -q -a_srs EPSG:3857 -a_ullr -20037508 20037508 20037508 -20037508 {base} {out}", 0},
  {"europe_laea",   "gdal_translate -q -a_srs EPSG:3035 -a_ullr 2500000 5500000 6500000 1500000 {base} {out}", 0},
};
// clang-format on

std::string substitute(std::string text, const std::string& key, const std::string& value) {
  for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
  return text;
}

class PolarCharts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!vltest::haveGdalTools()) return;
    dir_ = fs::temp_directory_path() / ("vl_polar_charts_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const std::string base = (dir_ / "base.tif").string();
    if (std::system(("gdal_create -q -of GTiff -outsize 300 300 -bands 1 -ot Byte -burn 128 '" + base + "'").c_str()) != 0)
      return;
    for (const Chart& c : kCharts) {
      const std::string out = path(c);
      const std::string command = substitute(substitute(c.make, "{base}", "'" + base + "'"), "{out}", "'" + out + "'");
      if (std::system(("(" + command + ") >/dev/null 2>&1").c_str()) != 0) return;
    }
    made_ = true;
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  void SetUp() override {
    if (!made_) GTEST_SKIP() << "GDAL tools are needed for these tests";
  }
  static std::string path(const Chart& c) { return (dir_ / (std::string(c.name) + ".tif")).string(); }
  static inline fs::path dir_;
  static inline bool made_ = false;
};

}  // namespace

// info's corner list lies where gdaltransform puts the corner pixels, on every chart: through the exact
// model, not the header's polynomial (hundreds of pixels off it over a pole).
TEST_F(PolarCharts, InfoCornersAreWhereGdaltransformPutsThem) {
  for (const Chart& c : kCharts) {
    SCOPED_TRACE(c.name);
    const auto info = runTool({"info", "--json", path(c)});
    ASSERT_EQ(info.code, 0) << info.err;
    const json corners = json::parse(info.out)["corners"];
    ASSERT_EQ(corners.size(), 4u);
    std::vector<std::pair<double, double>> pixels;
    for (const json& corner : corners) pixels.emplace_back(corner["x"].get<double>(), corner["y"].get<double>());
    const auto gdal = vltest::gdaltransformToGeographic(path(c), vltest::gdalGeographicCrs(path(c)), pixels);
    ASSERT_EQ(gdal.size(), 4u);
    for (size_t k = 0; k < 4; ++k) {
      EXPECT_NEAR(corners[k]["lat"].get<double>(), gdal[k].second, 1e-7) << k;
      EXPECT_NEAR(std::remainder(corners[k]["lon"].get<double>() - gdal[k].first, 360.0), 0.0, 1e-7) << k;
    }
  }
}

// The catalogue's footprints pass OGR's validity test; one over a pole holds it (its ring runs through the
// pole), one across the antimeridian is cut there into two polygons, and no ring repeats a vertex; each
// feature's bbox bounds its footprint as RFC 7946 draws boxes over a pole and across the antimeridian.
TEST_F(PolarCharts, FootprintsAreValidHoldTheirPoleAndAreCutAtTheAntimeridian) {
  const std::string catalogue = (dir_ / "catalog.geojson").string();
  std::vector<std::string> args{"index", "-o", catalogue};
  for (const Chart& c : kCharts) args.push_back(path(c));
  const auto index = runTool(args);
  ASSERT_EQ(index.code, 0) << index.err;
  // For each feature: valid, which poles it holds, its geometry type, the count of repeated vertices.
  const std::string script =
      "import json, sys\n"
      "from osgeo import ogr\n"
      "for f in json.load(open(sys.argv[1]))['features']:\n"
      "    g = ogr.CreateGeometryFromJson(json.dumps(f['geometry']))\n"
      "    holds = [g.Intersects(ogr.CreateGeometryFromWkt('POINT (%d %f)' % (lon, lat)))\n"
      "             for lat in (89.999, -89.999) for lon in (-170, 10, 100)]\n"
      "    pole = 1 if all(holds[:3]) else -1 if all(holds[3:]) else 0 if not any(holds) else 9\n"
      "    polygons = f['geometry']['coordinates']\n"
      "    if f['geometry']['type'] == 'Polygon': polygons = [polygons]\n"
      "    repeats = sum(r[i] == r[i + 1] for p in polygons for r in p for i in range(len(r) - 1))\n"
      "    west, south, east, north = f['bbox']\n"
      "    lons = [q[0] for p in polygons for r in p for q in r]\n"
      "    lats = [q[1] for p in polygons for r in p for q in r]\n"
      "    # The box: the lowest and highest latitude; west to east across the antimeridian (west > east).\n"
      "    box = int((south, north) == (min(lats), max(lats)) and (\n"
      "        (west, east) == (-180, 180) if pole in (1, -1) else\n"
      "        west > east and west == min(x for x in lons if x > 0) and east == max(x for x in lons if x < 0)\n"
      "        if len(polygons) > 1 else (west, east) == (min(lons), max(lons))))\n"
      "    print(int(g.IsValid()), pole, f['geometry']['type'], repeats, box)\n";
  const std::string out = vltest::runCommand("/usr/bin/python3 -c \"$(cat <<'EOF'\n" + script + "EOF\n)\" '" +
                                             catalogue + "' 2>&1");
  std::istringstream lines(out);
  for (const Chart& c : kCharts) {
    SCOPED_TRACE(c.name);
    int valid = 0, pole = 0, repeats = -1, box = 0;
    std::string type;
    ASSERT_TRUE(lines >> valid >> pole >> type >> repeats >> box) << out;
    EXPECT_EQ(box, 1) << "bbox";
    EXPECT_EQ(valid, 1);
    EXPECT_EQ(pole, c.pole);
    const bool across = std::string(c.name).find("across") != std::string::npos ||
                        std::string(c.name).find("pacific") != std::string::npos;
    EXPECT_EQ(type, across ? "MultiPolygon" : "Polygon");
    EXPECT_EQ(repeats, 0);
  }
}
// The preview's graticule, checked on its pixels: several meridians and parallels on every chart, each
// crossing drawn where ll2xy puts it (so the parallels round a pole are whole rings), the meridians meeting
// at the pole, and labels whose boxes do not overlap.
TEST_F(PolarCharts, PreviewGraticulesCrossWhereLl2xySaysWithLabelsApart) {
  for (const Chart& c : kCharts) {
    SCOPED_TRACE(c.name);
    const std::string png = path(c) + ".png";
    const auto run = runTool({"--json", "preview", path(c), "-o", png, "--size", "300"});
    ASSERT_EQ(run.code, 0) << run.err;
    const json summary = json::parse(run.out);
    const json& graticule = summary["graticule"];
    ASSERT_TRUE(graticule.is_object()) << run.out;
    EXPECT_GE(graticule["meridians"].size(), 3u) << run.out;
    EXPECT_GE(graticule["parallels"].size(), 3u) << run.out;
    const vltest::Png image = vltest::readPng(png);
    ASSERT_GT(image.width, 0);
    const double sx = summary["scale"].get<double>();

    struct Box {
      double x, y, w, h;
    };
    std::vector<Box> boxes;
    // The residuals' legend in the bottom-right corner, which labels keep clear of too.
    if (!summary["residual_exaggeration"].is_null()) {
      const double w = ("x" + std::to_string(std::lround(summary["residual_exaggeration"].get<double>()))).size() * 6 + 1;
      boxes.push_back({image.width - w, image.height - 9.0, w, 9.0});
    }
    for (const json& l : graticule["labels"]) {
      const Box b{l["x"].get<double>(), l["y"].get<double>(), l["width"].get<double>(), l["height"].get<double>()};
      EXPECT_GE(b.x, 0);
      EXPECT_GE(b.y, 0);
      EXPECT_LE(b.x + b.w, image.width);
      EXPECT_LE(b.y + b.h, image.height);
      for (const Box& o : boxes)
        EXPECT_FALSE(b.x < o.x + o.w && o.x < b.x + b.w && b.y < o.y + o.h && o.y < b.y + b.h)
            << l << " overlaps a label at " << o.x << ", " << o.y;
      boxes.push_back(b);
    }
    EXPECT_GE(boxes.size(), 4u);

    // Every crossing, and the pole, through ll2xy in one run.
    std::ostringstream ask;
    ask.precision(17);
    std::vector<std::pair<double, double>> points;
    for (const json& lat : graticule["parallels"])
      for (const json& lon : graticule["meridians"]) points.emplace_back(lat.get<double>(), std::remainder(lon.get<double>(), 360.0));
    if (c.pole != 0) points.emplace_back(90.0 * c.pole, 0.0);
    for (const auto& [lat, lon] : points) ask << lat << ' ' << lon << '\n';
    const auto xy = runTool({"ll2xy", path(c)}, ask.str());
    std::istringstream answers(xy.out);
    int checked = 0;
    for (const auto& [lat, lon] : points) {
      std::string x, y;
      ASSERT_TRUE(answers >> x >> y) << xy.out << xy.err;
      if (x == "*") continue;  // beyond the chart's reach
      const double cx = (std::stod(x) + 0.5) * sx - 0.5, cy = (std::stod(y) + 0.5) * sx - 0.5;
      const bool underLabel = std::any_of(boxes.begin(), boxes.end(), [&](const Box& b) {
        return cx > b.x - 2 && cx < b.x + b.w + 2 && cy > b.y - 2 && cy < b.y + b.h + 2;
      });
      if (cx < 2 || cy < 2 || cx > image.width - 3 || cy > image.height - 3 || underLabel) continue;
      EXPECT_TRUE(image.magentaNear(cx, cy, 1)) << "crossing " << lat << ", " << lon << " at " << cx << ", " << cy;
      ++checked;
    }
    EXPECT_GE(checked, 4);
  }
}
// The writers say so when the polynomial they store cannot follow the file's own georeference (a chart over
// the pole; a transverse Mercator chart of 85 km pixels), and stay quiet where it holds.
TEST_F(PolarCharts, WritersWarnWhereTheStoredPolynomialLeavesTheModel) {
  const std::string data = TIFF60VL_TEST_DATA;
  const std::string wide = (dir_ / "wide.geo.json").string();
  std::ofstream(wide) << R"({"projection": "Transverse Mercator", "datum": "WGS84", "parameters": [0, 15, 0.9996,
      500000, 0], "scale": 300000000, "unit": 9001, "model": 1, "points": [{"lat": 80, "lon": -60, "x": 0, "y": 0}]})";
  auto rgb = [&](const char* name, const char* srs, const char* ullr) {
    const std::string out = (dir_ / name).string();
    EXPECT_EQ(std::system(("gdal_create -q -of GTiff -outsize 300 300 -bands 3 -ot Byte -co TILED=YES -a_srs " +
                           std::string(srs) + " -a_ullr " + ullr + " '" + out + "'").c_str()),
              0);
    return out;
  };
  const std::string pole = rgb("pole_rgb.tif", "EPSG:3413", "-3000000 3000000 3000000 -3000000");
  const std::string utm = rgb("utm_rgb.tif", "EPSG:32633", "500000 5400000 530000 5370000");
  const struct {
    std::vector<std::string> args;
    bool warns;
  } cases[] = {{{"jpeg", pole, pole + ".jpeg.tif"}, true},
               {{"translate", pole, pole + ".deflate.tif"}, true},
               {{"jpeg", utm, utm + ".jpeg.tif"}, false},
               {{"save", data + "/chart64.bmp", "--georef", wide, "-o", (dir_ / "wide.tif").string()}, true},
               {{"save", data + "/chart64.bmp", "--georef", data + "/chart64.geo.json", "-o",
                 (dir_ / "chart64.tif").string()}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const auto run = runTool(c.args);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err.find("warning: " + c.args[c.args.size() - 1] + ": the chart header's polynomial is up to") !=
                  std::string::npos,
              c.warns)
        << run.err;
  }
}
#endif
