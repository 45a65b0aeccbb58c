// Forward Mercator, transverse Mercator, Lambert conformal conic, polyconic and equirectangular on an ellipsoid.
//
// Mercator, Lambert conformal conic and polyconic are the closed forms of Snyder, "Map Projections: A Working
// Manual" (USGS PP 1395), equations 7-6/7-7, 15-1 to 15-10 and 18-7 to 18-9; the meridian arc and transverse
// Mercator use Krueger's series in the third flattening n to order n^6 (Karney, "Transverse Mercator with an
// accuracy of a few nanometers", J. Geodesy 85, 2011), which stays exact to well under a millimetre far beyond
// a six-degree zone, where Snyder's 8-9 to 8-11 series already drift by decimetres.
#include "writer/projected_forward.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

#include "writer/projected_tables.h"

namespace vl {
namespace {

constexpr double kUnsetBelow = -99999998.99999;
constexpr double kRadians = std::numbers::pi / 180.0;

// Ellipsoid terms shared by the methods: eccentricity, the rectifying radius A and Krueger's alpha_1..6.
struct Terms {
  double e = 0.0, e2 = 0.0;
  double A = 0.0;
  double alpha[6] = {};
};

Terms terms_of(double a, double f) {
  Terms t;
  t.e2 = f * (2.0 - f);
  t.e = std::sqrt(t.e2);
  const double n = f / (2.0 - f), n2 = n * n, n3 = n2 * n, n4 = n3 * n, n5 = n4 * n, n6 = n5 * n;
  t.A = a / (1.0 + n) * (1.0 + n2 / 4.0 + n4 / 64.0 + n6 / 256.0);
  t.alpha[0] =
      n / 2.0 - 2.0 * n2 / 3.0 + 5.0 * n3 / 16.0 + 41.0 * n4 / 180.0 - 127.0 * n5 / 288.0 + 7891.0 * n6 / 37800.0;
  t.alpha[1] =
      13.0 * n2 / 48.0 - 3.0 * n3 / 5.0 + 557.0 * n4 / 1440.0 + 281.0 * n5 / 630.0 - 1983433.0 * n6 / 1935360.0;
  t.alpha[2] = 61.0 * n3 / 240.0 - 103.0 * n4 / 140.0 + 15061.0 * n5 / 26880.0 + 167603.0 * n6 / 181440.0;
  t.alpha[3] = 49561.0 * n4 / 161280.0 - 179.0 * n5 / 168.0 + 6601661.0 * n6 / 7257600.0;
  t.alpha[4] = 34729.0 * n5 / 80640.0 - 3418889.0 * n6 / 1995840.0;
  t.alpha[5] = 212378941.0 * n6 / 319334400.0;
  return t;
}

// Tangent of the conformal latitude of phi.
double conformal_tan(const Terms& t, double phi) {
  const double tau = std::tan(phi);
  const double sigma = std::sinh(t.e * std::atanh(t.e * tau / std::hypot(1.0, tau)));
  return tau * std::hypot(1.0, sigma) - sigma * std::hypot(1.0, tau);
}

// Isometric latitude: the Mercator ordinate of phi on the unit sphere.
double isometric(const Terms& t, double phi) {
  return std::asinh(std::tan(phi)) - t.e * std::atanh(t.e * std::sin(phi));
}

// Krueger's forward series: (xi, eta) on the sphere of radius A from the conformal coordinates.
void krueger(const Terms& t, double xip, double etap, double* xi, double* eta) {
  *xi = xip, *eta = etap;
  for (int j = 1; j <= 6; ++j) {
    *xi += t.alpha[j - 1] * std::sin(2 * j * xip) * std::cosh(2 * j * etap);
    *eta += t.alpha[j - 1] * std::cos(2 * j * xip) * std::sinh(2 * j * etap);
  }
}

double meridian_arc(const Terms& t, double phi) {
  double xi = 0.0, eta = 0.0;
  krueger(t, std::atan(conformal_tan(t, phi)), 0.0, &xi, &eta);
  return t.A * xi;
}

// Longitude from the central meridian, into -pi..pi.
double delta_lon(double lon, double lon0) {
  return std::remainder(lon - lon0, 2.0 * std::numbers::pi);
}

bool transverse_mercator(const ProjectedCrs& c, const Terms& t, double phi, double lam, double* x, double* y) {
  if (std::fabs(lam) >= std::numbers::pi / 2.0) return false;  // the far side of the globe from the meridian
  const double taup = conformal_tan(t, phi);
  const double xip = std::atan2(taup, std::cos(lam));
  const double etap = std::asinh(std::sin(lam) / std::hypot(taup, std::cos(lam)));
  double xi = 0.0, eta = 0.0;
  krueger(t, xip, etap, &xi, &eta);
  *x = c.k0 * t.A * eta;
  *y = c.k0 * (t.A * xi - meridian_arc(t, c.lat0));
  return true;
}

bool mercator(const ProjectedCrs& c, const Terms& t, double phi, double lam, double* x, double* y) {
  if (std::fabs(phi) >= std::numbers::pi / 2.0) return false;
  const double s1 = std::sin(c.lat1);
  const double k0 = std::cos(c.lat1) / std::sqrt(1.0 - t.e2 * s1 * s1);
  *x = c.a * k0 * lam;
  *y = c.a * k0 * isometric(t, phi);
  return true;
}

bool lambert_conic(const ProjectedCrs& c, const Terms& t, double phi, double lam, double* x, double* y) {
  const auto m = [&](double p) { return std::cos(p) / std::sqrt(1.0 - t.e2 * std::sin(p) * std::sin(p)); };
  const double psi1 = isometric(t, c.lat1), psi2 = isometric(t, c.lat2);
  const double n = std::fabs(c.lat1 - c.lat2) < 1e-10 ? std::sin(c.lat1)
                                                      : (std::log(m(c.lat1)) - std::log(m(c.lat2))) / (psi2 - psi1);
  if (!std::isfinite(n) || std::fabs(n) < 1e-10) return false;  // parallels symmetric about the equator: no cone
  // rho = a F t^n with t = exp(-psi), kept in exponents so that a cone near a pole does not overflow.
  const double aF = c.a * m(c.lat1) / n;
  // The apex pole maps to the cone's apex; the other pole to no point at all.
  const auto rho = [&](double p) {
    if (std::fabs(p) < std::numbers::pi / 2.0) return aF * std::exp(n * (psi1 - isometric(t, p)));
    return p * n > 0.0 ? 0.0 : HUGE_VAL;
  };
  const double r = rho(phi), theta = n * lam;
  *x = r * std::sin(theta);
  *y = rho(c.lat0) - r * std::cos(theta);
  return true;
}

bool polyconic(const ProjectedCrs& c, const Terms& t, double phi, double lam, double* x, double* y) {
  const double m0 = meridian_arc(t, c.lat0);
  if (std::fabs(phi) <= 1e-10) {
    *x = c.a * lam;
    *y = -m0;
    return true;
  }
  const double s = std::sin(phi), co = std::cos(phi);
  const double n_cot = c.a * co / (s * std::sqrt(1.0 - t.e2 * s * s));  // N cot(phi)
  const double E = lam * s;
  *x = n_cot * std::sin(E);
  *y = meridian_arc(t, phi) - m0 + n_cot * (1.0 - std::cos(E));
  return true;
}

const projected_tables::DatumEllipsoid* ellipsoid_of(int32_t chart_datum) {
  for (const auto& row : projected_tables::kDatumEllipsoids)
    if (row.chart_datum == chart_datum) return &row;
  return nullptr;
}

const projected_tables::LengthUnit* unit_of(int32_t epsg_code) {
  for (const auto& row : projected_tables::kLengthUnits)
    if (row.epsg_code == epsg_code) return &row;
  return nullptr;
}

std::optional<ProjectedCrs> base_crs(ProjectedMethod method, int32_t chart_datum, int32_t unit) {
  const auto* ellipsoid = ellipsoid_of(chart_datum);
  const auto* length = unit_of(unit);
  if (ellipsoid == nullptr || length == nullptr) return std::nullopt;
  ProjectedCrs c;
  c.method = method;
  c.a = ellipsoid->a;
  c.f = 1.0 / ellipsoid->inverse_f;
  c.unit = length->metres;
  return c;
}

bool is_latitude(double deg) {
  return std::fabs(deg) <= 90.0;
}

}  // namespace

std::optional<ProjectedCrs> projected_crs(int32_t projection, const double* params, int32_t count, int32_t chart_datum,
                                          int32_t unit) {
  if (params == nullptr) count = 0;
  const auto* row = std::ranges::find(projected_tables::kProjectionMethods, projection,
                                      &projected_tables::ProjectionMethod::chart_projection);
  if (row == std::end(projected_tables::kProjectionMethods)) return std::nullopt;
  const ProjectedMethod method = row->method;
  std::optional<ProjectedCrs> crs = base_crs(method, chart_datum, unit);
  if (!crs) return std::nullopt;
  // A key the writer leaves out (parameter missing or unset) reads as 0, or 1 for a scale.
  const auto param = [&](int32_t i, double absent) {
    return i < count && params[i] >= kUnsetBelow ? params[i] : absent;
  };
  ProjectedCrs& c = *crs;
  double lat0 = 0.0, lon0 = 0.0, lat1 = 0.0, lat2 = 0.0, fe = 0.0, fn = 0.0;
  switch (projection) {
    case 2:
      // Its four keys are written only from exactly four parameters; otherwise the template's zeros stand.
      // Readers take the latitude of origin of a Mercator with no scale key as its latitude of true scale.
      if (count == 4) lat1 = param(0, 0.0), lon0 = param(1, 0.0), fe = param(2, 0.0), fn = param(3, 0.0);
      break;
    case 3:
      lat0 = param(0, 0.0), lon0 = param(1, 0.0), c.k0 = param(2, 1.0), fe = param(3, 0.0), fn = param(4, 0.0);
      break;
    case 18:
      lat1 = param(0, 0.0), lat2 = param(1, 0.0), lat0 = param(2, 0.0), lon0 = param(3, 0.0);
      fe = param(4, 0.0), fn = param(5, 0.0);
      break;
    case 23:
      lon0 = param(0, 0.0), lat0 = param(1, 0.0);
      break;
    default:
      break;
  }
  // A standard parallel at a pole leaves Mercator no scale and a cone no apex.
  if (!is_latitude(lat0) || !(std::fabs(lat1) < 90.0) || !(std::fabs(lat2) < 90.0) || !std::isfinite(lon0) ||
      !std::isfinite(c.k0) || c.k0 <= 0.0 || !std::isfinite(fe) || !std::isfinite(fn))
    return std::nullopt;
  c.lat0 = lat0 * kRadians, c.lon0 = lon0 * kRadians, c.lat1 = lat1 * kRadians, c.lat2 = lat2 * kRadians;
  // False easting and northing are written in the model's unit.
  c.false_easting = fe * c.unit, c.false_northing = fn * c.unit;
  return crs;
}

std::optional<double> metres_per_unit(int32_t unit) {
  const auto* length = unit_of(unit);
  if (length == nullptr) return std::nullopt;
  return length->metres;
}

std::optional<ProjectedCrs> utm_crs(int32_t zone, bool south, int32_t chart_datum, int32_t unit) {
  if (zone < 1 || zone > 60) return std::nullopt;
  std::optional<ProjectedCrs> crs = base_crs(ProjectedMethod::kTransverseMercator, chart_datum, unit);
  if (!crs) return std::nullopt;
  // The zone's own definition is in metres whatever unit the coordinates are given in.
  crs->lon0 = (zone * 6.0 - 183.0) * kRadians;
  crs->k0 = 0.9996;
  crs->false_easting = 500000.0;
  crs->false_northing = south ? 10000000.0 : 0.0;
  return crs;
}

bool projected_from_geographic(const ProjectedCrs& crs, double lat_deg, double lon_deg, double* x, double* y) {
  if (!std::isfinite(lat_deg) || !std::isfinite(lon_deg) || !is_latitude(lat_deg)) return false;
  const Terms t = terms_of(crs.a, crs.f);
  const double phi = lat_deg * kRadians, lam = delta_lon(lon_deg * kRadians, crs.lon0);
  double mx = 0.0, my = 0.0;
  bool ok = false;
  switch (crs.method) {
    case ProjectedMethod::kMercator:
      ok = mercator(crs, t, phi, lam, &mx, &my);
      break;
    case ProjectedMethod::kTransverseMercator:
      ok = transverse_mercator(crs, t, phi, lam, &mx, &my);
      break;
    case ProjectedMethod::kLambertConic2SP:
      ok = lambert_conic(crs, t, phi, lam, &mx, &my);
      break;
    case ProjectedMethod::kPolyconic:
      ok = polyconic(crs, t, phi, lam, &mx, &my);
      break;
    case ProjectedMethod::kEquirectangular:
      mx = crs.a * lam, my = crs.a * (phi - crs.lat0), ok = true;
      break;
  }
  if (!ok) return false;
  const double px = (crs.false_easting + mx) / crs.unit, py = (crs.false_northing + my) / crs.unit;
  if (!std::isfinite(px) || !std::isfinite(py)) return false;
  *x = px, *y = py;
  return true;
}

}  // namespace vl
