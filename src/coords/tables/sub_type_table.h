// Chart sub type codes of the chart header.
#pragma once

#include <iterator>

#include "coords/tables/table_rows.h"

namespace vl::attribute_tables {

// Row order is part of the interface: lookups take the first match, and callers pick
// rows by position.
// clang-format off
inline constexpr CHART_ATTRIBUTE_ASSOCIATOR kSubTypeTable[] = {
    {"None",                       kNoDisplay, -1},
    {"UNKNOWN",                    kNoDisplay, 0},
    {"World Aeronautical",         kNoDisplay, 1},
    {"Sectional Aeronautical",     kNoDisplay, 2},
    {"Terminal Area",              kNoDisplay, 3},
    {"IFR",                        kNoDisplay, 4},
    {"Harbor",                     kNoDisplay, 5},
    {"Coastal",                    kNoDisplay, 6},
    {"Approach",                   kNoDisplay, 7},
    {"General Nautical",           kNoDisplay, 8},
    {"Sailing International",      kNoDisplay, 9},
    {"Small Craft Route",          kNoDisplay, 10},
    {"Small Craft Area",           kNoDisplay, 11},
    {"Small Craft Folio",          kNoDisplay, 12},
    {"Recreation",                 kNoDisplay, 13},
    {"Canoe",                      kNoDisplay, 14},
    {"NVX Index",                  kNoDisplay, 15},
    {"NVX Topo",                   kNoDisplay, 16},
    {"Mineral/Training",           kNoDisplay, 17},
    {"Other",                      kNoDisplay, 18},
    {"VFR",                        kNoDisplay, 19},
    {"Helicopter Route",           kNoDisplay, 20},
    {"Nautical Port Plan",         kNoDisplay, 21},
    {"Airport Diagram",            kNoDisplay, 22},
    {"Airport Approach Plate",     kNoDisplay, 23},
    {"TPC",                        kNoDisplay, 24},
    {"ONC",                        kNoDisplay, 25},
    {"Aero Planning Chart",        kNoDisplay, 26},
    {"Airport Obstruction Chart",  kNoDisplay, 27},
};
// clang-format on
static_assert(std::size(kSubTypeTable) == 29);

}  // namespace vl::attribute_tables
