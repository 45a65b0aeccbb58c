// The tile size that tile addressing falls back on without a header: the settable QAR chart tile.
#include "header/tile_defaults.h"

#include <tiff60vl/import.h>

namespace vl {

int32_t DefaultTileWidth() { return GetNVXTileWidth(); }
int32_t DefaultTileHeight() { return GetNVXTileHeight(); }

}  // namespace vl
