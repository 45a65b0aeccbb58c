// Fuzz target: a CRS text as a description gives it (PROJ string, WKT, PROJJSON), written as GeoKeys and read
// back through the same method table, as a save and a later open do.
#include "geotiff/crs_to_keys.h"
#include "geotiff/exact_model.h"
#include "geotiff/proj_operations.h"

#include <tiff60vl/geotiff.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  PJ_CONTEXT* ctx = vl::projContext();
  if (ctx == nullptr) return 0;
  vl::PjPtr crs(proj_create(ctx, text.c_str()));
  if (!crs) return 0;
  std::vector<vl::GeoKeyToWrite> keys;
  std::string why;
  if (!vl::geoKeysFromCrs(ctx, crs.get(), keys, why)) return 0;
  GeoTIFFDataDesc* set = vl::geoKeySetOf(keys);
  if (set == nullptr) return 0;
  uint16_t* directory = GetGeoKeyDirFromAttribs(set);
  if (directory != nullptr) {
    const double tie[6] = {0, 0, 0, 500000, 5000000, 0};
    const double scale[3] = {10, 10, 0};
    vl::GeoTIFFValues values;
    values.keys = directory;
    values.keyWords = 4u * (static_cast<size_t>(directory[3]) + 1u);
    values.doubles = set->pDoubles;
    values.doubleCount = static_cast<size_t>(GetNumDoubleParams(set));
    values.ascii = GetASCIIParamString(set);
    values.asciiLength = static_cast<size_t>(GetTotalASCIIParamLen(set));
    values.tiePoints = tie;
    values.tieCount = 1;
    values.pixelScale = scale;
    vl::ExactModel model;
    if (vl::resolveExactModel(values, model, why)) {
      vl::setModelImage(model, 100, 100);
      double lat = 0, lon = 0;
      vl::pixelToGeographic(model, 50, 50, lat, lon);
    }
    std::free(directory);
  }
  FreeGeoTIFFDataDesc(set);
  return 0;
}
