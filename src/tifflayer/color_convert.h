// 24-bit to palette-index conversion: the 32 x 32 x 32 index table, its cache file, nearest colour, diffusion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vl {

inline constexpr size_t kIndexTableSize = 32768;
inline constexpr size_t kPaletteBytes = 256 * 3;

// CRC of the palette laid out as 256 entries B, G, R, 0 (reflected, polynomial 0xEDB88320, start 0, no final xor).
uint32_t palette_crc(const uint8_t* rgb_palette);

// For every cell (r, g, b) of 0..31 the palette index nearest to (8r, 8g, 8b), the lowest index on ties.
void build_index_table(const uint8_t* rgb_palette, uint8_t* table);

// The table from "<CRC>.HIX" in `folder`, else built and written there. False only when the table could not
// be had at all (never: a table is always built); `written` tells whether a file was written.
void load_or_build_index_table(const uint8_t* rgb_palette, const std::string& folder, uint8_t* table,
                               bool* written = nullptr);

// A stand-in for load_or_build_index_table, for harnesses that drive the palette views over a great many
// palettes and need neither exact tables nor their cache files; null (the default) restores the real one.
// Set it before any file is opened.
using IndexTableSource = void (*)(const uint8_t* rgb_palette, uint8_t* table);
void set_index_table_source(IndexTableSource source);

// The index-table file name of a palette in `folder`.
std::string index_table_path(const std::string& folder, uint32_t crc);

inline uint8_t nearest_index(const uint8_t* table, const uint8_t* rgb) {
  return table[((rgb[0] >> 3) << 10) | ((rgb[1] >> 3) << 5) | (rgb[2] >> 3)];
}

// One index per pixel of w x h 24-bit pixels.
void convert_nearest(const uint8_t* rgb, uint8_t* out, size_t pixels, const uint8_t* table);
// Error diffusion to the right, below and below-right; `rgb` is used as the working buffer and changes.
void convert_diffused(uint8_t* rgb, uint8_t* out, uint32_t width, uint32_t height, const uint8_t* table,
                      const uint8_t* rgb_palette);

}  // namespace vl
