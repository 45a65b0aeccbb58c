// Lays a new version-2 chart header out in one block: fixed part, then variable data behind it.
#pragma once

#include <tiff60vl/header.h>
#include <tiff60vl/import.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vl {

/// Every builder of a version-2 header fills one of these. Nothing is ever written past the
/// block: a piece that does not fit marks the layout as overflowed and is not placed.
class HeaderLayout2 {
 public:
  /// Allocates a zeroed block of size bytes (8-aligned) and lays an empty version-2 record in it.
  explicit HeaderLayout2(size_t size);
  ~HeaderLayout2();
  HeaderLayout2(const HeaderLayout2&) = delete;
  HeaderLayout2& operator=(const HeaderLayout2&) = delete;

  bool allocated() const { return m_block != nullptr; }
  bool overflowed() const { return m_overflow; }
  ImageHeader2& fixed() { return reinterpret_cast<VelmoraPrivHeaders*>(m_block)->V2; }
  VelmoraPrivHeaders* header() { return reinterpret_cast<VelmoraPrivHeaders*>(m_block); }
  size_t used() const { return m_used; }

  /// Moves the end of the laid-out data to the next multiple of n.
  void align(size_t n);
  /// Room for bytes at the end of the laid-out data, or null (and overflowed) when they do not fit.
  std::byte* take(size_t bytes);
  /// Points a reference field at a place inside the block (or at none).
  void refer(VLField field, const void* target);

  /// A palette block (version word, count, then count 4-byte entries copied from entries, or zeros).
  void placePalette(const uint8_t* entries, int16_t count);
  /// The texts of the set, in the order every builder lays them, each field receiving its text's place.
  void placeTexts(const HeaderStringSet& texts);
  /// count points copied from source (zeros when source is null); the field refers to them.
  RefPoint* placePoints(VLField field, const RefPoint* source, size_t count);

  /// Hands the header over; the layout forgets it.
  VelmoraPrivHeaders* release();

 private:
  std::byte* m_block = nullptr;
  size_t m_size = 0;
  size_t m_used = 0;
  bool m_overflow = false;
};

/// Fixed-part size of a version-2 header rounded to 8, plus a 256-entry palette block.
inline constexpr size_t kFixedAndPalette2 = VL_HEADER2_SIZE + 4 + 256 * 4;
/// Slack for the alignments between the pieces a builder lays down.
inline constexpr size_t kAlignmentSlack = 32;

/// The value all-bits-set that the dispatcher returns for a malformed request or an overflowed layout.
inline void* malformedRequest() { return reinterpret_cast<void*>(~uintptr_t{0}); }

}  // namespace vl
