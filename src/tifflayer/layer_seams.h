// Calls from the TIFF layer into the chart header and GeoKey families.
#pragma once

#include <cstdint>

#include <tiff60vl/tifflayer.h>

namespace vl {

// Validates `count` stored bytes of tag 34968 and makes a new in-memory header from them; null when refused.
void* chart_header_from_stored(const uint8_t* bytes, uint32_t count, uint64_t file_size);
// The stored form of a directory's in-memory header, to be released with release_chart_block; null on failure.
void* chart_header_to_stored(VLHeaderWrapper& slot, uint32_t* stored_length);
// Releases a header block or a stored form.
void release_chart_block(void* block);
// Builds a chart header from the GeoTIFF values of a directory being read (source format 7); may be null.
void* synthesize_chart_header(VLHeaderWrapper& slot);

// Kind-2 reference points (RefPoint: Lat, Lon, Y, X) become the tie points of `ext`; the count made, or -1.
int32_t chart_points_to_tie_points(TIFFChartDirExt& ext, const double* ref_points, int32_t count);

}  // namespace vl
