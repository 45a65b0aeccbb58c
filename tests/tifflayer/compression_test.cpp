// The scheme table and its switches, compression and photometric names, compression statistics.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <tiff60vl/frame.h>

#include "support/interop_dir.h"
#include "tifflayer/tifflayer_fixture.h"

namespace {

using Compression = vltest::LayerTest;

// The switches take a scheme code and no file handle, so they are not tied to one open file.
// Disable and enable answer 1 for a code in the table and 0 for one outside it. Each row ends by
// enabling its scheme again, so no scheme is left switched off.
TEST_F(Compression, SwitchesOnlyForCodesInTheTable) {
  struct Row {
    int code;
    int in_table;
  };
  // 32543 counts as in the table although no codec stands behind it. The last four rows, 0 among
  // them, are codes the switches must refuse.
  const Row rows[] = {{1, 1},     {5, 1},     {32773, 1}, {7, 1}, {32543, 1}, {8, 1}, {32946, 1}, {34925, 1},
                      {50000, 1}, {50001, 1}, {3, 0},     {6, 0}, {34887, 0}, {0, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    EXPECT_EQ(IsCompressionSchemeEnabled(r.code), r.in_table);
    EXPECT_EQ(DisableCompressionScheme(r.code), r.in_table);
    // For a code outside the table this holds because it was never enabled. For the others it
    // shows that the disable call took effect.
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
  // The file is already open here: the switch is looked up when the compression field is set, not
  // when the file is opened.
  ASSERT_EQ(DisableCompressionScheme(COMPRESSION_PACKBITS), 1);
  EXPECT_EQ(TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS), 0);
  EXPECT_EQ(last_error(), "TIFFSetCompressionScheme: Disabled data compression algorithm 32773 (0x8005):\n " + file);
  // Without this the next set would fail on the switch, and PackBits would stay disabled after the
  // test.
  EnableCompressionScheme(COMPRESSION_PACKBITS);
  EXPECT_EQ(TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS), 1);
  EXPECT_EQ(TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LERC), 0);
  EXPECT_EQ(last_error(), "TIFFSetCompressionScheme: Unknown data compression algorithm 34887 (0x8847):\n " + file);
  EXPECT_EQ(TIFFSetField(tif, TIFFTAG_COMPRESSION, 32543), 0);  // LZ: in the table, no codec behind it
  vl::TIFFClose(tif);
}

// An unknown scheme makes the open itself fail, so a caller gets a null handle and not one whose
// pixels cannot be decoded. Only part of the error text is matched.
TEST_F(Compression, FilesOfAnUnknownSchemeDoNotOpen) {
  vltest::ScratchFolder scratch;
  vltest::FixtureImage image;
  image.compression = COMPRESSION_LERC;
  const std::string file = scratch.path("rgb_lerc.tif");
  ASSERT_TRUE(vltest::write_fixture(file, image));
  EXPECT_EQ(vl::TIFFOpen(file.c_str(), "r"), nullptr);
  EXPECT_NE(last_error().find("Unknown data compression algorithm 34887 (0x8847)"), std::string::npos) << last_error();
}

// Every tile or strip of a file as the layer decodes it, one after the other.
std::vector<uint8_t> decode_all(TIFF* tif) {
  const bool tiled = TIFFIsTiled(tif);
  const tmsize_t size = tiled ? vl::TIFFTileSize(tif) : TIFFStripSize(tif);
  const uint32_t n = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  std::vector<uint8_t> all;
  std::vector<uint8_t> buf(static_cast<size_t>(size));
  for (uint32_t i = 0; i < n; ++i) {
    // The buffer holds one full block, but a last strip can be shorter, so only the bytes reported
    // as decoded are appended.
    const tmsize_t got =
        tiled ? vl::TIFFReadEncodedTile(tif, i, buf.data(), size) : TIFFReadEncodedStrip(tif, i, buf.data(), size);
    // One failed or empty read discards everything gathered so far, so callers that check the size
    // cannot mistake part of an image for the whole.
    if (got <= 0) return {};
    all.insert(all.end(), buf.begin(), buf.begin() + got);
  }
  return all;
}

TEST_F(Compression, GeoTIFFsOfTodaysSchemesOpenWithAHeaderAndDecode) {
  const std::string source = vltest::interopFile("RGB.byte.tif");
  if (!std::filesystem::exists(source)) GTEST_SKIP() << "no interop corpus";
  if (std::system("gdal_translate --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "GDAL tools are needed";
  TIFLib_UseBuiltinGeorefHooks();
  // Mode 3 keeps true colour at three bytes a pixel, which the size checks below count on. Palette
  // indices would give one byte a pixel.
  TIFF_SetTrueColorDisplayMode(3, nullptr);
  vltest::ScratchFolder scratch;
  struct Case {
    const char* options;
    uint16_t code;
  };
  // clang-format off
  const Case cases[] = {
    {"-co COMPRESS=NONE -co TILED=YES -co BLOCKXSIZE=64 -co BLOCKYSIZE=64", COMPRESSION_NONE},
    {"-co COMPRESS=DEFLATE -co TILED=YES -co BLOCKXSIZE=64 -co BLOCKYSIZE=64", COMPRESSION_ADOBE_DEFLATE},
    {"-co COMPRESS=DEFLATE -co PREDICTOR=2 -co TILED=YES -co BLOCKXSIZE=64 -co BLOCKYSIZE=64",
     COMPRESSION_ADOBE_DEFLATE},
    {"-co COMPRESS=ZSTD -co TILED=YES -co BLOCKXSIZE=64 -co BLOCKYSIZE=64", COMPRESSION_ZSTD},
    {"-co COMPRESS=LZMA -co TILED=YES -co BLOCKXSIZE=64 -co BLOCKYSIZE=64", COMPRESSION_LZMA},
    {"-co COMPRESS=WEBP -co WEBP_LOSSLESS=TRUE -co TILED=YES -co BLOCKXSIZE=64 -co BLOCKYSIZE=64",
     COMPRESSION_WEBP},
  };
  // clang-format on
  std::vector<uint8_t> reference;
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const std::string path = scratch.path("rgb" + std::to_string(k++) + ".tif");
    // The 160 x 120 window is no multiple of 64 either way, so the tiled outputs have padded tiles
    // at the right and bottom edges.
    ASSERT_EQ(std::system(("gdal_translate -q -srcwin 100 100 160 120 " + std::string(c.options) + " '" + source +
                           "' '" + path + "' >/dev/null 2>&1")
                              .c_str()),
              0);
    TIFF* tif = vl::TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tif, nullptr) << last_error();
    uint16_t code = 0;
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &code);
    EXPECT_EQ(code, c.code);
    const TIFFChartDirExt* record = TIFFGetChartDirExt(tif);
    ASSERT_NE(record, nullptr);
    EXPECT_NE(record->Header.Header, nullptr) << "the GeoTIFF gets its chart header";
    const std::vector<uint8_t> pixels = decode_all(tif);
    vl::TIFFClose(tif);
    // 160 x 120 needs 3 tiles across and 2 down, so 6 tiles of 64 x 64 x 3 bytes, 73728 in all
    // with the padding. A failed decode returns nothing and stops here, before it could become the
    // reference.
    ASSERT_EQ(pixels.size(), 3u * 64 * 64 * 6);
    // The uncompressed case must stay first in the table, because its pixels are what the later
    // ones are compared with.
    if (reference.empty())
      reference = pixels;
    else
      EXPECT_TRUE(pixels == reference) << "lossless: the same pixels as the uncompressed file";
  }

  // The old Deflate code, as another program wrote it.
  const std::string old = vltest::interopFile("rgbsmall.tif");
  TIFF* tif = vl::TIFFOpen(old.c_str(), "r");
  ASSERT_NE(tif, nullptr) << last_error();
  // 50 x 50 pixels of three bytes, 7500 in all, with no padding counted.
  EXPECT_EQ(decode_all(tif).size(), 3u * 50 * 50);
  vl::TIFFClose(tif);
  // The display mode is set without a handle and outlasts the files above, so it is changed back
  // to palette mode while the scratch folder still exists.
  TIFF_SetTrueColorDisplayMode(2, scratch.dir().c_str());
  TIFF_ReleaseTmpResources();
}

// Zero, negative codes and gaps between known values, such as photometric 7, get a fallback text
// and not a null pointer.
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

// The ratio is compressed over uncompressed size, and the part after @ is its inverse as small
// whole numbers: 0.55 inverts to about 1.8 and prints 2:1, while 0.6 prints 3:2. Sizes in KB are
// cut, not rounded, so 4000 bytes show as 3. A compressed size of 0 prints 1:0 instead of dividing
// by zero.
TEST_F(Compression, StatisticsLine) {
  struct Row {
    uint32_t uncompressed, compressed;
    const char* line;
  };
  const Row rows[] = {
      {102400, 25600, " Comp Stats:\n  File compressed to 0.250000 of original: @ 4:1 (100/25KB)\n"},
      {102400, 61440, " Comp Stats:\n  File compressed to 0.600000 of original: @ 3:2 (100/60KB)\n"},
      {102400, 56320, " Comp Stats:\n  File compressed to 0.550000 of original: @ 2:1 (100/55KB)\n"},
      {102400, 92160, " Comp Stats:\n  File compressed to 0.900000 of original: @ 1:1 (100/90KB)\n"},
      {102400, 204800, " Comp Stats:\n  File EXPANDED: 'Compressed' size 2.000000 larger than original\n"},
      {102400, 0, " Comp Stats:\n  File compressed to 0.000000 of original: @ 1:0 (100/0KB)\n"},
      {102400, 1, " Comp Stats:\n  File compressed to 0.000010 of original: @ 102400:1 (100/0KB)\n"},
      // 1/0.4 is 2.5 in the float ratio and rounds half up.
      {1000, 400, " Comp Stats:\n  File compressed to 0.400000 of original: @ 3:1 (0/0KB)\n"},
      {4000, 1000, " Comp Stats:\n  File compressed to 0.250000 of original: @ 4:1 (3/0KB)\n"},
      // An inverse beyond the integer of the text is held at its largest value.
      {4294967295u, 1, " Comp Stats:\n  File compressed to 0.000000 of original: @ 2147483647:1 (4194303/0KB)\n"},
  };
  for (const Row& r : rows) {
    // The call is not told the buffer's length, so the buffer must have room for the longest line.
    char text[256] = "";
    CalcCompStats(r.uncompressed, r.compressed, text);
    EXPECT_STREQ(text, r.line) << r.uncompressed << "/" << r.compressed;
  }
  // The text is optional: with a null pointer the ratio is still returned.
  EXPECT_FLOAT_EQ(CalcCompStats(100, 25, nullptr), 0.25f);
  char empty[256] = "";
  // Two zero sizes give a ratio of 0, not the NaN that 0/0 would produce.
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
  // All 64 rows fall in one strip. The uncompressed size is 256 x 64 = 16384 bytes, the 16 KB in
  // the text.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 64);
  char before[256] = "";
  EXPECT_EQ(CalcTIFFCompStats(tif, before), 0.0f) << "nothing written yet";
  EXPECT_NE(std::strstr(before, "@ 1:0 (16/0KB)"), nullptr) << before;
  // Equal bytes pack well: PackBits stores a run of up to 128 in two bytes, so a row takes 4 and
  // the image 256, about 0.016 of its size and well under the 0.1 limit below.
  std::vector<uint8_t> row(256, 9);
  for (uint32_t y = 0; y < 64; ++y) TIFFWriteScanline(tif, row.data(), y, 0);
  // Scanlines gather in a buffer until the strip is written, so the flush is needed before the
  // statistics can count its stored bytes.
  TIFFFlushData(tif);
  char text[256] = "";
  const float r = CalcTIFFCompStats(tif, text);
  EXPECT_LT(r, 0.1f);
  // The 46 characters end at the word before the ratio, so its digits are left out. Given a file,
  // the line also names the scheme.
  EXPECT_EQ(std::strncmp(text, " Comp Stats for PackBits:\n  File compressed to ", 46), 0) << text;
  vl::TIFFClose(tif);
}

}  // namespace
