// The converted view of a 24-bit directory: palette photometric, one sample, index conversion on tile reads.
#pragma once

#include <string>

#include <tiff60vl/tifflayer.h>

#include "tifflayer/file_state.h"

namespace vl {

// While one lives, the directories this thread reads are set up in true colour (mode 3) whatever the display
// mode: a re-encoder reads a 24-bit chart without a colour map, which the palette modes refuse.
class TrueColorReads {
 public:
  TrueColorReads();
  ~TrueColorReads();
  TrueColorReads(const TrueColorReads&) = delete;
  TrueColorReads& operator=(const TrueColorReads&) = delete;

 private:
  int previous_;
};

// Sets the directory just read up for the display mode in force; 0 refuses the directory (error reported).
int setup_display_view(TiffFileState& state);
// Releases the conversion information, its tables and the saved directory.
void release_display_view(TIFFChartDirExt& ext);
// True while callers see the converted form of the directory.
bool shows_converted_view(const TIFFChartDirExt& ext);

// The index-table folder in force (the cache folder until one is set), created when missing.
std::string index_table_folder();

}  // namespace vl
