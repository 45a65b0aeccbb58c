/*
 * Checks GeographicFromUTM against values that can be worked out by hand on the equator, and
 * against PROJ's cs2cs command on 25-point grids. The second test builds the points, sends them
 * through a shell pipe in cs2csInverse and compares by index. If the command fails or returns too
 * few points, the test is skipped, not failed.
 */
#include <tiff60vl/geotiff.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs cs2cs from UTM to geographic degrees on the given easting/northing pairs.
bool cs2csInverse(const std::string& crs, const std::vector<std::pair<double, double>>& en,
                  std::vector<std::pair<double, double>>& latLon) {
  std::string input;
  for (auto [e, n] : en) input += std::to_string(e) + " " + std::to_string(n) + "\n";
  // The target repeats the +datum part of crs, so cs2cs only undoes the projection and applies no
  // datum shift.
  std::string cmd = "printf '" + input + "' | cs2cs -f %.12f " + crs + " +to +proj=longlat " +
                    crs.substr(crs.find("+datum")) + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return false;
  double lon, lat, h;
  while (std::fscanf(p, "%lf %lf %lf", &lon, &lat, &h) == 3) latLon.emplace_back(lat, lon);
  return pclose(p) == 0 && latLon.size() == en.size();
}

}  // namespace

TEST(Utm, CentralMeridianAtTheEquator) {
  double lat = 9, lon = 9;
  EXPECT_EQ(GeographicFromUTM(8, 31, 0.0, 0.0, 9102, &lat, &lon), 1);
  EXPECT_NEAR(lat, 0.0, 1e-12);
  EXPECT_NEAR(lon, 3.0, 1e-9);
  EXPECT_EQ(GeographicFromUTM(8, 31, 0.0, 0.0, 9101, &lat, &lon), 1);
  EXPECT_NEAR(lon, 3.0 * M_PI / 180.0, 1e-11);
  // An unsupported unit code must overwrite the earlier results with 0.
  EXPECT_EQ(GeographicFromUTM(8, 31, 0.0, 0.0, 9001, &lat, &lon), 0);
  EXPECT_EQ(lat, 0.0);
  EXPECT_EQ(lon, 0.0);
}

TEST(Utm, AgreesWithCs2csNorthAndSouth) {
  struct Row {
    // A negative zone means the southern hemisphere.
    int32_t ellipsoid, zone;
    const char* crs;
    double northing0;
  };
  const Row rows[] = {
      {8, 33, "+proj=utm +zone=33 +datum=WGS84", 5200000.0},
      {8, -33, "+proj=utm +zone=33 +south +datum=WGS84", 6200000.0},
      {1, 18, "+proj=utm +zone=18 +datum=NAD27", 4500000.0},
      {3, 15, "+proj=utm +zone=15 +datum=NAD83", 3300000.0},
  };
  for (const Row& r : rows) {
    std::vector<std::pair<double, double>> en;
    for (int i = 0; i < 5; ++i)
      for (int j = 0; j < 5; ++j) en.emplace_back(300000.0 + 100000.0 * i, r.northing0 + 50000.0 * j);
    std::vector<std::pair<double, double>> expected;
    if (!cs2csInverse(r.crs, en, expected)) GTEST_SKIP() << "cs2cs (proj-bin) is not installed";
    for (size_t k = 0; k < en.size(); ++k) {
      double lat, lon;
      // The function expects eastings relative to the central meridian, so the false easting of
      // 500000 is taken off here. The northing goes in unchanged, in the south too.
      ASSERT_EQ(GeographicFromUTM(r.ellipsoid, r.zone, en[k].first - 500000.0, en[k].second, 9102, &lat, &lon), 1);
      EXPECT_NEAR(lat, expected[k].first, 1e-7) << r.crs << " point " << k;
      EXPECT_NEAR(lon, expected[k].second, 1e-7) << r.crs << " point " << k;
    }
  }
}
