// How the directory writer reaches a GeoKey set: the key directory and parameter stores built from it.
#include <cstdlib>
#include <cstring>

#include <tiff60vl/geotiff.h>

#include "tifflayer/layer_memory.h"
#include "tifflayer/layer_seams.h"
#include "writer/writer_internal.h"

namespace vl {
namespace {

uint16_t* key_directory(GeoTIFFDataDesc* set, uint32_t* words) {
  uint16_t* array = GetGeoKeyDirFromAttribs(set);
  if (array == nullptr) return nullptr;
  const uint32_t n = 4u * (static_cast<uint32_t>(array[3]) + 1u);
  // The directory record releases its copy with the layer's allocator.
  auto* copy = static_cast<uint16_t*>(layer_alloc(n * sizeof(uint16_t), 2));
  if (copy != nullptr) std::memcpy(copy, array, n * sizeof(uint16_t));
  std::free(array);
  if (copy != nullptr) *words = n;
  return copy;
}

uint32_t num_double_params(GeoTIFFDataDesc* set) {
  const int32_t n = GetNumDoubleParams(set);
  return n > 0 ? static_cast<uint32_t>(n) : 0;
}
const double* double_params(GeoTIFFDataDesc* set) { return set != nullptr ? set->pDoubles : nullptr; }
uint32_t ascii_length(GeoTIFFDataDesc* set) {
  const int32_t n = GetTotalASCIIParamLen(set);
  return n > 0 ? static_cast<uint32_t>(n) : 0;
}
const char* ascii_params(GeoTIFFDataDesc* set) { return GetASCIIParamString(set); }

constexpr GeoKeySetAccess kAccess = {key_directory, num_double_params, double_params,
                                     ascii_length,  ascii_params,      FreeGeoTIFFDataDesc};

}  // namespace

void ensure_geokey_access() {
  if (geokey_set_access() == nullptr) set_geokey_set_access(&kAccess);
}

}  // namespace vl
