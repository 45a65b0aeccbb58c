// Ellipsoids of the application datum indexes and the inverse transverse Mercator series.
#pragma once

#include <cstdint>

namespace vl {

struct Ellipsoid {
  double a;  // semi-major axis, metres
  double f;  // flattening
};

/// Ellipsoid of an application datum index; a = f = 0 for an index without one.
Ellipsoid ellipsoidOfDatumIndex(int32_t index);

/// Application datum index of an EPSG geographic system (4267, 4269, 4322, 4326), else 0.
int32_t datumIndexOfGeographicType(int32_t geographicType);

/// Inverse transverse Mercator; x is the easting from the central meridian, y the
/// northing from the latitude of origin, both in metres; results in radians.
void inverseTransverseMercator(const Ellipsoid& ellipsoid, double scaleReduction, double lat0Deg, double lon0Deg,
                               double x, double y, double* latRad, double* lonRad);

}  // namespace vl
