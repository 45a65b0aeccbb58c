// Tile geometry shared by the tile functions and the tile dump, and the tile size used without a header.
#ifndef TIFF60VL_SRC_HEADER_TILE_DEFAULTS_H
#define TIFF60VL_SRC_HEADER_TILE_DEFAULTS_H

#include <tiff60vl/header.h>

#include <cstdint>

namespace vl {

// The QAR chart tile size, used when neither a header nor a tile size is given.
int32_t DefaultTileWidth();
int32_t DefaultTileHeight();

uint32_t TileAddrOf(const VelmoraPrivHeaders* header, int32_t tileWidth, int32_t tileHeight, int32_t x, int32_t y);

// Tiles across and down of a header's image, as the display tile map counts them.
struct TileGrid {
  int64_t across;
  int64_t down;
};
TileGrid TileGridOf(const VelmoraPrivHeaders* header);

}  // namespace vl

#endif
