// The entries of one directory of a classic TIFF file's bytes, as patch needs to know them before it writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vlcli {

struct TiffEntry {
  uint16_t tag = 0;
  uint16_t type = 0;
  uint32_t count = 0;
};

/// The entries of directory `index` (counted from 0 along the chain). False with the reason in
/// error when the bytes are not a classic TIFF file, or the directory is not there or not whole.
inline bool readTiffEntries(const uint8_t* bytes, size_t size, int index, std::vector<TiffEntry>& entries,
                            std::string& error) {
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
  if (u16(2) == 43) return error = "a BigTIFF file, whose directories cannot be patched in place", false;
  if (u16(2) != 42) return error = "not a TIFF file (version " + std::to_string(u16(2)) + ")", false;
  uint64_t dir = u32(4);
  for (int i = 0;; ++i) {
    if (dir == 0) {
      return error = "the file has " + std::to_string(i) + " director" + (i == 1 ? "y" : "ies") + "; index " +
                     std::to_string(index) + " is beyond the last (give --index 0.." + std::to_string(i - 1) + ")",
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
    entries.push_back({u16(at), u16(at + 2), u32(at + 4)});
  }
  return true;
}

}  // namespace vlcli
