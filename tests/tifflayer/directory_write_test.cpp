// The provisional directory at the front of a new file, rewritten when the image is complete.
#include <gtest/gtest.h>

#include <tiff60vl/geotiff.h>

#include "header/test_headers.h"
#include "tifflayer/tifflayer_fixture.h"

namespace {

using DirectoryWrite = vltest::LayerTest;

int quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// A 32 x 32 image of 8-bit samples, grey or RGB, in 16 x 16 tiles, tied to the globe by one point.
void start_tiled(TIFF* tif, uint16_t samples) {
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 32);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 32);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
  TIFFSetField(tif, TIFFTAG_TILELENGTH, 16);
  const double scale[3] = {2.0, 2.0, 0.0};
  double tie[6] = {0, 0, 0, 500000, 4000000, 0};
  GeoTIFFRefPtSet set{VL_REFPTS_GEOTIFF, 1, tie, nullptr};
  TIFFSetField(tif, TIFFTAG_VL_MODELPIXELSCALE, scale);
  TIFFSetField(tif, TIFFTAG_VL_MODELTIEPOINT, &set);
}

// The grey form, whose tile t write_grey_tile fills with 10 * (t + 1).
void start_tiled_grey(TIFF* tif) { start_tiled(tif, 1); }

bool write_grey_tile(TIFF* tif, uint32_t t) {
  std::vector<uint8_t> tile(16 * 16, static_cast<uint8_t>(10 * (t + 1)));
  return TIFFWriteEncodedTile(tif, t, tile.data(), static_cast<tmsize_t>(tile.size())) > 0;
}

struct Placement {
  uint64_t directory = 0;
  std::vector<uint64_t> offsets;
  std::vector<uint8_t> firsts;  // first pixel of each tile as libtiff decodes it
  int directories = 0;
};

// Where libtiff alone finds the directory and the tiles, and what the tiles hold.
Placement placement_of(const std::string& path) {
  Placement p;
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetWarningHandlerExtR(options, quiet, nullptr);
  TIFF* tif = TIFFOpenExt(path.c_str(), "r", options);
  TIFFOpenOptionsFree(options);
  if (tif == nullptr) return p;
  p.directory = TIFFCurrentDirOffset(tif);
  p.directories = TIFFNumberOfDirectories(tif);
  std::vector<uint8_t> tile(static_cast<size_t>(TIFFTileSize(tif)));
  for (uint32_t t = 0; t < TIFFNumberOfTiles(tif); ++t) {
    p.offsets.push_back(TIFFGetStrileOffset(tif, t));
    p.firsts.push_back(TIFFReadEncodedTile(tif, t, tile.data(), static_cast<tmsize_t>(tile.size())) > 0 ? tile[0] : 0);
  }
  TIFFClose(tif);
  return p;
}

// A final directory larger than the provisional one (a model transformation, which only the final writer
// writes) does not spread over the first tiles: it goes to the end and the header follows it.
TEST_F(DirectoryWrite, AFinalDirectoryThatOutgrewItsPlaceMoves) {
  vltest::ScratchFolder scratch;
  const std::string file = scratch.path("grey_tiled16_grown.tif");
  TIFF* tif = vl::TIFFOpen(file.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  start_tiled_grey(tif);
  double m[16] = {2, 0, 0, 500000, 0, -2, 0, 4000000, 0, 0, 0, 0, 0, 0, 0, 1};
  TIFFSetField(tif, TIFFTAG_VL_MODELTRANSFORMATION, m);
  ASSERT_EQ(TIFFWriteDirectory2(tif, 0, 0), 1);
  for (uint32_t t = 0; t < 4; ++t) ASSERT_TRUE(write_grey_tile(tif, t));
  ASSERT_EQ(TIFFWriteDirectory2(tif, 0, 1), 1);
  vl::TIFFClose(tif);

  const Placement p = placement_of(file);
  EXPECT_EQ(p.directories, 1);
  EXPECT_GT(p.directory, p.offsets.back()) << "the grown directory follows the image data";
  EXPECT_EQ(p.firsts, (std::vector<uint8_t>{10, 20, 30, 40}));
  const std::string dump = vltest::run_command("tiffdump " + file);
  EXPECT_NE(dump.find("34264 (0x85d8) DOUBLE (12) 16<2 0 0 500000"), std::string::npos) << dump;
}

// Closing a file that is being written writes its directory with the chart header and the GeoTIFF tags set
// on it: when no directory was written yet, when only a provisional one was, and when a file holding its
// directory before the tiles was opened for update (the directory grows, so it moves instead).
TEST_F(DirectoryWrite, CloseWritesEveryMarkedTag) {
  vltest::ScratchFolder scratch;
  enum Way { kFresh, kProvisional, kUpdate };
  for (const Way way : {kFresh, kProvisional, kUpdate}) {
    SCOPED_TRACE(way);
    const std::string file = scratch.path("closed" + std::to_string(way) + ".tif");
    vltest::SampleOptions options;
    options.sentinels = false;
    const vltest::HeaderBuilder builder = vltest::sampleHeader(2, options);
    TIFF* tif = vl::TIFFOpen(file.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    start_tiled_grey(tif);
    if (way != kFresh) {
      ASSERT_EQ(TIFFWriteDirectory2(tif, 0, 0), 1);
    }
    for (uint32_t t = 0; t < 4; ++t) ASSERT_TRUE(write_grey_tile(tif, t));
    if (way == kUpdate) {
      ASSERT_EQ(TIFFWriteDirectory2(tif, 0, 1), 1);
      vl::TIFFClose(tif);
      ASSERT_EQ(placement_of(file).directory, 8u);
      tif = vl::TIFFOpen(file.c_str(), "r+");
      ASSERT_NE(tif, nullptr) << last_error();
    }
    TIFFChartDirExt* ext = TIFFGetChartDirExt(tif);
    ext->Header.Header = builder.allocate();
    ext->Header.Size = builder.size();
    TIFFSetField(tif, TIFFTAG_VL_CHARTHEADER);
    ext->GeoKeySet = GetDefaultGeoTIFFDataDesc();
    TIFFSetField(tif, TIFFTAG_VL_GEOKEYDIRECTORY, nullptr);
    vl::TIFFClose(tif);

    const std::string dump = vltest::run_command("tiffdump " + file);
    // Values read from a file are not marked, so an update writes the tags it sets (the pixel scale and tie
    // point were set before the first write only).
    for (const char* tag : {"33550 (0x830e)", "33922 (0x8482)", "34735 (0x87af)", "34968 (0x8898)"}) {
      if (way == kUpdate && (tag[3] == '5' || tag[3] == '2')) continue;
      EXPECT_NE(dump.find(tag), std::string::npos) << tag << "\n" << dump;
    }
    const Placement p = placement_of(file);
    EXPECT_EQ(p.directories, 1);
    EXPECT_EQ(p.firsts, (std::vector<uint8_t>{10, 20, 30, 40}));
    tif = vl::TIFFOpen(file.c_str(), "r");
    ASSERT_NE(tif, nullptr) << last_error();
    EXPECT_EQ(TIFFGetChartDirExt(tif)->HeaderSource, VL_HDRSRC_CHART_TAG);
    ASSERT_NE(TIFFGetChartDirExt(tif)->Header.Header, nullptr);
    EXPECT_EQ(TIFFGetChartDirExt(tif)->Header.Header->V2.Width, 1200);
    vl::TIFFClose(tif);
  }
}

// The next tile goes where the write offset says, and the tiles after it follow it.
TEST_F(DirectoryWrite, TheWriteOffsetPlacesTheNextTile) {
  vltest::ScratchFolder scratch;
  const std::string file = scratch.path("grey_tiled16_offset.tif");
  TIFF* tif = vl::TIFFOpen(file.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  start_tiled_grey(tif);
  ASSERT_TRUE(write_grey_tile(tif, 0));
  EXPECT_EQ(vl::TIFFSetWriteOffset(tif, 8192), 8192u);
  for (uint32_t t = 1; t < 4; ++t) ASSERT_TRUE(write_grey_tile(tif, t));
  ASSERT_EQ(vl::TIFFWriteDirectory(tif), 1);
  vl::TIFFClose(tif);

  const Placement p = placement_of(file);
  ASSERT_EQ(p.offsets.size(), 4u);
  EXPECT_LT(p.offsets[0], 8192u);
  EXPECT_EQ(p.offsets[1], 8192u);
  EXPECT_EQ(p.offsets[2], 8192u + 256u);
  EXPECT_EQ(p.offsets[3], 8192u + 512u);
  EXPECT_GE(p.directory, 8192u + 768u);
  EXPECT_EQ(p.firsts, (std::vector<uint8_t>{10, 20, 30, 40}));
}

TEST_F(DirectoryWrite, ProvisionalDirectoryStaysAtTheFront) {
  vltest::ScratchFolder scratch;
  const std::string file = scratch.path("rgb_tiled16_provisional.tif");
  TIFF* tif = vl::TIFFOpen(file.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  start_tiled(tif, 3);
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
