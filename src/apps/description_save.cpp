// A save from a georeference description: its points checked against its model, then the bitmap savers'
// write with the chart header a reader builds and the points at their fractional pixels.
#include <tiff60vl/apps.h>
#include <tiff60vl/apps_chart.h>
#include <tiff60vl/coords.h>

#include <proj.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "geotiff/proj_operations.h"
#include "writer/buffer_source.h"
#include "writer/code_tables.h"
#include "writer/projected_forward.h"
#include "writer/save_additions.h"

namespace vl {
namespace {

constexpr int32_t kProjectionUTM = 101;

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

struct ProjDeleter {
  void operator()(PJ* p) const { proj_destroy(p); }
  void operator()(PJ_CONTEXT* c) const { proj_context_destroy(c); }
  void operator()(PJ_OBJ_LIST* l) const { proj_list_destroy(l); }
};
using Pj = std::unique_ptr<PJ, ProjDeleter>;

// What a description's "crs" is for the GeoKeys: PROJ's own EPSG code of the system, else the EPSG system
// PROJ finds equivalent to it (a PROJ string or a WKT of an EPSG system), else user-defined keys that
// describe it whole. The GeoKeys then say no more and no less than the text. False with the reason where
// the GeoKeys cannot describe it.
bool resolveCrs(PJ_CONTEXT* ctx, const std::string& text, Pj& crs, SaveAdditions& a, std::string& error) {
  const std::string quoted = "crs \"" + (text.size() > 60 ? text.substr(0, 57) + "..." : text) + "\"";
  // A PROJ string names a coordinate system only with +type=crs; without it PROJ takes it as an operation.
  std::string definition = text;
  if (definition.find("+proj=") != std::string::npos && definition.find("+type=crs") == std::string::npos)
    definition += " +type=crs";
  crs.reset(proj_create(ctx, definition.c_str()));
  if (crs == nullptr) {
    error = quoted + " is not a coordinate system PROJ knows (give an EPSG code such as \"EPSG:32633\", a WKT or a PROJ string)";
    return false;
  }
  // The datum shift of a bound system goes into user-defined keys; the model coordinates are on its source.
  Pj given(proj_clone(ctx, crs.get()));
  if (proj_get_type(crs.get()) == PJ_TYPE_BOUND_CRS) crs.reset(proj_get_source_crs(ctx, crs.get()));
  const PJ_TYPE type = crs != nullptr ? proj_get_type(crs.get()) : PJ_TYPE_UNKNOWN;
  a.geographic = type == PJ_TYPE_GEOGRAPHIC_2D_CRS;
  if (type != PJ_TYPE_PROJECTED_CRS && !a.geographic) {
    error = quoted + " is not a projected or two-dimensional geographic system, which a chart's GeoKeys can name";
    return false;
  }
  int32_t epsg = 0;
  const char* authority = proj_get_id_auth_name(crs.get(), 0);
  const char* code = proj_get_id_code(crs.get(), 0);
  if (authority != nullptr && code != nullptr && std::strcmp(authority, "EPSG") == 0) {
    epsg = std::atoi(code);
  } else {
    int* confidence = nullptr;
    std::unique_ptr<PJ_OBJ_LIST, ProjDeleter> found(proj_identify(ctx, crs.get(), "EPSG", nullptr, &confidence));
    const int n = found != nullptr ? proj_list_get_count(found.get()) : 0;
    for (int i = 0; i < n && epsg == 0; ++i) {
      Pj candidate(proj_list_get(ctx, found.get(), i));
      const char* c = candidate != nullptr ? proj_get_id_code(candidate.get(), 0) : nullptr;
      if (c != nullptr && confidence[i] >= 70 &&
          proj_is_equivalent_to_with_ctx(ctx, candidate.get(), crs.get(), PJ_COMP_EQUIVALENT_EXCEPT_AXIS_ORDER_GEOGCRS))
        epsg = std::atoi(c);
    }
    proj_int_list_destroy(confidence);
  }
  if (epsg > 0 && epsg < 32767) {
    a.epsg = epsg;
    return true;
  }
  std::string why;
  if (given == nullptr || !geoKeysFromCrs(ctx, given.get(), a.keys, why) || !keysReadBack(a.keys, why)) {
    error = quoted + " has no EPSG code, and GeoKeys cannot describe it: " + (why.empty() ? "PROJ cannot copy it" : why);
    return false;
  }
  return true;
}

// A geographic system's longitudes come back from PROJ in one turn of the world: a chart across that turn's
// edge (the antimeridian, or where a system counted from another meridian turns) would get tie points a turn
// apart. They run on past it as the savers let a chart's longitudes run past 180 for their own vocabulary,
// decided once from all the points in the system's own longitudes.
void continuousLongitudes(PJ_CONTEXT* ctx, PJ* crs, std::vector<RefPoint> points, std::vector<double>& model) {
  Pj cs(proj_crs_get_coordinate_system(ctx, crs));
  double radians = 0.0;
  if (cs == nullptr || points.empty() ||
      !proj_cs_get_axis_info(ctx, cs.get(), 0, nullptr, nullptr, nullptr, &radians, nullptr, nullptr, nullptr) ||
      !(radians > 0.0))
    return;
  const double degreesPerUnit = radians * 180.0 / M_PI, turn = 360.0 / degreesPerUnit;
  for (size_t i = 0; i < points.size(); ++i) points[i].Lon = std::remainder(model[2 * i] * degreesPerUnit, 360.0);
  unwrap_across_antimeridian(points);
  for (size_t i = 0; i < points.size(); ++i)
    model[2 * i] += turn * std::round((points[i].Lon - model[2 * i] * degreesPerUnit) / 360.0);
}

// The control points' latitudes and longitudes, on the system's own datum, in its coordinates (x, y each).
// A point is given in degrees east of Greenwich, whatever unit and prime meridian the system counts in
// (grads from Paris, say), so the conversion starts from the datum's Greenwich geographic system in degrees.
bool modelCoordinates(PJ_CONTEXT* ctx, PJ* crs, const GeoDescription& g, std::vector<double>& out, std::string& error) {
  PjPtr geodetic = greenwichGeographic(ctx, crs);
  Pj raw(geodetic != nullptr ? proj_create_crs_to_crs_from_pj(ctx, geodetic.get(), crs, nullptr, nullptr) : nullptr);
  // Longitude first and easting first, whatever axis order the two systems declare.
  Pj op(raw != nullptr ? proj_normalize_for_visualization(ctx, raw.get()) : nullptr);
  if (op == nullptr) {
    error = "crs: no conversion from latitude and longitude into \"" + g.crs + "\"";
    return false;
  }
  out.clear();
  for (size_t i = 0; i < g.points.size(); ++i) {
    const PJ_COORD c = proj_trans(op.get(), PJ_FWD, proj_coord(g.points[i].Lon, g.points[i].Lat, 0.0, 0.0));
    if (!std::isfinite(c.xy.x) || !std::isfinite(c.xy.y) || c.xy.x == HUGE_VAL) {
      error = "point " + std::to_string(i + 1) + " (latitude " + shown(g.points[i].Lat) + ", longitude " +
              shown(g.points[i].Lon) + ") has no coordinates in the crs";
      return false;
    }
    out.push_back(c.xy.x), out.push_back(c.xy.y);
  }
  if (proj_get_type(crs) == PJ_TYPE_GEOGRAPHIC_2D_CRS) continuousLongitudes(ctx, crs, g.points, out);
  return true;
}

}  // namespace

bool checkDescriptionPoints(const GeoDescription& g, int32_t resolution, std::string& error) {
  if (g.model != 1 || !linearUnit(g.unit) || g.points.size() < 2 || resolution <= 0) return true;
  const auto crs = crsOf(g);
  if (!crs) return true;  // the savers write these points as they are: nothing to hold them against
  float metres = 0.0f;
  GEO_MetersPerPixel(g.scale, static_cast<int16_t>(resolution > 32767 ? 32767 : resolution), &metres);
  const double size = metres / crs->unit;  // in the unit of the eastings and northings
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
  // The chart header gets its corners through the georeference hooks: a caller whose first call this is
  // must not get a header without them.
  prepareLibrary();
  if (!checkDescriptionPoints(g, o.resolution, error)) return TIF_WRITE_BAD_ARGUMENTS;
  SaveAdditions additions;
  // Samples no chart header describes go into a GeoTIFF without one.
  additions.chartHeader = current_buffer_write() == nullptr || current_buffer_write()->pixels.chartLayout();
  GeoDescription described = g;
  if (!g.transform.empty() || !g.crs.empty()) {
    if (o.rotate) {
      error = "a rotation cannot be combined with a \"transform\" or a \"crs\"; the transform turns the chart";
      return TIF_WRITE_BAD_ARGUMENTS;
    }
    additions.transform = g.transform;
  }
  if (!g.crs.empty()) {
    std::unique_ptr<PJ_CONTEXT, ProjDeleter> ctx(proj_context_create());
    Pj crs;
    if (!resolveCrs(ctx.get(), g.crs, crs, additions, error)) return TIF_WRITE_BAD_ARGUMENTS;
    if (g.transform.empty() && !modelCoordinates(ctx.get(), crs.get(), g, additions.modelPoints, error))
      return TIF_WRITE_BAD_ARGUMENTS;
    // The savers check a projection, datum and unit of their own vocabulary; the GeoKeys come from the crs.
    described.projection = -1;
    described.datum = 8;
    described.parameters.clear();
    described.unit = additions.geographic ? 9102 : 9001;
  }
  const GeoDescription& d = described;
  // The savers take whole pixels; the exact positions go to the write beside them.
  std::vector<TAPPL_REFPOINT> whole;
  for (const RefPoint& p : g.points) {
    whole.push_back(TAPPL_REFPOINT{p.Lat, p.Lon, static_cast<int32_t>(std::lround(p.Y)),
                                   static_cast<int32_t>(std::lround(p.X))});
    additions.points.push_back(p);
  }
  const ScopedSaveAdditions scoped(additions);
  const auto n_params = static_cast<int32_t>(d.parameters.size());
  const auto n_points = static_cast<int32_t>(whole.size());
  const double* params = d.parameters.empty() ? nullptr : d.parameters.data();
  const TAPPL_REFPOINT* points = whole.empty() ? nullptr : whole.data();
  if (o.tileWidth > 0 || o.tileHeight > 0)
    return TIF_Save_Tiled(path, bitmap, bitmapSize, d.projection, d.datum, n_params, params, n_points, 0, points,
                          d.scale, o.compression, o.resolution, o.tileWidth, o.tileHeight, d.unit, d.model);
  return TIF_Save(path, bitmap, bitmapSize, d.projection, d.datum, n_params, params, n_points, 0, points, d.scale,
                  o.compression, o.resolution, d.unit, d.model, o.rotate ? 1 : 0, o.rotation);
}

}  // namespace vl
