// The code tables of the header version conversion: projection and sounding datum numbers of version 2.
#pragma once

#include <array>
#include <cstdint>

namespace vl {

/// A code of up to four characters, the first in the most significant byte, unused bytes 0.
constexpr uint32_t charCode(const char* text) {
  uint32_t code = 0;
  for (int i = 0; i < 4; ++i) {
    const auto c = static_cast<uint8_t>(text[i]);
    if (c == 0) break;
    code |= static_cast<uint32_t>(c) << (24 - 8 * i);
  }
  return code;
}

struct ProjectionNumberRange {
  int32_t first;
  int32_t last;
  uint32_t code;
};

// Version-2 projection numbers with a projection code of their own; the listed rest are "ZY".
// clang-format off
inline constexpr std::array<ProjectionNumberRange, 21> kProjectionCodes = {{
  {2, 2, charCode("MC")},    {3, 3, charCode("TC")},    {4, 4, charCode("OC")},   {10, 10, charCode("CC")},
  {15, 15, charCode("MH")},  {17, 17, charCode("CP")},  {18, 18, charCode("LE")}, {20, 20, charCode("AC")},
  {23, 23, charCode("PH")},  {55, 55, charCode("PH")},  {26, 26, charCode("BF")}, {29, 29, charCode("SA")},
  {49, 49, charCode("RX")},  {53, 53, charCode("GN")},  {57, 57, charCode("AL")}, {58, 58, charCode("AK")},
  {93, 96, charCode("VA")},  {99, 99, charCode("SX")},  {101, 101, charCode("*U")},
  {102, 102, charCode("PG")}, {103, 103, charCode("SD")},
}};
// clang-format on

inline constexpr uint32_t kProjectionOther = charCode("ZY");
inline constexpr uint32_t kProjectionUndefined = charCode("UND");

/// The projection code of a version-2 projection number.
constexpr uint32_t projectionCodeOfNumber(int32_t number) {
  for (const ProjectionNumberRange& r : kProjectionCodes)
    if (number >= r.first && number <= r.last) return r.code;
  if ((number >= 1 && number <= 106) || number == 501) return kProjectionOther;
  return kProjectionUndefined;
}
static_assert(projectionCodeOfNumber(2) == charCode("MC") && projectionCodeOfNumber(0) == kProjectionUndefined);
static_assert(projectionCodeOfNumber(1) == kProjectionOther && projectionCodeOfNumber(501) == kProjectionOther);
static_assert(projectionCodeOfNumber(107) == kProjectionUndefined && projectionCodeOfNumber(95) == charCode("VA"));

/// The sounding datum code of a version-2 sounding datum number.
constexpr uint32_t soundingDatumCodeOfNumber(int32_t number) {
  switch (number) {
    case -1: case 0: return charCode("ZZZ");
    case 5000: return charCode("MSL");
    case 5002: return charCode("MLW");
    default: return charCode("ZYX");
  }
}

}  // namespace vl
