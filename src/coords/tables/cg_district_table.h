// Coast Guard district codes of the chart header.
#pragma once

#include <iterator>

#include "coords/tables/table_rows.h"

namespace vl::attribute_tables {

// Row order is part of the interface: lookups take the first match, and callers pick
// rows by position.
// clang-format off
inline constexpr CHART_ATTRIBUTE_ASSOCIATOR kCGDistrictTable[] = {
    {"N/A",         kNoDisplay, -1},
    {"Unknown",     kNoDisplay, 0},
    {"District1",   kNoDisplay, 1},
    {"District2",   kNoDisplay, 2},
    {"District3",   kNoDisplay, 3},
    {"District4",   kNoDisplay, 4},
    {"District5",   kNoDisplay, 5},
    {"District6",   kNoDisplay, 6},
    {"District7",   kNoDisplay, 7},
    {"District8",   kNoDisplay, 8},
    {"District9",   kNoDisplay, 9},
    {"District10",  kNoDisplay, 10},
    {"District11",  kNoDisplay, 11},
    {"District12",  kNoDisplay, 12},
    {"District13",  kNoDisplay, 13},
    {"District14",  kNoDisplay, 14},
    {"District15",  kNoDisplay, 15},
    {"District16",  kNoDisplay, 16},
    {"District17",  kNoDisplay, 17},
    {"District18",  kNoDisplay, 18},
    {"District19",  kNoDisplay, 19},
    {"District20",  kNoDisplay, 20},
    {"District21",  kNoDisplay, 21},
    {"District22",  kNoDisplay, 22},
    {"District23",  kNoDisplay, 23},
    {"District24",  kNoDisplay, 24},
    {"District25",  kNoDisplay, 25},
    {"District26",  kNoDisplay, 26},
    {"District27",  kNoDisplay, 27},
    {"District28",  kNoDisplay, 28},
    {"District29",  kNoDisplay, 29},
};
// clang-format on
static_assert(std::size(kCGDistrictTable) == 31);

}  // namespace vl::attribute_tables
