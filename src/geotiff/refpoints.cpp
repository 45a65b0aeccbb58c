// Chart reference points and GeoTIFF tie points, and the 5 x 5 grid of a projected UTM model.
#include "geotiff/projected_grid.h"
#include "geotiff/utm.h"
#include "tifflayer/layer_seams.h"

#include <tiff60vl/geotiff.h>
#include <tiff60vl/header.h>
#include <tiff60vl/tifflayer.h>

#include <cmath>
#include <cstring>

namespace {

// A GeoTIFF tie point: raster I, J, K and model X, Y, Z (GeoTIFF 1.0, 2.6.1).
struct TiePoint {
  // Moves georeference points between chart form and GeoTIFF tie points, and computes a grid of
  // chart points from one tie point and a pixel size. The exported functions check the caller's
  // set first, then copy fields or hand over to the UTM model. The set's file member changes role:
  // it is the open TIFF when chart points are stored, and the output array of points in the other
  // two conversions.
  double i, j, k, x, y, z;
};
// Untyped arrays are cast to this struct, so it must be six doubles with no padding.
static_assert(sizeof(TiePoint) == 48);

constexpr double kUtmFalseEasting = 500000.0;

}  // namespace

namespace vl {

// The false easting is taken off once here, so a model x of 400000 becomes -100000 and each
// position only adds its own offset. The ellipsoid is likewise looked up once.
UtmPixelModel::UtmPixelModel(double modelX, double modelY_, double scaleX_, double scaleY_,
                             const GeoKeyDirInfo& summary)
    : easting0(modelX - kUtmFalseEasting),  // the tie point is taken to lie at raster (0, 0)
      modelY(modelY_),
      scaleX(scaleX_),
      scaleY(scaleY_),
      ellipsoid(datumIndexOfGeographicType(summary.geographicType)),
      zone(summary.utmZone) {}

bool UtmPixelModel::operator()(double x, double y, double& lat, double& lon) const {
  lat = lon = 0.0;
  // Rows count downwards while northing grows upwards, hence the minus: with modelY 5000000 and
  // scaleY 10, row 3 lies at 4999970.
  GeographicFromUTM(ellipsoid, zone, x * scaleX + easting0, modelY - y * scaleY, 9102, &lat, &lon);
  // A result that is not finite is how a failed conversion is recognised.
  return std::isfinite(lat) && std::isfinite(lon);
}

void projectedModelGrid(double modelX, double modelY, double scaleX, double scaleY, uint32_t width, uint32_t length,
                        const GeoKeyDirInfo& summary, int32_t nx, int32_t ny, RefPoint* points) {
  const UtmPixelModel model(modelX, modelY, scaleX, scaleY, summary);
  // Whole-pixel steps leave the remainder to the last interval: width 1003 with nx 5 gives step
  // 250 and columns 0, 250, 500, 750 and 1002. An nx of 1 would divide by zero.
  const uint32_t stepX = width / static_cast<uint32_t>(nx - 1);
  const uint32_t stepY = length / static_cast<uint32_t>(ny - 1);
  int32_t n = 0;
  for (int32_t i = 0; i < nx; ++i) {
    const double px = i == nx - 1 ? width - 1.0 : static_cast<double>(static_cast<uint32_t>(i) * stepX);
    for (int32_t j = 0; j < ny; ++j) {
      const double py = j == ny - 1 ? length - 1.0 : static_cast<double>(static_cast<uint32_t>(j) * stepY);
      double lat = 0.0, lon = 0.0;
      model(px, py, lat, lon);
      points[n++] = {lat, lon, py, px};
    }
  }
}

}  // namespace vl

extern "C" {

int32_t ConvertVelMoraRefPtsToGeoTIFF(GeoTIFFRefPtSet* set) {
  if (!set || set->kind != VL_REFPTS_CHART || !set->file) return -1;
  TIFFChartDirExt* record = TIFFGetChartDirExt(static_cast<TIFF*>(set->file));
  if (!record) return -1;
  if (set->count <= 0 || !set->points) {
    // The cleanup frees the array and clears its pointer but not the count, so the count is reset
    // separately.
    CleanUpGeoTIFFRefPts(record);
    record->NumTiePoints = 0;
    return 0;
  }
  return vl::chart_points_to_tie_points(*record, static_cast<const double*>(set->points), set->count);
}

int32_t ConvertGeoTIFFRefPtsToVelMora(GeoTIFFRefPtSet* set) {
  if (!set || set->kind != VL_REFPTS_GEOTIFF) return -1;
  // With no points or no output array nothing is written, and the count is returned as it came.
  if (set->count < 1 || !set->points || !set->file) return set->count;
  const auto* ties = static_cast<const TiePoint*>(set->points);
  auto* points = static_cast<RefPoint*>(set->file);
  for (int32_t n = 0; n < set->count; ++n) {
    points[n].X = ties[n].i;
    points[n].Y = ties[n].j;
    // Model x and y are copied as longitude and latitude without conversion, so they must already
    // be geographic; k and z are dropped.
    points[n].Lon = ties[n].x;
    points[n].Lat = ties[n].y;
  }
  return set->count;
}

int32_t ConvertGeoTIFFProjectedModelToVelMoraRefPts(GeoTIFFRefPtSet* set, int32_t nx, int32_t ny, TIFF* file,
                                                    const GeoKeyDirInfo* summary) {
  // Exactly one tie point and a known UTM zone are required, and at least two points each way. The
  // output array must have room for nx * ny points, 25 for a 5 x 5 grid.
  if (!set || set->kind != VL_REFPTS_GEOTIFF || set->count != 1 || !set->points || !set->file || !summary ||
      summary->utmZone == -1 || nx < 2 || ny < 2 || !file)
    return -1;
  const TIFFChartDirExt* record = TIFFGetChartDirExt(file);
  uint32_t width = 0, length = 0;
  if (!record || !TIFFGetField(file, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(file, TIFFTAG_IMAGELENGTH, &length) ||
      width == 0 || length == 0)
    return -1;

  const auto* tie = static_cast<const TiePoint*>(set->points);
  vl::projectedModelGrid(tie->x, tie->y, record->PixelScale[0], record->PixelScale[1], width, length, *summary, nx, ny,
                         static_cast<RefPoint*>(set->file));
  return nx * ny;
}

void CleanUpGeoTIFFRefPts(TIFFChartDirExt* record) {
  if (!record || !record->TiePoints) return;
  FreeVelmoraHeaderMem(record->TiePoints);
  // Clearing the pointer makes a second call do nothing instead of freeing the block twice.
  record->TiePoints = nullptr;
}

}  // extern "C"
