// Footprints and graticules of synthetic georeferences: a pole at the centre, by an edge, just outside,
// in the south; a chart across the antimeridian; conversions that fail.
#include <tiff60vl/chart_outline.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double kDegrees = 180.0 / M_PI;

// An azimuthal chart round a pole at pixel (cx, cy): latitude falls by `step` degrees a pixel from it, the
// longitude is the direction from it (0 up, 90 right).
struct Azimuthal {
  double cx, cy, step;
  int pole;  // +1 north, -1 south
  vl::PointArrayConversion toLatLon() const {
    return [*this](size_t n, const double* x, const double* y, double* lat, double* lon) {
      for (size_t k = 0; k < n; ++k) {
        const double dx = x[k] - cx, dy = cy - y[k];
        lat[k] = pole * (90.0 - std::hypot(dx, dy) * step);
        lon[k] = std::atan2(dx, dy) * kDegrees;
      }
    };
  }
  vl::PointArrayConversion toPixels() const {
    return [*this](size_t n, const double* lat, const double* lon, double* x, double* y) {
      for (size_t k = 0; k < n; ++k) {
        const double r = (90.0 - pole * lat[k]) / step;
        x[k] = cx + r * std::sin(lon[k] / kDegrees);
        y[k] = cy - r * std::cos(lon[k] / kDegrees);
      }
    };
  }
};

// Whether (lon, lat) lies inside the ring, as a plane of longitude and latitude sees it.
bool inside(const std::vector<vl::LonLat>& ring, double lon, double lat) {
  bool in = false;
  for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
    if ((ring[i].lat > lat) != (ring[j].lat > lat) &&
        lon < (ring[j].lon - ring[i].lon) * (lat - ring[i].lat) / (ring[j].lat - ring[i].lat) + ring[i].lon)
      in = !in;
  return in;
}

double signedArea(const std::vector<vl::LonLat>& ring) {
  double sum = 0;
  for (size_t i = 0; i + 1 < ring.size(); ++i) sum += ring[i].lon * ring[i + 1].lat - ring[i + 1].lon * ring[i].lat;
  return sum / 2;
}

// What every footprint keeps to: closed rings, counter-clockwise, longitudes within +-180, no vertex twice
// in a row, no edge longer than half the world but the pole's line.
void expectWellFormed(const vl::Footprint& f) {
  for (const auto& ring : f.polygons) {
    ASSERT_GE(ring.size(), 4u);
    EXPECT_EQ(ring.front().lon, ring.back().lon);
    EXPECT_EQ(ring.front().lat, ring.back().lat);
    EXPECT_GT(signedArea(ring), 0.0);
    for (size_t i = 0; i + 1 < ring.size(); ++i) {
      EXPECT_GE(ring[i].lon, -180.0);
      EXPECT_LE(ring[i].lon, 180.0);
      EXPECT_FALSE(ring[i].lon == ring[i + 1].lon && ring[i].lat == ring[i + 1].lat) << i;
      if (std::fabs(ring[i].lat) != 90.0 || ring[i + 1].lat != ring[i].lat) {
        EXPECT_LT(std::fabs(ring[i + 1].lon - ring[i].lon), 180.0) << i;
      }
    }
  }
}

TEST(ChartFootprint, RoundAPoleTheRingRunsThroughIt) {
  const struct {
    const char* name;
    Azimuthal model;
    int pole;
    size_t polygons;
  } cases[] = {{"north, centred", {50, 40, 0.5, 1}, 1, 1},
               {"north, a third of a pixel inside the top edge", {50, 0.3, 0.5, 1}, 1, 1},
               {"north, by a corner", {0.5, 0.5, 0.5, 1}, 1, 1},
               // the top edge runs round the pole from 92 W across 180 to 92 E: cut there
               {"north, two pixels beyond the top edge", {50, -2, 0.5, 1}, 0, 2},
               {"south, off centre", {70, 25, 0.4, -1}, -1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vl::Footprint f;
    ASSERT_TRUE(vl::chartFootprint(100, 80, c.model.toLatLon(), 16, f));
    expectWellFormed(f);
    EXPECT_EQ(f.pole, c.pole);
    ASSERT_EQ(f.polygons.size(), c.polygons);
    const double nearPole = c.model.pole * 89.999;
    for (double lon : {-170.0, -45.0, 0.0, 100.0})
      for (const auto& ring : f.polygons) EXPECT_EQ(inside(ring, lon, nearPole), c.pole != 0) << lon;
    // Every corner of the image is a vertex where the conversion puts it (modulo a turn).
    for (auto [x, y] : {std::pair{0.0, 0.0}, {0.0, 80.0}, {100.0, 80.0}, {100.0, 0.0}}) {
      double lat = 0, lon = 0;
      c.model.toLatLon()(1, &x, &y, &lat, &lon);
      bool found = false;
      for (const auto& ring : f.polygons)
        for (const auto& p : ring)
          found = found || (std::fabs(p.lat - lat) < 1e-9 && std::fabs(std::remainder(p.lon - lon, 360.0)) < 1e-9);
      EXPECT_TRUE(found) << x << ", " << y;
    }
  }
}

TEST(ChartFootprint, AcrossTheAntimeridianTwoPolygonsMeetOnItOnce) {
  // 170 to 190 east, a vertex falling on 180 itself (the eighth of sixteen along the top and bottom).
  const auto toLatLon = [](size_t n, const double* x, const double* y, double* lat, double* lon) {
    for (size_t k = 0; k < n; ++k) lat[k] = 5 - y[k] * 0.125, lon[k] = 170 + x[k] * 0.2;
  };
  vl::Footprint f;
  ASSERT_TRUE(vl::chartFootprint(100, 80, toLatLon, 16, f));
  expectWellFormed(f);
  EXPECT_EQ(f.pole, 0);
  ASSERT_EQ(f.polygons.size(), 2u);
  EXPECT_NEAR(std::fabs(signedArea(f.polygons[0])) + std::fabs(signedArea(f.polygons[1])), 20.0 * 10.0, 1e-9);
}

TEST(ChartFootprint, AConversionThatFailsGivesNone) {
  const auto failing = [](size_t n, const double* x, const double*, double* lat, double* lon) {
    for (size_t k = 0; k < n; ++k) lat[k] = x[k] > 50 ? NAN : 10.0, lon[k] = 10.0 + x[k] * 1e-3;
  };
  vl::Footprint f;
  EXPECT_FALSE(vl::chartFootprint(100, 80, failing, 16, f));
  EXPECT_FALSE(vl::chartFootprint(0, 80, failing, 16, f));
  EXPECT_TRUE(f.polygons.empty());
}

// Round a pole near the image's edge: every meridian runs to the pole's pixel, every parallel is a closed
// ring round it, and the labels stay apart and inside the image.
TEST(ChartGraticule, RoundAPoleMeridiansMeetAndParallelsClose) {
  const Azimuthal model{30, 20, 0.5, 1};
  vl::Graticule g;
  ASSERT_TRUE(vl::chartGraticule(200, 160, model.toLatLon(), model.toPixels(), {}, g));
  EXPECT_EQ(g.meridianInterval, 30.0);
  int meridians = 0, parallels = 0;
  for (const auto& line : g.lines) {
    ASSERT_FALSE(line.pieces.empty());
    const auto& piece = line.pieces.front();
    if (line.meridian) {
      ++meridians;
      EXPECT_NEAR(piece.back().x, 30.0, 1e-6) << line.value;
      EXPECT_NEAR(piece.back().y, 20.0, 1e-6) << line.value;
    } else {
      ++parallels;
      ASSERT_EQ(line.pieces.size(), 1u) << line.value;
      EXPECT_NEAR(piece.front().x, piece.back().x, 1e-6) << line.value;
      EXPECT_NEAR(piece.front().y, piece.back().y, 1e-6) << line.value;
    }
  }
  EXPECT_EQ(meridians, 12);
  EXPECT_GE(parallels, 3);
  for (size_t i = 0; i < g.labels.size(); ++i) {
    const auto& a = g.labels[i];
    const double aw = 6.0 * a.text.size() + 1;
    EXPECT_GE(a.x, 0);
    EXPECT_LE(a.x + aw, 200);
    for (size_t j = 0; j < i; ++j) {
      const auto& b = g.labels[j];
      const double bw = 6.0 * b.text.size() + 1;
      EXPECT_FALSE(a.x < b.x + bw && b.x < a.x + aw && a.y < b.y + 9 && b.y < a.y + 9) << a.text << " on " << b.text;
    }
  }
}

}  // namespace
