// The entries of one directory of a classic TIFF file's bytes, as patch needs to know them before it writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vl {

struct TiffEntry {
  uint16_t tag = 0;
  uint16_t type = 0;
  uint32_t count = 0;
  uint64_t valueAt = 0;  // where the value bytes lie: the entry's value field, or the offset it holds
};

/// Width in bytes of a TIFF type, 0 for an unknown type.
inline uint32_t tiffTypeWidth(uint16_t type) {
  static constexpr uint8_t kWidths[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 0, 0, 8, 8, 8};
  return type < sizeof kWidths ? kWidths[type] : 0;
}

inline const char* tiffTypeName(uint16_t type) {
  static constexpr const char* kNames[] = {"?",        "BYTE",   "ASCII", "SHORT",     "LONG",  "RATIONAL",
                                           "SBYTE",    "UNDEFINED", "SSHORT", "SLONG", "SRATIONAL", "FLOAT",
                                           "DOUBLE",   "IFD",   "?",     "?",         "LONG8", "SLONG8", "IFD8"};
  return type < sizeof kNames / sizeof kNames[0] ? kNames[type] : "unknown";
}

/// The name of a baseline, extension, GeoTIFF or chart tag; null for another.
inline const char* tiffTagName(uint16_t tag) {
  struct Name {
    uint16_t tag;
    const char* name;
  };
  static constexpr Name kNames[] = {
      {254, "NewSubfileType"}, {255, "SubfileType"}, {256, "ImageWidth"}, {257, "ImageLength"},
      {258, "BitsPerSample"}, {259, "Compression"}, {262, "PhotometricInterpretation"}, {263, "Threshholding"},
      {266, "FillOrder"}, {269, "DocumentName"}, {270, "ImageDescription"}, {271, "Make"}, {272, "Model"},
      {273, "StripOffsets"}, {274, "Orientation"}, {277, "SamplesPerPixel"}, {278, "RowsPerStrip"},
      {279, "StripByteCounts"}, {280, "MinSampleValue"}, {281, "MaxSampleValue"}, {282, "XResolution"},
      {283, "YResolution"}, {284, "PlanarConfiguration"}, {285, "PageName"}, {290, "GrayResponseUnit"},
      {296, "ResolutionUnit"}, {297, "PageNumber"}, {305, "Software"}, {306, "DateTime"}, {315, "Artist"},
      {316, "HostComputer"}, {317, "Predictor"}, {320, "ColorMap"}, {322, "TileWidth"}, {323, "TileLength"},
      {324, "TileOffsets"}, {325, "TileByteCounts"}, {332, "InkSet"}, {338, "ExtraSamples"}, {339, "SampleFormat"},
      {347, "JPEGTables"}, {529, "YCbCrCoefficients"}, {530, "YCbCrSubSampling"}, {531, "YCbCrPositioning"},
      {532, "ReferenceBlackWhite"}, {33432, "Copyright"}, {33550, "ModelPixelScaleTag"},
      {33922, "ModelTiepointTag"}, {34264, "ModelTransformationTag"}, {34735, "GeoKeyDirectoryTag"},
      {34736, "GeoDoubleParamsTag"}, {34737, "GeoAsciiParamsTag"}, {34968, "ChartHeader"},
      {42112, "GDAL_METADATA"}, {42113, "GDAL_NODATA"},
  };
  for (const Name& n : kNames)
    if (n.tag == tag) return n.name;
  return nullptr;
}

/// The entries of directory `index` (counted from 0 along the chain). False with the reason in
/// error when the bytes are not a classic TIFF file (nor a BigTIFF, with `bigtiff`), or the directory is not
/// there or not whole.
inline bool readTiffEntries(const uint8_t* bytes, size_t size, int index, std::vector<TiffEntry>& entries,
                            std::string& error, int* directories = nullptr, bool bigtiff = false) {
  entries.clear();
  if (size < 8 || !((bytes[0] == 'I' && bytes[1] == 'I') || (bytes[0] == 'M' && bytes[1] == 'M')))
    return error = "not a TIFF file", false;
  const bool big = bytes[0] == 'M';
  auto u16 = [&](uint64_t at) {
    return static_cast<uint16_t>(big ? bytes[at] << 8 | bytes[at + 1] : bytes[at] | bytes[at + 1] << 8);
  };
  auto u32 = [&](uint64_t at) {
    return big ? uint32_t{u16(at)} << 16 | u16(at + 2) : uint32_t{u16(at)} | uint32_t{u16(at + 2)} << 16;
  };
  auto holds = [&](uint64_t at, uint64_t n) { return at <= size && n <= size - at; };
  auto u64 = [&](uint64_t at) {
    return big ? uint64_t{u32(at)} << 32 | u32(at + 4) : uint64_t{u32(at)} | uint64_t{u32(at + 4)} << 32;
  };
  if (u16(2) == 43 && bigtiff && size >= 16 && u16(4) == 8) {
    // 8-byte counts and offsets, 20-byte entries, values of up to 8 bytes in the entry.
    uint64_t at_dir = u64(8);
    for (int i = 0;; ++i) {
      if (at_dir == 0) {
        if (directories != nullptr) *directories = i;
        return error = "the file has " + std::to_string(i) + " director" + (i == 1 ? "y" : "ies"), false;
      }
      if (!holds(at_dir, 8) || u64(at_dir) > size / 20 || !holds(at_dir + 8, 20 * u64(at_dir) + 8))
        return error = "directory " + std::to_string(i) + " lies outside the file", false;
      if (i == index) break;
      if (static_cast<uint64_t>(i) > size / 16) return error = "the directory chain loops", false;
      at_dir = u64(at_dir + 8 + 20 * u64(at_dir));
    }
    const uint64_t n = u64(at_dir);
    for (uint64_t i = 0; i < n; ++i) {
      const uint64_t at = at_dir + 8 + 20 * i;
      const uint64_t count = u64(at + 4);
      TiffEntry e{u16(at), u16(at + 2), static_cast<uint32_t>(count > 0xFFFFFFFFull ? 0xFFFFFFFFull : count), at + 12};
      if (uint64_t{tiffTypeWidth(e.type)} * e.count > 8) e.valueAt = u64(at + 12);
      entries.push_back(e);
    }
    return true;
  }
  if (u16(2) == 43) return error = "a BigTIFF file, whose directories cannot be patched in place", false;
  if (u16(2) != 42) return error = "not a TIFF file (version " + std::to_string(u16(2)) + ")", false;
  uint64_t dir = u32(4);
  for (int i = 0;; ++i) {
    if (dir == 0) {
      if (directories != nullptr) *directories = i;
      if (i == 0) return error = "the file has no directory", false;
      return error = "the file has " + std::to_string(i) + " director" + (i == 1 ? "y" : "ies") + "; index " +
                     std::to_string(index) + " is beyond the last (they are counted from 0 to " + std::to_string(i - 1) + ")",
             false;
    }
    if (!holds(dir, 2) || !holds(dir + 2, 12ull * u16(dir) + 4))
      return error = "directory " + std::to_string(i) + " lies outside the file", false;
    if (i == index) break;
    // A chain longer than the file could hold directories is a loop.
    if (static_cast<uint64_t>(i) > size / 6) return error = "the directory chain loops", false;
    dir = u32(dir + 2 + 12ull * u16(dir));
  }
  const uint16_t n = u16(dir);
  for (uint16_t i = 0; i < n; ++i) {
    const uint64_t at = dir + 2 + 12ull * i;
    TiffEntry e{u16(at), u16(at + 2), u32(at + 4), at + 8};
    if (uint64_t{tiffTypeWidth(e.type)} * e.count > 4) e.valueAt = u32(at + 8);
    entries.push_back(e);
  }
  return true;
}

/// Up to limit values of a numeric entry (rationals as their quotient), or its text for ASCII. False
/// when the values lie outside the bytes or the type is not one of TIFF's.
inline bool readTiffValues(const uint8_t* bytes, size_t size, const TiffEntry& e, uint32_t limit,
                           std::vector<double>& values, std::string& text) {
  values.clear();
  text.clear();
  const uint32_t width = tiffTypeWidth(e.type);
  if (width == 0 || size < 2) return false;
  const uint64_t total = uint64_t{width} * e.count;
  if (e.valueAt > size || total > size - e.valueAt) return false;
  const uint8_t* p = bytes + e.valueAt;
  if (e.type == 2) {
    text.assign(reinterpret_cast<const char*>(p), static_cast<size_t>(total));
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return true;
  }
  const bool big = bytes[0] == 'M';
  auto word = [&](const uint8_t* q, int n) {
    uint64_t v = 0;
    for (int k = 0; k < n; ++k) v |= uint64_t{q[big ? n - 1 - k : k]} << (8 * k);
    return v;
  };
  const uint32_t n = e.count < limit ? e.count : limit;
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* q = p + uint64_t{width} * i;
    double v = 0;
    switch (e.type) {
      case 1: case 7: v = q[0]; break;
      case 6: v = static_cast<int8_t>(q[0]); break;
      case 3: v = static_cast<double>(word(q, 2)); break;
      case 8: v = static_cast<int16_t>(word(q, 2)); break;
      case 4: case 13: v = static_cast<double>(word(q, 4)); break;
      case 9: v = static_cast<int32_t>(word(q, 4)); break;
      case 5: {
        const double d = static_cast<double>(word(q + 4, 4));
        v = d != 0 ? static_cast<double>(word(q, 4)) / d : 0.0;
        break;
      }
      case 10: {
        const double d = static_cast<int32_t>(word(q + 4, 4));
        v = d != 0 ? static_cast<int32_t>(word(q, 4)) / d : 0.0;
        break;
      }
      case 11: {
        const uint32_t bits = static_cast<uint32_t>(word(q, 4));
        float f;
        std::memcpy(&f, &bits, 4);
        v = f;
        break;
      }
      case 12: {
        const uint64_t bits = word(q, 8);
        std::memcpy(&v, &bits, 8);
        break;
      }
      default: v = static_cast<double>(word(q, static_cast<int>(width))); break;
    }
    values.push_back(v);
  }
  return true;
}

}  // namespace vl
