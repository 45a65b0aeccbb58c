// Projection names found at the start of imported projection texts, with their two-letter codes.
#pragma once

#include <cstdint>
#include <iterator>
#include <string_view>

namespace vl::datum_tables {

struct ProjectionNameRow {
  std::string_view name;
  uint32_t code;
};

// clang-format off
inline constexpr ProjectionNameRow kProjectionNames[] = {
    {"MERCATOR",   0x4D430000U},  // M C
    {"UNIVERSAL",  0x2A550000U},  // * U
    {"TRANSVERSE", 0x54430000U},  // T C
    {"POLYCONIC",  0x50480000U},  // P H
    {"LAMBERT",    0x4C450000U},  // L E
    {"UNKNOWN",    0x2A5A0000U},  // * Z
};
// clang-format on
static_assert(std::size(kProjectionNames) == 6);

/// Code of a projection text that none of the names starts (Z Y).
inline constexpr uint32_t kProjectionOther = 0x5A590000U;

}  // namespace vl::datum_tables
