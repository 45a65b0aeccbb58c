// The exported exact conversions: arrays of points through a file's exact model, a status per point.
#include "frame/error_state.h"
#include "geotiff/exact_model.h"

#include <tiff60vl/georef.h>

#include <cmath>
#include <cstring>
#include <string>

namespace vl {
namespace {

constexpr const char* kModule = "GEO_ExactModel";

const ExactModel* modelOrReason(TIFF* file) {
  std::string why;
  const ExactModel* model = file != nullptr ? exactModelOf(file, why) : nullptr;
  if (file == nullptr) why = "no file";
  if (model == nullptr) setLastErrorText(kModule, "no exact model: %s", why.c_str());
  return model;
}

template <typename Convert>
int32_t convertAll(TIFF* file, size_t count, const double* in, double* out, int32_t* status, Convert convert) {
  const ExactModel* model = modelOrReason(file);
  if (model != nullptr && model->kind != RasterModel::Affine) {
    setLastErrorText(kModule, "no exact model: the tie points define no model between them");
    model = nullptr;
  }
  if (count > 0 && (in == nullptr || out == nullptr)) return -1;
  int32_t done = 0;
  for (size_t k = 0; k < count; ++k) {
    int32_t s = GEO_EXACT_NO_MODEL;
    if (model != nullptr) {
      s = convert(*model, in[2 * k], in[2 * k + 1], out[2 * k], out[2 * k + 1]);
    } else {
      out[2 * k] = out[2 * k + 1] = std::nan("");
    }
    if (status != nullptr) status[k] = s;
    if (s == GEO_EXACT_OK) ++done;
  }
  return model != nullptr ? done : -1;
}

}  // namespace
}  // namespace vl

extern "C" {

int32_t GEO_HasExactModel(TIFF* file) {
  const vl::ExactModel* model = vl::modelOrReason(file);
  if (model != nullptr && model->kind != vl::RasterModel::Affine) {
    vl::setLastErrorText(vl::kModule, "no exact model: the tie points define no model between them");
    return 0;
  }
  return model != nullptr ? 1 : 0;
}

int32_t GEO_XYToLatLonExact(TIFF* file, size_t count, const double* xy, double* latLon, int32_t* status) {
  return vl::convertAll(file, count, xy, latLon, status, vl::pixelToGeographic);
}

int32_t GEO_LatLonToXYExact(TIFF* file, size_t count, const double* latLon, double* xy, int32_t* status) {
  return vl::convertAll(file, count, latLon, xy, status, vl::geographicToPixel);
}

int32_t GEO_XYToModelExact(TIFF* file, size_t count, const double* xy, double* model, int32_t* status) {
  return vl::convertAll(file, count, xy, model, status,
                        [](const vl::ExactModel& m, double column, double row, double& x, double& y) -> int32_t {
                          x = y = std::nan("");
                          if (!std::isfinite(column) || !std::isfinite(row)) return GEO_EXACT_NOT_A_NUMBER;
                          if (m.kind != vl::RasterModel::Affine) return GEO_EXACT_NO_MODEL;
                          const double* a = m.toModel;
                          x = a[0] + a[1] * column + a[2] * row;
                          y = a[3] + a[4] * column + a[5] * row;
                          return GEO_EXACT_OK;
                        });
}

int32_t GEO_GetExactCrsText(TIFF* file, int32_t what, char* buffer, size_t size) {
  const vl::ExactModel* model = vl::modelOrReason(file);
  if (model == nullptr) return -1;
  const std::string* text = nullptr;
  std::string made;
  switch (what) {
    case GEO_CRS_NAME: text = &model->crs.name; break;
    case GEO_CRS_WKT: made = vl::crsDescription(*model, vl::CrsText::Wkt), text = &made; break;
    case GEO_CRS_PROJ: made = vl::crsDescription(*model, vl::CrsText::Proj), text = &made; break;
    case GEO_CRS_DATUM_NAME: text = &model->crs.datumName; break;
    case GEO_CRS_DEFINITION: text = &model->definition; break;
    default: return -1;
  }
  if (buffer != nullptr && size > 0) {
    const size_t n = text->size() < size - 1 ? text->size() : size - 1;
    std::memcpy(buffer, text->data(), n);
    buffer[n] = '\0';
  }
  return static_cast<int32_t>(text->size());
}

int32_t GEO_GetExactCrsEpsg(TIFF* file) {
  const vl::ExactModel* model = vl::modelOrReason(file);
  return model != nullptr ? model->crs.epsg : -1;
}

}  // extern "C"
