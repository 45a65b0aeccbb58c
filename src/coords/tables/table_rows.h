// Building blocks of the attribute table rows: the unset display index and the GeoTIFF links.
#pragma once

#include <cstdint>

#include <tiff60vl/coords.h>

namespace vl::attribute_tables {

// Every row is supplied without a place in a caller's pick list.
inline constexpr int32_t kNoDisplay = -1;

inline constexpr uint16_t kNoKey = 65534;             // the link names no GeoKey of its own
inline constexpr uint16_t kGeographicTypeKey = 2048;  // GeographicTypeGeoKey
inline constexpr uint16_t kProjCoordTransKey = 3075;  // ProjCoordTransGeoKey
inline constexpr uint16_t kShort = 3;                 // one SHORT value, held in Value
inline constexpr uint16_t kTemplate = 62;             // Value numbers a GeoKey set template
inline constexpr uint16_t kNoAux = 65535;
inline constexpr uint16_t kNoValue = 65535;

constexpr GeoAttribDescriptor Link(uint16_t key, uint16_t type, uint16_t value) {
  return GeoAttribDescriptor{key, type, kNoAux, 1, value};
}

inline constexpr GeoAttribDescriptor kNoLink = Link(kNoKey, kShort, kNoValue);

}  // namespace vl::attribute_tables
