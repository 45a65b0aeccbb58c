// The GeoTIFF georeference of an application-georeferenced chart: pixel scale, tie points, rotation, GeoKeys.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <tiff60vl/coords.h>
#include <tiff60vl/georef.h>
#include <tiff60vl/geotiff.h>
#include <tiff60vl/tifflayer.h>

#include "frame/error_state.h"
#include "geotiff/exact_model.h"
#include "geotiff/proj_operations.h"
#include "import/builders.h"
#include "writer/projected_forward.h"
#include "writer/save_additions.h"
#include "writer/writer_internal.h"

namespace vl {
namespace {

thread_local const SaveAdditions* t_additions = nullptr;

constexpr const char* kModule = "WriteTIFHdr";
constexpr uint16_t kGeoTypeTemplate = 62;
constexpr uint16_t kNoCode = 0xFFFF;
constexpr double kUnsetBelow = -99999998.99999;
constexpr double kRadiansPerDegree = 0.017453292519887722;
constexpr int32_t kBothFamilies = 100;

enum Model { kProjected = 1, kGeographic = 2 };

int model_of_unit(int32_t unit) {
  if (unit >= 9001 && unit <= 9015) return kProjected;
  if (unit >= 9101 && unit <= 9108) return kGeographic;
  return 0;
}

// The degrees in one angular unit as PROJ's EPSG database sizes it; 1 for the degree itself and for a code
// without a size (degrees, minutes and seconds as one number), which the coordinates are left in.
double degrees_per_unit(int32_t unit) {
  double radians = 0.0;
  const char* category = nullptr;
  PJ_CONTEXT* ctx = unit != 9102 ? projContext() : nullptr;
  if (ctx == nullptr ||
      !proj_uom_get_info_from_database(ctx, "EPSG", std::to_string(unit).c_str(), nullptr, &radians, &category) ||
      category == nullptr || std::strcmp(category, "angular") != 0 || !(radians > 0.0))
    return 1.0;
  return radians / (3.14159265358979323846 / 180.0);
}

bool set_short(GeoTIFFDataDesc* set, uint16_t key, uint16_t value) {
  if (value == kNoCode) {
    RemoveGeoAttribDescriptor(key, set);
    return true;
  }
  return SetValForGeoAttribDescriptor(key, 3, 1, &value, set) == 1;
}

// A projection parameter as a double key, or the key removed when the parameter is missing or unset.
void set_parameter(GeoTIFFDataDesc* set, uint16_t key, const double* params, int32_t n, int32_t i, bool& doubles) {
  if (i < n && params[i] >= kUnsetBelow && SetValForGeoAttribDescriptor(key, 12, 1, &params[i], set) == 1) {
    doubles = true;
    return;
  }
  RemoveGeoAttribDescriptor(key, set);
}

// ProjectedCSType of a UTM zone on a datum, or 0xFFFF when GeoTIFF has no code for it.
uint16_t utm_cs_type(int32_t datum, int32_t zone, bool south) {
  if (zone < 1) return kNoCode;
  if (datum == 80 && !south && zone <= 23) return static_cast<uint16_t>(26900 + zone);
  if ((datum == 81 || datum == 184) && !south && zone <= 22) return static_cast<uint16_t>(26700 + zone);
  if (datum == 119 && zone <= 60) return static_cast<uint16_t>((south ? 32700 : 32600) + zone);
  return kNoCode;
}

struct Georef {
  int32_t datum;
  int32_t projection;
  const double* params;
  int32_t n_params;
  std::vector<RefPoint> points;
  const TIFFChartDirExt* source = nullptr;  // a source image's GeoTIFF values, for layout 4
};

// A projected chart's tie points in the coordinates of the CRS its GeoKeys describe: readers take the model
// coordinates of a projected model as eastings and northings in its linear unit, not as degrees. False (the
// points stay degrees) where the keys name no CRS we can project into.
bool projected_tie_points(const Georef& g, int32_t unit, std::vector<double>& tie) {
  if (g.points.empty()) return false;
  std::optional<ProjectedCrs> crs;
  if (g.projection == 101) {
    if (g.n_params < 1 || !(g.params[0] >= 1.0 && g.params[0] < 61.0)) return false;
    const bool south = g.points[0].Lat < 0.0;
    const auto zone = static_cast<int32_t>(g.params[0]);
    if (utm_cs_type(g.datum, zone, south) == kNoCode) return false;
    crs = utm_crs(zone, south, g.datum, unit);
  } else {
    crs = projected_crs(g.projection, g.params, g.n_params, g.datum, unit);
  }
  if (!crs) return false;
  tie.clear();
  for (const RefPoint& p : g.points) {
    double x = 0.0, y = 0.0;
    if (!projected_from_geographic(*crs, p.Lat, p.Lon, &x, &y)) return false;
    tie.insert(tie.end(), {p.X, p.Y, 0.0, x, y, 0.0});
  }
  return true;
}

// How the points turn the image: the sign of the determinant of their affine fit (longitude, latitude
// against column, row). A chart seen from above with north up and east to the right, rotated or skewed
// as it may be, has a negative one (rows run south); a mirror image a positive one. Fewer than three
// points that span the image, or three in a line, are taken as north up: longitude against column,
// latitude against row.
double handedness(const std::vector<RefPoint>& points, bool shifted) {
  auto lon_of = [shifted](const RefPoint& p) { return shifted && p.Lon < 0.0 ? p.Lon + 360.0 : p.Lon; };
  const RefPoint& o = points[0];
  // Normal equations of lon = a + b dx + c dy (and lat likewise) about the first point.
  double sxx = 0, sxy = 0, syy = 0, sx = 0, sy = 0, n = 0, lx = 0, ly = 0, l = 0, tx = 0, ty = 0, t = 0;
  for (const RefPoint& p : points) {
    const double dx = p.X - o.X, dy = p.Y - o.Y, lon = lon_of(p) - lon_of(o), lat = p.Lat - o.Lat;
    sxx += dx * dx, sxy += dx * dy, syy += dy * dy, sx += dx, sy += dy, n += 1;
    lx += lon * dx, ly += lon * dy, l += lon, tx += lat * dx, ty += lat * dy, t += lat;
  }
  const double det = sxx * (syy * n - sy * sy) - sxy * (sxy * n - sy * sx) + sx * (sxy * sy - syy * sx);
  const double size = sxx * syy * n;
  if (points.size() >= 3 && size > 0.0 && std::fabs(det) > 1e-9 * size) {
    // Cramer's rule for the column and row terms of each fit.
    auto solve = [&](double vx, double vy, double v, double& b, double& c) {
      b = (vx * (syy * n - sy * sy) - sxy * (vy * n - sy * v) + sx * (vy * sy - syy * v)) / det;
      c = (sxx * (vy * n - sy * v) - vx * (sxy * n - sy * sx) + sx * (sxy * v - vy * sx)) / det;
    };
    double b, c, e, f;
    solve(lx, ly, l, b, c);
    solve(tx, ty, t, e, f);
    return b * f - c * e;
  }
  double lon_per_x = 0.0, lat_per_y = 0.0, best_dx = 0.0, best_dy = 0.0;
  for (const RefPoint& p : points) {
    const double dx = std::fabs(p.X - o.X), dy = std::fabs(p.Y - o.Y);
    if (dx > best_dx) best_dx = dx, lon_per_x = (lon_of(p) - lon_of(o)) / (p.X - o.X);
    if (dy > best_dy) best_dy = dy, lat_per_y = (p.Lat - o.Lat) / (p.Y - o.Y);
  }
  return lon_per_x * lat_per_y;
}

bool write_own_keys(WriteJob& job, const std::vector<GeoKeyToWrite>& keys);

bool write_geokeys(WriteJob& job, const Georef& g, int model) {
  const GeoAttribDescriptor* row = GetGeoTIFFAttribsForProjectionVal(g.projection);
  if (row == nullptr) return true;  // a projection without GeoTIFF attributes gets no keys
  const GeoAttribDescriptor* datum_row = GetGeoTIFFAttribsForDatumVal(g.datum);
  const int32_t unit = job.request->referenceUnit;
  // A geographic model counted in radians or grads, say: readers take the unit of a geographic CRS's code over
  // the unit key beside it, so the CRS is written user-defined on the code's datum.
  if (model == kGeographic && degrees_per_unit(unit) != 1.0 && datum_row != nullptr && datum_row->Type == 3) {
    std::vector<GeoKeyToWrite> keys;
    std::string why;
    PJ_CONTEXT* ctx = projContext();
    if (ctx != nullptr && geographicKeysInUnit(ctx, datum_row->Value, unit, keys, why)) return write_own_keys(job, keys);
  }
  GeoTIFFDataDesc* set = nullptr;
  bool doubles = false;
  if (row->Type != kGeoTypeTemplate) {
    set = GetDefaultGeoTIFFDataDesc();
    if (set == nullptr || datum_row == nullptr) {
      FreeGeoTIFFDataDesc(set);
      setLastErrorText(kModule, "No GeoKeys for datum %d", g.datum);
      return false;
    }
    set_short(set, ProjCoordTransGeoKey, row->Value);
    set_short(set, GeographicTypeGeoKey, datum_row->Value);
  } else {
    if (RetrieveValFromGeoTIFFDescriptor(row, &set, 4) != 0 || set == nullptr) {
      setLastErrorText(kModule, "No GeoKey set for projection %d", g.projection);
      return false;
    }
    if (datum_row != nullptr) set_short(set, GeographicTypeGeoKey, datum_row->Value);
    const bool both = GetGeoAttribUnitFamily(set) == kBothFamilies;
    if (model == kProjected) {
      if (both)
        set_short(set, GeogAngularUnitsGeoKey, 9102);
      else
        RemoveGeoAttribDescriptor(GeogAngularUnitsGeoKey, set);
      set_short(set, ProjLinearUnitsGeoKey, static_cast<uint16_t>(unit));
    } else {
      if (both)
        set_short(set, ProjLinearUnitsGeoKey, 9001);
      else
        RemoveGeoAttribDescriptor(ProjLinearUnitsGeoKey, set);
      set_short(set, GeogAngularUnitsGeoKey, static_cast<uint16_t>(unit));
    }
    set_short(set, GTModelTypeGeoKey, static_cast<uint16_t>(model));
    const double* p = g.params;
    const int32_t n = g.n_params;
    switch (g.projection) {
      case 2:
        if (n == 4) {
          set_parameter(set, ProjNatOriginLatGeoKey, p, n, 0, doubles);
          set_parameter(set, ProjCenterLongGeoKey, p, n, 1, doubles);
          set_parameter(set, ProjFalseEastingGeoKey, p, n, 2, doubles);
          set_parameter(set, ProjFalseNorthingGeoKey, p, n, 3, doubles);
        }
        break;
      case 3: {
        const uint16_t keys[] = {ProjNatOriginLatGeoKey, ProjCenterLongGeoKey, ProjScaleAtCenterGeoKey,
                                 ProjFalseEastingGeoKey, ProjFalseNorthingGeoKey};
        for (int i = 0; i < 5; ++i) set_parameter(set, keys[i], p, n, i, doubles);
        break;
      }
      case 18: {
        const uint16_t keys[] = {ProjStdParallel1GeoKey, ProjStdParallel2GeoKey, ProjNatOriginLatGeoKey,
                                 ProjCenterLongGeoKey,   ProjFalseEastingGeoKey, ProjFalseNorthingGeoKey};
        for (int i = 0; i < 6; ++i) set_parameter(set, keys[i], p, n, i, doubles);
        break;
      }
      case 23:
        set_parameter(set, ProjCenterLongGeoKey, p, n, 0, doubles);
        set_parameter(set, ProjNatOriginLatGeoKey, p, n, 1, doubles);
        break;
      case 101: {
        const bool south = !g.points.empty() && g.points[0].Lat < 0.0;
        // A zone parameter beyond any zone (or NaN) names none, rather than being cast out of range.
        const int32_t zone = n > 0 && p[0] >= 1.0 && p[0] < 61.0 ? static_cast<int32_t>(p[0]) : 0;
        set_short(set, ProjectedCSTypeGeoKey, utm_cs_type(g.datum, zone, south));
        break;
      }
      case 10:
      case -1:
        break;
      default:
        FreeGeoTIFFDataDesc(set);
        setLastErrorText(kModule, "Projection %d has no GeoKeys the writer can set", g.projection);
        return false;
    }
    if (!both) RemoveGeoAttribDescriptor(model == kProjected ? GeogAngularUnitsGeoKey : ProjLinearUnitsGeoKey, set);
  }
  TIFFChartDirExt* ext = TIFFGetChartDirExt(job.out);
  if (ext == nullptr) {
    FreeGeoTIFFDataDesc(set);
    return false;
  }
  FreeGeoTIFFDataDesc(ext->GeoKeySet);
  ext->GeoKeySet = set;  // the directory record owns it from here on
  if (TIFFSetField(job.out, TIFFTAG_VL_GEOKEYDIRECTORY, nullptr) != 1) return false;
  if ((doubles || GetNumDoubleParams(set) > 0) && TIFFSetField(job.out, TIFFTAG_VL_GEODOUBLEPARAMS, nullptr) != 1)
    return false;
  return true;
}

bool check_unit(const VLWriteRequest& r) {
  if (model_of_unit(r.referenceUnit) != 0) return true;
  setLastErrorText(kModule, "Reference unit %d is not an EPSG unit of 9001 to 9015 or 9101 to 9108", r.referenceUnit);
  return false;
}

// Layout 4 ties a projected chart by the pixel scale and tie points of its source image as they stand.
// An output smaller than its source has proportionally larger pixels.
bool write_source_ties(WriteJob& job, const TIFFChartDirExt& source) {
  double s[3] = {source.PixelScale[0], source.PixelScale[1], source.PixelScale[2]};
  if (job.description != nullptr) {
    uint32_t factors[2];
    job.description->scale_factors(*job.request, factors);
    s[0] *= factors[0], s[1] *= factors[1];
  }
  if ((s[0] != 0.0 || s[1] != 0.0) && TIFFSetField(job.out, TIFFTAG_VL_MODELPIXELSCALE, s) != 1) return false;
  GeoTIFFRefPtSet set{VL_REFPTS_GEOTIFF, source.NumTiePoints, source.TiePoints, job.out};
  return TIFFSetField(job.out, TIFFTAG_VL_MODELTIEPOINT, &set) == 1;
}

// The chart header a reader builds from the GeoTIFF values just set, with the write's chart scale and
// datum, attached to the output: a reader then finds them as they were given instead of working a scale
// out of the pixel size. Where the values give a reader no header either (a chart from pole to pole has no
// pixel size at its centre to rate), the file keeps its GeoTIFF tags alone.
bool attach_reader_header(WriteJob& job, const Georef& g, bool transformed, bool given_datum) {
  TIFFChartDirExt* ext = TIFFGetChartDirExt(job.out);
  if (ext == nullptr || ext->GeoKeySet == nullptr) return true;  // no keys: nothing a reader would build either
  const GeoTIFFDataDesc* set = ext->GeoKeySet;
  std::unique_ptr<uint16_t, decltype(&std::free)> keys(GetGeoKeyDirFromAttribs(set), &std::free);
  if (keys == nullptr) return false;
  GeoTIFFValues values;
  values.keys = keys.get();
  values.keyWords = 4u * (static_cast<size_t>(keys.get()[3]) + 1u);
  values.doubles = set->pDoubles;
  values.doubleCount = static_cast<size_t>(std::max(GetNumDoubleParams(set), 0));
  values.ascii = GetASCIIParamString(set);
  values.asciiLength = static_cast<size_t>(std::max(GetTotalASCIIParamLen(set), 0));
  if (ext->TiePoints != nullptr && ext->NumTiePoints > 0) values.tiePoints = ext->TiePoints, values.tieCount = ext->NumTiePoints;
  if (ext->PixelScale[0] != 0.0 || ext->PixelScale[1] != 0.0) values.pixelScale = ext->PixelScale;
  if (transformed) values.transformation = ext->ModelTransformation;
  ExactModel model;
  std::string why;
  if (!resolveExactModel(values, model, why)) return true;
  setModelImage(model, static_cast<uint32_t>(job.request->width), static_cast<uint32_t>(job.request->height));
  GeoTIFFRefPtSet ties{VL_REFPTS_GEOTIFF, values.tieCount, const_cast<double*>(values.tiePoints), nullptr};
  uint32_t size = 0;
  auto* header = built_header(
      buildFromGeoTIFFValues(job.out, values.keys, values.keyWords, ties, model, job.request->chartScale, size));
  if (header == nullptr || size == 0) {
    if (header != nullptr) FreeVelmoraHeaderMem(header);
    return true;
  }
  if (given_datum) SetLongVLField(header, VLF_Datum, g.datum);
  VLHeaderWrapper wrapper{};
  wrapper.Size = size;
  wrapper.Header = header;
  const bool attached = attach_chart_header(job, wrapper);
  FreeVelmoraHeaderMem(header);
  return attached;
}

bool write_georef(WriteJob& job, Georef& g, const char* copyright) {
  VLWriteRequest& r = *job.request;
  const int model = model_of_unit(r.referenceUnit);
  if (model == kProjected && r.layout == 4 && g.source != nullptr && g.source->NumTiePoints > 0 &&
      g.source->TiePoints != nullptr) {
    if (copyright != nullptr && TIFFSetField(job.out, TIFFTAG_VL_COPYRIGHT, copyright) != 1) return false;
    return write_source_ties(job, *g.source) && write_geokeys(job, g, model);
  }

  double scale[3] = {0.0, 0.0, 0.0};
  if (model == kGeographic && !g.points.empty()) {
    unwrap_across_antimeridian(g.points);
    const RefPoint& o = g.points[0];
    double best_dx = 0.0, best_dy = 0.0;
    for (const RefPoint& p : g.points) {
      const double dx = std::fabs(p.X - o.X), dy = std::fabs(p.Y - o.Y);
      if (dx > best_dx) best_dx = dx, scale[0] = std::fabs(p.Lon - o.Lon) / dx;
      if (dy > best_dy) best_dy = dy, scale[1] = std::fabs(p.Lat - o.Lat) / dy;
    }
  }
  if (model == kGeographic) {
    // A geographic model's coordinates count in its angular unit (GeogAngularUnitsGeoKey), as readers take them.
    const double per_unit = degrees_per_unit(r.referenceUnit);
    if (per_unit != 1.0) {
      for (RefPoint& p : g.points) p.Lat /= per_unit, p.Lon /= per_unit;
      scale[0] /= per_unit, scale[1] /= per_unit;
    }
  }
  if (copyright != nullptr && TIFFSetField(job.out, TIFFTAG_VL_COPYRIGHT, copyright) != 1) return false;

  const Rotation rot = rotation_settings();
  std::vector<double> projected;  // the tie points in the projected CRS's own coordinates, when it has them
  if (!g.points.empty()) {
    if (r.repType == 1) g.points.erase(g.points.begin() + 1, g.points.end());
    if (model == kProjected && r.layout != 4) {
      float mx = 0.0f, my = 0.0f;
      GEO_MetersPerPixel(r.chartScale, static_cast<int16_t>(r.xResolution), &mx);
      GEO_MetersPerPixel(r.chartScale, static_cast<int16_t>(r.yResolution), &my);
      scale[0] = mx;
      scale[1] = my;
      // The pixel size in the unit of the tie points, which are eastings and northings in the CRS's unit.
      if (const auto metres = metres_per_unit(r.referenceUnit)) scale[0] /= *metres, scale[1] /= *metres;
    }
    // A rotated chart is tied by its ModelTransformation alone: GeoTIFF readers take tie points before the
    // matrix and would show the rotation as one unscaled control point.
    // Several tie points without a pixel scale are control points; with one, readers would use the first alone.
    if (!rot.on) {
      if (g.points.size() == 1 && TIFFSetField(job.out, TIFFTAG_VL_MODELPIXELSCALE, scale) != 1) return false;
      if (model == kProjected && projected_tie_points(g, r.referenceUnit, projected)) {
        GeoTIFFRefPtSet set{VL_REFPTS_GEOTIFF, static_cast<int32_t>(g.points.size()), projected.data(), job.out};
        if (TIFFSetField(job.out, TIFFTAG_VL_MODELTIEPOINT, &set) != 1) return false;
      } else {
        GeoTIFFRefPtSet set{VL_REFPTS_CHART, static_cast<int32_t>(g.points.size()), g.points.data(), job.out};
        if (TIFFSetField(job.out, TIFFTAG_VL_MODELTIEPOINT, &set) != 1) return false;
      }
    }
  }
  if (rot.on && !g.points.empty()) {
    // The matrix places raster space in model space: for a projected model its origin is projected too.
    const bool in_crs = model == kProjected && projected_tie_points(g, r.referenceUnit, projected);
    const double a = (360.0 - rot.angle) * kRadiansPerDegree;
    double m[16] = {};
    m[0] = std::cos(a) * scale[0];
    m[1] = -std::sin(a) * scale[0];
    m[3] = in_crs ? projected[3] : g.points[0].Lon;
    m[4] = -std::sin(a) * scale[1];
    m[5] = -std::cos(a) * scale[1];
    m[7] = in_crs ? projected[4] : g.points[0].Lat;
    m[15] = 1.0;
    if (TIFFSetField(job.out, TIFFTAG_VL_MODELTRANSFORMATION, m) != 1) return false;
  }
  if (!write_geokeys(job, g, model)) return false;
  return job.kind != kSourceAppGeoref || t_additions == nullptr || !t_additions->chartHeader ||
         attach_reader_header(job, g, rot.on, true);
}

// GeoKeys that name a coordinate system by its EPSG code alone, as GeoTIFF readers resolve it.
bool write_epsg_keys(WriteJob& job, int32_t epsg, bool geographic) {
  GeoTIFFDataDesc* set = GetDefaultGeoTIFFDataDesc();
  if (set == nullptr) return false;
  // The default set holds every key a chart needs; what the code says already goes, the code's key stays.
  const uint16_t code_key = geographic ? GeographicTypeGeoKey : ProjectedCSTypeGeoKey;
  for (uint16_t key : {GeographicTypeGeoKey, GeogPrimeMeridianGeoKey, GeogAngularUnitsGeoKey, ProjectedCSTypeGeoKey,
                       ProjectionGeoKey, ProjCoordTransGeoKey, ProjLinearUnitsGeoKey})
    if (key != code_key) RemoveGeoAttribDescriptor(key, set);
  if (!set_short(set, GTModelTypeGeoKey, geographic ? kGeographic : kProjected) ||
      !set_short(set, GTRasterTypeGeoKey, 1) || !set_short(set, code_key, static_cast<uint16_t>(epsg))) {
    FreeGeoTIFFDataDesc(set);
    return false;
  }
  TIFFChartDirExt* ext = TIFFGetChartDirExt(job.out);
  if (ext == nullptr) {
    FreeGeoTIFFDataDesc(set);
    return false;
  }
  FreeGeoTIFFDataDesc(ext->GeoKeySet);
  ext->GeoKeySet = set;
  return TIFFSetField(job.out, TIFFTAG_VL_GEOKEYDIRECTORY, nullptr) == 1;
}

// GeoKeys of a coordinate system of the description's own, made for it whole.
bool write_own_keys(WriteJob& job, const std::vector<GeoKeyToWrite>& keys) {
  GeoTIFFDataDesc* set = geoKeySetOf(keys);
  TIFFChartDirExt* ext = set != nullptr ? TIFFGetChartDirExt(job.out) : nullptr;
  if (ext == nullptr) {
    FreeGeoTIFFDataDesc(set);
    setLastErrorText(kModule, "No room for the GeoKeys of the coordinate system");
    return false;
  }
  FreeGeoTIFFDataDesc(ext->GeoKeySet);
  ext->GeoKeySet = set;
  if (TIFFSetField(job.out, TIFFTAG_VL_GEOKEYDIRECTORY, nullptr) != 1) return false;
  if (GetNumDoubleParams(set) > 0 && TIFFSetField(job.out, TIFFTAG_VL_GEODOUBLEPARAMS, nullptr) != 1) return false;
  return GetTotalASCIIParamLen(set) <= 0 || TIFFSetField(job.out, TIFFTAG_VL_GEOASCIIPARAMS, nullptr) == 1;
}

// A description's own placing of the chart: an affine transform, or control points in a coordinate system
// of its own; GeoKeys of that system or of the savers' vocabulary; the header a reader builds.
bool write_described_georef(WriteJob& job, const Georef& g, const SaveAdditions& a, const char* copyright) {
  if (copyright != nullptr && TIFFSetField(job.out, TIFFTAG_VL_COPYRIGHT, copyright) != 1) return false;
  bool transformed = false;
  if (a.transform.size() == 6) {
    const double* t = a.transform.data();
    // North up is a pixel scale and a tie point, which every reader takes; anything turned a matrix.
    if (t[1] == 0.0 && t[3] == 0.0 && t[0] > 0.0 && t[4] < 0.0) {
      double scale[3] = {t[0], -t[4], 0.0};
      double tie[6] = {0.0, 0.0, 0.0, t[2], t[5], 0.0};
      GeoTIFFRefPtSet set{VL_REFPTS_GEOTIFF, 1, tie, job.out};
      if (TIFFSetField(job.out, TIFFTAG_VL_MODELPIXELSCALE, scale) != 1 ||
          TIFFSetField(job.out, TIFFTAG_VL_MODELTIEPOINT, &set) != 1)
        return false;
    } else {
      double m[16] = {t[0], t[1], 0.0, t[2], t[3], t[4], 0.0, t[5], 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0};
      if (TIFFSetField(job.out, TIFFTAG_VL_MODELTRANSFORMATION, m) != 1) return false;
      transformed = true;
    }
  } else if (a.modelPoints.size() == 2 * g.points.size() && !g.points.empty()) {
    std::vector<double> tie;
    for (size_t i = 0; i < g.points.size(); ++i)
      tie.insert(tie.end(), {g.points[i].X, g.points[i].Y, 0.0, a.modelPoints[2 * i], a.modelPoints[2 * i + 1], 0.0});
    GeoTIFFRefPtSet set{VL_REFPTS_GEOTIFF, static_cast<int32_t>(g.points.size()), tie.data(), job.out};
    if (TIFFSetField(job.out, TIFFTAG_VL_MODELTIEPOINT, &set) != 1) return false;
  }
  const bool own = a.epsg != 0 || !a.keys.empty();
  const bool keys = a.epsg != 0        ? write_epsg_keys(job, a.epsg, a.geographic)
                    : !a.keys.empty() ? write_own_keys(job, a.keys)
                                      : write_geokeys(job, g, model_of_unit(job.request->referenceUnit));
  if (!keys) return false;
  return !a.chartHeader || attach_reader_header(job, g, transformed, !own);
}

}  // namespace

// Longitudes given in -180..180 run on past 180 (-179.5 becomes 180.5) for a chart that crosses the
// antimeridian, so that GeoTIFF readers see them continuous. Whether it crosses is decided once for the
// whole chart from how its points lie, never point by point: a chart turned or skewed so that a point
// further right lies a little further west is no reason to move that point a turn east. It crosses when
// the longitudes read from 0 to 360 lie the right way round (east to the right of north) and either the
// longitudes as given do not, or they span more than half the world and less than half read from 0 to 360.
void unwrap_across_antimeridian(std::vector<RefPoint>& points) {
  double low[2] = {HUGE_VAL, HUGE_VAL}, high[2] = {-HUGE_VAL, -HUGE_VAL};
  bool any_west = false;
  for (const RefPoint& p : points) {
    if (!std::isfinite(p.Lon) || !std::isfinite(p.Lat)) return;
    const double shifted = p.Lon < 0.0 ? p.Lon + 360.0 : p.Lon;
    any_west |= p.Lon < 0.0;
    low[0] = std::min(low[0], p.Lon), high[0] = std::max(high[0], p.Lon);
    low[1] = std::min(low[1], shifted), high[1] = std::max(high[1], shifted);
  }
  if (!any_west || points.size() < 2) return;
  const bool as_given = handedness(points, false) < 0.0;
  const bool read_east = handedness(points, true) < 0.0;
  if (!read_east || (as_given && !(high[0] - low[0] > 180.0 && high[1] - low[1] < 180.0))) return;
  for (RefPoint& p : points)
    if (p.Lon < 0.0) p.Lon += 360.0;
}

const SaveAdditions* current_save_additions() { return t_additions; }

ScopedSaveAdditions::ScopedSaveAdditions(const SaveAdditions& additions) : previous_(t_additions) {
  t_additions = &additions;
}

ScopedSaveAdditions::~ScopedSaveAdditions() { t_additions = previous_; }

bool write_app_georef(WriteJob& job) {
  if (!check_unit(*job.request)) return false;
  const VLAppGeorefSource& app = *job.app;
  Georef g{app.datum, app.projection, app.projParams, app.numProjParams < 14 ? app.numProjParams : 14, {}};
  if (g.n_params < 0) g.n_params = 0;
  if (app.numRefPoints > 0 && app.refPoints != nullptr)
    g.points.assign(app.refPoints, app.refPoints + app.numRefPoints);
  // A description's points keep their fractional pixels, which the savers' whole-pixel points cannot hold.
  if (t_additions != nullptr && t_additions->points.size() == g.points.size()) g.points = t_additions->points;
  if (t_additions != nullptr && (t_additions->epsg != 0 || !t_additions->keys.empty() || !t_additions->transform.empty()))
    return write_described_georef(job, g, *t_additions, app.copyright);
  return write_georef(job, g, app.copyright);
}

bool write_header_georef(WriteJob& job, VelmoraPrivHeaders* header, TIFF* source_image) {
  if (!check_unit(*job.request)) return false;
  if (header == nullptr) return true;
  int32_t datum = 0, projection = 0, count = 0, grid = 0;
  GetIntegerVal(header, VLF_Datum, datum);
  GetIntegerVal(header, VLF_Projection, projection);
  GetIntegerVal(header, VLF_NumRefPoints, count);
  GetIntegerVal(header, VLF_UTMGrid, grid);
  const auto* points = reinterpret_cast<const RefPoint*>(GetBytePtrVLField(header, VLF_RefPoints));
  Georef g{datum, projection, nullptr, 0, {}};
  if (points != nullptr && count > 0) g.points.assign(points, points + count);
  if (source_image != nullptr) g.source = TIFFGetChartDirExt(source_image);
  // A grid field that names no zone (unset, or a coordinate system code) leaves the zone to the first point.
  double zone = grid;
  if ((grid < 2 || grid > 60) && !g.points.empty()) zone = std::trunc((g.points[0].Lon + 180.0) / 6.0) + 1.0;
  if (projection == 101) g.params = &zone, g.n_params = 1;
  return write_georef(job, g, nullptr);
}

}  // namespace vl
