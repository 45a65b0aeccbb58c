// A finished TIFF laid out again for readers that fetch parts of it over a network: every directory first,
// then the image data, the last directory's first.
#pragma once

#include <cstdint>
#include <string>

namespace vl {

// Reads the TIFF of `in` (classic or BigTIFF, either byte order) and writes into the empty file `out` the
// same directories with the same entries, in the same order, right after the file header, each followed by
// the values it points to (its block offsets and byte counts among them); then the blocks of every directory,
// the last directory's first and the first directory's last, each directory's blocks in their own order
// (rows of tiles, planes one after the other). So the full-resolution image, with the chart header and the
// GeoTIFF tags, is directory 0 at the start of the file, and its overviews' data, smallest first, come before
// its own. Entries that point at other directories or at data this layout cannot move (SubIFDs, EXIF and GPS
// directories, free space lists, old-style JPEG streams) are refused. False with the reason in `error`; `out`
// is then unfinished.
bool write_cloud_optimized(int in, int out, std::string& error);

}  // namespace vl
