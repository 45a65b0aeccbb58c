// Polynomial georeference transforms: evaluation, the fit, its degree rules and residuals.
#include <tiff60vl/georef.h>
#include <tiff60vl/header.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// A 2-byte aligned header image, as blocks sit inside header records.
struct alignas(8) HeaderBytes {
  unsigned char bytes[VL_HEADER3_SIZE + 8];
};

// Points on a grid of pixels, their lat/lon given by f(X, Y).
template <typename F>
std::vector<RefPoint> pixelGrid(int n, F f) {
  std::vector<RefPoint> pts;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      RefPoint p{};
      p.X = 40.0 + 230.0 * i + 7.0 * j;  // not a square grid, so no term hides behind symmetry
      p.Y = 25.0 + 190.0 * j + 3.0 * i;
      f(p);
      pts.push_back(p);
    }
  }
  return pts;
}

// A smooth mapping that no polynomial reproduces, so every fitted term comes out non-zero.
void chartLike(RefPoint& p) {
  p.Lat = 48.0 - p.Y * 4e-4 + std::sin(p.X * 1e-3) * 0.01;
  p.Lon = -5.0 + p.X * 6e-4 + std::cos(p.Y * 1e-3) * 0.02;
}

double maxResidual(const std::vector<RefPoint>& r, double RefPoint::*field) {
  double m = 0;
  for (const RefPoint& p : r) m = std::max(m, p.*field);
  return m;
}

template <typename Poly>
int usedSlots(const Poly& poly) {
  const int slots = static_cast<int>(sizeof poly.Coefficients / sizeof(double));
  int used = 0;
  for (int k = 0; k < slots; ++k)
    if (poly.Coefficients[k] != 0.0) used = k + 1;
  return used;
}

TEST(Transform, AffineFitRecoversCoefficientsInBothDirections) {
  // Lat = 50 - 0.001 Y + 0.0002 X and Lon = 10 + 0.0015 X + 0.0001 Y; the inverse is affine too.
  const auto pts = pixelGrid(4, [](RefPoint& p) {
    p.Lat = 50.0 - 0.001 * p.Y + 0.0002 * p.X;
    p.Lon = 10.0 + 0.0015 * p.X + 0.0001 * p.Y;
  });
  GeoStruct3 g;
  std::memset(&g, 0xCD, sizeof g);
  std::vector<RefPoint> res(pts.size());
  ASSERT_EQ(GEO_Transform3(static_cast<int32_t>(pts.size()), pts.data(), res.data(), &g, 0.0, 0, 1, 1, 0), 1);
  const double lat[3] = {50.0, 0.0002, -0.001}, lon[3] = {10.0, 0.0015, 0.0001};
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(g.Lat.Coefficients[k], lat[k], 1e-12) << k;
    EXPECT_NEAR(g.Lon.Coefficients[k], lon[k], 1e-12) << k;
  }
  // X = (Lon - 10 - 0.0001 Y) / 0.0015 with Y from Lat: solve the 2x2 by hand.
  const double det = 0.0002 * 0.0001 - (-0.001) * 0.0015;  // d(Lat,Lon)/d(X,Y)
  // Inverting the Jacobian: X = (0.0001 (Lat - 50) + 0.001 (Lon - 10)) / det and
  // Y = (-0.0015 (Lat - 50) + 0.0002 (Lon - 10)) / det; the X and Y blocks take (Lon, Lat).
  EXPECT_NEAR(g.X.Coefficients[1], 0.001 / det, 1e-6);
  EXPECT_NEAR(g.X.Coefficients[2], 0.0001 / det, 1e-6);
  EXPECT_NEAR(g.Y.Coefficients[1], 0.0002 / det, 1e-6);
  EXPECT_NEAR(g.Y.Coefficients[2], -0.0015 / det, 1e-6);
  EXPECT_NEAR(g.X.Coefficients[0], (-0.0001 * 50 - 0.001 * 10) / det, 1e-6);
  for (int k = 3; k < 12; ++k) EXPECT_EQ(g.Lat.Coefficients[k], 0.0) << "cleared slot " << k;
  EXPECT_EQ(g.Lat.Pad, 0);
  EXPECT_LT(maxResidual(res, &RefPoint::Lat), 1e-12);
  EXPECT_LT(maxResidual(res, &RefPoint::Lon), 1e-12);
  EXPECT_LT(maxResidual(res, &RefPoint::X), 1e-7);
  EXPECT_LT(maxResidual(res, &RefPoint::Y), 1e-7);
}

TEST(Transform, HigherDegreeFitsAreExactOnTheirOwnPolynomials) {
  struct Case {
    int32_t degree;
    double lat[12];  // pixel-to-geographic terms
    double tolerance;
  };
  const Case cases[] = {
      {2, {45.0, 1e-4, -2e-4, 3e-9, -1e-9, 2e-9}, 1e-10},
      {3, {45.0, 1e-4, -2e-4, 3e-9, -1e-9, 2e-9, 1e-13, -2e-13, 3e-13, -1e-13}, 1e-8},
      {5, {45.0, 1e-4, -2e-4, 3e-9, -1e-9, 2e-9, 1e-13, -2e-13, 3e-13, -1e-13, 2e-17, -3e-21}, 1e-6},
  };
  for (const Case& c : cases) {
    const auto pts = pixelGrid(6, [&](RefPoint& p) {
      const double s = p.X, t = p.Y;
      const double m[12] = {1,         s,         t,         s * s,     s * t,         t * t,
                            s * s * s, s * s * t, s * t * t, t * t * t, t * t * t * t, t * t * t * t * t};
      p.Lat = 0;
      for (int k = 0; k < 12; ++k) p.Lat += c.lat[k] * m[k];
      p.Lon = 3.0 + s * 1e-3 - t * 1e-5;
    });
    GeoStruct3 g{};
    std::vector<RefPoint> res(pts.size());
    const int32_t lonX = c.degree > 3 ? 3 : c.degree;
    ASSERT_EQ(GEO_Transform3(static_cast<int32_t>(pts.size()), pts.data(), res.data(), &g, 0.0, 0, lonX, c.degree, 0),
              1);
    EXPECT_LT(maxResidual(res, &RefPoint::Lat), c.tolerance) << "degree " << c.degree;
    EXPECT_LT(maxResidual(res, &RefPoint::Lon), 1e-10) << "degree " << c.degree;
    EXPECT_NEAR(g.Lat.Coefficients[0], 45.0, 1e3 * c.tolerance) << "degree " << c.degree;
    EXPECT_NEAR(g.Lat.Coefficients[2], -2e-4, 1e-6) << "degree " << c.degree;
  }
}

TEST(Transform, DegreeRules) {
  struct Case {
    const char* what;
    int32_t count, automatic, lonX, latY, scale;
    int32_t result;                  // -1: not checked
    int32_t latYDegree, lonXDegree;  // as recorded; -1: block untouched
    int latTerms, lonTerms;          // slots in use after the fit
  };
  const Case cases[] = {
      {"6 points: degree 1 at any scale", 6, 1, 0, 0, 5000000, 1, 1, 1, 3, 3},
      {"7 points below 200000: degree 2", 7, 1, 0, 0, 199999, 1, 2, 2, 6, 6},
      {"scale 200000: degree 3", 12, 1, 0, 0, 200000, 1, 3, 3, 10, 10},
      {"scale 2000000: still cubic", 12, 1, 0, 0, 2000000, 1, 3, 3, 10, 10},
      {"scale 2000001: Lat/Y degree 5", 12, 1, 0, 0, 2000001, 1, 5, 3, 12, 10},
      {"manual equal degrees", 16, 0, 2, 2, 0, 1, 2, 2, 6, 6},
      {"manual Lat/Y refit", 16, 0, 1, 4, 0, 1, 4, 1, 11, 3},
      {"manual lonX 4 refused", 16, 0, 4, 2, 0, 0, -1, -1, 0, 0},
      {"manual latY 6 refused", 16, 0, 2, 6, 0, 0, -1, -1, 0, 0},
      {"manual degree 0 refused", 16, 0, 0, 2, 0, 0, -1, -1, 0, 0},
      {"other mode takes any degree", 16, 2, 4, 6, 0, 1, 5, 3, 12, 10},
      {"one point refused", 1, 1, 0, 0, 0, 0, -1, -1, 0, 0},
      {"257 points refused", 257, 1, 0, 0, 0, 0, -1, -1, 0, 0},
      {"256 points accepted", 256, 1, 0, 0, 0, 1, 2, 2, 6, 6},
      // Fewer points than terms determine only a lower degree, block by block.
      {"7 points at scale 200000: quadratic", 7, 1, 0, 0, 200000, 1, 2, 2, 6, 6},
      {"9 points manual cubic: quadratic", 9, 0, 3, 3, 0, 1, 2, 2, 6, 6},
      {"10 points manual 1/5: Lat/Y cubic", 10, 0, 1, 5, 0, 1, 3, 1, 10, 3},
      // Two points determine no plane: rounding alone would leave a pivot above the threshold.
      {"2 points determine nothing", 2, 1, 0, 0, 0, 0, 1, 1, 0, 0},
  };
  // The grid's points in a scrambled order, so that the first few of them are not on a line.
  auto all = pixelGrid(17, chartLike);
  uint32_t seed = 7;
  for (size_t i = all.size() - 1; i > 0; --i) {
    seed = seed * 1664525u + 1013904223u;
    std::swap(all[i], all[(seed >> 8) % (i + 1)]);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GeoStruct3 g{};
    g.Lat.Degree = g.Lon.Degree = g.Y.Degree = g.X.Degree = -1;
    std::vector<RefPoint> res(static_cast<size_t>(c.count));
    const int32_t result =
        GEO_Transform3(c.count, all.data(), res.data(), &g, 0.0, c.automatic, c.lonX, c.latY, c.scale);
    if (c.result >= 0) {
      EXPECT_EQ(result, c.result);
    }
    EXPECT_EQ(g.Lat.Degree, c.latYDegree);
    EXPECT_EQ(g.Y.Degree, c.latYDegree);
    EXPECT_EQ(g.Lon.Degree, c.lonXDegree);
    EXPECT_EQ(g.X.Degree, c.lonXDegree);
    EXPECT_EQ(usedSlots(g.Lat), c.latTerms);
    EXPECT_EQ(usedSlots(g.Y), c.latTerms);
    EXPECT_EQ(usedSlots(g.Lon), c.lonTerms);
    EXPECT_EQ(usedSlots(g.X), c.lonTerms);
  }
}

TEST(Transform, VersionTwoBlockKeepsLonAndXCubic) {
  const auto pts = pixelGrid(5, chartLike);
  GeoStruct2 g{};
  std::vector<RefPoint> res(pts.size());
  ASSERT_EQ(GEO_Transform2(static_cast<int32_t>(pts.size()), pts.data(), res.data(), &g, 0.0, 1, 0, 0, 3000000), 1);
  EXPECT_EQ(g.Lat.Degree, 5);
  EXPECT_EQ(g.Lon.Degree, 3);
  EXPECT_EQ(usedSlots(g.Lat), 12);
  EXPECT_EQ(usedSlots(g.Y), 12);
  EXPECT_EQ(usedSlots(g.Lon), 10);
  EXPECT_EQ(usedSlots(g.X), 10);

  // Equal degrees make one fit, with the terms Lon and X can hold; Lat records the terms it got.
  ASSERT_EQ(GEO_Transform2(static_cast<int32_t>(pts.size()), pts.data(), res.data(), &g, 0.0, 2, 5, 5, 0), 1);
  EXPECT_EQ(g.Lon.Degree, 3) << "the recorded degree is the one fitted";
  EXPECT_EQ(g.Lat.Degree, 3);
  EXPECT_EQ(usedSlots(g.Lat), 10);
}

TEST(Transform, SingularPointSetsFail) {
  struct Case {
    const char* what;
    std::vector<RefPoint> pts;
    int32_t lonX, latY;
  };
  std::vector<RefPoint> line, same;
  for (int i = 0; i < 8; ++i) {
    line.push_back({40.0 + i * 0.01, 5.0 + i * 0.01, 10.0 * i, 10.0 * i});
    same.push_back({40.0, 5.0, 100.0, 100.0});
  }
  const Case cases[] = {
      {"collinear", line, 1, 1},
      {"one point repeated", same, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GeoStruct3 g;
    std::memset(&g, 0x55, sizeof g);
    std::vector<RefPoint> res(c.pts.size(), RefPoint{-1, -1, -1, -1});
    EXPECT_EQ(
        GEO_Transform3(static_cast<int32_t>(c.pts.size()), c.pts.data(), res.data(), &g, 0.0, 0, c.lonX, c.latY, 0), 0);
    EXPECT_EQ(g.Lat.Degree, c.latY) << "degrees are written even when the fit fails";
    EXPECT_EQ(usedSlots(g.Lat), 0);
    EXPECT_EQ(usedSlots(g.X), 0);
    EXPECT_GE(res[0].Lat, 0.0) << "residuals are computed from the cleared block";
    EXPECT_NEAR(res[0].Lat, c.pts[0].Lat, 1e-12);
  }
}

TEST(Transform, PivotThresholdIsFarBelowDoubleEpsilon) {
  // A triangle of height h: the last pivot of the normal equations is about h².
  struct Case {
    double h;
    int32_t result;
  };
  for (const Case c : {Case{1e-12, 1}, Case{1e-30, 0}}) {
    const RefPoint pts[3] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {c.h, 0, c.h, 0}};
    GeoStruct3 g{};
    RefPoint res[3];
    EXPECT_EQ(GEO_Transform3(3, pts, res, &g, 0.0, 1, 0, 0, 0), c.result) << c.h;
  }
}

TEST(Transform, PhaseShiftCarriesChartsAcrossTheAntimeridian) {
  // Longitudes 178 to -178: with a phase shift of 180 the fit sees -2 to 2.
  const auto pts = pixelGrid(4, [](RefPoint& p) {
    p.Lat = -15.0 - p.Y * 1e-3;
    double lon = 178.1 + p.X * 4e-3;  // never exactly 180, which would come back as -180
    if (lon > 180.0) lon -= 360.0;
    p.Lon = lon;
  });
  GeoStruct3 g{};
  std::vector<RefPoint> res(pts.size());
  ASSERT_EQ(GEO_Transform3(static_cast<int32_t>(pts.size()), pts.data(), res.data(), &g, 180.0, 0, 1, 1, 0), 1);
  EXPECT_LT(maxResidual(res, &RefPoint::Lon), 1e-9);
  EXPECT_LT(maxResidual(res, &RefPoint::X), 1e-6);

  // A point given at 370° is fitted as 10° but its residual compares with the raw value.
  auto shifted = pixelGrid(3, chartLike);
  shifted[4].Lon += 360.0;
  std::vector<RefPoint> r2(shifted.size());
  ASSERT_EQ(GEO_Transform3(static_cast<int32_t>(shifted.size()), shifted.data(), r2.data(), &g, 0.0, 0, 1, 1, 0), 1);
  EXPECT_NEAR(r2[4].Lon, 360.0, 1e-3);
}

TEST(Transform, LongitudeNormalisation) {
  struct Case {
    double raw;
    double normalised;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {{180.0, 180.0},  {-180.0, -180.0}, {540.0, 180.0}, {-540.0, -180.0},
                        {-200.0, 160.0}, {190.0, -170.0},  {720.0, 0.0},   {1e300, std::fmod(1e300, 360.0)},
                        {inf, inf}};
  for (const Case& c : cases) {
    GeoStruct3 g{};
    g.Lon.Coefficients[0] = c.raw;
    RefPoint pt{};
    ASSERT_EQ(GEO_XYToLatLonPriv3(&pt, &g, 0.0), 1);
    EXPECT_EQ(pt.Lon, c.normalised) << c.raw;
    ASSERT_EQ(GEO_XYToLatLonPriv3NoTest(&pt, &g, 0.0), 1);
    EXPECT_EQ(pt.Lon, c.raw);

    // The geographic direction normalises Lon + phase shift before the sum (here X = L);
    // the sum of every slot needs finite squares.
    if (std::fabs(c.raw) > 1e6) continue;
    GeoStruct2 g2{};
    g2.X.Coefficients[1] = 1.0;
    RefPoint q{};
    q.Lon = c.raw - 10.0;
    ASSERT_EQ(GEO_LatLonToXYPriv2(&q, &g2, 10.0), 1);
    EXPECT_EQ(q.X, c.normalised) << c.raw;
    EXPECT_EQ(q.Lon, c.raw - 10.0) << "Lon is left as given";
    ASSERT_EQ(GEO_LatLonToXYPriv2NoTest(&q, &g2, 10.0), 1);
    EXPECT_EQ(q.X, c.raw);
  }
}

TEST(Transform, NullArgumentsAreRefused) {
  GeoStruct2 g2{};
  GeoStruct3 g3{};
  RefPoint pt{}, res[4];
  EXPECT_EQ(GEO_XYToLatLonPriv2(nullptr, &g2, 0), 0);
  EXPECT_EQ(GEO_XYToLatLonPriv3(&pt, nullptr, 0), 0);
  EXPECT_EQ(GEO_LatLonToXYPriv2NoTest(&pt, nullptr, 0), 0);
  EXPECT_EQ(GEO_LatLonToXY2(&pt, nullptr), 0);
  EXPECT_EQ(GEO_XYToLatLon2NoTest(nullptr, nullptr), 0);
  const RefPoint pts[4] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {1, 0, 1, 0}, {1, 1, 1, 1}};
  EXPECT_EQ(GEO_Transform3(4, nullptr, res, &g3, 0, 1, 0, 0, 0), 0);
  EXPECT_EQ(GEO_Transform3(4, pts, nullptr, &g3, 0, 1, 0, 0, 0), 0);
  EXPECT_EQ(GEO_Transform2(4, pts, res, nullptr, 0, 1, 0, 0, 0), 0);
}

// Fit, store in a header, and go lat/lon -> pixel -> lat/lon through the whole-header forms.
TEST(Transform, RoundTripThroughHeaders) {
  const auto pts = pixelGrid(6, chartLike);
  for (int32_t version : {2, 3}) {
    SCOPED_TRACE(version);
    HeaderBytes storage{};
    auto* h = reinterpret_cast<VelmoraPrivHeaders*>(storage.bytes);
    ASSERT_EQ(InitVLHeader(h, version), 1);
    EXPECT_EQ(GEO_IsGeoreferenced(h), 0) << "a new header has no fit";
    std::vector<RefPoint> res(pts.size());
    const double phase = 7.5;
    if (version == 2) {
      h->V2.PhaseShift = phase;
      ASSERT_EQ(GEO_Transform2(36, pts.data(), res.data(), &h->V2.GeoStruct, phase, 1, 0, 0, 250000), 1);
    } else {
      h->V3.PhaseShift = phase;
      ASSERT_EQ(GEO_Transform3(36, pts.data(), res.data(), &h->V3.GeoStruct, phase, 1, 0, 0, 250000), 1);
    }
    for (const RefPoint& given : pts) {
      RefPoint pt{};
      pt.Lat = given.Lat + 1e-3;
      pt.Lon = given.Lon - 2e-3;
      ASSERT_EQ(GEO_LatLonToXY2(&pt, h), 1);
      EXPECT_NEAR(pt.X, given.X, 5.0);
      const RefPoint back{0, 0, pt.Y, pt.X};
      RefPoint geo = back;
      ASSERT_EQ(GEO_XYToLatLon2(&geo, h), 1);
      // Both directions are cubic fits of a mapping that is not a polynomial: a few metres apart.
      EXPECT_NEAR(geo.Lat, given.Lat + 1e-3, 1e-4);
      EXPECT_NEAR(geo.Lon, given.Lon - 2e-3, 1e-4);
      RefPoint raw = back;
      ASSERT_EQ(GEO_XYToLatLon2NoTest(&raw, h), 1);
      EXPECT_EQ(raw.Lat, geo.Lat);
      RefPoint xy = pt;
      ASSERT_EQ(GEO_LatLonToXY2NoTest(&xy, h), 1);
      EXPECT_EQ(xy.X, pt.X);
    }
    EXPECT_EQ(GEO_IsGeoreferenced(h), 1);
    // A block with a degree and no terms, as one zeroed by hand, would convert every pixel to 0, 0.
    for (int k = 0; k < 12; ++k) {
      if (version == 2) h->V2.GeoStruct.Y.Coefficients[k] = 0.0;
      else h->V3.GeoStruct.Y.Coefficients[k] = 0.0;
    }
    EXPECT_EQ(GEO_IsGeoreferenced(h), 0);
  }
  HeaderBytes other{};
  auto* h = reinterpret_cast<VelmoraPrivHeaders*>(other.bytes);
  h->VersionInfo.Version = 101;
  RefPoint pt{};
  EXPECT_EQ(GEO_XYToLatLon2(&pt, h), 0);
  EXPECT_EQ(GEO_LatLonToXY2NoTest(&pt, h), 0);
  EXPECT_EQ(GEO_IsGeoreferenced(h), 0);
  EXPECT_EQ(GEO_IsGeoreferenced(nullptr), 0);
}

}  // namespace
