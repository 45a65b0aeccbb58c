// What a save from a georeference description adds to the bitmap savers' write: a chart header like the one
// a reader builds, reference points at fractional pixels.
#pragma once

#include <tiff60vl/georef.h>

#include "geotiff/crs_to_keys.h"

#include <cstdint>
#include <vector>

namespace vl {

struct SaveAdditions {
  // Store the chart header a reader would build from the GeoTIFF values, with the write's chart scale
  // and datum, so that they read back as they were given.
  bool chartHeader = true;
  // The reference points with their fractional pixel positions, in place of the savers' whole pixels.
  std::vector<RefPoint> points;
  // A coordinate system of its own, named in the GeoKeys by its EPSG code (0: the savers' vocabulary).
  int32_t epsg = 0;
  bool geographic = false;
  // A coordinate system without an EPSG code, as the user-defined GeoKeys that describe it (epsg is 0).
  std::vector<GeoKeyToWrite> keys;
  // Pixel to model coordinates [a, b, c, d, e, f] (x = a column + b row + c, y = d column + e row + f), which
  // places the chart in place of its points.
  std::vector<double> transform;
  // The points' model coordinates (x, y each) in the EPSG system, for control points.
  std::vector<double> modelPoints;
};

/// Longitudes in -180..180 of a chart that crosses the antimeridian, decided once from all its points, run
/// on past 180 (-179.5 becomes 180.5); the points of any other chart are left as they are.
void unwrap_across_antimeridian(std::vector<RefPoint>& points);

/// The additions for the bitmap save running on this thread, null outside a save from a description.
const SaveAdditions* current_save_additions();

/// Puts additions in force on this thread for the saver calls made while it lives.
class ScopedSaveAdditions {
 public:
  explicit ScopedSaveAdditions(const SaveAdditions& additions);
  ~ScopedSaveAdditions();
  ScopedSaveAdditions(const ScopedSaveAdditions&) = delete;
  ScopedSaveAdditions& operator=(const ScopedSaveAdditions&) = delete;

 private:
  const SaveAdditions* previous_;
};

}  // namespace vl
