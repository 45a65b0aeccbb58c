// The North American 1927 filter's geometry, shared with its tests.
#pragma once

namespace vl {

/// A chart or region box in degrees.
struct GeoBox {
  double north;
  double south;
  double east;
  double west;
};

/// Percentage (0 to 100) of the chart box that the region box covers, both already
/// shifted into positive ranges.
double Nad27OverlapPercent(const GeoBox& chart, const GeoBox& region);

}  // namespace vl
