// Depth unit codes of the chart header ("Other" is 5, not 4).
#pragma once

#include <iterator>

#include "coords/tables/table_rows.h"

namespace vl::attribute_tables {

// Row order is part of the interface: lookups take the first match, and callers pick
// rows by position.
// clang-format off
inline constexpr CHART_ATTRIBUTE_ASSOCIATOR kDepthUnitsTable[] = {
    {"None",     kNoDisplay, -1},
    {"Unknown",  kNoDisplay, 0},
    {"Feet",     kNoDisplay, 1},
    {"Fathoms",  kNoDisplay, 2},
    {"Meters",   kNoDisplay, 3},
    {"Other",    kNoDisplay, 5},
};
// clang-format on
static_assert(std::size(kDepthUnitsTable) == 6);

}  // namespace vl::attribute_tables
