// Opening, reading and writing chart files through the layer: the added tags, the chart record, the views.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "tifflayer/file_state.h"
#include "tifflayer/layer_memory.h"
#include "tifflayer/tifflayer_fixture.h"

namespace {

using vltest::ImageSpec;
using vltest::ScratchFolder;
using TiffOpen = vltest::LayerTest;

struct DisplayModeGuard {
  explicit DisplayModeGuard(int mode, const std::string& folder) {
    saved_mode = TIFF_GetDisplayMode();
    saved_cvt = GetColorCvtMode();
    TIFF_SetTrueColorDisplayMode(mode, folder.c_str());
  }
  ~DisplayModeGuard() {
    TIFF_SetTrueColorDisplayMode(3, nullptr);
    SetColorCvtMode(saved_cvt);
    if (saved_mode != 3) TIFF_SetTrueColorDisplayMode(saved_mode, "/tmp");
    TIFF_ReleaseTmpResources();
  }
  int saved_mode, saved_cvt;
};

TEST_F(TiffOpen, ConvertedViewOfTiledRgbWithColorMap) {
  ScratchFolder scratch;
  const std::string file = scratch.path("rgb_tiled16_colormap.tif");
  ASSERT_TRUE(vltest::write_fixture(file, ImageSpec{}));
  DisplayModeGuard mode(2, scratch.dir().string());
  SetColorCvtMode(1);

  TIFF* tif = vl::TIFFOpen(file.c_str(), "r");
  ASSERT_NE(tif, nullptr);
  uint16_t spp = 0, photometric = 0, real_spp = 0;
  EXPECT_TRUE(vl::TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &spp));
  EXPECT_TRUE(vl::TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric));
  ::TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &real_spp);
  EXPECT_EQ(spp, 1);
  EXPECT_EQ(photometric, PHOTOMETRIC_PALETTE);
  EXPECT_EQ(real_spp, 3);
  EXPECT_EQ(vl::TIFFTileSize(tif), 16 * 16);

  std::vector<uint8_t> tile(16 * 16, 0xEE);
  EXPECT_EQ(vl::TIFFReadTile(tif, tile.data(), 16, 0, 0, 0), 16 * 16);
  // Nearest colour: each index is the palette entry nearest to the pixel's 5-bit cell.
  const auto pal = vltest::fixture_palette();
  uint8_t px[3];
  vltest::fixture_pixel(16, 0, px);
  const uint8_t* chosen = &pal[3 * tile[0]];
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(chosen[c], px[c] & 0xF8, 30);
  vl::TIFFClose(tif);

  // The palette's index table was cached under its CRC.
  bool found = false;
  for (const auto& e : std::filesystem::directory_iterator(scratch.dir()))
    found |= e.path().extension() == ".HIX" && std::filesystem::file_size(e.path()) == 32768;
  EXPECT_TRUE(found);
}

TEST_F(TiffOpen, PaletteModeNeedsColorMapTrueColorDoesNot) {
  ScratchFolder scratch;
  ImageSpec spec;
  spec.colormap = false;
  const std::string file = scratch.path("rgb_tiled16_no_colormap.tif");
  ASSERT_TRUE(vltest::write_fixture(file, spec));
  {
    DisplayModeGuard mode(2, scratch.dir().string());
    EXPECT_EQ(vl::TIFFOpen(file.c_str(), "r"), nullptr);
    EXPECT_EQ(last_error(),
              "TIFFReadDirectory: Palette required for 24=>8 bit conversion missing from file\n Switch "
              "Preferences:display mode to TrueColor to read file");
    EXPECT_EQ(boxes(), std::vector<std::string>{"Error Reading TIFF Header #3"});
    EXPECT_TRUE(std::filesystem::exists(file));
  }
  {
    DisplayModeGuard mode(3, scratch.dir().string());
    TIFF* tif = vl::TIFFOpen(file.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    uint16_t spp = 0;
    vl::TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    EXPECT_EQ(spp, 3);
    std::vector<uint8_t> tile(vl::TIFFTileSize(tif));
    EXPECT_EQ(vl::TIFFReadTile(tif, tile.data(), 0, 0, 0, 0), 16 * 16 * 3);
    uint8_t px[3];
    vltest::fixture_pixel(0, 0, px);
    EXPECT_EQ(0, std::memcmp(tile.data(), px, 3));
    vl::TIFFClose(tif);
  }
}

TEST_F(TiffOpen, GeoTiffTagsLandInTheRecordAndRoundTrip) {
  ScratchFolder scratch;
  DisplayModeGuard mode(3, scratch.dir().string());
  const std::string file = scratch.path("geotiff_scale_tie_keys.tif");
  {
    TIFF* tif = vl::TIFFOpen(file.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 8);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 8);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 8);
    const double scale[3] = {0.5, 0.25, 0.0};
    double tie[6] = {0, 0, 0, -122.5, 37.75, 0};
    GeoTIFFRefPtSet set{VL_REFPTS_GEOTIFF, 1, tie, nullptr};
    // GeographicType in second place is forced to WGS 84; the copy in the record is what gets written.
    uint16_t keys[16] = {1, 1, 0, 3, 1024, 0, 1, 2, 2048, 0, 1, 4267, 2054, 0, 1, 9102};
    TIFFSetField(tif, TIFFTAG_VL_MODELPIXELSCALE, scale);
    TIFFSetField(tif, TIFFTAG_VL_MODELTIEPOINT, &set);
    TIFFSetField(tif, TIFFTAG_VL_GEOKEYDIRECTORY, keys);
    EXPECT_EQ(keys[11], 4326);
    TIFFChartDirExt* ext = TIFFGetChartDirExt(tif);
    ASSERT_NE(ext, nullptr);
    ext->GeoKeyDirectory = static_cast<uint16_t*>(vl::layer_alloc(sizeof keys, 2));
    std::memcpy(ext->GeoKeyDirectory, keys, sizeof keys);
    ext->GeoKeyDirectoryLength = 16;
    TIFFSetField(tif, TIFFTAG_VL_COPYRIGHT, "(c) test");
    double matrix[16] = {2, 0, 0, 100, 0, -2, 0, 200, 0, 0, 0, 0, 0, 0, 0, 1};
    TIFFSetField(tif, TIFFTAG_VL_MODELTRANSFORMATION, matrix);
    std::vector<uint8_t> row(8, 7);
    for (uint32_t y = 0; y < 8; ++y) ASSERT_EQ(TIFFWriteScanline(tif, row.data(), y, 0), 1);
    EXPECT_EQ(vl::TIFFWriteDirectory(tif), 1);
    vl::TIFFClose(tif);
  }
  const std::string listing = vltest::run_command("listgeo -no_norm " + file + " 2>&1");
  EXPECT_NE(listing.find("GeographicTypeGeoKey (Short,1): GCS_WGS_84"), std::string::npos) << listing;
  EXPECT_NE(listing.find("ModelPixelScaleTag"), std::string::npos) << listing;
  EXPECT_NE(listing.find("ModelTransformationTag"), std::string::npos) << listing;

  TIFF* tif = vl::TIFFOpen(file.c_str(), "r");
  ASSERT_NE(tif, nullptr);
  const TIFFChartDirExt* ext = TIFFGetChartDirExt(tif);
  ASSERT_NE(ext, nullptr);
  EXPECT_EQ(ext->HeaderSource, VL_HDRSRC_GENERIC_GEO);
  EXPECT_DOUBLE_EQ(ext->PixelScale[0], 0.5);
  ASSERT_EQ(ext->NumTiePoints, 1);
  EXPECT_DOUBLE_EQ(ext->TiePoints[3], -122.5);
  ASSERT_NE(ext->GeoKeyDirectory, nullptr);
  EXPECT_EQ(ext->GeoKeyDirectory[11], 4326);
  EXPECT_EQ(ext->Header.Header, nullptr);  // no builder for GeoTIFF sources yet
  EXPECT_EQ(ext->ModelTransformation[0], 0.0);  // written, but never taken from a file
  char* copyright = nullptr;
  ASSERT_TRUE(vl::TIFFGetField(tif, TIFFTAG_VL_COPYRIGHT, &copyright));
  EXPECT_STREQ(copyright, "(c) test");
  double* scale = nullptr;
  EXPECT_FALSE(vl::TIFFGetField(tif, TIFFTAG_VL_MODELPIXELSCALE, &scale));  // read values are not marked
  vl::TIFFClose(tif);
}

TEST_F(TiffOpen, GeographicTypeIsForcedOnlyInTheFirstThreeKeys) {
  vltest::ScratchFolder scratch;
  TIFF* tif = vl::TIFFOpen(scratch.path("keys.tif").c_str(), "w");
  ASSERT_NE(tif, nullptr);
  uint16_t fourth[20] = {1, 1, 0, 4, 1024, 0, 1, 2, 1025, 0, 1, 1, 2054, 0, 1, 9102, 2048, 0, 1, 4267};
  TIFFSetField(tif, TIFFTAG_VL_GEOKEYDIRECTORY, fourth);
  EXPECT_EQ(fourth[19], 4267);
  vl::TIFFClose(tif);
}

TEST_F(TiffOpen, DisplayModeSettings) {
  vltest::ScratchFolder scratch;
  const int before = TIFF_GetDisplayMode();
  struct Row {
    int mode;
    const char* path;
    int result;
    int display_after;
  };
  const std::string folder = scratch.dir().string();
  const Row rows[] = {
      {2, nullptr, -2, before},
      {2, "/no/such/folder", -3, before},
      {7, folder.c_str(), -1, before},
      {1, folder.c_str(), 0, 1},
      {3, nullptr, 0, 3},
      {2, folder.c_str(), 0, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.mode);
    EXPECT_EQ(TIFF_SetTrueColorDisplayMode(r.mode, r.path), r.result);
    EXPECT_EQ(TIFF_GetDisplayMode(), r.display_after);
  }
  EXPECT_EQ(GetColorCvtMode(), 2);
  EXPECT_EQ(TColorCvtSupported(1) + TColorCvtSupported(2) + TColorCvtSupported(3), 2);
  EXPECT_EQ(TIFF_ReleaseTmpResources(), 1);
  EXPECT_EQ(TIFF_ReleaseTmpResources(), 0);
}

TEST_F(TiffOpen, CloseIgnoresNullAndSentinels) {
  vl::TIFFClose(nullptr);
  vl::TIFFClose(reinterpret_cast<TIFF*>(~uintptr_t{0}));
  vl::TIFFClose(reinterpret_cast<TIFF*>(uintptr_t{0xCDCDCDCD}));
}

TEST_F(TiffOpen, FailedOpensLeaveExistingFilesAndRemoveNewOnes) {
  ScratchFolder scratch;
  const std::string text = scratch.path("not_a_tiff.txt");
  std::ofstream(text) << "plain text, not a TIFF file\n";
  EXPECT_EQ(vl::TIFFOpen(text.c_str(), "r"), nullptr);
  EXPECT_TRUE(std::filesystem::exists(text));

  EXPECT_EQ(vl::TIFFOpen(scratch.path("missing.tif").c_str(), "r"), nullptr);
  EXPECT_EQ(last_error(), "TIFFOpen: " + scratch.path("missing.tif") + ": Cannot open");
  EXPECT_EQ(GetStdLibError(), 2);
  EXPECT_EQ(boxes().back(), "File Open Error #0");
  EXPECT_FALSE(std::filesystem::exists(scratch.path("missing.tif")));

  // "a" makes a new file only.
  EXPECT_EQ(vl::TIFFOpen(text.c_str(), "a"), nullptr);
  TIFF* created = vl::TIFFOpen(scratch.path("fresh.tif").c_str(), "a");
  ASSERT_NE(created, nullptr);
  vl::TIFFClose(created);
}

}  // namespace
