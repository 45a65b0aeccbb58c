// Pixels of a file's exact model to WGS 84 latitude/longitude, for outputs that must be on WGS 84 whatever
// the chart's datum (GeoJSON): the model's own coordinates through PROJ's operation to EPSG:4326.
#include <tiff60vl/chart_outline.h>

#include <proj.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace vl {
namespace {

// One PROJ context a thread, with the operations it made, kept by the CRS text they start from.
struct Wgs84Operations {
  PJ_CONTEXT* context = nullptr;
  std::vector<std::pair<std::string, PJ*>> operations;  // null: PROJ has none
  Wgs84Operations() {
    context = proj_context_create();
    if (context != nullptr) {
      proj_log_level(context, PJ_LOG_NONE);
      proj_context_set_enable_network(context, 0);
    }
  }
  ~Wgs84Operations() {
    for (auto& entry : operations)
      if (entry.second != nullptr) proj_destroy(entry.second);
    if (context != nullptr) proj_context_destroy(context);
  }

  static constexpr size_t kKept = 16;

  // Model coordinates of the CRS (easting/northing, or longitude/latitude, in its units) to WGS 84
  // longitude/latitude in degrees.
  PJ* operation(const std::string& crsText) {
    for (auto& entry : operations)
      if (entry.first == crsText) return entry.second;
    PJ* made = nullptr;
    if (context != nullptr) {
      PJ* crs = proj_create(context, crsText.c_str());
      PJ* wgs84 = proj_create(context, "EPSG:4326");
      if (crs != nullptr && wgs84 != nullptr) {
        if (PJ* raw = proj_create_crs_to_crs_from_pj(context, crs, wgs84, nullptr, nullptr)) {
          made = proj_normalize_for_visualization(context, raw);
          proj_destroy(raw);
        }
      }
      if (crs != nullptr) proj_destroy(crs);
      if (wgs84 != nullptr) proj_destroy(wgs84);
    }
    if (operations.size() >= kKept) {
      if (operations.front().second != nullptr) proj_destroy(operations.front().second);
      operations.erase(operations.begin());
    }
    operations.emplace_back(crsText, made);
    return made;
  }
};

}  // namespace

bool exactPixelsToWgs84(TIFF* file, size_t count, const double* x, const double* y, double* lat, double* lon) {
  if (file == nullptr || GEO_HasExactModel(file) != 1) return false;
  if (count > 0 && (x == nullptr || y == nullptr || lat == nullptr || lon == nullptr)) return false;
  const int32_t length = GEO_GetExactCrsText(file, GEO_CRS_WKT, nullptr, 0);
  if (length <= 0) return false;
  std::string wkt(static_cast<size_t>(length) + 1, '\0');
  GEO_GetExactCrsText(file, GEO_CRS_WKT, wkt.data(), wkt.size());
  wkt.resize(static_cast<size_t>(length));
  thread_local Wgs84Operations operations;
  PJ* operation = operations.operation(wkt);
  if (operation == nullptr) return false;

  std::vector<double> pixels(2 * count), model(2 * count);
  std::vector<int32_t> status(count);
  for (size_t k = 0; k < count; ++k) pixels[2 * k] = x[k], pixels[2 * k + 1] = y[k];
  if (count > 0) GEO_XYToModelExact(file, count, pixels.data(), model.data(), status.data());
  for (size_t k = 0; k < count; ++k) {
    lat[k] = lon[k] = NAN;
    if (status[k] != GEO_EXACT_OK) continue;
    const PJ_COORD out = proj_trans(operation, PJ_FWD, proj_coord(model[2 * k], model[2 * k + 1], 0, 0));
    if (!std::isfinite(out.lp.lam) || !std::isfinite(out.lp.phi) || std::fabs(out.lp.phi) > 90.0) continue;
    lon[k] = out.lp.lam;
    lat[k] = out.lp.phi;
  }
  return true;
}

}  // namespace vl
