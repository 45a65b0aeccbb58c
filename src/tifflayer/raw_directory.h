// Looking at the current directory of an open file as the file stores it.
#pragma once

#include <cstdint>
#include <vector>

#include <tiff60vl/tifflayer.h>

#include "tifflayer/file_state.h"

namespace vl {

struct RawDirectoryFacts {
  bool has_geotiff_position = false;  // a ModelPixelScale, ModelTiePoint or ModelTransformation entry
  bool has_chart_header = false;
  VLDirEntry chart_header_entry{};  // in host byte order
};

// What the entries of the current directory say, read from the file (classic TIFF only).
RawDirectoryFacts scan_current_directory(TiffFileState& state);

// The bytes of an entry's value (count x type width), inline or at its offset; false when outside the file.
bool fetch_entry_bytes(TiffFileState& state, const VLDirEntry& entry, std::vector<uint8_t>& bytes);

// Width in bytes of a TIFF type, 0 for types outside 1 to 12.
uint32_t type_width(int type);

}  // namespace vl
