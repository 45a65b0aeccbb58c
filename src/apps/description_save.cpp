// A save from a georeference description: its points checked against its model, then the bitmap savers'
// write with the chart header a reader builds and the points at their fractional pixels.
#include <tiff60vl/apps.h>
#include <tiff60vl/coords.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "writer/code_tables.h"
#include "writer/projected_forward.h"
#include "writer/save_additions.h"

namespace vl {
namespace {

constexpr int32_t kProjectionUTM = 101;
constexpr int32_t kUnitFeet = 9002;
constexpr double kFeetPerMetre = 3.2808333;  // the savers' own conversion of a pixel size into feet

std::string shown(double v, const char* format = "%.10g") {
  char text[48];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

bool linearUnit(int unit) { return unit >= 9001 && unit <= 9015; }

// The projected CRS the savers write the description's points into, none where they write degrees.
std::optional<ProjectedCrs> crsOf(const GeoDescription& g) {
  const int32_t datum = datum_code(g.datum, 0, nullptr);
  const int32_t projection = projection_code(g.projection, 0, nullptr);
  const double* params = g.parameters.empty() ? nullptr : g.parameters.data();
  const auto n = static_cast<int32_t>(g.parameters.size());
  if (projection == kProjectionUTM) {
    if (n < 1 || g.points.empty()) return std::nullopt;
    return utm_crs(static_cast<int32_t>(g.parameters[0]), g.points[0].Lat < 0.0, datum, g.unit);
  }
  return projected_crs(projection, params, n, datum, g.unit);
}

}  // namespace

bool checkDescriptionPoints(const GeoDescription& g, int32_t resolution, std::string& error) {
  if (g.model != 1 || !linearUnit(g.unit) || g.points.size() < 2 || resolution <= 0) return true;
  const auto crs = crsOf(g);
  if (!crs) return true;  // the savers write these points as they are: nothing to hold them against
  float metres = 0.0f;
  GEO_MetersPerPixel(g.scale, static_cast<int16_t>(resolution > 32767 ? 32767 : resolution), &metres);
  const double size = metres * (g.unit == kUnitFeet ? kFeetPerMetre : 1.0);
  if (!(size > 0.0)) return true;
  const RefPoint& o = g.points[0];
  double e0 = 0.0, n0 = 0.0;
  if (!projected_from_geographic(*crs, o.Lat, o.Lon, &e0, &n0)) return true;
  for (size_t i = 1; i < g.points.size(); ++i) {
    const RefPoint& p = g.points[i];
    double e = 0.0, n = 0.0;
    if (!projected_from_geographic(*crs, p.Lat, p.Lon, &e, &n)) continue;
    // Where the first point and the pixel size put this latitude and longitude, against where it is said to be.
    const double x = o.X + (e - e0) / size, y = o.Y - (n - n0) / size;
    const double off = std::hypot(x - p.X, y - p.Y);
    if (off > 0.5) {
      error = "point " + std::to_string(i + 1) + " lies " + shown(off, "%.1f") + " pixels from where model 1 puts " +
              "it (at x " + shown(x, "%.1f") + ", y " + shown(y, "%.1f") + "): model 1 places the chart by the " +
              "first point and the pixel size of scale " + std::to_string(g.scale) + " at " +
              std::to_string(resolution) + " pixels per inch (" + shown(size, "%.4g") +
              " units); give model 2 to fit every point, or points that agree with the first";
      return false;
    }
  }
  return true;
}

int32_t saveWithDescription(const char* path, const void* bitmap, size_t bitmapSize, const GeoDescription& g,
                            const SaveOptions& o, std::string& error) {
  if (!checkDescriptionPoints(g, o.resolution, error)) return TIF_WRITE_BAD_ARGUMENTS;
  // The savers take whole pixels; the exact positions go to the write beside them.
  std::vector<TAPPL_REFPOINT> whole;
  SaveAdditions additions;
  for (const RefPoint& p : g.points) {
    whole.push_back(TAPPL_REFPOINT{p.Lat, p.Lon, static_cast<int32_t>(std::lround(p.Y)),
                                   static_cast<int32_t>(std::lround(p.X))});
    additions.points.push_back(p);
  }
  const ScopedSaveAdditions scoped(additions);
  const auto n_params = static_cast<int32_t>(g.parameters.size());
  const auto n_points = static_cast<int32_t>(whole.size());
  const double* params = g.parameters.empty() ? nullptr : g.parameters.data();
  const TAPPL_REFPOINT* points = whole.empty() ? nullptr : whole.data();
  if (o.tileWidth > 0 || o.tileHeight > 0)
    return TIF_Save_Tiled(path, bitmap, bitmapSize, g.projection, g.datum, n_params, params, n_points, 0, points,
                          g.scale, o.compression, o.resolution, o.tileWidth, o.tileHeight, g.unit, g.model);
  return TIF_Save(path, bitmap, bitmapSize, g.projection, g.datum, n_params, params, n_points, 0, points, g.scale,
                  o.compression, o.resolution, g.unit, g.model, o.rotate ? 1 : 0, o.rotation);
}

}  // namespace vl
