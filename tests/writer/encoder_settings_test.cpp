// Encoder settings of the writer: without any, the coded bytes are those the writer has always made; with them,
// each codec codes as told and GDAL reads every pixel back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tiff60vl/tiff60vl.h>

#include "writer/tile_check.h"
#include "writer/writer_support.h"

namespace {

using vltest::writer::make_bitmap;
using vltest::writer::ScratchDir;

// FNV-1a over what decides how a file's pixels are coded: its coding tags and every unit as stored. Dates and
// texts of the chart header are left out: they change from run to run.
uint64_t coded_hash(const std::string& path) {
  uint64_t h = 1469598103934665603ull;
  const auto mix = [&h](const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  };
  TIFF* tif = vltest::writer::open_plain(path);
  if (tif == nullptr) return 0;
  for (const uint32_t tag : {TIFFTAG_COMPRESSION, TIFFTAG_PREDICTOR, TIFFTAG_PHOTOMETRIC, TIFFTAG_BITSPERSAMPLE,
                             TIFFTAG_SAMPLESPERPIXEL}) {
    uint16_t value = 0;
    TIFFGetFieldDefaulted(tif, tag, &value);
    mix(&value, sizeof value);
  }
  uint32_t count = 0;
  void* tables = nullptr;
  if (TIFFGetField(tif, TIFFTAG_JPEGTABLES, &count, &tables) == 1) mix(tables, count);
  const bool tiled = TIFFIsTiled(tif) != 0;
  const uint32_t units = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  std::vector<uint8_t> raw;
  for (uint32_t u = 0; u < units; ++u) {
    const auto n = static_cast<tmsize_t>(TIFFGetStrileByteCount(tif, u));
    raw.resize(static_cast<size_t>(n));
    const tmsize_t got = tiled ? TIFFReadRawTile(tif, u, raw.data(), n) : TIFFReadRawStrip(tif, u, raw.data(), n);
    if (got != n) return 0;
    mix(raw.data(), raw.size());
  }
  TIFFClose(tif);
  return h;
}

int32_t quiet_box(const char*, uint32_t) { return 1; }

struct Saved {
  std::string path;
  bool ok;
};

// A 24-bit (or 8-bit) chart of 200 x 120 pixels saved from a bitmap, tiled 64 x 64 or in strips.
Saved save_chart(const ScratchDir& dir, const std::string& name, int bits, int compression, bool tiled) {
  const std::string path = dir.file((name + ".tif").c_str());
  const auto bmp = make_bitmap(200, 120, bits);
  TAPPL_REFPOINT points[] = {{43.0, -70.0, 0, 0}, {42.9, -69.8, 200, 120}};
  const int32_t rc = tiled ? TIF_Save_Tiled(path.c_str(), bmp.data(), bmp.size(), -1, 8, 0, nullptr, 2, 0, points,
                                            80000, compression, 300, 64, 64, 9102, 1)
                           : TIF_Save(path.c_str(), bmp.data(), bmp.size(), -1, 8, 0, nullptr, 2, 0, points, 80000,
                                      compression, 300, 9102, 1, 0, 0.0);
  return {path, rc == 0};
}

// What each write path coded before there were settings, for the same image: the defaults must not move.
TEST(EncoderSettings, WithoutSettingsEveryPathCodesAsBefore) {
  ScratchDir dir("tiff60vl_encoder_defaults");
  SetMessageBoxRoutine(quiet_box);
  TIF_SetWriterThreads(3);
  struct Row {
    const char* name;
    int bits, compression;
    bool tiled;
    int reencode;  // 0: the saved chart itself; else the compression it is re-encoded to
    uint64_t hash;
  };
  const Row rows[] = {
      {"rgb_none", 24, COMPRESSION_NONE, true, 0,0xf252ee183766dbc3},
      {"rgb_lzw", 24, COMPRESSION_LZW, true, 0,0xe8bcdecc6500393c},
      {"rgb_packbits", 24, COMPRESSION_PACKBITS, true, 0,0x456ab4a101620d02},
      {"rgb_deflate", 24, COMPRESSION_ADOBE_DEFLATE, true, 0,0x7449d1bdc4733391},
      {"rgb_zstd", 24, COMPRESSION_ZSTD, true, 0,0xda46da9f4021eb6c},
      {"rgb_lzma", 24, COMPRESSION_LZMA, true, 0,0x192060a348246e8e},
      {"rgb_webp", 24, COMPRESSION_WEBP, true, 0,0xb177fd85cff8f9a0},
      {"grey_lzw_strips", 8, COMPRESSION_LZW, false, 0,0x113bb9f56c5d2600},
      {"rgb_deflate_strips", 24, COMPRESSION_ADOBE_DEFLATE, false, 0,0xfa069586ae8d7025},
      {"rgb_to_jpeg", 24, COMPRESSION_LZW, true, COMPRESSION_JPEG,0x69e1be1fb23c0257},
      {"rgb_to_deflate", 24, COMPRESSION_LZW, true, COMPRESSION_ADOBE_DEFLATE,0x7449d1bdc4733391},
      {"rgb_to_zstd", 24, COMPRESSION_LZW, true, COMPRESSION_ZSTD,0xda46da9f4021eb6c},
      {"rgb_to_lzma", 24, COMPRESSION_LZW, true, COMPRESSION_LZMA,0x192060a348246e8e},
      {"grey_to_lzw", 8, COMPRESSION_NONE, true, COMPRESSION_LZW,0xcc0c1c6f330feb6f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const Saved saved = save_chart(dir, r.name, r.bits, r.compression, r.tiled);
    ASSERT_TRUE(saved.ok);
    std::string path = saved.path;
    if (r.reencode != 0) {
      path = dir.file((std::string(r.name) + "_out.tif").c_str());
      ASSERT_EQ(TIF_SaveCvtChart(saved.path.c_str(), path.c_str(), r.reencode, nullptr), 0) << RetrieveTIFFErrorString(nullptr);
    }
    EXPECT_EQ(coded_hash(path), r.hash) << std::hex << "0x" << coded_hash(path);
  }
  TIF_SetWriterThreads(0);
  SetMessageBoxRoutine(nullptr);
}

}  // namespace
