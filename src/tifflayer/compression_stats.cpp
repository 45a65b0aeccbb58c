// How well an image compressed while it was written, as a ratio and a line of text.
#include <fcntl.h>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <tiff60vl/tifflayer.h>

#include "tifflayer/compression_tables.h"

namespace {

// The a:b shown for a compressed/uncompressed ratio r <= 1. Nothing compressed yet (r = 0) shows
// as 1:0, and a ratio too large for the text's integer is held at its largest value.
void ratio_terms(float r, int& a, int& b) {
  if (!(r > 0.0f)) {
    a = 1;
    b = 0;
  } else if (r < 0.5f) {
    // Rounded in float, as the ratio is: 0.4f holds 0.40000000596, whose inverse in double falls just
    // short of 2.5 and would round down where the float inverse, 2.5 exactly, rounds up to 3.
    const float inverse = std::floor(1.0f / r + 0.5f);
    a = inverse < 2147483648.0f ? static_cast<int>(inverse) : INT_MAX;
    b = 1;
  } else if (r > 2.0f / 3.0f) {
    a = 1;
    b = 1;
  } else if (r < 4.0f / 7.0f) {
    a = 2;
    b = 1;
  } else {
    a = 3;
    b = 2;
  }
}

// Bytes of encoded strips or tiles written to the file so far.
uint64_t compressed_so_far(TIFF* tif) {
  if (TIFFGetMode(tif) == O_RDONLY) return 0;
  const uint32_t striles = TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  uint64_t sum = 0;
  for (uint32_t i = 0; i < striles; ++i) sum += TIFFGetStrileByteCount(tif, i);
  return sum;
}

}  // namespace

extern "C" {

TIFF60VL_API float CalcCompStats(uint32_t uncompressed, uint32_t compressed, char* text) {
  // An empty image has no ratio: it counts as nothing compressed, or as expanded when bytes were written.
  const float r = uncompressed != 0 ? static_cast<float>(compressed) / static_cast<float>(uncompressed)
                  : compressed != 0 ? HUGE_VALF
                                    : 0.0f;
  if (text == nullptr) return r;
  char* end = text + std::strlen(text);
  if (end == text) end += std::sprintf(end, " Comp Stats:\n  ");
  if (compressed > uncompressed) {
    std::sprintf(end, "File EXPANDED: 'Compressed' size %f larger than original\n", static_cast<double>(r));
  } else {
    int a = 1;
    int b = 1;
    ratio_terms(r, a, b);
    std::sprintf(end, "File compressed to %f of original: @ %d:%d (%d/%dKB)\n", static_cast<double>(r), a, b,
                 static_cast<int>(uncompressed / 1024), static_cast<int>(compressed / 1024));
  }
  return r;
}

TIFF60VL_API float CalcTIFFCompStats(TIFF* file, char* text) {
  if (file == nullptr) return 0.0f;
  uint32_t length = 0;
  uint16_t compression = 1;
  ::TIFFGetField(file, TIFFTAG_IMAGELENGTH, &length);
  ::TIFFGetFieldDefaulted(file, TIFFTAG_COMPRESSION, &compression);
  const uint64_t uncompressed = static_cast<uint64_t>(TIFFScanlineSize64(file)) * length;
  const uint64_t compressed = compressed_so_far(file);
  if (text != nullptr)
    std::sprintf(text + std::strlen(text), " Comp Stats for %s:\n  ", vl::compression_name(compression));
  return CalcCompStats(static_cast<uint32_t>(uncompressed), static_cast<uint32_t>(compressed), text);
}

}  // extern "C"
