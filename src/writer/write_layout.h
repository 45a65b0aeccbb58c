// The layout of the calling thread's writes (TIF_SetWriteLayout), as the file writer applies it.
#pragma once

#include <tiffio.h>

#include <tiff60vl/writer.h>

namespace vl {

class AtomicFile;

// Whether the layout can hold the request's image (tiled says whether it is written in tiles); false, with the
// last-error text saying why, before anything is written.
bool check_layout(const VLWriteRequest& request, bool tiled);

// Whether the layout may add overviews to the file (asked for, or the cloud-optimised layout's own), which the
// BigTIFF choice counts in.
bool layout_adds_overviews();

// Adds the overviews the layout asks for to the complete new file, lays it out again for a cloud-optimised
// layout, and puts the result in the output's place. source is the re-encoded file, when there is one (its
// levels are the automatic ones). TIF_WRITE_OK; otherwise the last-error text says why and the output's previous
// file is as it was.
int32_t finish_layout(AtomicFile& file, const VLWriteRequest& request, TIFF* source);

}  // namespace vl
