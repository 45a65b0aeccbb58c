// Latitude and longitude to UTM easting and northing, for the tie points of a UTM chart.
#pragma once

#include <cstdint>

namespace vl {

// Forward transverse Mercator of UTM (scale 0.9996, false easting 500 km, false northing 10000 km in the
// south) on the ellipsoid of a chart datum code that has UTM codes in GeoTIFF (80 NAD83, 81 NAD27, 119 WGS 84);
// false for any other datum.
bool utm_from_geographic(int32_t chart_datum, int32_t zone, bool south, double lat_deg, double lon_deg,
                         double* easting, double* northing);

}  // namespace vl
