// The ten chart attribute tables, for code inside the library that needs their rows directly.
#pragma once

#include <span>

#include "coords/tables/agency_table.h"
#include "coords/tables/alt_units_table.h"
#include "coords/tables/cg_district_table.h"
#include "coords/tables/chart_type_table.h"
#include "coords/tables/datum_table.h"
#include "coords/tables/depth_units_table.h"
#include "coords/tables/projection_table.h"
#include "coords/tables/sounding_datum_table.h"
#include "coords/tables/sub_type_table.h"
#include "coords/tables/utm_grid_table.h"

namespace vl {

// Rows in their fixed order. The datum rows' values are the chart header's datum numbers
// (VLDatum) and their names the datum display names.
inline constexpr std::span<const GEOTIFF_ATTRIBUTE_ASSOCIATOR> kProjectionRows{attribute_tables::kProjectionTable};
inline constexpr std::span<const GEOTIFF_ATTRIBUTE_ASSOCIATOR> kDatumRows{attribute_tables::kDatumTable};
inline constexpr std::span<const GEOTIFF_ATTRIBUTE_ASSOCIATOR> kSoundingDatumRows{
    attribute_tables::kSoundingDatumTable};
inline constexpr std::span<const CHART_ATTRIBUTE_ASSOCIATOR> kSubTypeRows{attribute_tables::kSubTypeTable};
inline constexpr std::span<const CHART_ATTRIBUTE_ASSOCIATOR> kAgencyRows{attribute_tables::kAgencyTable};
inline constexpr std::span<const CHART_ATTRIBUTE_ASSOCIATOR> kAltUnitsRows{attribute_tables::kAltUnitsTable};
inline constexpr std::span<const CHART_ATTRIBUTE_ASSOCIATOR> kDepthUnitsRows{attribute_tables::kDepthUnitsTable};
inline constexpr std::span<const CHART_ATTRIBUTE_ASSOCIATOR> kChartTypeRows{attribute_tables::kChartTypeTable};
inline constexpr std::span<const GEOTIFF_ATTRIBUTE_ASSOCIATOR> kUTMGridRows{attribute_tables::kUTMGridTable};
inline constexpr std::span<const CHART_ATTRIBUTE_ASSOCIATOR> kCGDistrictRows{attribute_tables::kCGDistrictTable};

}  // namespace vl
