// The raw header record of RML and PCX chart files, read from bytes of a known size.
#pragma once

#include <tiff60vl/georef.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vl {

/// Field positions of the record (little-endian); see docs/formats/rml-pcx-record.md.
inline constexpr size_t kRmlTitle = 0;          // char[80]
inline constexpr size_t kRmlTitleSize = 80;
inline constexpr size_t kRmlChartNumber = 80;   // char[7]: up to 7 alphanumerics; byte 87 the inset character
inline constexpr size_t kRmlChartNumberSize = 8;
inline constexpr size_t kRmlScale = 88;         // int32
inline constexpr size_t kRmlWidth = 92;         // int32
inline constexpr size_t kRmlHeight = 96;        // int32
inline constexpr size_t kRmlEdition = 100;      // int16
inline constexpr size_t kRmlResolution = 102;   // int16, pixels per inch
inline constexpr size_t kRmlBoundaryCount = 104;  // int16
inline constexpr size_t kRmlRefPointCount = 106;  // int16
inline constexpr size_t kRmlPoints = 108;       // boundaries, then reference points: RefPoint each
inline constexpr int16_t kRmlMaxPoints = 64;

struct RmlRecord {
  std::string title;
  std::string chartNumber;
  std::string insetText;  // the inset character, or empty
  int32_t insetNumber = 0;
  int32_t scale = 0;
  int32_t width = 0;
  int32_t height = 0;
  int16_t edition = 0;
  int16_t resolution = 0;
  std::vector<RefPoint> boundaries;
  std::vector<RefPoint> refPoints;
};

/// Reads size bytes of a record; false with the reason when they do not hold one.
bool readRmlRecord(const uint8_t* bytes, size_t size, RmlRecord& out, std::string& reason);

}  // namespace vl
