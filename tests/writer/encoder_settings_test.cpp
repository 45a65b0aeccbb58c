// Encoder settings of the writer: without any, the coded bytes are those the writer has always made; with them,
// each codec codes as told and GDAL reads every pixel back.
#include <gtest/gtest.h>

#include <filesystem>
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

// The checksums GDAL computes of every band of a file, or the reason it could not.
std::string gdal_checksums(const std::string& path) {
  const std::string info = vltest::writer::run("gdalinfo -checksum '" + path + "' 2>&1");
  std::string sums;
  for (size_t at = info.find("Checksum="); at != std::string::npos; at = info.find("Checksum=", at + 1))
    sums += info.substr(at, info.find('\n', at) - at) + ";";
  return sums.empty() ? info : sums;
}

uint16_t tag_of(const std::string& path, uint32_t tag) {
  TIFF* tif = vltest::writer::open_plain(path);
  if (tif == nullptr) return 0;
  uint16_t value = 0;
  TIFFGetFieldDefaulted(tif, tag, &value);
  if (tag == TIFFTAG_PREDICTOR && value == 0) value = PREDICTOR_NONE;  // codecs without one give none
  TIFFClose(tif);
  return value;
}

// Puts the thread's settings back whatever a test does.
struct Settings {
  explicit Settings(const VLWriteOptions& o) { ok = TIF_SetWriteOptions(&o) == TIF_WRITE_OK; }
  ~Settings() { TIF_SetWriteOptions(nullptr); }
  bool ok;
};

// Each setting codes as told: the predictor and BigTIFF are in the file, a level or quality changes the coded
// bytes, and GDAL reads the pixels of every lossless output as those of the default one.
TEST(EncoderSettings, EachSettingCodesAsToldAndGdalReadsThePixels) {
  if (!vltest::writer::have("gdalinfo")) GTEST_SKIP() << "GDAL tools not installed";
  ScratchDir dir("tiff60vl_encoder_settings");
  SetMessageBoxRoutine(quiet_box);
  struct Row {
    const char* name;
    int compression;
    int reencode;  // 0: saved from the bitmap; else the chart is re-encoded to it
    VLWriteOptions options;
    uint16_t predictor;
    bool bigtiff;
  };
  const Row rows[] = {
      {"lzw_horizontal", COMPRESSION_LZW, 0, {0, 0, 0, 2}, PREDICTOR_HORIZONTAL, false},
      {"deflate_1_horizontal", COMPRESSION_ADOBE_DEFLATE, 0, {0, 0, 1, 2}, PREDICTOR_HORIZONTAL, false},
      {"deflate_12", COMPRESSION_ADOBE_DEFLATE, 0, {0, 0, 12, 0}, PREDICTOR_NONE, false},
      {"zstd_19_horizontal", COMPRESSION_ZSTD, 0, {0, 0, 19, 2}, PREDICTOR_HORIZONTAL, false},
      {"lzma_1", COMPRESSION_LZMA, 0, {0, 0, 1, 0}, PREDICTOR_NONE, false},
      {"none_bigtiff", COMPRESSION_NONE, 0, {1, 0, 0, 0}, PREDICTOR_NONE, true},
      {"to_zstd_3", COMPRESSION_LZW, COMPRESSION_ZSTD, {0, 0, 3, 0}, PREDICTOR_NONE, false},
      {"to_deflate_bigtiff", COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE, {1, 0, 0, 2}, PREDICTOR_HORIZONTAL, true},
      {"to_jpeg_30", COMPRESSION_LZW, COMPRESSION_JPEG, {0, 30, 0, 0}, PREDICTOR_NONE, false},
      {"to_jpeg_95_bigtiff", COMPRESSION_LZW, COMPRESSION_JPEG, {1, 95, 0, 0}, PREDICTOR_NONE, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const int written = r.reencode != 0 ? r.reencode : r.compression;
    // The same write without settings, to compare with.
    const Saved plain = save_chart(dir, std::string(r.name) + "_plain", 24, r.compression, true);
    ASSERT_TRUE(plain.ok);
    std::string plain_out = plain.path;
    if (r.reencode != 0) {
      plain_out = dir.file((std::string(r.name) + "_plain_out.tif").c_str());
      ASSERT_EQ(TIF_SaveCvtChart(plain.path.c_str(), plain_out.c_str(), r.reencode, nullptr), 0);
    }
    std::string out;
    {
      const Settings settings(r.options);
      ASSERT_TRUE(settings.ok);
      if (r.reencode == 0) {
        const Saved saved = save_chart(dir, r.name, 24, r.compression, true);
        ASSERT_TRUE(saved.ok) << RetrieveTIFFErrorString(nullptr);
        out = saved.path;
      } else {
        out = dir.file((std::string(r.name) + "_out.tif").c_str());
        ASSERT_EQ(TIF_SaveCvtChart(plain.path.c_str(), out.c_str(), r.reencode, nullptr), 0)
            << RetrieveTIFFErrorString(nullptr);
      }
    }
    EXPECT_EQ(tag_of(out, TIFFTAG_COMPRESSION), written);
    EXPECT_EQ(tag_of(out, TIFFTAG_PREDICTOR), r.predictor);
    const std::string head = vltest::writer::file_bytes(out).substr(0, 4);
    EXPECT_EQ(head[2] == 0x2B, r.bigtiff) << "version byte " << int(head[2]);
    if (r.options.level != 0 || r.options.jpegQuality != 0 || r.options.predictor != 0) {
      EXPECT_NE(coded_hash(out), coded_hash(plain_out));
    }
    const std::string sums = gdal_checksums(out);
    EXPECT_NE(sums.find("Checksum="), std::string::npos) << sums;
    if (written != COMPRESSION_JPEG) {
      EXPECT_EQ(sums, gdal_checksums(plain_out));
    } else if (r.options.jpegQuality == 30) {
      EXPECT_LT(vltest::writer::file_bytes(out).size(), vltest::writer::file_bytes(plain_out).size());
    }
  }
  SetMessageBoxRoutine(nullptr);
}

// A setting the write cannot use is refused before anything is written; a value out of range is refused
// when it is set, leaving the settings as they were.
TEST(EncoderSettings, SettingsThatDoNotFitAreRefusedUpFront) {
  ScratchDir dir("tiff60vl_encoder_refusals");
  SetMessageBoxRoutine(quiet_box);
  struct Row {
    const char* name;
    int compression;
    int bits;
    VLWriteOptions options;
    const char* message;
  };
  const Row rows[] = {
      {"level_for_lzw", COMPRESSION_LZW, 24, {0, 0, 5, 0}, "a compression level (5) is for Deflate, ZSTD and LZMA only"},
      {"quality_for_deflate", COMPRESSION_ADOBE_DEFLATE, 24, {0, 50, 0, 0}, "a JPEG quality (50) is for JPEG"},
      {"predictor_for_lzma", COMPRESSION_LZMA, 24, {0, 0, 0, 2}, "a predictor (2) is for LZW, Deflate and ZSTD"},
      {"predictor_of_4_bits", COMPRESSION_LZW, 4, {0, 0, 0, 2}, "predictor 2 cannot code samples of 4 bits"},
      {"deflate_level_13", COMPRESSION_ADOBE_DEFLATE, 24, {0, 0, 13, 0}, "level 13 is outside 1 to 12"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Reset_TIFFErrorString();
    const Settings settings(r.options);
    ASSERT_TRUE(settings.ok);
    const Saved saved = save_chart(dir, r.name, r.bits, r.compression, true);
    EXPECT_FALSE(saved.ok);
    EXPECT_NE(std::string(RetrieveTIFFErrorString(nullptr)).find(r.message), std::string::npos)
        << RetrieveTIFFErrorString(nullptr);
    EXPECT_FALSE(std::filesystem::exists(saved.path));
  }
  const VLWriteOptions out_of_range[] = {{3, 0, 0, 0}, {0, 101, 0, 0}, {0, -1, 0, 0}, {0, 0, 23, 0}, {0, 0, 0, 4}};
  const VLWriteOptions kept{0, 80, 0, 0};
  ASSERT_EQ(TIF_SetWriteOptions(&kept), TIF_WRITE_OK);
  for (const VLWriteOptions& o : out_of_range) EXPECT_EQ(TIF_SetWriteOptions(&o), TIF_WRITE_BAD_ARGUMENTS);
  VLWriteOptions now{};
  TIF_GetWriteOptions(&now);
  EXPECT_EQ(now.jpegQuality, 80);
  TIF_SetWriteOptions(nullptr);
  SetMessageBoxRoutine(nullptr);
}

}  // namespace
