// Fuzz target: the georeference evaluators and the fit on coefficient blocks and points from
// stored headers, which a hostile file fills with any doubles (NaN, infinities, huge values).
#include <tiff60vl/georef.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

template <typename T>
bool take(const uint8_t*& data, size_t& size, T& out) {
  if (size < sizeof out) return false;
  std::memcpy(&out, data, sizeof out);
  data += sizeof out;
  size -= sizeof out;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GeoStructs blocks;
  double phase = 0;
  int32_t mode[4] = {};
  if (!take(data, size, blocks) || !take(data, size, phase) || !take(data, size, mode)) return 0;

  RefPoint points[256];
  int32_t count = 0;
  while (count < 256 && take(data, size, points[count])) ++count;

  for (int32_t i = 0; i < count; ++i) {
    RefPoint p = points[i];
    GEO_XYToLatLonPriv3(&p, &blocks.V3, phase);
    GEO_LatLonToXYPriv3(&p, &blocks.V3, phase);
    GEO_XYToLatLonPriv2(&p, &blocks.V2, phase);
    GEO_LatLonToXYPriv2NoTest(&p, &blocks.V2, phase);
  }
  RefPoint residuals[256];
  GeoStruct3 fitted3;
  GeoStruct2 fitted2;
  // Counts of 0 and 1 exercise the refusals.
  GEO_Transform3(count, points, residuals, &fitted3, phase, mode[1] & 3, mode[2] % 7, mode[3] % 7, mode[0]);
  GEO_Transform2(count, points, residuals, &fitted2, phase, mode[1] & 3, mode[2] % 7, mode[3] % 7, mode[0]);
  return 0;
}
