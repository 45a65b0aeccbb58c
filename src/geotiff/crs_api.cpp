// The exported conversions between a file's pixels, or any CRS, and coordinates of a CRS the caller names.
#include "frame/error_state.h"
#include "geotiff/exact_model.h"
#include "geotiff/proj_operations.h"

#include <tiff60vl/geotiff.h>

#include <cmath>
#include <string>

namespace vl {
namespace {

constexpr const char* kModule = "GEO_CrsConversion";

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
    setLastErrorText(kModule, "%s", why.c_str());
    return false;
  }
  target.crs = crs;
  target.geographic = kind == 1;
  return true;
}

int64_t convertFile(TIFF* file, const char* crs, ExactDirection direction, size_t count, PointsIn in, PointsOut out,
                    int32_t* status) {
  if (count > 0 && (in.a == nullptr || in.b == nullptr || out.a == nullptr || out.b == nullptr)) {
    setLastErrorText(kModule, "a coordinate array for the points is missing (null)");
    return -1;
  }
  std::string why;
  const ExactModel* model = file != nullptr ? exactModelOf(file, why) : nullptr;
  if (file == nullptr) why = "no file";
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
  if (!targetOf(crs, target) || operationFor(model->definition, target.crs, &why) == nullptr) {
    if (!target.crs.empty()) setLastErrorText(kModule, "%s", why.c_str());
    refuseAll(count, out, status, GEO_EXACT_NOT_CONVERTIBLE);
    return -1;
  }
  return static_cast<int64_t>(convertExact(*model, direction, count, in, out, status, target));
}

}  // namespace
}  // namespace vl

extern "C" {

int32_t GEO_CrsKind(const char* crs) {
  vl::ExactTarget target;
  if (!vl::targetOf(crs, target)) return 0;
  return vl::crsKindOf(crs);
}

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
