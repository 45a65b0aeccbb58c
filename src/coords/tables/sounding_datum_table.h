// Sounding datum codes of the chart header; none has a GeoTIFF counterpart.
#pragma once

#include <iterator>

#include "coords/tables/table_rows.h"

namespace vl::attribute_tables {

// Row order is part of the interface: lookups take the first match, and callers pick
// rows by position.
// clang-format off
inline constexpr GEOTIFF_ATTRIBUTE_ASSOCIATOR kSoundingDatumTable[] = {
    {"NONE",               kNoDisplay, -1,    kNoLink},
    {"UNKNOWN",            kNoDisplay, 0,     kNoLink},
    {"MEAN_SEA_LEVEL",     kNoDisplay, 5000,  kNoLink},
    {"MEAN_SEA_LEVEL_29",  kNoDisplay, 5001,  kNoLink},
    {"MEAN_LOW_WATER",     kNoDisplay, 5002,  kNoLink},
    {"SEA_LEVEL_29",       kNoDisplay, 5003,  kNoLink},
};
// clang-format on
static_assert(std::size(kSoundingDatumTable) == 6);

}  // namespace vl::attribute_tables
