// Whether the GeoKeys written for a CRS read back as that CRS, through the reader itself.
#include "geotiff/crs_to_keys.h"
#include "geotiff/exact_model.h"

#include <tiff60vl/geotiff.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace vl {

bool keysReadBack(const std::vector<GeoKeyToWrite>& keys, std::string& why) {
  GeoTIFFDataDesc* set = geoKeySetOf(keys);
  uint16_t* directory = set != nullptr ? GetGeoKeyDirFromAttribs(set) : nullptr;
  if (directory == nullptr) {
    FreeGeoTIFFDataDesc(set);
    why = "no memory for its GeoKeys";
    return false;
  }
  // One tie point and a pixel scale: the CRS is what is asked of the reader, not the placing.
  const double tie[6] = {0, 0, 0, 0, 0, 0};
  const double scale[3] = {1, 1, 0};
  GeoTIFFValues values;
  values.keys = directory;
  values.keyWords = 4u * (static_cast<size_t>(directory[3]) + 1u);
  values.doubles = set->pDoubles;
  values.doubleCount = static_cast<size_t>(std::max(GetNumDoubleParams(set), 0));
  values.ascii = GetASCIIParamString(set);
  values.asciiLength = static_cast<size_t>(std::max(GetTotalASCIIParamLen(set), 0));
  values.tiePoints = tie;
  values.tieCount = 1;
  values.pixelScale = scale;
  ExactModel model;
  const bool resolved = resolveExactModel(values, model, why);
  std::free(directory);
  FreeGeoTIFFDataDesc(set);
  if (!resolved) {
    why = "its GeoKeys would not read back (" + why + ")";
    return false;
  }
  return true;
}

}  // namespace vl
