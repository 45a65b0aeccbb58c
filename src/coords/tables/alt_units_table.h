// Altitude unit codes of the chart header.
#pragma once

#include <iterator>

#include "coords/tables/table_rows.h"

namespace vl::attribute_tables {

// Row order is part of the interface: lookups take the first match, and callers pick
// rows by position.
// clang-format off
inline constexpr CHART_ATTRIBUTE_ASSOCIATOR kAltUnitsTable[] = {
    {"None",        kNoDisplay, -1},
    {"Unknown",     kNoDisplay, 0},
    {"Feet",        kNoDisplay, 1},
    {"Meters",      kNoDisplay, 2},
    {"Kilometers",  kNoDisplay, 3},
    {"Other",       kNoDisplay, 4},
};
// clang-format on
static_assert(std::size(kAltUnitsTable) == 6);

}  // namespace vl::attribute_tables
