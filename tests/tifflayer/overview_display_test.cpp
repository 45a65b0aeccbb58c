// The palette display reads the overviews of an RGB chart as it reads the chart: each level opens in a
// palette display mode and its tiles come back as the nearest colours of the chart's ColorMap.
#include <gtest/gtest.h>

#include <tiff60vl/apps.h>
#include <tiff60vl/tiff60vl.h>

#include <string>
#include <vector>

#include "tifflayer/color_convert.h"
#include "tifflayer/tifflayer_fixture.h"

namespace {

using OverviewDisplay = vltest::LayerTest;

TEST_F(OverviewDisplay, EveryLevelOpensInThePaletteDisplayAndConvertsToNearestColours) {
  vltest::ScratchFolder scratch;
  const struct Row {
    const char* name;
    uint16_t compression;
    uint16_t photometric;
  } rows[] = {{"rgb_lzw", COMPRESSION_LZW, PHOTOMETRIC_RGB}, {"rgb_none", COMPRESSION_NONE, PHOTOMETRIC_RGB}};
  std::vector<uint8_t> table(vl::kIndexTableSize);
  vl::build_index_table(vltest::fixture_palette().data(), table.data());
  const int saved_mode = TIFF_GetDisplayMode();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string path = scratch.path(std::string(r.name) + ".tif");
    vltest::FixtureImage image;
    image.compression = r.compression;
    image.photometric = r.photometric;
    ASSERT_TRUE(vltest::write_fixture(path, image));
    vl::OverviewOptions options;
    options.levels = {2, 4};
    vl::OverviewReport report;
    std::string error;
    ASSERT_EQ(vl::buildOverviews(path, options, report, error), 0) << error;

    // Each level's pixels as they are stored, read in true colour.
    std::vector<std::vector<uint8_t>> stored;
    ASSERT_EQ(TIFF_SetTrueColorDisplayMode(3, nullptr), 0);
    TIFF* tif = vl::TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tif, nullptr) << last_error();
    for (tdir_t d = 1; d <= 2; ++d) {
      ASSERT_EQ(vl::TIFFSetDirectory(tif, d), 1) << last_error();
      std::vector<uint8_t> tile(static_cast<size_t>(vl::TIFFTileSize(tif)));
      ASSERT_GT(vl::TIFFReadTile(tif, tile.data(), 0, 0, 0, 0), 0) << last_error();
      stored.push_back(tile);
    }
    vl::TIFFClose(tif);

    // The same tiles in display mode 1 (nearest colour): one index a pixel, that of the nearest map colour.
    ASSERT_EQ(TIFF_SetTrueColorDisplayMode(1, scratch.dir().c_str()), 0);
    tif = vl::TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tif, nullptr) << last_error();
    for (tdir_t d = 1; d <= 2; ++d) {
      SCOPED_TRACE("level " + std::to_string(d));
      ASSERT_EQ(vl::TIFFSetDirectory(tif, d), 1) << last_error();
      uint16_t samples = 0, photometric = 0;
      vl::TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
      vl::TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
      EXPECT_EQ(samples, 1);
      EXPECT_EQ(photometric, PHOTOMETRIC_PALETTE);
      const size_t pixels = stored[d - 1].size() / 3;
      std::vector<uint8_t> indices(pixels);
      ASSERT_EQ(vl::TIFFReadTile(tif, indices.data(), 0, 0, 0, 0), static_cast<tmsize_t>(pixels)) << last_error();
      for (size_t p = 0; p < pixels; ++p)
        ASSERT_EQ(indices[p], vl::nearest_index(table.data(), &stored[d - 1][3 * p])) << "pixel " << p;
    }
    vl::TIFFClose(tif);
  }
  TIFF_SetTrueColorDisplayMode(3, nullptr);
  if (saved_mode != 3) TIFF_SetTrueColorDisplayMode(saved_mode, "/tmp");
}

}  // namespace
