// Palette entry layouts and the converters between them and from a TIFF ColorMap.
#include <tiff60vl/writer.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace {

constexpr int32_t kMaxEntries = 256;

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Byte positions of red, green and blue inside one entry, and the entry's size.
struct LayoutInfo {
  int32_t size;
  int32_t red, green, blue;
};

// clang-format off
constexpr std::array<LayoutInfo, 5> kLayouts{{
  // size red green blue
  {4, 0, 1, 2},  // TIFFPaletteRGBPad
  {4, 2, 1, 0},  // TIFFPaletteBGRPad
  {3, 0, 1, 2},  // TIFFPaletteRGB
  {3, 2, 1, 0},  // TIFFPaletteBGR
  {4, 1, 2, 3},  // TIFFPalettePadRGB
}};
// clang-format on
static_assert(TIFFPaletteRGBPad == 1 && TIFFPalettePadRGB == 5, "kLayouts is indexed by layout - 1");

const LayoutInfo* layoutOf(int32_t layout) {
  if (layout < TIFFPaletteRGBPad || layout > TIFFPalettePadRGB) return nullptr;
  return &kLayouts[static_cast<size_t>(layout - 1)];
}

Rgb readEntry(const LayoutInfo& layout, const uint8_t* entries, int32_t index) {
  const uint8_t* e = entries + static_cast<ptrdiff_t>(index) * layout.size;
  return {e[layout.red], e[layout.green], e[layout.blue]};
}

void writeEntry(const LayoutInfo& layout, uint8_t* entries, int32_t index, Rgb colour) {
  uint8_t* e = entries + static_cast<ptrdiff_t>(index) * layout.size;
  std::memset(e, 0, static_cast<size_t>(layout.size));
  e[layout.red] = colour.r;
  e[layout.green] = colour.g;
  e[layout.blue] = colour.b;
}

// Counts a palette's used length: one past the last entry that differs from the colour
// before it, so trailing repeats do not count and a palette of one colour gives 1.
class UsedLength {
 public:
  void see(int32_t index, Rgb colour) {
    if (index == 0) {
      previous_ = colour;
    } else if (!(colour == previous_)) {
      previous_ = colour;
      length_ = index + 1;
    }
  }
  int32_t length() const { return length_; }

 private:
  Rgb previous_;
  int32_t length_ = 1;
};

}  // namespace

extern "C" {

int32_t Convert_8Bit_Palettes(int32_t srcLayout, const uint8_t* src, int32_t dstLayout, uint8_t* dst, int32_t count) {
  const LayoutInfo* from = layoutOf(srcLayout);
  const LayoutInfo* to = layoutOf(dstLayout);
  if (!from || !to || count < 0 || count > kMaxEntries) return -1;
  if (count == 0) return 1;
  if (!src || !dst) return -1;

  // Read everything first so that a conversion in place (same buffer) reads unchanged entries.
  std::array<Rgb, kMaxEntries> colours;
  for (int32_t i = 0; i < count; ++i) colours[static_cast<size_t>(i)] = readEntry(*from, src, i);

  UsedLength used;
  for (int32_t i = 0; i < count; ++i) {
    writeEntry(*to, dst, i, colours[static_cast<size_t>(i)]);
    used.see(i, colours[static_cast<size_t>(i)]);
  }
  return used.length();
}

int32_t Convert_TIFF_Palette(TIFF* tif, int32_t layout, uint8_t* out, int32_t* usedLength) {
  const LayoutInfo* to = layoutOf(layout);
  if (!tif || !out || !to) return -1;
  uint16_t photometric = 0;
  if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) != 1 || photometric != PHOTOMETRIC_PALETTE) return -1;
  uint16_t* red = nullptr;
  uint16_t* green = nullptr;
  uint16_t* blue = nullptr;
  if (TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) != 1 || !red || !green || !blue) return -1;

  // libtiff sizes the ColorMap at 2^BitsPerSample entries; a map smaller than 256 must
  // not be read past its end.
  uint16_t bitsPerSample = 1;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
  const int32_t entries = bitsPerSample >= 8 ? kMaxEntries : (1 << bitsPerSample);

  // The colours not seen before, counted from entry 1 on: one less than the distinct colours. Every
  // chart opened with a palette comes through here, so they are counted by sorting, not pairwise.
  std::array<uint32_t, kMaxEntries> keys;
  UsedLength used;
  for (int32_t i = 0; i < entries; ++i) {
    const auto n = static_cast<size_t>(i);
    const Rgb colour{static_cast<uint8_t>(red[n] >> 8), static_cast<uint8_t>(green[n] >> 8),
                     static_cast<uint8_t>(blue[n] >> 8)};
    keys[n] = uint32_t{colour.r} << 16 | uint32_t{colour.g} << 8 | colour.b;
    writeEntry(*to, out, i, colour);
    used.see(i, colour);
  }
  for (int32_t i = entries; i < kMaxEntries; ++i) writeEntry(*to, out, i, Rgb{});
  if (usedLength) *usedLength = used.length();
  const auto end = keys.begin() + entries;
  std::sort(keys.begin(), end);
  return static_cast<int32_t>(std::unique(keys.begin(), end) - keys.begin()) - 1;
}

}  // extern "C"
