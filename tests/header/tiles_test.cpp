// Tile geometry, patched tiles, cross-reference sizes, padded text fields and file name replacement.
#include <tiff60vl/header.h>

#include "header_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using vltest::HeaderBlock;

// Packs the row into the upper and the column into the lower 16 bits, so Tile(2, 1) is 65538. Both
// must lie between 0 and 65535.
uint32_t Tile(int column, int row) {
  return static_cast<uint32_t>(row) << 16 | static_cast<uint32_t>(column);
}

TEST(Tiles, AddressesAndCounts) {
  HeaderBlock h(3);
  SetLongVLField(h.header(), VLF_TileWidth, 100);
  SetLongVLField(h.header(), VLF_TileHeight, 100);
  // 250 / 100 is column 2 and 150 / 100 is row 1; the tile size of 7 by 7 in the call is ignored.
  EXPECT_EQ(GetTileAddr(h.header(), 7, 7, 250, 150), Tile(2, 1)) << "the header's tile size wins";
  // Without a header the sizes in the call count: 250 / 100 = 2 and 150 / 50 = 3.
  EXPECT_EQ(GetTileAddr(nullptr, 100, 50, 250, 150), Tile(2, 3));
  EXPECT_EQ(GetTileAddr(nullptr, -1, -1, 650, 250), Tile(2, 1)) << "the QAR tile of 320 x 240";
  // A tile width of 0 gives address 0 instead of a division by zero.
  EXPECT_EQ(GetTileAddr(nullptr, 0, 50, 250, 150), 0u);

  int32_t across = 0, down = 0;
  SetLongVLField(h.header(), VLF_Width, 250);
  SetLongVLField(h.header(), VLF_Height, 150);
  // Each direction counts size / tile + 1: 250 / 100 + 1 = 3 across and 150 / 100 + 1 = 2 down, 6
  // in all.
  EXPECT_EQ(GetTileSpecs(h.header(), &across, &down), 6);
  EXPECT_EQ(across, 3);
  EXPECT_EQ(down, 2);
  SetLongVLField(h.header(), VLF_Width, 200);
  EXPECT_EQ(GetTileSpecs(h.header(), &across, &down), 6) << "an exact multiple counts one more column";
  EXPECT_EQ(across, 3);
  EXPECT_EQ(GetTileSpecs(nullptr, &across, &down), -1);

  // The upper half is the pixel row, 3 * 240 = 720, and the lower half the pixel column, 2 * 320 =
  // 640.
  EXPECT_EQ(GetPixelAddr(nullptr, 2, 3), uint64_t{720} << 32 | 640u);
  EXPECT_EQ(GetPixelAddr(h.header(), 2, 3), uint64_t{300} << 32 | 200u);
}

TEST(Tiles, PatchedTilesAndCrossReferenceSize) {
  HeaderBlock h(3);
  SetLongVLField(h.header(), VLF_TileWidth, 100);
  SetLongVLField(h.header(), VLF_TileHeight, 100);
  SetLongVLField(h.header(), VLF_Width, 250);
  SetLongVLField(h.header(), VLF_Height, 150);
  const int16_t map[6] = {-1, 0, -1, -1, -1, 1};  // 3 x 2 tiles; tile (1, 0) and (2, 1) patched
  h.Ref(VLF_PatchdTileMap, h.AddBytes(map, sizeof map));
  EXPECT_EQ(IsTileUpdated(2, 1, h.header()), 0) << "no patch rectangles";
  SetShortVLField(h.header(), VLF_PatchRectCount, 1);

  struct Row {
    int column, row, updated;
  };
  // Columns and rows count from 1 here. Tile (3, 2) is map entry 1 * 3 + 2 = 5, which holds 1.
  // Entry value 0 also counts as patched, only -1 does not, and positions outside the map give 0.
  const Row rows[] = {{1, 1, 0}, {2, 1, 1}, {3, 2, 1}, {3, 1, 0}, {0, 1, 0}, {4, 1, 0}, {1, 3, 0}};
  for (const Row& r : rows)
    EXPECT_EQ(IsTileUpdated(r.column, r.row, h.header()), r.updated) << r.column << "," << r.row;
  h.Ref(VLF_PatchdTileMap, 0);
  EXPECT_EQ(IsTileUpdated(2, 1, h.header()), 0) << "no map";

  EXPECT_EQ(GetTileToPatchXRefElemSize(nullptr, 0, 4), 36);
  EXPECT_EQ(GetTileToPatchXRefElemSize(h.header(), 0, 4), 0);
  SetShortVLField(h.header(), VLF_PatchdTileCount, 2);
  SetShortVLField(h.header(), VLF_PatchdTileArraySlots, 5);
  // The array slots set in the header decide the result, not the numbers in the call.
  EXPECT_EQ(GetTileToPatchXRefElemSize(h.header(), 0, 4), 5);
}

TEST(Tiles, PaddedFieldCapacity) {
  struct Row {
    std::string bytes;
    int capacity, padded;
  };
  using namespace std::string_literals;
  // Capacity is the room for characters before the closing NUL. In the first row that NUL sits at
  // index 12, after "ab", a NUL and 9 padding letters. Bytes that break the padding sequence leave
  // just the text length, 2.
  const Row rows[] = {
      {"ab\0VLPadVLPa\0"s, 12, 1},
      {"ab\0dVLPadVLP\0"s, 12, 1},
      {"ab\0xyzxyzxyz\0"s, 2, 0},
      {"ab\0VLPaX\0"s, 2, 0},
      {"\0\0"s, 0, 0},
      {"\0abc\0"s, 4, 1},
      {"abc\0\0"s, 3, 0},
  };
  for (const Row& r : rows) {
    // 7 is neither possible answer, so a call that leaves padded alone is noticed.
    int padded = 7;
    EXPECT_EQ(GetASCIIFieldLen(r.bytes.c_str(), &padded), r.capacity) << r.bytes.size();
    EXPECT_EQ(padded, r.padded);
  }
}

// Replaces a null pointer, from which a std::string must not be built, by a visible marker.
std::string Text(VelmoraPrivHeaders* h, VLField f) {
  const char* t = GetCharPtrVLField(h, f);
  return t ? t : "(null)";
}

TEST(Tiles, FileNameFitsInPlace) {
  HeaderBlock h(2);
  using namespace std::string_literals;
  const std::string padded = "old\0VLPadVLPad0000\0"s;
  h.Ref(VLF_FileName, h.AddBytes(padded.data(), padded.size()));
  h.SetText(VLF_FileExt, "tif");
  VLHeaderWrapper wrapper{};
  wrapper.Size = h.end();
  wrapper.Header = h.header();
  const VLHeaderWrapper before = wrapper;

  // 9 is the 6 letters of "longer" plus the 3 of "tif". Directory and dot are not counted.
  EXPECT_EQ(TifInsertNewFileName(&wrapper, "/charts/longer.tif"), 9);
  EXPECT_EQ(wrapper.Header, before.Header);
  EXPECT_EQ(wrapper.Size, before.Size);
  EXPECT_EQ(Text(h.header(), VLF_FileName), "longer");
  EXPECT_EQ(Text(h.header(), VLF_FileExt), "tif");
  EXPECT_EQ(TifInsertNewFileName(&wrapper, ""), 0);
}

TEST(Tiles, FileNameTooLongRelocatesTheHeader) {
  HeaderBlock h(3);
  h.SetText(VLF_FileName, "a");
  h.SetText(VLF_FileExt, "tif");
  h.SetText(VLF_ChartName, "Harbour");
  VLHeaderWrapper wrapper{};
  wrapper.Size = h.end();
  wrapper.Header = h.header();

  // 16 letters of name and 3 of extension make 19, too many for the one-letter field, so the
  // wrapper must point to a new block.
  EXPECT_EQ(TifInsertNewFileName(&wrapper, "C:\\charts\\much_longer_name.tif"), 19);
  ASSERT_NE(wrapper.Header, h.header());
  EXPECT_EQ(Text(h.header(), VLF_FileName), "a") << "the old block stays as it was";
  EXPECT_EQ(Text(wrapper.Header, VLF_FileName), "much_longer_name");
  EXPECT_EQ(Text(wrapper.Header, VLF_FileExt), "tif");
  EXPECT_EQ(Text(wrapper.Header, VLF_ChartName), "Harbour");
  EXPECT_EQ(wrapper.Size, ((h.end() + 1u) & ~1u) + 26u) << "one padded field of 16 + 10 bytes";
  int padded = 0;
  // The field takes 26 bytes, and the last one is its closing NUL.
  EXPECT_EQ(GetASCIIFieldLen(GetCharPtrVLField(wrapper.Header, VLF_FileName), &padded), 25);
  EXPECT_EQ(padded, 1);
  FreeVelmoraHeaderMem(wrapper.Header);

  HeaderBlock none(2);
  VLHeaderWrapper unset{};
  unset.Size = none.end();
  unset.Header = none.header();
  SetULongVLField(none.header(), VLF_FileName, 0);
  EXPECT_EQ(TifInsertNewFileName(&unset, "x.tif"), 0) << "no file name field";
}

}  // namespace
