// The NAD27 filter: region boxes, overlap percentages and the code it settles on.
#include <gtest/gtest.h>

#include <vector>

#include <tiff60vl/georef.h>

#include "datum/datum_code.h"
#include "datum/nad27.h"

namespace {

using vl::PackDatumCode;

// The four corners of a lat/lon box, without pixel positions.
std::vector<RefPoint> Corners(double south, double north, double west, double east) {
  return {{north, west, -1.0, -1.0}, {north, east, -1.0, -1.0}, {south, east, -1.0, -1.0}, {south, west, -1.0, -1.0}};
}

struct FilterCase {
  const char* what;
  const char* code;
  int32_t changedIn;
  double south, north, west, east;
  int32_t phaseShift;
  const char* codeOut;
  int32_t changedOut;
  int32_t result;
};

TEST(Nad27Filter, SettlesOnTheRegionalCode) {
  const FilterCase cases[] = {
      {"inside its own region", "NASC", 1, 44, 45, -72, -71, 0, "NASC", 0, 1},
      {"another region, may change", "NASB", 1, 44, 45, -72, -71, 0, "NASC", 1, 1},
      {"another region, may not change", "NASB", 0, 44, 45, -72, -71, 0, "NASB", 0, 0},
      {"mid-Pacific", "NASC", 1, 10, 11, -150, -149, 0, "UND", 1, 0},
      {"mid-Pacific, bare NAS", "NAS", 1, 10, 11, -150, -149, 0, "NAS", 0, 0},
      {"bare NAS in Alaska", "NAS", 1, 62, 63, -150, -149, 0, "NASD", 1, 1},
      {"Bahamas: first of equal boxes", "NAS", 1, 23.0, 23.2, -74.5, -74.2, 0, "NASR", 1, 1},
      {"across the antimeridian", "NASW", 1, 51, 52, 175, -175, 180, "NASV", 1, 1},
      {"not a NAD27 code", "WGE", 1, 10, 11, -150, -149, 0, "WGE", 0, 1},
  };
  for (const auto& c : cases) {
    uint32_t code = PackDatumCode(c.code);
    int32_t changed = c.changedIn;
    auto points = Corners(c.south, c.north, c.west, c.east);
    const int32_t result = FilterNAD27(code, points.data(), static_cast<int32_t>(points.size()), changed, c.phaseShift);
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(code, PackDatumCode(c.codeOut)) << c.what;
    EXPECT_EQ(changed, c.changedOut) << c.what;
  }
}

TEST(Nad27Filter, PixelPositionsPickTheEdges) {
  // With pixel positions the extreme pixels decide the edges, not the extreme longitudes:
  // the leftmost pixel lies at -72 even though another point is further west.
  std::vector<RefPoint> points = {
      {45.0, -72.0, 0.0, 0.0}, {45.0, -71.0, 0.0, 100.0}, {44.0, -71.0, 100.0, 100.0}, {44.0, -140.0, 100.0, 50.0}};
  uint32_t code = PackDatumCode("NASB");
  int32_t changed = 1;
  EXPECT_EQ(FilterNAD27(code, points.data(), 4, changed, 0), 1);
  EXPECT_EQ(code, PackDatumCode("NASC"));
}

TEST(Nad27Filter, NoPointsFindNoRegion) {
  uint32_t code = PackDatumCode("NASC");
  int32_t changed = 1;
  EXPECT_EQ(FilterNAD27(code, nullptr, 3, changed, 0), 0);
  EXPECT_EQ(code, vl::kDatumUndetermined);
  EXPECT_EQ(changed, 1);
}

TEST(Nad27Overlap, Percentages) {
  // Boxes already shifted to positive ranges: north, south, east, west.
  const vl::GeoBox region{140.0, 120.0, 100.0, 60.0};
  struct Row {
    const char* what;
    vl::GeoBox chart;
    double percent;
  };
  const Row rows[] = {
      {"inside", {130, 125, 90, 70}, 100.0},
      {"around the region", {150, 110, 110, 50}, 100.0},
      {"straddles the east edge", {130, 125, 110, 90}, 50.0},
      {"straddles east and north", {150, 130, 110, 90}, 25.0},
      {"wider in longitude only", {130, 125, 120, 40}, 50.0},
      {"touches the east edge", {130, 125, 110, 100}, 0.0},
      {"outside", {30, 20, 10, 0}, 0.0},
  };
  for (const auto& row : rows) {
    EXPECT_DOUBLE_EQ(vl::Nad27OverlapPercent(row.chart, region), row.percent) << row.what;
  }
}

TEST(Nad27Filter, StraddlingChartGoesToTheLargerShare) {
  // A chart of 23..26 by -83..-80 straddles the north edge of the Cuba box (NAST, up to
  // 23.83, about 28 % of the chart) and the south edge of a Florida box (NASC, from 23.75,
  // 75 %): the larger share wins although the Cuba box comes first.
  auto points = Corners(23.0, 26.0, -83.0, -80.0);
  uint32_t code = PackDatumCode("NAST");
  int32_t changed = 1;
  EXPECT_EQ(FilterNAD27(code, points.data(), 4, changed, 0), 1);
  EXPECT_EQ(code, PackDatumCode("NASC"));
  EXPECT_EQ(changed, 1);
}

}  // namespace
