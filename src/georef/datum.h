// Internal datum helpers shared by the datum sources, their tests and fuzz targets.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include <tiff60vl/georef.h>

namespace vl {

/// Case-blind comparison of the first n characters of a and b (both at least n long).
bool EqualNoCase(std::string_view a, std::string_view b);

/// What the header of a datum-shift file says about the data behind it.
struct ShiftFileHeader {
  DateRec date{};
  DateRec secondDate{};
  int32_t dataOffset = 0;
  int32_t dataLines = 0;
};

/// Reads the header lines of a datum-shift file from its bytes. False for a malformed
/// header; header is then partly filled.
bool ScanDatumShiftHeader(std::span<const char> bytes, char terminator, char separator, ShiftFileHeader& header);

}  // namespace vl
