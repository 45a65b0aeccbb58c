// Forward projections of chart tie points, side by side with PROJ's cs2cs, and the CRSs they refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_command.h"
#include "writer/projected_forward.h"

namespace {

// Degrees, latitude first. cs2cs wants longitude first, so the order is swapped when its input is
// built.
struct LatLon {
  double lat, lon;
};

struct Case {
  const char* what;
  int32_t projection;
  // The order depends on the projection: Mercator (2) has latitude, longitude, false easting,
  // false northing; transverse Mercator (3) puts the scale before the false values; Lambert (18)
  // starts with its two standard parallels; polyconic (23) has longitude before latitude. False
  // easting and northing are in the case's own unit, not in metres.
  std::vector<double> params;
  int32_t datum;
  int32_t unit;
  const char* proj;  // the same CRS for cs2cs: false easting and northing in metres, as PROJ takes them
  std::vector<LatLon> points;
};

// Marks a parameter as not given, so the default applies: 0 for an origin or a false value, 1 for
// a scale.
constexpr double kUnset = -99999999.0;

// Only the ellipsoid is named, and cs2cs gets the same one on both sides, so its result is a plain
// projection without a datum shift.
const char* ellipsoid_of(int32_t datum) {
  switch (datum) {
    case 80:
      return "+ellps=GRS80";
    case 81:
      return "+ellps=clrk66";
    case 118:
      return "+ellps=WGS72";
    default:
      return "+ellps=WGS84";
  }
}

// x and y of each point as cs2cs prints them, or none when it could not run.
std::vector<std::pair<double, double>> cs2cs(const std::string& ellps, const std::string& proj,
                                             const std::vector<LatLon>& points) {
  std::string input;
  char line[80];
  for (const LatLon& p : points) {
    // Twelve decimals of a degree are far finer than the centimetre tested, so printing the input
    // adds no error that matters.
    std::snprintf(line, sizeof line, " '%.12f %.12f'", p.lon, p.lat);
    // Each point is one quoted shell argument. The shell's printf repeats its format for every
    // argument, which puts one point on each line.
    input += line;
  }
  // Error text is merged into the output. Extraction stops at the first word that is not a number,
  // so a failed run returns fewer points than it was given, and callers must compare the sizes
  // before indexing.
  const std::string out = vltest::runCommand("printf '%s\\n'" + input + " | cs2cs -f %.6f +proj=longlat " + ellps +
                                             " +to " + proj + " " + ellps + " 2>&1");
  std::vector<std::pair<double, double>> xy;
  std::istringstream in(out);
  double x = 0.0, y = 0.0, z = 0.0;
  while (in >> x >> y >> z) xy.emplace_back(x, y);
  return xy;
}

// Length of one unit in metres. The tests use it only to express the tolerance in the unit of the
// CRS; a code not listed counts as metres.
double unit_metres(int32_t unit) {
  switch (unit) {
    case 9002:
      return 0.3048;
    case 9003:
      return 1200.0 / 3937.0;
    case 9005:
      return 0.3047972654;
    case 9014:
      return 1.8288;
    default:
      return 1.0;
  }
}

TEST(ProjectedForward, AgreesWithCs2csToACentimetre) {
  if (vltest::runCommand("command -v cs2cs").empty()) GTEST_SKIP() << "cs2cs not installed";
  const std::vector<LatLon> americas = {{43.0, -70.5}, {25.0, -80.0}, {48.9, -124.5}, {31.0, -96.0}, {60.0, -150.0}};
  // The params and the cs2cs text state the same CRS in different units, so false values are
  // converted by hand: 200000 US survey feet are 60960.12 m, 1000 feet are 304.8 m and 10000000
  // fathoms are 18288000 m. A Mercator case with three parameters instead of four has none of them
  // applied, so its text names no origin at all.
  const Case cases[] = {
      {"Mercator, latitude of origin as true scale",
       2,
       {40, -70, 1000, 2000},
       119,
       9001,
       "+proj=merc +lat_ts=40 +lon_0=-70 +x_0=1000 +y_0=2000",
       {{43.0, -70.5}, {-33.0, 151.0}, {84.9, 179.9}, {0.0, -70.0}, {-75.0, 100.0}}},
      {"Mercator, not four parameters: the template's zeros",
       2,
       {40, -70, 1000},
       80,
       9002,
       "+proj=merc +units=ft",
       {{43.0, -70.5}, {10.0, 20.0}}},
      {"Mercator, unset parameters",
       2,
       {kUnset, -70, kUnset, 500},
       81,
       9003,
       "+proj=merc +lon_0=-70 +y_0=152.4003048006096 +units=us-ft",
       americas},
      {"transverse Mercator, US survey feet",
       3,
       {30, -90, 0.9999, 200000, 100000},
       81,
       9003,
       "+proj=tmerc +lat_0=30 +lon_0=-90 +k=0.9999 +x_0=60960.121920243840 +y_0=30480.06096012192 +units=us-ft",
       {{30.0, -90.0}, {31.5, -88.2}, {25.0, -97.0}, {45.0, -75.0}, {-10.0, -80.0}, {70.0, -60.0}}},
      {"transverse Mercator, missing scale and unset false easting",
       3,
       {10, 20, kUnset, kUnset},
       118,
       9001,
       "+proj=tmerc +lat_0=10 +lon_0=20 +k=1",
       {{10.0, 20.0}, {0.0, 35.0}, {50.0, 5.0}, {-60.0, 25.0}}},
      {"Lambert conformal conic 2SP",
       18,
       {33, 45, 23, -96, 0, 0},
       80,
       9001,
       "+proj=lcc +lat_1=33 +lat_2=45 +lat_0=23 +lon_0=-96",
       americas},
      {"Lambert conformal conic, one standard parallel twice",
       18,
       {40, 40, 38, -100, 1000, 0},
       119,
       9002,
       "+proj=lcc +lat_1=40 +lat_2=40 +lat_0=38 +lon_0=-100 +x_0=304.8 +units=ft",
       americas},
      {"Lambert conformal conic, southern, fathoms",
       18,
       {-20, -40, -30, 135, 0, 10000000},
       118,
       9014,
       "+proj=lcc +lat_1=-20 +lat_2=-40 +lat_0=-30 +lon_0=135 +y_0=18288000 +units=fath",
       {{-33.9, 151.2}, {-12.5, 130.8}, {-42.9, 147.3}, {-31.9, 115.9}}},
      {"polyconic, Clarke's feet",
       23,
       {-70, 40},
       119,
       9005,
       "+proj=poly +lat_0=40 +lon_0=-70 +to_meter=0.3047972654",
       {{40.0, -70.0}, {0.0, -69.0}, {43.0, -80.0}, {-20.0, -50.0}, {70.0, -30.0}}},
      {"polyconic, no parameters", 23, {}, 81, 9001, "+proj=poly", {{5.0, 3.0}, {-45.0, 60.0}}},
      {"equirectangular", 10, {}, 119, 9001, "+proj=eqc", {{43.0, -70.5}, {-33.0, 151.0}}},
      {"no projection under a projected model", -1, {1, 2}, 81, 9002, "+proj=eqc +units=ft", {{43.0, -70.5}}},
  };
  for (const Case& c : cases) {
    const auto crs =
        vl::projected_crs(c.projection, c.params.data(), static_cast<int32_t>(c.params.size()), c.datum, c.unit);
    ASSERT_TRUE(crs) << c.what;
    const auto expected = cs2cs(ellipsoid_of(c.datum), c.proj, c.points);
    // Guards the indexing below and turns a cs2cs that rejected the definition into a failure that
    // shows the definition.
    ASSERT_EQ(expected.size(), c.points.size()) << c.what << ": " << c.proj;
    // One centimetre in the unit of the CRS: about 0.0328 for feet, about 0.0055 for fathoms.
    const double tolerance = 0.01 / unit_metres(c.unit);
    for (size_t i = 0; i < c.points.size(); ++i) {
      double x = 0.0, y = 0.0;
      ASSERT_TRUE(vl::projected_from_geographic(*crs, c.points[i].lat, c.points[i].lon, &x, &y)) << c.what;
      EXPECT_NEAR(x, expected[i].first, tolerance) << c.what << " at " << c.points[i].lat << " " << c.points[i].lon;
      EXPECT_NEAR(y, expected[i].second, tolerance) << c.what << " at " << c.points[i].lat << " " << c.points[i].lon;
    }
  }
}

TEST(ProjectedForward, UtmIsOneTransverseMercator) {
  if (vltest::runCommand("command -v cs2cs").empty()) GTEST_SKIP() << "cs2cs not installed";
  struct Row {
    int32_t zone;
    bool south;
    int32_t datum, unit;
    const char* proj;
    std::vector<LatLon> points;
  };
  // Zone 60 has its central meridian at 177 degrees east. The point at -179.9 lies 3.1 degrees
  // east of it across the date line, so the longitude difference must be wrapped: -356.9 + 360 =
  // 3.1. The southern row needs the false northing of 10000000 m, expressed in feet.
  const Row rows[] = {
      {19, false, 119, 9001, "+proj=utm +zone=19", {{43.0, -70.5}, {0.5, -66.1}, {83.0, -72.0}}},
      {19, true, 119, 9002, "+proj=utm +zone=19 +south +units=ft", {{-33.0, -70.5}, {-0.1, -68.0}}},
      {18, false, 81, 9003, "+proj=utm +zone=18 +units=us-ft", {{42.0, -75.0}, {30.0, -72.5}}},
      {60, false, 80, 9001, "+proj=utm +zone=60", {{50.0, 179.9}, {50.0, -179.9}}},
  };
  for (const Row& r : rows) {
    // Zone and hemisphere replace the parameter list; origin, scale and false values follow from
    // them.
    const auto crs = vl::utm_crs(r.zone, r.south, r.datum, r.unit);
    ASSERT_TRUE(crs) << r.proj;
    const auto expected = cs2cs(ellipsoid_of(r.datum), r.proj, r.points);
    ASSERT_EQ(expected.size(), r.points.size()) << r.proj;
    for (size_t i = 0; i < r.points.size(); ++i) {
      double x = 0.0, y = 0.0;
      ASSERT_TRUE(vl::projected_from_geographic(*crs, r.points[i].lat, r.points[i].lon, &x, &y));
      EXPECT_NEAR(x, expected[i].first, 0.01 / unit_metres(r.unit)) << r.proj << " point " << i;
      EXPECT_NEAR(y, expected[i].second, 0.01 / unit_metres(r.unit)) << r.proj << " point " << i;
    }
  }
}

TEST(ProjectedForward, RefusesWhatNoReaderWouldPlaceAlike) {
  struct Row {
    const char* what;
    int32_t projection;
    std::vector<double> params;
    int32_t datum, unit;
  };
  // From the third row on, the projections are ones accepted elsewhere in these tests, so the
  // datum, unit or parameter named in the row has to cause the refusal. An infinite value is
  // refused, unlike a NaN, which counts as not given.
  const Row refused[] = {
      {"oblique Mercator has no forward here", 4, {1, 2, 3}, 119, 9001},
      {"UTM is made from its zone", 101, {19}, 119, 9001},
      {"datum without a geographic type", 3, {0, 0, 1, 0, 0}, 2001, 9001},
      {"unit the registry dropped", 3, {0, 0, 1, 0, 0}, 119, 9004},
      {"unit no registry has", 23, {0, 0}, 119, 9015},
      {"angular unit", 23, {0, 0}, 119, 9102},
      {"cone touching a pole", 18, {90, 45, 0, 0, 0, 0}, 80, 9001},
      {"Mercator true at a pole", 2, {-90, 0, 0, 0}, 80, 9001},
      {"origin beyond a pole", 3, {91, 0, 1, 0, 0}, 80, 9001},
      {"scale zero", 3, {0, 0, 0, 0, 0}, 80, 9001},
      {"infinite false easting", 3, {0, 0, 1, INFINITY, 0}, 80, 9001},
  };
  for (const Row& r : refused)
    EXPECT_FALSE(
        vl::projected_crs(r.projection, r.params.data(), static_cast<int32_t>(r.params.size()), r.datum, r.unit))
        << r.what;
  // Zones run from 1 to 60, so 0 and 61 are the nearest values outside.
  EXPECT_FALSE(vl::utm_crs(0, false, 119, 9001));
  EXPECT_FALSE(vl::utm_crs(61, false, 119, 9001));
  EXPECT_FALSE(vl::utm_crs(19, false, 2002, 9001));

  // A NaN parameter is left out of the keys like an unset one: the reader's default stands.
  const double nan_scale[] = {0, 0, NAN, 0, 0};
  const auto tm = vl::projected_crs(3, nan_scale, 5, 119, 9001);
  ASSERT_TRUE(tm);
  EXPECT_EQ(tm->k0, 1.0);

  struct Point {
    const char* what;
    int32_t projection;
    std::vector<double> params;
    double lat, lon;
  };
  // These CRSs are valid and must be created; only the point has no image. Parallels of 30 and -30
  // give a cone constant of (0.5 - 0.5) / 2 = 0, so the cone has no apex to measure from. On a
  // northern cone the south pole lies at infinite distance, and 100 degrees from the central
  // meridian is past the 90 that transverse Mercator can take here.
  const Point no_image[] = {
      {"Mercator pole", 2, {0, 0, 0, 0}, 90.0, 10.0},
      {"transverse Mercator far side", 3, {0, 0, 1, 0, 0}, 10.0, 100.0},
      {"cone with no apex", 18, {30, -30, 0, 0, 0, 0}, 10.0, 10.0},
      {"cone's opposite pole", 18, {30, 60, 0, 0, 0, 0}, -90.0, 0.0},
      {"latitude past a pole", 23, {0, 0}, 90.5, 0.0},
      {"not a number", 10, {}, 10.0, NAN},
  };
  for (const Point& p : no_image) {
    const auto crs = vl::projected_crs(p.projection, p.params.data(), static_cast<int32_t>(p.params.size()), 119, 9001);
    ASSERT_TRUE(crs) << p.what;
    // A recognisable start value: a refused point must leave x as the caller had it.
    double x = 7.0, y = 7.0;
    EXPECT_FALSE(vl::projected_from_geographic(*crs, p.lat, p.lon, &x, &y)) << p.what;
    EXPECT_EQ(x, 7.0) << p.what;
  }
}

}  // namespace
