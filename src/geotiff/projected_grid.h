// The grid of reference points that a projected UTM model (one tie point and a pixel size) gives an image.
#pragma once

#include <tiff60vl/geotiff.h>
#include <tiff60vl/header.h>

#include <cstdint>

namespace vl {

/// The exact model of a projected UTM image: raster (0, 0) at the tie point's model x, y (UTM metres
/// of the summary's zone, on the ellipsoid of its geographic type), pixels scaleX x scaleY metres.
struct UtmPixelModel {
  double easting0 = 0.0;  // model x of raster (0, 0) less the false easting
  double modelY = 0.0;
  double scaleX = 0.0, scaleY = 0.0;
  int32_t ellipsoid = 0;
  int32_t zone = 0;

  UtmPixelModel(double modelX, double modelY, double scaleX, double scaleY, const GeoKeyDirInfo& summary);
  /// Latitude and longitude in degrees of pixel position (x, y); false for a position the model cannot convert.
  bool operator()(double x, double y, double& lat, double& lon) const;
};

/// nx x ny reference points (nx, ny >= 2) over a width x length image whose raster (0, 0) lies at the
/// tie point's model x, y (UTM metres of the summary's zone) and whose pixels are scaleX x scaleY metres;
/// columns outer, rows inner, the last column and row on the image's last pixel.
void projectedModelGrid(double modelX, double modelY, double scaleX, double scaleY, uint32_t width, uint32_t length,
                        const GeoKeyDirInfo& summary, int32_t nx, int32_t ny, RefPoint* points);

}  // namespace vl
