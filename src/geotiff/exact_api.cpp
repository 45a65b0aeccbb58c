// The exported exact conversions: arrays of points through a file's exact model, a status per point.
#include "frame/error_state.h"
#include "geotiff/exact_model.h"
#include "platform/work_pool.h"
#include "writer/tile_pipeline.h"

#include <tiff60vl/georef.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace vl {
namespace {

// Converts points between pixel, geographic and model coordinates through a file's exact model,
// and reports the text and EPSG number of its CRS. The conversions first ask affineModel for the
// model, then check the arrays, and on failure return -1 with a reason in the last error text.
// Pixel and geographic conversions go through convertArrays to convertExact, which cuts long runs
// into shares for several threads; pixel to model is a plain loop in convertAll. The CRS queries
// need only modelOrReason, so they also answer for a file whose model is not affine.
constexpr const char* kModule = "GEO_ExactModel";

// A null file is never handed to exactModelOf; its reason is filled in afterwards, so both
// failures leave through the same error text.
const ExactModel* modelOrReason(TIFF* file) {
  std::string why;
  const ExactModel* model = file != nullptr ? exactModelOf(file, why) : nullptr;
  if (file == nullptr) why = "no file";
  if (model == nullptr) setLastErrorText(kModule, "no exact model: %s", why.c_str());
  return model;
}

const ExactModel* affineModel(TIFF* file) {
  const ExactModel* model = modelOrReason(file);
  if (model != nullptr && model->kind != RasterModel::Affine) {
    setLastErrorText(kModule, "no exact model: the tie points define no model between them");
    return nullptr;
  }
  return model;
}

// Points without their arrays: -1 with a text that says so, not one a model search left behind.
int32_t missingArray() {
  setLastErrorText(kModule, "a coordinate array for the points is missing (null)");
  return -1;
}

// Coordinates become NaN so that a caller who ignores the status cannot take old buffer contents
// for results. With a count of 0 nothing is touched, so null arrays are allowed then.
void noModel(size_t count, PointsOut out, int32_t* status) {
  for (size_t k = 0; k < count; ++k) {
    out.a[k * out.stride] = out.b[k * out.stride] = std::nan("");
    if (status != nullptr) status[k] = GEO_EXACT_NO_MODEL;
  }
}

template <typename Convert>
int32_t convertAll(TIFF* file, size_t count, const double* in, double* out, int32_t* status, Convert convert) {
  const ExactModel* model = affineModel(file);
  // Checked after the model lookup, so this text replaces the one a failed lookup set, and before
  // noModel, which writes through the output pointers.
  if (count > 0 && (in == nullptr || out == nullptr)) return missingArray();
  if (model == nullptr) {
    noModel(count, PointsOut{out, out + 1, 2}, status);
    return -1;
  }
  int32_t done = 0;
  for (size_t k = 0; k < count; ++k) {
    const int32_t s = convert(*model, in[2 * k], in[2 * k + 1], out[2 * k], out[2 * k + 1]);
    if (status != nullptr) status[k] = s;
    if (s == GEO_EXACT_OK) ++done;
  }
  return done;
}

int64_t convertArrays(TIFF* file, ExactDirection direction, size_t count, PointsIn in, PointsOut out,
                      int32_t* status) {
  const ExactModel* model = affineModel(file);
  if (count > 0 && (in.a == nullptr || in.b == nullptr || out.a == nullptr || out.b == nullptr)) return missingArray();
  if (model == nullptr) {
    noModel(count, out, status);
    return -1;
  }
  return static_cast<int64_t>(convertExact(*model, direction, count, in, out, status));
}

int32_t clamped(int64_t n) { return static_cast<int32_t>(std::min<int64_t>(n, std::numeric_limits<int32_t>::max())); }

}  // namespace

// Returns how many points converted. `then` runs once per share, after that share's points are
// written, on the thread that converted them: calls can overlap and come in any order, so it must
// touch only its own range or synchronise.
size_t convertExact(const ExactModel& model, ExactDirection direction, size_t count, PointsIn in, PointsOut out,
                    int32_t* status, const ExactTarget& target, const ConvertedShare& then) {
  // A share is worth a thread when its points take far longer than handing it over (a few microseconds), and
  // short enough that the threads end together: the job waits for its last share, and a thread the system
  // lends to another process for a while holds up only the one it is on.
  constexpr size_t kShare = 2048;
  auto convert = [&](size_t first, size_t n) {
    const PointsIn part{in.a + first * in.stride, in.b + first * in.stride, in.stride};
    const PointsOut into{out.a + first * out.stride, out.b + first * out.stride, out.stride};
    // The status array has no stride: it holds one entry per point, even where coordinates are
    // interleaved.
    const size_t done =
        convertExactRange(model, direction, n, part, into, status != nullptr ? status + first : nullptr, target);
    if (then) then(first, n);
    return done;
  };
  // Rounds up: 5000 points give 3 shares, starting at 0, 2048 and 4096, the last with 904 points.
  const size_t shares = (count + kShare - 1) / kShare;
  // The thread count is asked only for work that could use it: it may read the settings file.
  if (shares <= 1) return convert(0, count);
  const int32_t threads = writer_threads();
  if (threads <= 1) return convert(0, count);
  // Atomic because shares finishing on different threads add to it.
  std::atomic<size_t> converted{0};
  runInParallel(shares, threads, [&](size_t share) {
    const size_t first = share * kShare;
    converted += convert(first, std::min(kShare, count - first));
  });
  return converted.load();
}

}  // namespace vl

extern "C" {

int32_t GEO_HasExactModel(TIFF* file) { return vl::affineModel(file) != nullptr ? 1 : 0; }

int32_t GEO_XYToLatLonExact(TIFF* file, size_t count, const double* xy, double* latLon, int32_t* status) {
  // Points are interleaved, x then y and latitude then longitude, hence the second pointer one
  // further on and a stride of 2. The 64-bit count is capped to fit the return type; -1 passes
  // unchanged.
  return vl::clamped(vl::convertArrays(file, vl::ExactDirection::PixelToGeographic, count, {xy, xy + 1, 2},
                                       {latLon, latLon + 1, 2}, status));
}

int32_t GEO_LatLonToXYExact(TIFF* file, size_t count, const double* latLon, double* xy, int32_t* status) {
  return vl::clamped(vl::convertArrays(file, vl::ExactDirection::GeographicToPixel, count, {latLon, latLon + 1, 2},
                                       {xy, xy + 1, 2}, status));
}

int64_t GEO_XYToLatLonExactArrays(TIFF* file, size_t count, const double* x, const double* y, double* lat,
                                  double* lon, int32_t* status) {
  return vl::convertArrays(file, vl::ExactDirection::PixelToGeographic, count, {x, y, 1}, {lat, lon, 1}, status);
}

int64_t GEO_LatLonToXYExactArrays(TIFF* file, size_t count, const double* lat, const double* lon, double* x,
                                  double* y, int32_t* status) {
  return vl::convertArrays(file, vl::ExactDirection::GeographicToPixel, count, {lat, lon, 1}, {x, y, 1}, status);
}

int32_t GEO_XYToModelExact(TIFF* file, size_t count, const double* xy, double* model, int32_t* status) {
  return vl::convertAll(file, count, xy, model, status,
                        [](const vl::ExactModel& m, double column, double row, double& x, double& y) -> int32_t {
                          // Set first, so that a refused point holds NaN. Column and row arrive by
                          // value, so input and output may be the same array.
                          x = y = std::nan("");
                          if (!std::isfinite(column) || !std::isfinite(row)) return GEO_EXACT_NOT_A_NUMBER;
                          if (m.kind != vl::RasterModel::Affine) return GEO_EXACT_NO_MODEL;
                          const double* a = m.toModel;
                          // With a = {500000, 10, 0, 4000000, 0, -10}, column 3 and row 2 give x =
                          // 500030 and y = 3999980.
                          x = a[0] + a[1] * column + a[2] * row;
                          y = a[3] + a[4] * column + a[5] * row;
                          return GEO_EXACT_OK;
                        });
}

int32_t GEO_GetExactCrsText(TIFF* file, int32_t what, char* buffer, size_t size) {
  const vl::ExactModel* model = vl::modelOrReason(file);
  if (model == nullptr) return -1;
  const std::string* text = nullptr;
  // Holds a description built on request, so that `text` stays valid until the copy below.
  std::string made;
  switch (what) {
    case GEO_CRS_NAME: text = &model->crs.name; break;
    case GEO_CRS_WKT: made = vl::crsDescription(*model, vl::CrsText::Wkt), text = &made; break;
    case GEO_CRS_PROJ: made = vl::crsDescription(*model, vl::CrsText::Proj), text = &made; break;
    case GEO_CRS_DATUM_NAME: text = &model->crs.datumName; break;
    case GEO_CRS_DEFINITION: text = &model->definition; break;
    default: return -1;
  }
  // The copy is cut to fit and always terminated: a 12-byte text in a buffer of 5 gives 4 bytes
  // and the terminator. The result is still 12, the full length without terminator, so a call with
  // a null buffer tells the size to allocate, less one.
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
