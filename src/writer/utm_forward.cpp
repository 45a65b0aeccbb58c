// Forward transverse Mercator by the series of Snyder, "Map Projections: A Working Manual" (USGS PP 1395),
// equations 8-9 to 8-11: millimetre accuracy inside a six-degree zone.
#include "writer/utm_forward.h"

#include <cmath>

namespace vl {
namespace {

struct UtmEllipsoid {
  int32_t chart_datum;
  double a;         // semi-major axis, metres
  double inverse_f;
};

// The defining constants of EPSG 7019 (GRS 1980), 7008 (Clarke 1866) and 7030 (WGS 84).
// clang-format off
constexpr UtmEllipsoid kUtmEllipsoids[] = {
  {80,  6378137.0, 298.257222101},
  {81,  6378206.4, 294.9786982138982},
  {119, 6378137.0, 298.257223563},
};
// clang-format on

}  // namespace

bool utm_from_geographic(int32_t chart_datum, int32_t zone, bool south, double lat_deg, double lon_deg,
                         double* easting, double* northing) {
  const UtmEllipsoid* ellipsoid = nullptr;
  for (const UtmEllipsoid& row : kUtmEllipsoids)
    if (row.chart_datum == chart_datum) ellipsoid = &row;
  if (ellipsoid == nullptr || zone < 1 || zone > 60) return false;
  constexpr double kScale = 0.9996;
  constexpr double kPi = 3.14159265358979323846;
  const double a = ellipsoid->a, f = 1.0 / ellipsoid->inverse_f;
  const double e2 = 2 * f - f * f, e4 = e2 * e2, e6 = e4 * e2, ep2 = e2 / (1 - e2);
  const double phi = lat_deg * kPi / 180.0;
  const double lon0 = (zone * 6.0 - 183.0) * kPi / 180.0;
  const double s = std::sin(phi), c = std::cos(phi), t = std::tan(phi);
  const double N = a / std::sqrt(1 - e2 * s * s);
  const double T = t * t, C = ep2 * c * c, A = (lon_deg * kPi / 180.0 - lon0) * c;
  const double M = a * ((1 - e2 / 4 - 3 * e4 / 64 - 5 * e6 / 256) * phi -
                        (3 * e2 / 8 + 3 * e4 / 32 + 45 * e6 / 1024) * std::sin(2 * phi) +
                        (15 * e4 / 256 + 45 * e6 / 1024) * std::sin(4 * phi) - (35 * e6 / 3072) * std::sin(6 * phi));
  const double A2 = A * A, A3 = A2 * A, A4 = A3 * A, A5 = A4 * A, A6 = A5 * A;
  *easting = 500000.0 + kScale * N * (A + (1 - T + C) * A3 / 6 + (5 - 18 * T + T * T + 72 * C - 58 * ep2) * A5 / 120);
  *northing = kScale * (M + N * t * (A2 / 2 + (5 - T + 9 * C + 4 * C * C) * A4 / 24 +
                                      (61 - 58 * T + T * T + 600 * C - 330 * ep2) * A6 / 720));
  if (south) *northing += 10000000.0;
  return true;
}

}  // namespace vl
