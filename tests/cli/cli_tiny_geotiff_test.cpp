// The smallest GeoTIFFs GDAL georeferences are charts: each command and the header's fit place them as
// gdaltransform does, and every command agrees that they are georeferenced.
#ifdef TIFF60VL_HAVE_CLI
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <sstream>
#include <string>

#include "cli/cli_test_support.h"
#include "writer/writer_support.h"

namespace {

using vltest::runTool;
using vltest::writer::have;
using vltest::writer::run;
using vltest::writer::ScratchDir;

TEST(CliTinyGeoTIFF, EveryCommandPlacesTheSmallestChartsAsGdalDoes) {
  if (!have("gdal_create") || !have("gdaltransform")) GTEST_SKIP() << "GDAL tools not installed";
  ScratchDir dir("tiff60vl_cli_tiny");
  const struct {
    const char* name;
    const char* options;  // gdal_translate's georeference of an n x n image
  } kinds[] = {
      {"geographic", "-a_srs EPSG:4326 -a_ullr 10 50 10.01 49.99"},
      {"geographic, pixel is point", "-a_srs EPSG:4326 -a_ullr 10 50 10.01 49.99 -mo AREA_OR_POINT=Point"},
      {"UTM", "-a_srs EPSG:32633 -a_ullr 500000 5000000 500100 4999900"},
      {"Lambert", "-a_srs EPSG:2154 -a_ullr 700000 6600000 700040 6599960"},
      {"control points", "-a_srs EPSG:4326 -gcp 0 0 10 50 -gcp {n} 0 10.01 50 -gcp 0 {n} 10 49.99"},
  };
  const std::string base = dir.file("base.tif");
  run("gdal_create -q -of GTiff -outsize 4 4 -bands 1 -ot Byte '" + base + "'");
  for (const auto& kind : kinds) {
    for (int n : {1, 2, 4}) {
      SCOPED_TRACE(std::string(kind.name) + ", " + std::to_string(n) + " x " + std::to_string(n));
      std::string options = kind.options;
      for (size_t at; (at = options.find("{n}")) != std::string::npos;) options.replace(at, 3, std::to_string(n));
      const std::string file = dir.file("tiny.tif");
      run("rm -f '" + file + "'; gdal_translate -q -of GTiff -outsize " + std::to_string(n) + " " +
          std::to_string(n) + " " + options + " '" + base + "' '" + file + "'");

      const auto info = runTool({"--json", "info", file});
      ASSERT_EQ(info.code, 0) << info.err;
      EXPECT_FALSE(nlohmann::json::parse(info.out)["fit"].is_null()) << "the chart header has no fit";

      // The pixel centre and the far corner, through the exact model and through the header's polynomial.
      const std::string pixels = "0.5 0.5\n" + std::to_string(n) + " " + std::to_string(n) + "\n";
      std::istringstream gdal(run("printf '" + pixels + "' | gdaltransform -t_srs EPSG:4326 '" + file + "'"));
      double expected[2][2], z;
      for (auto& p : expected) gdal >> p[0] >> p[1] >> z;  // lon lat
      for (const char* model : {"exact", "--polynomial"}) {
        std::vector<std::string> args = {"xy2ll", file};
        if (std::string(model) != "exact") args.push_back(model);
        const auto converted = runTool(args, pixels);
        ASSERT_EQ(converted.code, 0) << model << ": " << converted.err;
        std::istringstream got(converted.out);
        for (const auto& p : expected) {
          double lat = NAN, lon = NAN;
          got >> lat >> lon;
          // The datum may differ from WGS 84 by a few metres at most in these systems.
          EXPECT_NEAR(lat, p[1], 1e-6) << model;
          EXPECT_NEAR(lon, p[0], 1e-6) << model;
        }
      }

      const auto preview = runTool({"--json", "preview", file, "-o", dir.file("tiny.png")});
      ASSERT_EQ(preview.code, 0) << preview.err;
      EXPECT_TRUE(nlohmann::json::parse(preview.out)["georeferenced"].get<bool>()) << preview.out;
      const auto index = runTool({"index", file, "-o", dir.file("tiny.json")});
      ASSERT_EQ(index.code, 0) << index.err;
      EXPECT_NE(vltest::writer::file_bytes(dir.file("tiny.json")).find("\"georeferenced\":true"), std::string::npos);
    }
  }
}

// A world in a few pixels has pixels too coarse for the header's scale field; it is a chart all the same,
// and every command takes it as georeferenced.
TEST(CliTinyGeoTIFF, ChartsTooCoarseForTheScaleFieldAreChartsToo) {
  if (!have("gdal_create") || !have("gdaltransform")) GTEST_SKIP() << "GDAL tools not installed";
  ScratchDir dir("tiff60vl_cli_coarse");
  for (const char* size : {"64 32", "8 4"}) {
    for (const char* point : {"", " -mo AREA_OR_POINT=Point"}) {
      SCOPED_TRACE(std::string(size) + point);
      const std::string file = dir.file("world.tif");
      run("rm -f '" + file + "'; gdal_create -q -of GTiff -outsize " + size +
          " -bands 1 -ot Byte -a_srs EPSG:4326 -a_ullr -180 90 180 -90" + point + " '" + file + "'");
      const auto info = runTool({"--json", "info", file});
      ASSERT_EQ(info.code, 0) << info.err;
      EXPECT_EQ(nlohmann::json::parse(info.out)["chart_header"]["chart_scale"], 2147483647) << info.out;
      std::istringstream gdal(run("echo '2.5 1.5' | gdaltransform '" + file + "'"));
      double lon = NAN, lat = NAN;
      gdal >> lon >> lat;
      std::istringstream ours(runTool({"xy2ll", file}, "2.5 1.5\n").out);
      double ourLat = NAN, ourLon = NAN;
      ours >> ourLat >> ourLon;
      EXPECT_NEAR(ourLat, lat, 1e-9);
      EXPECT_NEAR(ourLon, lon, 1e-9);
      ASSERT_EQ(runTool({"index", file, "-o", dir.file("world.json")}).code, 0);
      EXPECT_NE(vltest::writer::file_bytes(dir.file("world.json")).find("\"georeferenced\":true"), std::string::npos);
    }
  }
}

}  // namespace
#endif
