// Latitude and longitude to the eastings and northings of a chart's projected CRS, for its tie points.
#pragma once

#include <cstdint>
#include <optional>

namespace vl {

enum class ProjectedMethod { kMercator, kTransverseMercator, kLambertConic2SP, kPolyconic, kEquirectangular };

// A projected CRS as a GeoTIFF reader rebuilds it from the keys the writer sets: angles in radians, lengths in
// metres, plus the metres of one unit of the model coordinates.
struct ProjectedCrs {
  ProjectedMethod method = ProjectedMethod::kEquirectangular;
  double a = 0.0;  // semi-major axis of the datum's ellipsoid, metres
  double f = 0.0;  // flattening
  double lat0 = 0.0, lon0 = 0.0;
  double lat1 = 0.0, lat2 = 0.0;  // standard parallels; lat1 alone is Mercator's latitude of true scale
  double k0 = 1.0;
  double false_easting = 0.0, false_northing = 0.0;
  double unit = 1.0;
};

// The CRS that the GeoKeys of a chart projection code (2 Mercator, 3 transverse Mercator, 18 Lambert conformal
// conic, 23 polyconic, 10 and -1 equirectangular) stand for, with params as the writer puts them into keys and
// the missing or unset ones at the values readers take for an absent key; none for any other projection, for a
// chart datum without a GeoTIFF geographic type of known ellipsoid, or for a unit that is not an EPSG length.
std::optional<ProjectedCrs> projected_crs(int32_t projection, const double* params, int32_t count, int32_t chart_datum,
                                          int32_t unit);

// The UTM zone (1 to 60, south: false northing 10000 km) on a chart datum as projected_crs describes it.
std::optional<ProjectedCrs> utm_crs(int32_t zone, bool south, int32_t chart_datum, int32_t unit);

// The metres of one EPSG linear unit (9001 to 9015) as readers convert it, none for a code they do not define.
std::optional<double> metres_per_unit(int32_t unit);

// Forward projection on the ellipsoid, x and y in the CRS's unit; false where the projection has no finite
// image of the point (a pole of Mercator, the far side of a transverse Mercator or a cone).
bool projected_from_geographic(const ProjectedCrs& crs, double lat_deg, double lon_deg, double* x, double* y);

}  // namespace vl
