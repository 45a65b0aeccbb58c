// What a save from a georeference description adds to the bitmap savers' write: a chart header like the one
// a reader builds, reference points at fractional pixels.
#pragma once

#include <tiff60vl/georef.h>

#include <vector>

namespace vl {

struct SaveAdditions {
  // Store the chart header a reader would build from the GeoTIFF values, with the write's chart scale
  // and datum, so that they read back as they were given.
  bool chartHeader = true;
  // The reference points with their fractional pixel positions, in place of the savers' whole pixels.
  std::vector<RefPoint> points;
};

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
