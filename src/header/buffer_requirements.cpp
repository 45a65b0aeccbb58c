// Room a caller must leave around a decode buffer, by the open file's compression scheme.
#include <tiff60vl/header.h>

#include <tiffio.h>

namespace {
// Scheme 32542 hands back its pixels behind a 512-byte prelude.
constexpr uint16_t kIndexedScheme = 32542;
constexpr int32_t kIndexedPrelude = 512;
}  // namespace

extern "C" {

int32_t TIFGetBuffPreludeRequirements(TIFF* tif) {
  if (tif == nullptr) return 0;
  uint16_t scheme = 0;
  if (TIFFGetField(tif, TIFFTAG_COMPRESSION, &scheme) != 1) return 0;
  return scheme == kIndexedScheme ? kIndexedPrelude : 0;
}

int32_t TIFGetBuffPostludeRequirements(TIFF* tif) {
  (void)tif;
  return 0;
}

}  // extern "C"
