// tiff60vl preview: the graticule drawn where xy2ll and ll2xy say, checked on the PNG's own pixels.
#ifdef TIFF60VL_HAVE_CLI
#include "cli/cli_test_support.h"
#include "support/run_command.h"
#include "support/png_image.h"
#include "writer/writer_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

using vltest::runTool;
using vltest::writer::ScratchDir;
using nlohmann::json;
using vltest::Png;
using vltest::readPng;

namespace {

// Returns 0 only when the command ran and succeeded; a program that is not installed gives another
// value, which the tests use to skip or shorten themselves.
int shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

const auto numbers = vltest::numbersIn;

}  // namespace

TEST(CliPreview, GraticuleCrossingsLieWhereTheConversionsSay) {
  if (shell("gdal_create --version") != 0) GTEST_SKIP() << "gdal-bin is not installed";
  ScratchDir dir("tiff60vl_cli_preview");
  // A grey GeoTIFF without a chart header, large enough to be scaled down: UTM 33N, 3000 x 2000 pixels of 10 m.
  const std::string chart = dir.file("utm.tif");
  ASSERT_EQ(shell("gdal_create -of GTiff -outsize 3000 2000 -bands 1 -ot Byte -burn 128 -a_srs EPSG:32633 "
                  "-a_ullr 500000 5400000 530000 5380000 " + chart),
            0);
  const std::string png = dir.file("utm.png");
  // The longer side becomes 600, a factor of 600 / 3000 = 0.2, and the height follows as 2000 *
  // 0.2 = 400.
  const auto run = runTool({"preview", chart, "-o", png, "--size", "600", "--json"});
  ASSERT_EQ(run.code, 0) << run.err;
  const json summary = json::parse(run.out);
  const Png image = readPng(png);
  ASSERT_EQ(image.width, 600);
  ASSERT_EQ(image.height, 400);
  ASSERT_TRUE(summary["graticule"].is_object()) << run.out;
  const json meridians = summary["graticule"]["meridians"], parallels = summary["graticule"]["parallels"];
  ASSERT_GE(meridians.size(), 2u);
  ASSERT_GE(parallels.size(), 2u);
  const double sx = 600.0 / 3000, sy = 400.0 / 2000;
  int checked = 0;
  for (const json& lon : meridians) {
    for (const json& lat : parallels) {
      // Where ll2xy puts the crossing, and xy2ll takes that pixel back to it.
      const auto xy = runTool({"ll2xy", chart, "--", std::to_string(lat.get<double>()), std::to_string(lon.get<double>())});
      ASSERT_EQ(xy.code, 0) << xy.err;
      const auto p = numbers(xy.out);
      ASSERT_EQ(p.size(), 2u);
      const auto ll = numbers(runTool({"xy2ll", chart, std::to_string(p[0]), std::to_string(p[1])}).out);
      ASSERT_EQ(ll.size(), 2u);
      EXPECT_NEAR(ll[0], lat.get<double>(), 1e-6);
      EXPECT_NEAR(ll[1], lon.get<double>(), 1e-6);
      // Scales from chart to preview with whole numbers standing for pixel centres in both: x =
      // 1000 becomes 1000.5 * 0.2 - 0.5 = 199.6, which magentaNear rounds to 200.
      const double x = (p[0] + 0.5) * sx - 0.5, y = (p[1] + 0.5) * sy - 0.5;
      if (x < 12 || y < 12 || x > image.width - 12 || y > image.height - 12) continue;  // labels sit at the edges
      EXPECT_TRUE(image.magentaNear(x, y, 1)) << "crossing " << lat << ", " << lon << " at " << x << ", " << y;
      ++checked;
    }
  }
  // Crossings near an edge are skipped above, so this makes sure that at least one was really
  // compared.
  EXPECT_GT(checked, 0);
  // Inside a cell of the graticule the chart shows through, not the graticule's colour.
  const double midLat = (parallels[0].get<double>() + parallels[1].get<double>()) / 2;
  // Halfway between the first two meridians and the first two parallels, the point farthest from
  // the lines of that cell; hence the radius of 2 below, 25 pixels without magenta.
  const double midLon = (meridians[0].get<double>() + meridians[1].get<double>()) / 2;
  const auto mid = numbers(runTool({"ll2xy", chart, std::to_string(midLat), std::to_string(midLon)}).out);
  ASSERT_EQ(mid.size(), 2u);
  EXPECT_FALSE(image.magentaNear((mid[0] + 0.5) * sx - 0.5, (mid[1] + 0.5) * sy - 0.5, 2));
}

TEST(CliPreview, PaletteRgbAndUngeoreferencedImages) {
  ScratchDir dir("tiff60vl_cli_preview_kinds");
  const std::string data = TIFF60VL_TEST_DATA;
  const std::string chart = dir.file("chart.tif");
  ASSERT_EQ(runTool({"save", data + "/chart64.bmp", "--georef", data + "/chart64.geo.json", "-o", chart}).code, 0);
  struct Case {
    std::string file;
    bool georeferenced;
  };
  std::vector<Case> cases = {{chart, true}};
  if (shell("gdal_create --version") == 0) {
    const std::string rgb = dir.file("rgb.tif"), plain = dir.file("plain.tif");
    ASSERT_EQ(shell("gdal_create -of GTiff -outsize 300 200 -bands 3 -ot Byte -burn 10 -burn 200 -burn 30 "
                    "-a_srs EPSG:4326 -a_ullr 10 50 11 49 -co TILED=YES -co BLOCKXSIZE=64 -co BLOCKYSIZE=64 "
                    "-co COMPRESS=DEFLATE " + rgb),
              0);
    ASSERT_EQ(shell("gdal_create -of GTiff -outsize 50 40 -bands 1 -ot Byte -burn 7 " + plain), 0);
    cases.push_back({rgb, true});
    cases.push_back({plain, false});
  }
  for (const Case& c : cases) {
    const std::string png = c.file + ".png";
    const auto run = runTool({"--json", "preview", c.file, "-o", png});
    ASSERT_EQ(run.code, 0) << c.file << ": " << run.err;
    EXPECT_EQ(json::parse(run.out)["georeferenced"], c.georeferenced) << c.file;
    const Png image = readPng(png);
    EXPECT_GT(image.width, 0) << c.file;
  }
  // The RGB chart's own colour shows where nothing is drawn.
  if (cases.size() > 1) {
    const Png rgb = readPng(cases[1].file + ".png");
    const uint8_t* p = &rgb.rgb[(static_cast<size_t>(100) * rgb.width + 150) * 3];
    EXPECT_TRUE((p[0] == 10 && p[1] == 200 && p[2] == 30) || rgb.magentaNear(150, 100, 0));
  }
  const auto missing = runTool({"preview", chart, "-o", "/nonexistent/x.png"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("No such file or directory"), std::string::npos) << missing.err;
}
// A file of a few hundred bytes claiming 2^31 x 2^31 pixels in one strip: refused from what its strip would
// decode to, before anything of the image's size is allocated.
TEST(CliPreview, AnImageClaimingMorePixelsThanAnyReadHoldsIsRefused) {
  ScratchDir dir("tiff60vl_cli_preview_huge");
  const std::string path = dir.file("huge.tif");
  {
    // Little-endian TIFF: width, length, 8-bit grey, no compression, one strip of 64 bytes.
    const uint32_t huge = 1u << 31;
    const struct {
      uint16_t tag, type;
      uint32_t value;
    } entries[] = {{256, 4, huge}, {257, 4, huge}, {258, 3, 8}, {259, 3, 1}, {262, 3, 1},
                   {273, 4, 8 + 2 + 8 * 12 + 4}, {277, 3, 1}, {279, 4, 64}};
    std::string bytes("II*\0\x08\0\0\0", 8);
    auto put = [&bytes](uint64_t v, int size) {
      for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>(v >> (8 * i)));
    };
    put(std::size(entries), 2);
    for (const auto& e : entries) {
      put(e.tag, 2), put(e.type, 2), put(1, 4);
      put(e.value, 4);
    }
    put(0, 4);
    bytes.append(64, '\x55');
    std::ofstream(path, std::ios::binary) << bytes;
  }
  const auto run = runTool({"preview", path, "-o", dir.file("huge.png")});
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("2147483648 x 2147483648 pixels decodes to"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("more than the 512 MB a preview reads at once"), std::string::npos) << run.err;
}
#endif
