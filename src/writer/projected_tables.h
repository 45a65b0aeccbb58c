// Ellipsoids of the chart datums, chart projections with a forward, and the EPSG lengths of projected charts.
#pragma once

#include <cstdint>
#include <iterator>

#include "writer/projected_forward.h"

namespace vl::projected_tables {

struct DatumEllipsoid {
  int32_t chart_datum;
  double a;  // semi-major axis, metres
  double inverse_f;
};

// The defining constants of EPSG 7019 (GRS 1980), 7008 (Clarke 1866), 7043 (WGS 72) and 7030 (WGS 84).
// clang-format off
inline constexpr DatumEllipsoid kDatumEllipsoids[] = {
  {80,  6378137.0, 298.257222101},      // GeographicType 4269
  {81,  6378206.4, 294.9786982138982},  // 4267
  {118, 6378135.0, 298.26},             // 4322
  {119, 6378137.0, 298.257223563},      // 4326
};
// clang-format on
static_assert(std::size(kDatumEllipsoids) == 4);

struct ProjectionMethod {
  int32_t chart_projection;
  ProjectedMethod method;
};

// The chart projections whose GeoKey templates describe a CRS with a forward here (UTM is made from its zone).
// clang-format off
inline constexpr ProjectionMethod kProjectionMethods[] = {
  {2,  ProjectedMethod::kMercator},
  {3,  ProjectedMethod::kTransverseMercator},
  {18, ProjectedMethod::kLambertConic2SP},
  {23, ProjectedMethod::kPolyconic},
  {10, ProjectedMethod::kEquirectangular},
  {-1, ProjectedMethod::kEquirectangular},  // no projection: the template is the equirectangular one
};
// clang-format on

struct LengthUnit {
  int32_t epsg_code;
  double metres;
};

// The units of 9001 to 9015 that the EPSG registry still defines; readers fall back to metres for the others,
// so no tie point in them could mean the same to every reader.
// clang-format off
inline constexpr LengthUnit kLengthUnits[] = {
  {9001, 1.0},                    // metre
  {9002, 0.3048},                 // foot
  {9003, 1200.0 / 3937.0},        // US survey foot
  {9005, 0.3047972654},           // Clarke's foot
  {9014, 1.8288},                 // fathom
};
// clang-format on

}  // namespace vl::projected_tables
