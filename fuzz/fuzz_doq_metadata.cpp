// Fuzz target: arbitrary bytes as a DOQ keyword header (and, split at the first 0xFF byte, a palette file);
// a header or null with the reason in the last-error text.
#include <tiff60vl/frame.h>
#include <tiff60vl/header.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "import/builders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  static const bool hooks = TIFLib_UseBuiltinGeorefHooks() == 1;
  (void)hooks;
  const uint8_t* split = static_cast<const uint8_t*>(std::memchr(data, 0xFF, size));
  const size_t metaSize = split ? static_cast<size_t>(split - data) : size;
  std::vector<uint8_t> meta(data, data + metaSize);
  std::vector<char> palette;
  if (split) palette.assign(split + 1, data + size);
  else palette = {'1', ' ', '2', ' ', '3', '\n'};
  Reset_TIFFErrorString();
  auto* h = static_cast<VelmoraPrivHeaders*>(vl::buildFromMetaDataBytes(
      metaSize ? meta.data() : nullptr, metaSize, palette.empty() ? nullptr : palette.data(), palette.size(), "a.sph",
      nullptr, nullptr));
  if (h == nullptr) {
    if (RetrieveTIFFErrorString(nullptr)[0] == '\0') __builtin_trap();
    return 0;
  }
  if (h == reinterpret_cast<VelmoraPrivHeaders*>(~uintptr_t{0})) __builtin_trap();
  RefPoint pt{0, 0, 1.0, 1.0};
  GEO_XYToLatLon2(&pt, h);
  FreeVelmoraHeaderMem(h);
  return 0;
}
