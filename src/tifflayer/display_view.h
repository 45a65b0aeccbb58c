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

// What converting a directory's tiles takes, for converting them away from the file's handle: the tables are
// read only once made and stay with the directory, so several threads may convert with them at once.
struct TileConversion {
  const uint8_t* index_table = nullptr;
  const uint8_t* palette = nullptr;  // 256 x R, G, B
  uint32_t tile_width = 0, tile_length = 0;
  int64_t decoded_size = 0;          // bytes of a decoded tile of the file's own form
  bool diffuse = true;               // the conversion mode in force when the tables were handed out
};
// The tables of a converting directory (made now when no tile was read yet); false when it does not convert.
bool tile_conversion(TIFF* file, TileConversion& conversion);
// Converts one decoded tile (`rgb`, changed by error diffusion) into palette indices, as tile reads do.
void convert_tile(const TileConversion& conversion, uint8_t* rgb, uint8_t* out);

// The index-table folder in force (the cache folder until one is set), created when missing.
std::string index_table_folder();

}  // namespace vl
