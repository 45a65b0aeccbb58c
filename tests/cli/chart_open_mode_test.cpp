// The library's chart opener reads files in TrueColor for its own thread only, leaving the caller's display mode as it was.
#ifdef TIFF60VL_HAVE_CLI
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

#include <tiff60vl/tiff60vl.h>

#include <tiff60vl/apps_chart.h>
#include "cli/cli_test_support.h"
#include "tifflayer/tifflayer_fixture.h"

namespace {

// Samples per pixel the layer shows for the file's first directory in the display mode in force, once its first
// tile is read; 0 when the directory or the tile is refused.
uint16_t samples_shown(const std::string& path) {
  TIFF* tif = vl::TIFFOpen(path.c_str(), "r");
  if (tif == nullptr) return 0;
  uint16_t samples = 0;
  vl::TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  std::vector<uint8_t> tile(static_cast<size_t>(vl::TIFFTileSize(tif)));
  if (vl::TIFFReadTile(tif, tile.data(), 0, 0, 0, 0) <= 0) samples = 0;
  vl::TIFFClose(tif);
  return samples;
}

class ChartOpenMode : public vltest::LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    previous_ = TIFF_GetDisplayMode();
    previous_conversion_ = GetColorCvtMode();
    vltest::FixtureImage image;
    ASSERT_TRUE(vltest::write_fixture(mapped_, image));
    image.colormap = false;
    ASSERT_TRUE(vltest::write_fixture(plain_, image));
  }
  void TearDown() override {
    // The scratch folder goes with the test: the index tables go back to the cache folder.
    TIFF_SetTrueColorDisplayMode(previous_, scratch_.dir().c_str());
    TIFF_ReleaseTmpResources();
    SetColorCvtMode(previous_conversion_);
    LayerTest::TearDown();
  }

  vltest::ScratchFolder scratch_;
  const std::string mapped_ = scratch_.path("with_colormap.tif"), plain_ = scratch_.path("plain_rgb.tif");
  const std::filesystem::path tables_ = scratch_.dir() / "tables";
  int previous_ = 2, previous_conversion_ = 2;
};

// A palette mode with its folder and a conversion mode of its own survive any number of the tool's opens.
TEST_F(ChartOpenMode, ThePaletteModeItsFolderAndConversionComeBackAsTheyWere) {
  std::filesystem::create_directories(tables_);
  for (const int mode : {1, 2}) {
    SCOPED_TRACE(::testing::Message() << "display mode " << mode);
    ASSERT_EQ(TIFF_SetTrueColorDisplayMode(mode, tables_.c_str()), 0);
    SetColorCvtMode(mode == 1 ? 2 : 1);  // the conversion mode set apart from the display mode
    for (const std::string& path : {plain_, mapped_}) {
      std::string error;
      EXPECT_TRUE(vl::openChart(path, error).has_value()) << error;  // TrueColor: the plain chart opens
    }
    EXPECT_EQ(TIFF_GetDisplayMode(), mode);
    EXPECT_EQ(GetColorCvtMode(), mode == 1 ? 2 : 1);
    EXPECT_EQ(samples_shown(mapped_), 1) << "the palette view of the caller's mode";
    EXPECT_EQ(samples_shown(plain_), 0) << "the palette modes refuse an RGB chart without a ColorMap";
    bool table_in_folder = false;
    for (const auto& e : std::filesystem::directory_iterator(tables_)) table_in_folder |= e.path().extension() == ".HIX";
    EXPECT_TRUE(table_in_folder) << "the index table goes to the caller's folder";
  }
}

// Describing charts on several threads (index) leaves the caller's palette mode in force as well.
TEST_F(ChartOpenMode, ACatalogueOnThreadsLeavesTheCallersMode) {
  ASSERT_EQ(TIFF_SetTrueColorDisplayMode(2, scratch_.dir().c_str()), 0);
  const vltest::ToolRun r = vltest::runTool({"index", plain_, mapped_, "-j", "2"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err.find("Palette required"), std::string::npos) << "the charts are read in TrueColor: " << r.err;
  EXPECT_EQ(TIFF_GetDisplayMode(), 2);
  EXPECT_EQ(samples_shown(mapped_), 1);
}

// The thread's own mode: in force for its reads only, gone when cleared; other values change nothing.
TEST_F(ChartOpenMode, AThreadModeIsTheCallingThreadsAlone) {
  ASSERT_EQ(TIFF_SetTrueColorDisplayMode(2, scratch_.dir().c_str()), 0);
  EXPECT_EQ(VL_SetThreadDisplayMode(3), 0);
  EXPECT_EQ(samples_shown(mapped_), 3);
  uint16_t other = 0;
  std::thread([&] { other = samples_shown(mapped_); }).join();
  EXPECT_EQ(other, 1) << "another thread reads in the process-wide mode";
  EXPECT_EQ(TIFF_GetDisplayMode(), 2);
  EXPECT_EQ(VL_SetThreadDisplayMode(7), -1);
  EXPECT_EQ(VL_SetThreadDisplayMode(0), 3);
  EXPECT_EQ(samples_shown(mapped_), 1);
}

}  // namespace
#endif
