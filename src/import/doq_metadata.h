// The USGS DOQ keyword header ("BEGIN_USGS_DOQ_HEADER" ... "END_USGS_HEADER"), read from bytes of a known size.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vl {

struct DoqDate {
  int32_t year = 0, month = 0, day = 0;
  bool set() const { return year != 0; }
};

struct DoqMetadata {
  std::string fileName, quadrangle, quadrant, datum, coordinateSystem, units, agency, producer;
  double west = 0, east = 0, north = 0, south = 0;
  DoqDate production, sourceImage;
  int32_t bitsPerPixel = 0;
  int32_t samples = 0, lines = 0;
  int32_t zone = 0;
  double resolution = 0;
  double originX = 0, originY = 0;
  std::array<std::array<double, 2>, 4> corners{};  // NW, NE, SE, SW quad corners (x, y)
};

/// Reads the keyword header in bytes; false with the reason (naming the line) when it is not a usable one.
bool readDoqMetadata(const uint8_t* bytes, size_t size, DoqMetadata& out, std::string& reason);

}  // namespace vl
