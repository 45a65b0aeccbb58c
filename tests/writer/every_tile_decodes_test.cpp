// Every tile and strip of every file the writer makes decodes, with the pixels it was given, in libtiff and GDAL.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <cstdlib>
#include <string>
#include <vector>

#include <tiff60vl/tiff60vl.h>

#include "writer/tile_check.h"
#include "writer/writer_support.h"

namespace {

using vltest::writer::expect_every_block_decodes;
using vltest::writer::have;
using vltest::writer::make_bitmap;
using vltest::writer::run;
using vltest::writer::ScratchDir;

int32_t no_box(const char*, uint32_t) { return 1; }

// The bitmaps of make_bitmap: value x + 2y, stored B, G, R for 24 bits.
std::array<int, 3> bitmap_rgb(uint32_t x, uint32_t y) {
  const int v = static_cast<int>((x + 2 * y) & 0xFF);
  return {(v + 2) & 0xFF, (v + 1) & 0xFF, v};
}
std::array<int, 3> bitmap_index(uint32_t x, uint32_t y) { return {static_cast<int>((x + 2 * y) & 0xFF), 0, 0}; }

// A smooth RGB chart, so that JPEG keeps every pixel near its value.
std::array<int, 3> chart_rgb(uint32_t x, uint32_t y) {
  return {static_cast<int>(x * 3), static_cast<int>(y * 4), static_cast<int>((x + y) * 2)};
}

struct MemoryCase {
  int bits, compression, tile, mode;
};

// Pixels from memory, without a source: tiles and strips, the provisional directory and the final one only.
TEST(EveryTileDecodes, ImagesFromMemoryInBothWriterModes) {
  ScratchDir dir("tiff60vl_decode_memory");
  const TIFFMessageBoxRoutine previous = SetMessageBoxRoutine(no_box);  // the JPEG quality notice
  const MemoryCase cases[] = {
      {8, 1, 32, 0},  {8, 1, 32, 1},  {8, 5, 48, 1},     {8, 32773, 0, 1}, {24, 1, 0, 1},
      {24, 5, 32, 0}, {24, 5, 32, 1}, {24, 32773, 16, 1}, {24, 7, 32, 0},   {24, 7, 32, 1},
      {24, 7, 0, 0},  {24, 7, 0, 1},
  };
  for (const MemoryCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.bits << " bits, compression " << c.compression << ", tile " << c.tile
                                      << ", mode " << c.mode);
    const auto bmp = make_bitmap(100, 70, c.bits);
    const uint32_t entries = c.bits <= 8 ? (1u << c.bits) : 0u;
    const std::string out = dir.file("memory.tif");
    VLWriteRequest request{};
    request.path = out.c_str();
    request.pixels = bmp.data() + 40 + 4 * entries;
    request.palette = entries > 0 ? bmp.data() + 40 : nullptr;
    request.paletteLayout = TIFFPaletteBGRPad;
    request.width = 100;
    request.height = 70;
    request.tileWidth = request.tileLength = c.tile;
    request.samplesPerPixel = c.bits == 24 ? 3 : 1;
    request.bitsPerSample = 8;
    request.compression = c.compression;
    request.xResolution = request.yResolution = 300;
    request.chartScale = 80000;
    request.referenceUnit = 9102;
    request.repType = 1;
    request.layout = c.tile > 0 ? 1 : 2;
    ASSERT_EQ(TIF_WriteFile(&request, c.mode), 0) << RetrieveTIFFErrorString(nullptr);
    expect_every_block_decodes(out, c.bits == 24 ? bitmap_rgb : bitmap_index, c.compression == 7 ? 10 : 0);
  }
  SetMessageBoxRoutine(previous);
}

// A tiled RGB chart with a colour map and GeoTIFF tags, written through the layer.
void write_rgb_chart(const std::string& path, uint16_t compression, uint16_t photometric = PHOTOMETRIC_RGB) {
  TIFF* tif = vl::TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  vltest::writer::set_rgb_layout(tif, 80, 48, photometric);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
  if (photometric == PHOTOMETRIC_YCBCR) TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
  TIFFSetField(tif, TIFFTAG_TILELENGTH, 16);
  vltest::writer::make_chart_of(tif);
  std::vector<uint8_t> tile(16 * 16 * 3);
  for (uint32_t t = 0; t < 15; ++t) {
    const uint32_t tx = (t % 5) * 16, ty = (t / 5) * 16;
    for (uint32_t y = 0; y < 16; ++y)
      for (uint32_t x = 0; x < 16; ++x) {
        const auto v = chart_rgb(tx + x, ty + y);
        for (int c = 0; c < 3; ++c) tile[3 * (y * 16 + x) + c] = static_cast<uint8_t>(v[c]);
      }
    ASSERT_GT(TIFFWriteEncodedTile(tif, t, tile.data(), static_cast<tmsize_t>(tile.size())), 0);
  }
  ASSERT_EQ(vl::TIFFWriteDirectory(tif), 1);
  vl::TIFFClose(tif);
}

// Chart files re-encoded through the provisional directory, JPEG among them, and copied tile for tile.
TEST(EveryTileDecodes, ReEncodedChartsKeepEveryTile) {
  ScratchDir dir("tiff60vl_decode_reencode");
  const std::string src = dir.file("src.tif");
  write_rgb_chart(src, COMPRESSION_LZW);
  for (int compression : {1, 5, 32773, 7}) {
    SCOPED_TRACE(compression);
    const std::string out = dir.file("out.tif");
    ASSERT_EQ(TIF_SaveCvtJPEG(src.c_str(), out.c_str(), compression, nullptr), 0) << RetrieveTIFFErrorString(nullptr);
    expect_every_block_decodes(out, chart_rgb, compression == 7 ? 12 : 0);
  }
  // A JPEG chart copied raw keeps tables its tiles decode with.
  const std::string jpeg = dir.file("jpeg.tif");
  write_rgb_chart(jpeg, COMPRESSION_JPEG, PHOTOMETRIC_YCBCR);
  const std::string copy = dir.file("copy.tif");
  ASSERT_EQ(TIF_SaveCvtJPEG(jpeg.c_str(), copy.c_str(), 7, nullptr), 0) << RetrieveTIFFErrorString(nullptr);
  expect_every_block_decodes(copy, chart_rgb, 12);

  // Palette charts, re-encoded losslessly.
  const std::string palette = dir.file("palette.tif");
  const auto bmp = make_bitmap(100, 70, 8);
  TAPPL_REFPOINT points[] = {{43.0, -70.0, 0, 0}, {42.9, -69.9, 70, 100}};
  ASSERT_EQ(TIF_Save_Tiled(palette.c_str(), bmp.data(), bmp.size(), -1, 8, 0, nullptr, 2, 0, points, 80000, 1, 300, 32,
                           32, 9102, 1),
            0);
  for (int compression : {5, 32773}) {
    const std::string out = dir.file("palette_out.tif");
    ASSERT_EQ(TIF_SaveCvtJPEG(palette.c_str(), out.c_str(), compression, nullptr), 0) << RetrieveTIFFErrorString(nullptr);
    expect_every_block_decodes(out, bitmap_index, 0);
  }
}

}  // namespace
