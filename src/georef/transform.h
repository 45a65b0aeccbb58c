// Georeference polynomials on the coefficient blocks: evaluation in both directions.
#pragma once

#include "georef/polynomial.h"

#include <tiff60vl/georef.h>

#include <cstdint>
#include <iterator>

namespace vl::georef {

enum class Normalise : bool { No, Yes };

/// Coefficient slots of a packed polynomial block (10 or 12).
template <typename Poly>
inline constexpr int kSlots = static_cast<int>(sizeof(Poly::Coefficients) / sizeof(double));

/// Sums every slot of a packed block at (s, t). The block sits at 2-byte alignment inside
/// a header, so its doubles are read through the member, never through a double pointer.
template <typename Poly>
inline double evaluatePoly(const Poly& poly, double s, double t) {
  return evaluate<kSlots<Poly>>([&poly](int k) { return poly.Coefficients[k]; }, s, t);
}

/// Pixel (X, Y) to Lat and Lon in place; the phase shift is subtracted from Lon.
template <typename Geo>
int32_t xyToLatLon(RefPoint* pt, const Geo* block, double phaseShift, Normalise normalise);

/// Lat and Lon to pixel (X, Y) in place; the phase shift is added to Lon before the sum.
template <typename Geo>
int32_t latLonToXY(RefPoint* pt, const Geo* block, double phaseShift, Normalise normalise);

}  // namespace vl::georef
