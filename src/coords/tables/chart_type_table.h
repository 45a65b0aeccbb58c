// Chart type codes of the chart header (no "None" row: the first row is 0).
#pragma once

#include <iterator>

#include "coords/tables/table_rows.h"

namespace vl::attribute_tables {

// Row order is part of the interface: lookups take the first match, and callers pick
// rows by position.
// clang-format off
inline constexpr CHART_ATTRIBUTE_ASSOCIATOR kChartTypeTable[] = {
    {"Unknown",         kNoDisplay, 0},
    {"Other",           kNoDisplay, 1},
    {"Hydro",           kNoDisplay, 2},
    {"Bathy",           kNoDisplay, 3},
    {"Aero",            kNoDisplay, 4},
    {"Topo",            kNoDisplay, 5},
    {"TopoBathy",       kNoDisplay, 6},
    {"NavPhoto",        kNoDisplay, 7},
    {"NonNavPitcture",  kNoDisplay, 8},
};
// clang-format on
static_assert(std::size(kChartTypeTable) == 9);

}  // namespace vl::attribute_tables
