// The tile size that tile addressing falls back on without a header: the QAR chart tile of 320 x 240.
#include "header/tile_defaults.h"

namespace vl {

int32_t DefaultTileWidth() {
  return 320;
}
int32_t DefaultTileHeight() {
  return 240;
}

}  // namespace vl
