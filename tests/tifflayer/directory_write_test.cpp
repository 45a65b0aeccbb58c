// The provisional directory at the front of a new file, rewritten when the image is complete.
#include <gtest/gtest.h>

#include "tifflayer/tifflayer_fixture.h"

namespace {

using DirectoryWrite = vltest::LayerTest;

TEST_F(DirectoryWrite, ProvisionalDirectoryStaysAtTheFront) {
  vltest::ScratchFolder scratch;
  const std::string file = scratch.path("rgb_tiled16_provisional.tif");
  TIFF* tif = vl::TIFFOpen(file.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 32);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 32);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
  TIFFSetField(tif, TIFFTAG_TILELENGTH, 16);
  const double scale[3] = {2.0, 2.0, 0.0};
  double tie[6] = {0, 0, 0, 500000, 4000000, 0};
  GeoTIFFRefPtSet set{VL_REFPTS_GEOTIFF, 1, tie, nullptr};
  TIFFSetField(tif, TIFFTAG_VL_MODELPIXELSCALE, scale);
  TIFFSetField(tif, TIFFTAG_VL_MODELTIEPOINT, &set);
  ASSERT_EQ(TIFFWriteDirectory2(tif, 0, 0), 1);
  const uint64_t first_offset = TIFFCurrentDirOffset(tif);
  EXPECT_EQ(first_offset, 8u);
  std::vector<uint8_t> tile(16 * 16 * 3, 0x40);
  for (uint32_t y = 0; y < 32; y += 16)
    for (uint32_t x = 0; x < 32; x += 16) ASSERT_GT(TIFFWriteTile(tif, tile.data(), x, y, 0, 0), 0);
  ASSERT_EQ(TIFFWriteDirectory2(tif, 0, 1), 1);
  vl::TIFFClose(tif);

  const std::string dump = vltest::run_command("tiffdump " + file);
  EXPECT_NE(dump.find("Directory 0: offset 8 (0x8)"), std::string::npos) << dump;
  const std::string info = vltest::run_command("tiffinfo -D " + file + " 2>&1");
  EXPECT_EQ(info.find("Error"), std::string::npos) << info;
  const std::string listing = vltest::run_command("listgeo -no_norm " + file + " 2>&1");
  EXPECT_NE(listing.find("ModelPixelScaleTag"), std::string::npos) << listing;
  EXPECT_NE(listing.find("500000"), std::string::npos) << listing;
  // A read-only file takes the call without writing.
  TIFF_SetTrueColorDisplayMode(3, nullptr);
  tif = vl::TIFFOpen(file.c_str(), "r");
  ASSERT_NE(tif, nullptr) << last_error();
  EXPECT_EQ(TIFFWriteDirectory2(tif, 0, 1), 1);
  std::vector<uint8_t> back(vl::TIFFTileSize(tif));
  EXPECT_EQ(vl::TIFFReadTile(tif, back.data(), 16, 16, 0, 0), tmsize_t(back.size()));
  EXPECT_EQ(back[5], 0x40);
  vl::TIFFClose(tif);
}

TEST_F(DirectoryWrite, JpegYCbCrChartsConvertAndReadAsRgb) {
  vltest::ScratchFolder scratch;
  vltest::FixtureImage image;
  image.photometric = PHOTOMETRIC_YCBCR;
  image.compression = COMPRESSION_JPEG;
  const std::string file = scratch.path("ycbcr_jpeg_tiled16_colormap.tif");
  ASSERT_TRUE(vltest::write_fixture(file, image));

  ASSERT_EQ(TIFF_SetTrueColorDisplayMode(3, nullptr), 0);
  TIFF* tif = vl::TIFFOpen(file.c_str(), "r");
  ASSERT_NE(tif, nullptr) << last_error();
  uint16_t photometric = 0;
  vl::TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  EXPECT_EQ(photometric, PHOTOMETRIC_YCBCR);
  EXPECT_EQ(vl::TIFFTileSize(tif), 16 * 16 * 3);  // decoded as RGB
  std::vector<uint8_t> rgb(16 * 16 * 3);
  EXPECT_EQ(vl::TIFFReadTile(tif, rgb.data(), 0, 0, 0, 0), 16 * 16 * 3);
  uint8_t px[3];
  vltest::fixture_pixel(5, 5, px);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(rgb[3 * (5 * 16 + 5) + c], px[c], 12);
  vl::TIFFClose(tif);

  ASSERT_EQ(TIFF_SetTrueColorDisplayMode(2, scratch.dir().c_str()), 0);
  tif = vl::TIFFOpen(file.c_str(), "r");
  ASSERT_NE(tif, nullptr) << last_error();
  vl::TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  EXPECT_EQ(photometric, PHOTOMETRIC_PALETTE);
  std::vector<uint8_t> indices(16 * 16);
  EXPECT_EQ(vl::TIFFReadTile(tif, indices.data(), 16, 16, 0, 0), 16 * 16);
  vl::TIFFClose(tif);
  TIFF_ReleaseTmpResources();
}

}  // namespace
