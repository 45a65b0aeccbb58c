// The converted view of a 24-bit directory: palette photometric, one sample, index conversion on tile reads.
#pragma once

#include <string>

#include <tiff60vl/tifflayer.h>

#include "tifflayer/file_state.h"

namespace vl {

// Sets the directory just read up for the display mode in force; 0 refuses the directory (error reported).
int setup_display_view(TiffFileState& state);
// Releases the conversion information, its tables and the saved directory.
void release_display_view(TIFFChartDirExt& ext);
// True while callers see the converted form of the directory.
bool shows_converted_view(const TIFFChartDirExt& ext);

// The index-table folder in force (the cache folder until one is set), created when missing.
std::string index_table_folder();

}  // namespace vl
