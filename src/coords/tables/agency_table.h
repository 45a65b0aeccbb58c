// Source agency codes of the chart header.
#pragma once

#include <iterator>

#include "coords/tables/table_rows.h"

namespace vl::attribute_tables {

// Row order is part of the interface: lookups take the first match, and callers pick
// rows by position.
// clang-format off
inline constexpr CHART_ATTRIBUTE_ASSOCIATOR kAgencyTable[] = {
    {"None",      kNoDisplay, -1},
    {"Unknown",   kNoDisplay, 0},
    {"Other",     kNoDisplay, 1},
    {"NOAA",      kNoDisplay, 2},
    {"DMA",       kNoDisplay, 3},
    {"NIMA",      kNoDisplay, 4},
    {"CHS Area",  kNoDisplay, 5},
    {"BA(C)",     kNoDisplay, 6},
    {"RNZN",      kNoDisplay, 7},
    {"RAN",       kNoDisplay, 8},
    {"IMRAY",     kNoDisplay, 9},
    {"WLP",       kNoDisplay, 10},
    {"LOLTD",     kNoDisplay, 11},
    {"WSIL",      kNoDisplay, 12},
    {"FNMCO",     kNoDisplay, 13},
    {"HDRTN",     kNoDisplay, 14},
    {"NP",        kNoDisplay, 15},
    {"USGS",      kNoDisplay, 16},
    {"NV",        kNoDisplay, 17},
    {"RNN",       kNoDisplay, 18},
    {"FAA",       kNoDisplay, 19},
};
// clang-format on
static_assert(std::size(kAgencyTable) == 21);

}  // namespace vl::attribute_tables
