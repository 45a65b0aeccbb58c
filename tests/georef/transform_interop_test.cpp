// The least-squares fit side by side with gdaltransform's polynomial GCP transformer: both
// directions and degrees 1 to 3 must give the same least-squares polynomials.
#include <tiff60vl/georef.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs gdaltransform on the GCPs for the query points; empty when the tool is missing.
std::vector<std::pair<double, double>> gdalTransform(const std::vector<RefPoint>& gcps, int order, bool inverse,
                                                     const std::vector<std::pair<double, double>>& queries) {
  // Seventeen significant digits carry a double through text unchanged; the default of six would
  // move the points and swamp the tolerances below.
  std::ostringstream cmd;
  cmd.precision(17);
  cmd << "gdaltransform -output_xy -order " << order << (inverse ? " -i" : "");
  for (const RefPoint& p : gcps) cmd << " -gcp " << p.X << ' ' << p.Y << ' ' << p.Lon << ' ' << p.Lat;
  // The quoted EOF keeps the shell from expanding anything in the query lines. If the tool is
  // missing, the shell still starts and popen succeeds, so the sign of it is empty output.
  cmd << " <<'EOF' 2>/dev/null\n";
  for (const auto& [a, b] : queries) cmd << a << ' ' << b << '\n';
  cmd << "EOF\n";
  std::vector<std::pair<double, double>> out;
  FILE* pipe = popen(cmd.str().c_str(), "r");
  if (!pipe) return out;
  double a = 0, b = 0;
  while (std::fscanf(pipe, "%lf %lf", &a, &b) == 2) out.emplace_back(a, b);
  pclose(pipe);
  return out;
}

TEST(TransformInterop, FitAgreesWithGdalPolynomials) {
  std::vector<RefPoint> gcps;
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 5; ++j) {
      RefPoint p{};
      p.X = 30.0 + 240.0 * i + 11.0 * j;
      p.Y = 20.0 + 210.0 * j + 7.0 * i;
      // The sine and cosine terms fit no polynomial exactly, so the 25 points leave residuals at
      // each degree, even against the 10 terms of a cubic. Agreement then shows the same
      // least-squares solution, not just the same interpolation.
      p.Lat = 52.0 - p.Y * 3e-4 + std::sin(p.X * 2e-3) * 0.01;
      p.Lon = 4.0 + p.X * 5e-4 + std::cos(p.Y * 2e-3) * 0.02;
      gcps.push_back(p);
    }
  }
  const std::vector<std::pair<double, double>> pixels{{100, 150}, {640.5, 333.25}, {1000, 900}};
  const std::vector<std::pair<double, double>> lonLats{{4.1, 51.9}, {4.3, 51.8}, {4.45, 51.72}};

  for (int order = 1; order <= 3; ++order) {
    SCOPED_TRACE(order);
    GeoStruct3 g{};
    std::vector<RefPoint> res(gcps.size());
    ASSERT_EQ(GEO_Transform3(static_cast<int32_t>(gcps.size()), gcps.data(), res.data(), &g, 0.0, 0, order, order, 0),
              1);

    const auto geo = gdalTransform(gcps, order, false, pixels);
    // Only the first call may skip. Once it has given output the tool is present, so an empty
    // inverse result below is a failure.
    if (geo.empty()) GTEST_SKIP() << "gdaltransform is needed for this test";
    ASSERT_EQ(geo.size(), pixels.size());
    for (size_t k = 0; k < pixels.size(); ++k) {
      // RefPoint is ordered Lat, Lon, Y, X, while the query pairs are X, Y here and Lon, Lat
      // below, hence the swapped members.
      RefPoint pt{0, 0, pixels[k].second, pixels[k].first};
      GEO_XYToLatLonPriv3(&pt, &g, 0.0);
      // 1e-10 degrees of latitude is about a hundredth of a millimetre on the ground.
      EXPECT_NEAR(pt.Lon, geo[k].first, 1e-10) << k;
      EXPECT_NEAR(pt.Lat, geo[k].second, 1e-10) << k;
    }

    const auto pix = gdalTransform(gcps, order, true, lonLats);
    ASSERT_EQ(pix.size(), lonLats.size());
    for (size_t k = 0; k < lonLats.size(); ++k) {
      RefPoint pt{lonLats[k].second, lonLats[k].first, 0, 0};
      GEO_LatLonToXYPriv3(&pt, &g, 0.0);
      EXPECT_NEAR(pt.X, pix[k].first, 1e-6) << k;
      EXPECT_NEAR(pt.Y, pix[k].second, 1e-6) << k;
    }
  }
}

}  // namespace
