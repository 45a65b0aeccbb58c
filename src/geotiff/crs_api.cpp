// The exported conversions between a file's pixels, or any CRS, and coordinates of a CRS the caller names.
#include "frame/error_state.h"
#include "geotiff/exact_model.h"
#include "geotiff/proj_operations.h"

#include <tiff60vl/coords.h>
#include <tiff60vl/georef.h>
#include <tiff60vl/geotiff.h>
#include <tiff60vl/header.h>
#include <tiff60vl/tifflayer.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace vl {
namespace {

// Tag for the refusals below in the last-error text. A return of -1 means the whole batch was
// refused for the reason given there, while a point that fails alone is told apart by its status
// and by NaN coordinates.
constexpr const char* kModule = "GEO_CrsConversion";

// Writes through out unchecked, so callers test the coordinate arrays for null first. A count of 0
// touches nothing, and status may be null.
void refuseAll(size_t count, PointsOut out, int32_t* status, int32_t verdict) {
  for (size_t k = 0; k < count; ++k) {
    out.a[k * out.stride] = out.b[k * out.stride] = std::nan("");
    if (status != nullptr) status[k] = verdict;
  }
}

// The target as the conversions take it, or false with the reason in the last-error text.
bool targetOf(const char* crs, ExactTarget& target) {
  if (crs == nullptr) {
    setLastErrorText(kModule, "no CRS given (null)");
    return false;
  }
  std::string why;
  const int kind = crsKindOf(crs, &why);
  if (kind == 0) {
    // Passed as an argument rather than as the format, since the reason may hold a percent sign.
    setLastErrorText(kModule, "%s", why.c_str());
    return false;
  }
  // Filled in only once the CRS is accepted. Callers rely on it: an empty target.crs after a
  // refusal tells them that the error text is already set and must not be overwritten.
  target.crs = crs;
  target.geographic = kind == 1;
  return true;
}

// Converts through the exact model alone. The refusals run from the arrays to the model to the
// CRS, and the last two mark every point before returning -1.
int64_t convertFile(TIFF* file, const char* crs, ExactDirection direction, size_t count, PointsIn in, PointsOut out,
                    int32_t* status) {
  // Comes first because refuseAll writes to these arrays; on this return status is left untouched.
  // With count 0 null arrays are accepted.
  if (count > 0 && (in.a == nullptr || in.b == nullptr || out.a == nullptr || out.b == nullptr)) {
    setLastErrorText(kModule, "a coordinate array for the points is missing (null)");
    return -1;
  }
  std::string why;
  const ExactModel* model = file != nullptr ? exactModelOf(file, why) : nullptr;
  if (file == nullptr) why = "no file";
  // A model of another kind is treated like none at all, so its points get GEO_EXACT_NO_MODEL.
  if (model != nullptr && model->kind != RasterModel::Affine) {
    model = nullptr;
    why = "the tie points define no model between them";
  }
  if (model == nullptr) {
    setLastErrorText(kModule, "no exact model: %s", why.c_str());
    refuseAll(count, out, status, GEO_EXACT_NO_MODEL);
    return -1;
  }
  ExactTarget target;
  // The operation is looked up before any point is converted, so a pair of CRSs without one
  // refuses the batch with a reason. The short circuit keeps operationFor from seeing a rejected
  // target.
  if (!targetOf(crs, target) || operationFor(model->definition, target.crs, &why) == nullptr) {
    if (!target.crs.empty()) setLastErrorText(kModule, "%s", why.c_str());
    refuseAll(count, out, status, GEO_EXACT_NOT_CONVERTIBLE);
    return -1;
  }
  return static_cast<int64_t>(convertExact(*model, direction, count, in, out, status, target));
}

// The geographic CRS a chart header's fit gives latitudes and longitudes on: the EPSG geographic CRS the
// vocabulary links the header's datum to. False with the reason where it links none.
bool headerDatumCrs(VelmoraPrivHeaders* header, std::string& crs, std::string& why) {
  int32_t datum = 0;
  if (header == nullptr || !GetIntegerVal(header, VLF_Datum, datum)) {
    why = "the chart header names no datum";
    return false;
  }
  const GeoAttribDescriptor* link = GetGeoTIFFAttribsForDatumVal(datum);
  // One SHORT value: an EPSG geographic 2D CRS code.
  if (link == nullptr || link->Type != 3 || link->Count > 1 || link->Value < 4000 || link->Value > 4999) {
    why = "the chart header's datum " + std::to_string(datum) + " has no EPSG geographic CRS to convert from";
    return false;
  }
  // A link value of 4326, for example, gives "EPSG:4326".
  crs = "EPSG:" + std::to_string(link->Value);
  return true;
}

// Pixels to and from a CRS through the chart header's fit, for a file without an exact model: the fit
// gives latitudes and longitudes on the header's datum, and PROJ takes them from that geographic CRS on.
int64_t convertFit(VelmoraPrivHeaders* header, const ExactTarget& target, ExactDirection direction, size_t count,
                   PointsIn in, PointsOut out, int32_t* status, const std::string& datumCrs) {
  // convertExact expects a raster model, so the fit's longitudes and latitudes are passed off as
  // pixels of a raster whose transform changes nothing.
  ExactModel identity;
  identity.definition = datumCrs;
  identity.toModel[1] = identity.toModel[5] = identity.toPixel[1] = identity.toPixel[5] = 1.0;
  // NaN stands in for points the fit refuses, so that the forward pass hands PROJ no made-up
  // position for them.
  std::vector<double> lon(count, std::nan("")), lat(count, std::nan(""));
  std::vector<int32_t> fitStatus(count, GEO_EXACT_OK), crsStatus(count, GEO_EXACT_OK);
  // The fit at one point: pixel to latitude and longitude, or back.
  const auto fit = [header](bool toGeographic, double a, double b, double& ra, double& rb) {
    // Tested before the fit runs, so that bad input is reported apart from a position the fit
    // can't convert.
    if (!std::isfinite(a) || !std::isfinite(b)) return GEO_EXACT_NOT_A_NUMBER;
    RefPoint p{};
    if (toGeographic) {
      p.X = a, p.Y = b;
      // A fit may run past the pole far from its chart: a latitude of 95 is refused here though
      // the call succeeded. Longitude has to be finite but is not held to a range.
      if (GEO_XYToLatLon2(&p, header) != 1 || !std::isfinite(p.Lat) || !std::isfinite(p.Lon) || std::fabs(p.Lat) > 90.0)
        return GEO_EXACT_NOT_CONVERTIBLE;
      ra = p.Lon, rb = p.Lat;
    } else {
      // Coordinates travel as longitude then latitude, the x, y order of the arrays, hence a goes
      // to Lon and b to Lat.
      p.Lat = b, p.Lon = a;
      if (GEO_LatLonToXY2(&p, header) != 1 || !std::isfinite(p.X) || !std::isfinite(p.Y)) return GEO_EXACT_NOT_CONVERTIBLE;
      ra = p.X, rb = p.Y;
    }
    return GEO_EXACT_OK;
  };
  if (direction == ExactDirection::PixelToGeographic) {
    for (size_t k = 0; k < count; ++k)
      fitStatus[k] = fit(true, in.a[k * in.stride], in.b[k * in.stride], lon[k], lat[k]);
    convertExact(identity, ExactDirection::PixelToGeographic, count, {lon.data(), lat.data(), 1}, out, crsStatus.data(),
                 target);
  } else {
    // The reverse path runs PROJ first, with lon and lat as scratch space, and then the fit, which
    // writes straight to out.
    convertExact(identity, ExactDirection::GeographicToPixel, count, in, {lon.data(), lat.data(), 1}, crsStatus.data(),
                 target);
    for (size_t k = 0; k < count; ++k) {
      // A point PROJ refused skips the fit and keeps PROJ's verdict.
      fitStatus[k] = crsStatus[k] != GEO_EXACT_OK
                         ? crsStatus[k]
                         : fit(false, lon[k], lat[k], out.a[k * out.stride], out.b[k * out.stride]);
    }
  }
  int64_t converted = 0;
  for (size_t k = 0; k < count; ++k) {
    // The fit's verdict wins. On the forward path a point it refused went to PROJ as NaN, and
    // crsStatus would describe that NaN instead of the real cause.
    const int32_t verdict = fitStatus[k] != GEO_EXACT_OK ? fitStatus[k] : crsStatus[k];
    // The fit leaves out unwritten where it fails, so NaN is set here. With three points of which
    // one fails, the result is 2 and that point reads NaN.
    if (verdict != GEO_EXACT_OK) out.a[k * out.stride] = out.b[k * out.stride] = std::nan("");
    else ++converted;
    if (status != nullptr) status[k] = verdict;
  }
  return converted;
}

// Through the exact model where the file has one, else through the chart header's fit.
int64_t convertAny(TIFF* file, const char* crs, ExactDirection direction, size_t count, PointsIn in, PointsOut out,
                   int32_t* status) {
  std::string why;
  const ExactModel* model = file != nullptr ? exactModelOf(file, why) : nullptr;
  TIFFChartDirExt* record = file != nullptr ? TIFFGetChartDirExt(file) : nullptr;
  auto* header = record != nullptr ? static_cast<VelmoraPrivHeaders*>(record->Header.Header) : nullptr;
  // A null file also ends up here through its null header, and convertFile then words the refusal.
  // A model that is not affine does not block the fit when the header is georeferenced.
  if ((model != nullptr && model->kind == RasterModel::Affine) || header == nullptr || GEO_IsGeoreferenced(header) != 1)
    return convertFile(file, crs, direction, count, in, out, status);
  if (count > 0 && (in.a == nullptr || in.b == nullptr || out.a == nullptr || out.b == nullptr)) {
    setLastErrorText(kModule, "a coordinate array for the points is missing (null)");
    return -1;
  }
  std::string datumCrs;
  ExactTarget target;
  if (!headerDatumCrs(header, datumCrs, why)) {
    setLastErrorText(kModule, "no exact model, and %s", why.c_str());
    refuseAll(count, out, status, GEO_EXACT_NO_MODEL);
    return -1;
  }
  // PROJ starts from the header's datum CRS here, not from a model's definition.
  if (!targetOf(crs, target) || operationFor(datumCrs, target.crs, &why) == nullptr) {
    if (!target.crs.empty()) setLastErrorText(kModule, "%s", why.c_str());
    refuseAll(count, out, status, GEO_EXACT_NOT_CONVERTIBLE);
    return -1;
  }
  return convertFit(header, target, direction, count, in, out, status, datumCrs);
}

}  // namespace
}  // namespace vl

extern "C" {

// Arrays are packed, one value per point.
int64_t GEO_XYToCrsArrays(TIFF* file, const char* crs, size_t count, const double* x, const double* y, double* cx,
                          double* cy, int32_t* status) {
  return vl::convertAny(file, crs, vl::ExactDirection::PixelToGeographic, count, {x, y, 1}, {cx, cy, 1}, status);
}

int64_t GEO_CrsToXYArrays(TIFF* file, const char* crs, size_t count, const double* cx, const double* cy, double* x,
                          double* y, int32_t* status) {
  return vl::convertAny(file, crs, vl::ExactDirection::GeographicToPixel, count, {cx, cy, 1}, {x, y, 1}, status);
}

// Going through targetOf first leaves the reason for a 0 in the last-error text; the second lookup
// fetches the kind itself.
int32_t GEO_CrsKind(const char* crs) {
  vl::ExactTarget target;
  if (!vl::targetOf(crs, target)) return 0;
  return vl::crsKindOf(crs);
}

// Never falls back to the chart header's fit: without an affine model the batch is refused, even
// where GEO_XYToCrsArrays would convert it.
int64_t GEO_XYToCrsExactArrays(TIFF* file, const char* crs, size_t count, const double* x, const double* y,
                               double* cx, double* cy, int32_t* status) {
  return vl::convertFile(file, crs, vl::ExactDirection::PixelToGeographic, count, {x, y, 1}, {cx, cy, 1}, status);
}

int64_t GEO_CrsToXYExactArrays(TIFF* file, const char* crs, size_t count, const double* cx, const double* cy,
                               double* x, double* y, int32_t* status) {
  return vl::convertFile(file, crs, vl::ExactDirection::GeographicToPixel, count, {cx, cy, 1}, {x, y, 1}, status);
}

int64_t GEO_ConvertCrsArrays(const char* from, const char* to, size_t count, const double* x, const double* y,
                             double* outX, double* outY, int32_t* status) {
  if (count > 0 && (x == nullptr || y == nullptr || outX == nullptr || outY == nullptr)) {
    vl::setLastErrorText(vl::kModule, "a coordinate array for the points is missing (null)");
    return -1;
  }
  const vl::PointsOut out{outX, outY, 1};
  vl::ExactTarget source, target;
  std::string why;
  if (!vl::targetOf(from, source) || !vl::targetOf(to, target) ||
      vl::operationFor(source.crs, target.crs, &why) == nullptr) {
    // Only operationFor fills why, so when targetOf refused either CRS its own message stays in
    // place.
    if (!why.empty()) vl::setLastErrorText(vl::kModule, "%s", why.c_str());
    vl::refuseAll(count, out, status, GEO_EXACT_NOT_CONVERTIBLE);
    return -1;
  }
  // Positions without a raster: the identity between "pixels" and the source CRS's own coordinates.
  vl::ExactModel model;
  model.definition = source.crs;
  model.toModel[1] = model.toModel[5] = model.toPixel[1] = model.toPixel[5] = 1.0;
  return static_cast<int64_t>(
      vl::convertExact(model, vl::ExactDirection::PixelToGeographic, count, {x, y, 1}, out, status, target));
}

}  // extern "C"
