// Tile geometry of a chart image: tile addresses, tile counts, patched tiles and cross-reference sizes.
#include <tiff60vl/header.h>

#include "header/field_access.h"
#include "header/tile_defaults.h"

#include <climits>

namespace {

// Turns image pixels into tile addresses and tile positions into pixel addresses, and tells from a
// header how many tiles its image has and whether one of them is patched. A tile address holds the
// row in its high 16 bits and the column in its low 16. TileGridOf takes the tile counts from such
// an address, and both GetTileSpecs and IsTileUpdated rely on that grid. Header fields are read
// through a FieldReader, and no state is kept between calls.
constexpr int kPixelAddrTileWidth = 320;
constexpr int kPixelAddrTileHeight = 240;

vl::FieldReader Reader(const VelmoraPrivHeaders* header) {
  const auto* record = reinterpret_cast<const uint8_t*>(header);
  return vl::FieldReader(record, vl::HeaderBlockSize(record));
}

uint32_t PackTileAddr(int64_t column, int64_t row) {
  // The mask keeps a negative column out of the row bits: column -1 in row 2 gives 0x0002FFFF.
  return (static_cast<uint32_t>(row) << 16) | (static_cast<uint32_t>(column) & 0xFFFFu);
}

}  // namespace

namespace vl {

uint32_t TileAddrOf(const VelmoraPrivHeaders* header, int32_t tileWidth, int32_t tileHeight, int32_t x, int32_t y) {
  if (header) {
    const FieldReader fields = Reader(header);
    tileWidth = fields.I32(VLF_TileWidth);
    tileHeight = fields.I32(VLF_TileHeight);
  } else if (tileWidth < 0 && tileHeight < 0) {
    tileWidth = DefaultTileWidth();
    tileHeight = DefaultTileHeight();
  }
  // A zero size would divide by zero; the 0 returned is also the address of the first tile.
  if (tileWidth == 0 || tileHeight == 0) return 0;
  // 64-bit so that INT32_MIN / -1 from a hostile header stays defined.
  return PackTileAddr(int64_t{x} / tileWidth, int64_t{y} / tileHeight);
}

TileGrid TileGridOf(const VelmoraPrivHeaders* header) {
  const FieldReader fields = Reader(header);
  const uint32_t addr = TileAddrOf(header, 0, 0, fields.I32(VLF_Width), fields.I32(VLF_Height));
  // The pixel at (width, height) lies in the last tile counted: 1000 by 700 pixels in tiles of 256
  // give column 3, row 2, so a grid of 4 by 3.
  return {int64_t{addr & 0xFFFFu} + 1, int64_t{addr >> 16} + 1};
}

}  // namespace vl

extern "C" {

uint32_t GetTileAddr(VelmoraPrivHeaders* header, int32_t tileWidth, int32_t tileHeight, int32_t x, int32_t y) {
  return vl::TileAddrOf(header, tileWidth, tileHeight, x, y);
}

uint64_t GetPixelAddr(VelmoraPrivHeaders* header, int32_t column, int32_t row) {
  int64_t tileWidth = kPixelAddrTileWidth;
  int64_t tileHeight = kPixelAddrTileHeight;
  if (header) {
    const vl::FieldReader fields = Reader(header);
    tileWidth = fields.I32(VLF_TileWidth);
    tileHeight = fields.I32(VLF_TileHeight);
  }
  const auto x = static_cast<uint32_t>(column * tileWidth);
  const auto y = static_cast<uint32_t>(row * tileHeight);
  return (uint64_t{y} << 32) | x;
}

int GetTileSpecs(VelmoraPrivHeaders* header, int32_t* tilesAcross, int32_t* tilesDown) {
  if (!header) return -1;
  const vl::TileGrid grid = vl::TileGridOf(header);
  if (tilesAcross) *tilesAcross = static_cast<int32_t>(grid.across);
  if (tilesDown) *tilesDown = static_cast<int32_t>(grid.down);
  const int64_t count = grid.across * grid.down;
  // Each count can reach 65536, so the product may exceed an int and is capped.
  return count > INT_MAX ? INT_MAX : static_cast<int>(count);
}

int IsTileUpdated(int32_t column, int32_t row, VelmoraPrivHeaders* header) {
  if (!header) return 0;
  const vl::FieldReader fields = Reader(header);
  if (fields.I16(VLF_PatchRectCount) < 1) return 0;
  const vl::TileGrid grid = vl::TileGridOf(header);
  // Tiles count from 1 here; a tile outside the image has no map entry and is not patched.
  if (column < 1 || row < 1 || column > grid.across || row > grid.down) return 0;
  // Entries run row by row, two bytes each: column 2, row 3 of a grid 4 across is index 9, so the
  // map must hold 20 bytes.
  const int64_t index = (int64_t{row} - 1) * grid.across + (column - 1);
  const uint8_t* map = fields.Block(VLF_PatchdTileMap, static_cast<size_t>(index + 1) * 2);
  if (!map) {
    // A map behind the fixed part of a header in the caller's memory is not read as "not patched" unsaid.
    const vl::FieldSpot spot = vl::LocateField(fields.record(), fields.blockSize(), VLF_PatchdTileMap);
    vl::TellUnreachableField("IsTileUpdated", fields.record(), VLF_PatchdTileMap, spot);
    return 0;
  }
  // An entry of -1 marks a tile without a patch.
  return vl::LoadLE<int16_t>(map + index * 2) == -1 ? 0 : 1;
}

int GetTileToPatchXRefElemSize(VelmoraPrivHeaders* header, uint32_t /*unused*/, int32_t count) {
  if (!header) return 9 * count;
  const vl::FieldReader fields = Reader(header);
  if (fields.I16(VLF_PatchdTileCount) == 0) return 0;
  return fields.I16(VLF_PatchdTileArraySlots);
}

}  // extern "C"
