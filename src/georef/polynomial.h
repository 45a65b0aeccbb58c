// Bivariate polynomial terms of the georeference blocks, and longitude normalisation.
#pragma once

#include <cmath>

namespace vl::georef {

/// Coefficient slots of the widest block; the monomials in slot order are
/// 1, s, t, s², s·t, t², s³, s²·t, s·t², t³, t⁴, t⁵.
inline constexpr int kMaxTerms = 12;

/// Fills the kMaxTerms monomials of (s, t) in slot order.
inline void monomials(double s, double t, double (&out)[kMaxTerms]) {
  const double s2 = s * s, t2 = t * t, st = s * t;
  out[0] = 1.0;
  out[1] = s;
  out[2] = t;
  out[3] = s2;
  out[4] = st;
  out[5] = t2;
  out[6] = s2 * s;
  out[7] = s2 * t;
  out[8] = st * t;
  out[9] = t2 * t;
  out[10] = t2 * t2;
  out[11] = t2 * t2 * t;
}

/// Sums the coefficients coef(0) .. coef(Slots - 1) of a block at (s, t); Slots is 10 or
/// 12. The terms are added pairwise rather than in one chain, which halves the latency of
/// an evaluation; a block of degree 1 still sums exactly as c0 + c1·s + c2·t, since its
/// other slots add zeros.
template <int Slots, typename Coefficient>
inline double evaluate(Coefficient coef, double s, double t) {
  static_assert(Slots == 10 || Slots == 12);
  const double s2 = s * s, t2 = t * t, st = s * t;
  const double low = (coef(0) + coef(1) * s) + (coef(2) * t + coef(3) * s2);
  const double mid = (coef(4) * st + coef(5) * t2) + (coef(6) * (s2 * s) + coef(7) * (s2 * t));
  double high = coef(8) * (st * t) + coef(9) * (t2 * t);
  if constexpr (Slots > 10) high += coef(10) * (t2 * t2) + coef(11) * (t2 * t2 * t);
  return (low + mid) + high;
}

/// Brings a longitude into -180..180 by whole turns: above 180 it is lowered until it is
/// no longer above, below -180 raised until it is no longer below, so 180 and -180 stay.
/// A value many turns away is first reduced with fmod (exact, and equal to the repeated
/// subtraction) so that hostile coefficients cannot make this loop for ever; values that
/// are not finite are returned as they are.
inline double normalizeLongitude(double lon) {
  if (!std::isfinite(lon)) return lon;
  if (lon > 540.0 || lon < -540.0) lon = std::fmod(lon, 360.0);
  while (lon > 180.0) lon -= 360.0;
  while (lon < -180.0) lon += 360.0;
  return lon;
}

}  // namespace vl::georef
