// The scheme table and its switches, compression and photometric names, compression statistics.
#include <gtest/gtest.h>

#include <cstring>

#include "tifflayer/tifflayer_fixture.h"

namespace {

using Compression = vltest::LayerTest;

TEST_F(Compression, SwitchesOnlyForCodesInTheTable) {
  struct Row {
    int code;
    int in_table;
  };
  const Row rows[] = {{1, 1}, {5, 1}, {32773, 1}, {7, 1}, {32543, 1}, {3, 0}, {6, 0}, {8, 0}, {0, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    EXPECT_EQ(IsCompressionSchemeEnabled(r.code), r.in_table);
    EXPECT_EQ(DisableCompressionScheme(r.code), r.in_table);
    EXPECT_EQ(IsCompressionSchemeEnabled(r.code), 0);
    EXPECT_EQ(EnableCompressionScheme(r.code), r.in_table);
    EXPECT_EQ(IsCompressionSchemeEnabled(r.code), r.in_table);
  }
}

TEST_F(Compression, DisabledUnknownAndCodeclessSchemesCannotBeSelected) {
  vltest::ScratchFolder scratch;
  const std::string file = scratch.path("packbits_switch.tif");
  TIFF* tif = vl::TIFFOpen(file.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  ASSERT_EQ(DisableCompressionScheme(COMPRESSION_PACKBITS), 1);
  EXPECT_EQ(TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS), 0);
  EXPECT_EQ(last_error(), "TIFFSetCompressionScheme: Disabled data compression algorithm 32773 (0x8005):\n " + file);
  EnableCompressionScheme(COMPRESSION_PACKBITS);
  EXPECT_EQ(TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS), 1);
  EXPECT_EQ(TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE), 0);
  EXPECT_EQ(last_error(), "TIFFSetCompressionScheme: Unknown data compression algorithm 8 (0x8):\n " + file);
  EXPECT_EQ(TIFFSetField(tif, TIFFTAG_COMPRESSION, 32543), 0);  // LZ: in the table, no codec behind it
  vl::TIFFClose(tif);
}

TEST_F(Compression, FilesOfAnUnknownSchemeDoNotOpen) {
  vltest::ScratchFolder scratch;
  vltest::FixtureImage image;
  image.compression = COMPRESSION_ADOBE_DEFLATE;
  const std::string file = scratch.path("rgb_deflate.tif");
  ASSERT_TRUE(vltest::write_fixture(file, image));
  EXPECT_EQ(vl::TIFFOpen(file.c_str(), "r"), nullptr);
  EXPECT_NE(last_error().find("Unknown data compression algorithm 8 (0x8)"), std::string::npos) << last_error();
}

TEST_F(Compression, Names) {
  EXPECT_STREQ(GetCompressionString(5), "LZW (Limpel-Ziv-Welch)");
  EXPECT_STREQ(GetCompressionString(32809), "LZ (Limpel-Ziv)");
  EXPECT_STREQ(GetCompressionString(32771), "No Compression (WordBound)");
  EXPECT_STREQ(GetCompressionString(32542), "Pegasus Prop. Compression");
  EXPECT_STREQ(GetCompressionString(0), "Unknown Compression Format");
  EXPECT_STREQ(GetCompressionString(-5), "Unknown Compression Format");
  EXPECT_STREQ(GetPhotoInterpString(3), "Palette Color");
  EXPECT_STREQ(GetPhotoInterpString(8), "CIELab");
  EXPECT_STREQ(GetPhotoInterpString(7), "Unknown PhotometricInterpretation");
  EXPECT_STREQ(GetPhotoInterpString(-1), "Unknown PhotometricInterpretation");
}

TEST_F(Compression, StatisticsLine) {
  struct Row {
    uint32_t compressed;
    const char* line;
  };
  const Row rows[] = {
      {25600, " Comp Stats:\n  File compressed to 0.250000 of original: @ 4:1 (100/25KB)\n"},
      {61440, " Comp Stats:\n  File compressed to 0.600000 of original: @ 3:2 (100/60KB)\n"},
      {56320, " Comp Stats:\n  File compressed to 0.550000 of original: @ 2:1 (100/55KB)\n"},
      {92160, " Comp Stats:\n  File compressed to 0.900000 of original: @ 1:1 (100/90KB)\n"},
      {204800, " Comp Stats:\n  File EXPANDED: 'Compressed' size 2.000000 larger than original\n"},
      {0, " Comp Stats:\n  File compressed to 0.000000 of original: @ 1:0 (100/0KB)\n"},
      {1, " Comp Stats:\n  File compressed to 0.000010 of original: @ 102400:1 (100/0KB)\n"},
  };
  for (const Row& r : rows) {
    char text[256] = "";
    CalcCompStats(102400, r.compressed, text);
    EXPECT_STREQ(text, r.line);
  }
  EXPECT_FLOAT_EQ(CalcCompStats(100, 25, nullptr), 0.25f);
  char empty[256] = "";
  EXPECT_EQ(CalcCompStats(0, 0, empty), 0.0f);
  EXPECT_STREQ(empty, " Comp Stats:\n  File compressed to 0.000000 of original: @ 1:0 (0/0KB)\n");
}

TEST_F(Compression, StatisticsOfAFileBeingWritten) {
  vltest::ScratchFolder scratch;
  TIFF* tif = vl::TIFFOpen(scratch.path("packbits_flat.tif").c_str(), "w");
  ASSERT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 256);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 64);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 64);
  char before[256] = "";
  EXPECT_EQ(CalcTIFFCompStats(tif, before), 0.0f) << "nothing written yet";
  EXPECT_NE(std::strstr(before, "@ 1:0 (16/0KB)"), nullptr) << before;
  std::vector<uint8_t> row(256, 9);
  for (uint32_t y = 0; y < 64; ++y) TIFFWriteScanline(tif, row.data(), y, 0);
  TIFFFlushData(tif);
  char text[256] = "";
  const float r = CalcTIFFCompStats(tif, text);
  EXPECT_LT(r, 0.1f);
  EXPECT_EQ(std::strncmp(text, " Comp Stats for PackBits:\n  File compressed to ", 46), 0) << text;
  vl::TIFFClose(tif);
}

}  // namespace
