// preview on an NTF (Paris) Lambert chart, whose own CRS counts grads from the Paris meridian: the graticule
// and its labels are in degrees east of Greenwich, drawn where GDAL puts those longitudes and latitudes.
#ifdef TIFF60VL_HAVE_CLI
#include "cli/cli_test_support.h"
#include "support/png_image.h"
#include "support/run_command.h"
#include "writer/writer_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using nlohmann::json;
using vltest::runTool;

namespace {

TEST(CliPreviewParis, GraticuleAndLabelsAreDegreesEastOfGreenwichWhereGdalPutsThem) {
  if (std::system("gdal_create --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "gdal-bin is not installed";
  vltest::writer::ScratchDir dir("tiff60vl_preview_paris");
  // 60 km x 40 km round Paris in Lambert zone II, 20 m pixels.
  const std::string chart = dir.file("ntf.tif"), png = dir.file("ntf.png");
  ASSERT_EQ(std::system(("gdal_create -q -of GTiff -outsize 3000 2000 -bands 1 -ot Byte -burn 128 -a_srs EPSG:27572 "
                         "-a_ullr 590000 2440000 650000 2400000 '" + chart + "'").c_str()),
            0);
  const auto run = runTool({"--json", "preview", chart, "-o", png, "--size", "600"});
  ASSERT_EQ(run.code, 0) << run.err;
  const json summary = json::parse(run.out);
  const json& graticule = summary["graticule"];
  ASSERT_TRUE(graticule.is_object()) << run.out;

  // The chart's reach in degrees east of Greenwich on its datum (NTF, EPSG:4275), as GDAL converts its corners:
  // about 2.2..3.0 E, where grads from Paris would be about -0.15..0.75.
  const std::vector<double> corners = vltest::numbersIn(
      vltest::runCommand("printf '0 0\\n3000 0\\n0 2000\\n3000 2000\\n' | gdaltransform -t_srs EPSG:4275 '" + chart + "'"));
  ASSERT_EQ(corners.size(), 12u);
  double west = 180, east = -180, south = 90, north = -90;
  for (size_t k = 0; k < 12; k += 3) {
    west = std::min(west, corners[k]), east = std::max(east, corners[k]);
    south = std::min(south, corners[k + 1]), north = std::max(north, corners[k + 1]);
  }
  ASSERT_GE(graticule["meridians"].size(), 2u);
  ASSERT_GE(graticule["parallels"].size(), 2u);
  for (const json& lon : graticule["meridians"]) {
    EXPECT_GE(lon.get<double>(), west - 1e-9);
    EXPECT_LE(lon.get<double>(), east + 1e-9);
  }
  for (const json& lat : graticule["parallels"]) {
    EXPECT_GE(lat.get<double>(), south - 1e-9);
    EXPECT_LE(lat.get<double>(), north + 1e-9);
  }

  // Every label names a meridian east of Greenwich or a parallel north, in degrees and minutes.
  const std::regex form(R"((\d+)\*(?:(\d+)')?([NSEW]))");
  int meridianLabels = 0;
  for (const json& label : graticule["labels"]) {
    const std::string text = label["text"].get<std::string>();
    std::smatch m;
    ASSERT_TRUE(std::regex_match(text, m, form)) << text;
    const double value = std::stod(m[1]) + (m[2].matched ? std::stod(m[2]) / 60 : 0.0);
    const bool meridian = m[3] == "E" || m[3] == "W";
    EXPECT_NE(m[3], "W") << text << ": the chart lies east of Greenwich";
    EXPECT_NE(m[3], "S") << text;
    bool named = false;
    for (const json& line : graticule[meridian ? "meridians" : "parallels"])
      named |= std::fabs(line.get<double>() - value) < 0.5 / 60;
    EXPECT_TRUE(named) << text << " names no line of the graticule";
    meridianLabels += meridian;
  }
  EXPECT_GE(meridianLabels, 2);

  // The crossings drawn at the pixels GDAL gives those longitudes and latitudes (NTF, degrees from Greenwich).
  std::ostringstream ask;
  ask.precision(17);
  std::vector<std::pair<double, double>> crossings;
  for (const json& lat : graticule["parallels"])
    for (const json& lon : graticule["meridians"]) {
      crossings.emplace_back(lat.get<double>(), lon.get<double>());
      ask << lon.get<double>() << ' ' << lat.get<double>() << '\n';
    }
  const std::vector<double> pixels = vltest::numbersIn(
      vltest::runCommand("printf '" + ask.str() + "' | gdaltransform -i -t_srs EPSG:4275 '" + chart + "'"));
  ASSERT_EQ(pixels.size(), 3 * crossings.size());
  const vltest::Png image = vltest::readPng(png);
  const double scale = summary["scale"].get<double>();
  int checked = 0;
  for (size_t k = 0; k < crossings.size(); ++k) {
    const double x = pixels[3 * k] * scale - 0.5, y = pixels[3 * k + 1] * scale - 0.5;
    if (x < 12 || y < 12 || x > image.width - 12 || y > image.height - 12) continue;  // labels sit at the edges
    EXPECT_TRUE(image.magentaNear(x, y, 1)) << "crossing " << crossings[k].first << ", " << crossings[k].second
                                            << " at " << x << ", " << y;
    ++checked;
  }
  EXPECT_GT(checked, 3);
}

}  // namespace
#endif
