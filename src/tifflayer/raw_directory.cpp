// Reading the entries of the current directory straight from the file.
#include "tifflayer/raw_directory.h"

#include <cstring>

namespace vl {
namespace {

// The memcpy lets p sit at any alignment; swap is set when the file's byte order differs from the
// host's.
uint16_t load16(const uint8_t* p, bool swap) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return swap ? static_cast<uint16_t>((v >> 8) | (v << 8)) : v;
}

uint32_t load32(const uint8_t* p, bool swap) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return swap ? __builtin_bswap32(v) : v;
}

}  // namespace

uint32_t type_width(int type) {
  static constexpr uint8_t kWidth[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
  return type >= 1 && type <= 12 ? kWidth[type] : 0;
}

// Reads the two-byte entry count, then all entries in one block. A failed read returns the facts
// with both flags unset, so callers get no separate error.
RawDirectoryFacts scan_current_directory(TiffFileState& st) {
  RawDirectoryFacts facts;
  if (st.tif == nullptr || TIFFIsBigTIFF(st.tif)) return facts;
  const uint64_t offset = TIFFCurrentDirOffset(st.tif);
  const bool swap = TIFFIsByteSwapped(st.tif) != 0;
  uint8_t count_bytes[2];
  if (offset == 0 || !read_at(st, offset, count_bytes, 2)) return facts;
  const uint16_t count = load16(count_bytes, swap);
  std::vector<uint8_t> entries(static_cast<size_t>(count) * 12);
  if (!read_at(st, offset + 2, entries.data(), entries.size())) return facts;
  for (uint16_t i = 0; i < count; ++i) {
    const uint8_t* e = entries.data() + 12 * static_cast<size_t>(i);
    const uint16_t tag = load16(e, swap);
    if (tag == TIFFTAG_VL_MODELPIXELSCALE || tag == TIFFTAG_VL_MODELTIEPOINT || tag == TIFFTAG_VL_MODELTRANSFORMATION)
      facts.has_geotiff_position = true;
    // The first chart header entry wins; a later duplicate leaves it unchanged.
    if (tag == TIFFTAG_VL_CHARTHEADER && !facts.has_chart_header) {
      facts.has_chart_header = true;
      VLDirEntry& entry = facts.chart_header_entry;
      entry.tag = tag;
      entry.type = load16(e + 2, swap);
      entry.count = load32(e + 4, swap);
      // An inline value stays in file order: it is taken as the first bytes.
      std::memcpy(&entry.value, e + 8, 4);
      const uint64_t size = static_cast<uint64_t>(entry.count) * type_width(entry.type);
      // A value over 4 bytes is an offset, which fetch_entry_bytes needs in host order: 10 BYTEs
      // give size 10 and are swapped, 4 BYTEs stay as stored.
      if (size > 4 || type_width(entry.type) == 0) entry.value = load32(e + 8, swap);
    }
  }
  return facts;
}

bool fetch_entry_bytes(TiffFileState& st, const VLDirEntry& entry, std::vector<uint8_t>& bytes) {
  // A wider type is still read as count bytes of stored header.
  const uint64_t n = entry.count;
  // The width decides between inline and offset, not how much is copied: 3 SHORTs make 6, so 3
  // bytes are read at the offset.
  const uint64_t size = n * (type_width(entry.type) == 0 ? 1 : type_width(entry.type));
  // Checking the count against the file size before the resize keeps a damaged count from causing
  // a huge allocation.
  if (n == 0 || n > file_size(st)) return false;
  bytes.resize(static_cast<size_t>(n));
  if (size <= 4) {
    std::memcpy(bytes.data(), &entry.value, static_cast<size_t>(n));
    return true;
  }
  return read_at(st, entry.value, bytes.data(), bytes.size());
}

}  // namespace vl
