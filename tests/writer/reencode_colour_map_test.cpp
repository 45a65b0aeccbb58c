// The colour map of a re-encoded chart: what the palette display converts against, and what palette indices mean.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <tiff60vl/tiff60vl.h>

#include "writer/tile_check.h"
#include "writer/writer_support.h"

namespace {

using vltest::writer::have;
using vltest::writer::run;
using vltest::writer::ScratchDir;

// A colour map no ramp or black map can pass for, with low bytes that an 8-bit round trip would lose.
std::array<std::vector<uint16_t>, 3> odd_colour_map() {
  std::array<std::vector<uint16_t>, 3> map;
  for (auto& m : map) m.resize(256);
  for (int i = 0; i < 256; ++i) {
    map[0][i] = static_cast<uint16_t>((i * 7 % 256) * 257 + 3);
    map[1][i] = static_cast<uint16_t>((255 - i) * 257);
    map[2][i] = static_cast<uint16_t>(i / 2 * 257 + 100);
  }
  return map;
}

// A 64 x 64 RGB chart in 32 x 32 LZW tiles with that colour map and a tie to the globe.
void write_coloured_chart(const std::string& path) {
  TIFF* tif = vl::TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  vltest::writer::set_rgb_layout(tif, 64, 64, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_TILEWIDTH, 32);
  TIFFSetField(tif, TIFFTAG_TILELENGTH, 32);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  auto map = odd_colour_map();
  TIFFSetField(tif, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
  vltest::writer::tie_to_globe(tif);
  std::vector<uint8_t> tile(32 * 32 * 3);
  for (uint32_t t = 0; t < TIFFNumberOfTiles(tif); ++t) {
    for (size_t i = 0; i < tile.size(); ++i) tile[i] = static_cast<uint8_t>(i / 3 % 32 * 5 + t * 11 + i % 3 * 70);
    TIFFWriteEncodedTile(tif, t, tile.data(), static_cast<tmsize_t>(tile.size()));
  }
  vl::TIFFWriteDirectory(tif);
  vl::TIFFClose(tif);
}

// Every entry of the file's ColorMap equals the map the chart was made with.
void expect_colour_map_kept(const std::string& path) {
  TIFF* tif = vltest::writer::open_plain(path);
  ASSERT_NE(tif, nullptr);
  uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
  ASSERT_EQ(TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b), 1) << path << " has no ColorMap";
  const auto want = odd_colour_map();
  const uint16_t* have_map[3] = {r, g, b};
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 256; ++i) ASSERT_EQ(have_map[c][i], want[c][i]) << "component " << c << " entry " << i;
  TIFFClose(tif);
}

using Saver = int32_t (*)(const char*, const char*, int32_t, TIFFIOCallbackRoutine);

// Every re-encoder, RGB out and palette out, twice over (the second from the first's output, which carries a chart
// header of its own): the ColorMap is the source's, and the output opens in the palette display (the default).
TEST(ReencodeColourMap, EveryReencoderKeepsTheMapItsPixelsWereMadeFor) {
  ScratchDir dir("tiff60vl_reencode_colour_map");
  const std::string chart = dir.file("chart.tif");
  write_coloured_chart(chart);
  struct Case {
    const char* name;
    Saver save;
    int32_t compression;
    uint16_t photometric;
  };
  const Case cases[] = {
      {"jpeg", TIF_SaveCvtJPEG, COMPRESSION_JPEG, PHOTOMETRIC_YCBCR},
      {"chart lzw", TIF_SaveCvtChart, COMPRESSION_LZW, PHOTOMETRIC_RGB},
      {"chart deflate", TIF_SaveCvtChart, COMPRESSION_ADOBE_DEFLATE, PHOTOMETRIC_RGB},
      {"palette lzw", TIF_SaveCvtPalette, COMPRESSION_LZW, PHOTOMETRIC_PALETTE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string once = dir.file("once.tif"), twice = dir.file("twice.tif");
    ASSERT_EQ(c.save(chart.c_str(), once.c_str(), c.compression, nullptr), 0) << RetrieveTIFFErrorString(nullptr);
    ASSERT_EQ(c.save(once.c_str(), twice.c_str(), c.compression, nullptr), 0) << RetrieveTIFFErrorString(nullptr);
    for (const std::string& out : {once, twice}) {
      expect_colour_map_kept(out);
      TIFF* plain = vltest::writer::open_plain(out);
      ASSERT_NE(plain, nullptr);
      uint16_t photometric = 0;
      TIFFGetField(plain, TIFFTAG_PHOTOMETRIC, &photometric);
      EXPECT_EQ(photometric, c.photometric);
      TIFFClose(plain);
      TIFF* shown = vl::TIFFOpen(out.c_str(), "r");
      EXPECT_NE(shown, nullptr) << RetrieveTIFFErrorString(nullptr);
      if (shown != nullptr) vl::TIFFClose(shown);
    }
    // GDAL shows a palette output's indices in the colours of the source's map, not black.
    if (c.photometric == PHOTOMETRIC_PALETTE && have("gdalinfo")) {
      const std::string info = run("gdalinfo '" + twice + "' 2>&1");
      EXPECT_NE(info.find("Color Table (RGB with 256 entries)"), std::string::npos) << info;
      EXPECT_NE(info.find("1: 7,254,0,255"), std::string::npos) << info;
    }
  }
}

// A chart header's own palette (of colours) is the palette an RGB output takes; palette indices converted with
// the file's ColorMap still get that map.
TEST(ReencodeColourMap, AChartHeadersOwnPaletteGoesWithAnRgbOutput) {
  ScratchDir dir("tiff60vl_reencode_header_palette");
  const std::string plain = dir.file("plain.tif"), once = dir.file("once.tif"), chart = dir.file("chart.tif");
  write_coloured_chart(plain);
  ASSERT_EQ(TIF_SaveCvtChart(plain.c_str(), once.c_str(), COMPRESSION_LZW, nullptr), 0);
  // A chart whose stored header has a palette of 4 colours beside the odd ColorMap: the re-encoded chart's
  // header, given those colours in place of its empty palette, written out again with no palette asked for.
  TIFF* src = vl::TIFFOpen(once.c_str(), "r");
  ASSERT_NE(src, nullptr);
  TIFFChartDirExt* ext = TIFFGetChartDirExt(src);
  ASSERT_EQ(ext->HeaderSource, VL_HDRSRC_CHART_TAG);
  uint8_t* block = GetBytePtrVLField(ext->Header.Header, VLF_Palette);
  ASSERT_NE(block, nullptr);
  const VLPaletteHead head{VL_PALETTE_VERSION, 4};
  std::memcpy(block, &head, sizeof head);
  const uint8_t colours[4][4] = {{255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}, {10, 20, 30, 0}};
  std::memcpy(block + sizeof head, colours, sizeof colours);
  VLChartFileSource source{2, nullptr, ext, 2, nullptr, src};
  VLWriteRequest request = vltest::writer::chart_copy_request(chart, nullptr, source);
  request.width = request.height = 64;
  request.samplesPerPixel = 3;
  request.bitsPerSample = 8;
  request.compression = COMPRESSION_LZW;
  ASSERT_EQ(TIF_WriteFile(&request, 1), 0) << RetrieveTIFFErrorString(nullptr);
  vl::TIFFClose(src);
  expect_colour_map_kept(chart);

  const std::string out = dir.file("out.tif");
  ASSERT_EQ(TIF_SaveCvtPalette(chart.c_str(), out.c_str(), COMPRESSION_LZW, nullptr), 0);
  expect_colour_map_kept(out);
  ASSERT_EQ(TIF_SaveCvtChart(chart.c_str(), out.c_str(), COMPRESSION_ADOBE_DEFLATE, nullptr), 0);
  TIFF* tif = vltest::writer::open_plain(out);
  ASSERT_NE(tif, nullptr);
  uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
  ASSERT_EQ(TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b), 1);
  EXPECT_EQ(r[0], 65535);
  EXPECT_EQ(g[1], 65535);
  EXPECT_EQ(b[2], 65535);
  EXPECT_EQ(b[3], 30 * 257);
  EXPECT_EQ(r[4] | g[4] | b[4], 0) << "entries past the palette's count stay black";
  TIFFClose(tif);
}

}  // namespace
