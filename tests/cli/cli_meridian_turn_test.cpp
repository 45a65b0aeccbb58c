// A geographic chart whose model x runs on past its own system's half turn (a system counted from another
// meridian, or Greenwich degrees past 180): ll2xy finds every pixel of it where GDAL does, also those past
// the edge, and the chart header's polynomial follows the exact model there.
#ifdef TIFF60VL_HAVE_CLI
#include "cli/cli_test_support.h"
#include "support/run_command.h"
#include "writer/writer_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using vltest::runCommand;
using vltest::runTool;

namespace {

const auto numbers = vltest::numbersIn;

struct TurnCase {
  const char* name;
  const char* srs;     // the chart's system, as gdal_create is given it
  const char* ullr;    // model corners, past the system's own edge of the turn
  const char* latLon;  // the same datum in degrees east of Greenwich
};

// clang-format off
const TurnCase kCases[] = {
    {"west_meridian_past_180",  "+proj=longlat +datum=WGS84 +pm=-170.5 +no_defs", "179.7 -16 180.2 -16.5", "+proj=longlat +datum=WGS84 +type=crs"},
    {"east_meridian_past_-180", "+proj=longlat +datum=WGS84 +pm=170 +no_defs",    "-180.3 10 -179.8 9.5",  "+proj=longlat +datum=WGS84 +type=crs"},
    {"paris_past_180",          "+proj=longlat +ellps=clrk80ign +pm=paris +no_defs", "179.9 48 180.4 47.5", "+proj=longlat +ellps=clrk80ign +type=crs"},
    {"greenwich_past_180",      "EPSG:4326",                                      "179.7 -16 180.2 -16.5", "EPSG:4326"},
};
// clang-format on

bool haveGdal() {
  int status = 0;
  runCommand("gdal_create --version >/dev/null 2>&1 && gdaltransform --version >/dev/null 2>&1", &status);
  return status == 0;
}

TEST(CliMeridianTurn, PixelsPastTheSystemsEdgeAreFoundWhereGdalFindsThem) {
  if (!haveGdal()) GTEST_SKIP() << "gdal-bin is not installed";
  // Both sides of the edge and the corners.
  const std::string pixels = "0.5 0.5\n16 16\n32 32\n40.25 20.5\n62.72 32\n63.5 63.5\n";
  for (const TurnCase& c : kCases) {
    SCOPED_TRACE(c.name);
    vltest::writer::ScratchDir dir((std::string("tiff60vl_meridian_turn_") + c.name).c_str());
    const std::string file = dir.file("chart.tif");
    int status = 0;
    runCommand("gdal_create -q -of GTiff -outsize 64 64 -bands 1 -a_srs '" + std::string(c.srs) + "' -a_ullr " +
                   c.ullr + " " + file + " 2>/dev/null",
               &status);
    ASSERT_EQ(status, 0);
    const std::vector<double> lonLat = numbers(runCommand("printf -- '" + pixels + "' | gdaltransform -output_xy -t_srs '" +
                                                          c.latLon + "' " + file + " 2>/dev/null"));
    const std::vector<double> given = numbers(pixels);
    ASSERT_EQ(lonLat.size(), given.size());
    std::string latLonLines, lonLatLines;
    for (size_t k = 0; k < lonLat.size(); k += 2) {
      char line[96];
      // A longitude as people give it, between -180 and 180 (GDAL's may run on past 180).
      std::snprintf(line, sizeof line, "%.12f %.12f\n", lonLat[k + 1], std::remainder(lonLat[k], 360.0));
      latLonLines += line;
      std::snprintf(line, sizeof line, "%.12f %.12f\n", lonLat[k], lonLat[k + 1]);
      lonLatLines += line;
    }
    // GDAL's way back, each point alone.
    const std::vector<double> theirs = numbers(runCommand("printf -- '" + lonLatLines + "' | gdaltransform -i -t_srs '" +
                                                          c.latLon + "' " + file + " 2>/dev/null"));
    ASSERT_EQ(theirs.size(), given.size() / 2 * 3);
    for (const bool polynomial : {false, true}) {
      SCOPED_TRACE(polynomial ? "chart header's polynomial" : "file's model");
      std::vector<std::string> args{"ll2xy", file};
      if (polynomial) args.push_back("--polynomial");
      const auto ours = runTool(args, latLonLines);
      ASSERT_EQ(ours.code, 0) << ours.err;
      const std::vector<double> got = numbers(ours.out);
      ASSERT_EQ(got.size(), given.size()) << ours.out;
      for (size_t k = 0; k < got.size() / 2; ++k) {
        EXPECT_NEAR(got[2 * k], theirs[3 * k], 1e-5) << "point " << k;
        EXPECT_NEAR(got[2 * k + 1], theirs[3 * k + 1], 1e-5) << "point " << k;
        EXPECT_NEAR(got[2 * k], given[2 * k], 1e-5) << "point " << k;
        EXPECT_NEAR(got[2 * k + 1], given[2 * k + 1], 1e-5) << "point " << k;
      }
    }
    // The header's polynomial is fitted through the exact model's points: none of them a turn away.
    const auto info = runTool({"info", file});
    ASSERT_EQ(info.code, 0) << info.err;
    const size_t at = info.out.find("polynomial vs exact model: worst ");
    ASSERT_NE(at, std::string::npos) << info.out;
    EXPECT_LT(std::atof(info.out.c_str() + at + std::string("polynomial vs exact model: worst ").size()), 0.01)
        << info.out;
  }
}

}  // namespace
#endif
