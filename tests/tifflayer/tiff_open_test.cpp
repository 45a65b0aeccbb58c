// Opening, reading and writing chart files through the layer: the added tags, the chart record, the views.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <atomic>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tifflayer/file_state.h"
#include "tifflayer/layer_memory.h"
#include "tifflayer/tifflayer_fixture.h"

namespace {

using vltest::FixtureImage;
using vltest::ScratchFolder;
using TiffOpen = vltest::LayerTest;

// Tests opening, reading, writing and closing through the vl:: functions, mostly on small files
// made in a scratch folder. A typical test writes a file, picks a display mode, opens the file and
// looks at its tags, its tiles and the chart record that belongs to the handle. The mode has to be
// set before the open, because mode 2 refuses RGB without a color map and otherwise gives an 8-bit
// view. The guard is declared after the scratch folder, so it is destroyed first and the layer
// leaves mode 2 while the folder still exists.
struct DisplayModeGuard {
  explicit DisplayModeGuard(int mode, const std::string& folder) {
    // Read before the switch below; afterwards the guard would save its own mode.
    saved_mode = TIFF_GetDisplayMode();
    saved_cvt = GetColorCvtMode();
    TIFF_SetTrueColorDisplayMode(mode, folder.c_str());
  }
  ~DisplayModeGuard() {
    // Mode 3 accepts a null folder, so this step needs nothing from the test. Another saved mode
    // is then set with /tmp, because the guard does not know the former folder and mode 2 refuses
    // a null one.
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
  ASSERT_TRUE(vltest::write_fixture(file, FixtureImage{}));
  DisplayModeGuard mode(2, scratch.dir().string());
  SetColorCvtMode(1);

  TIFF* tif = vl::TIFFOpen(file.c_str(), "r");
  ASSERT_NE(tif, nullptr);
  // One handle gives two answers: the layer's getter describes the converted view with 1 sample,
  // while libtiff's own getter still reports the 3 samples stored in the file.
  uint16_t spp = 0, photometric = 0, real_spp = 0;
  EXPECT_TRUE(vl::TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &spp));
  EXPECT_TRUE(vl::TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric));
  ::TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &real_spp);
  EXPECT_EQ(spp, 1);
  EXPECT_EQ(photometric, PHOTOMETRIC_PALETTE);
  EXPECT_EQ(real_spp, 3);
  // The view has one byte per pixel, 256 for a tile, where the stored tile takes 768.
  EXPECT_EQ(vl::TIFFTileSize(tif), 16 * 16);

  std::vector<uint8_t> tile(16 * 16, 0xEE);
  EXPECT_EQ(vl::TIFFReadTile(tif, tile.data(), 16, 0, 0, 0), 16 * 16);
  // Nearest colour: each index is the palette entry nearest to the pixel's 5-bit cell.
  const auto pal = vltest::fixture_palette();
  uint8_t px[3];
  // Pixel (16, 0) is the first of the tile just read and has the colour (64, 0, 48). The closest
  // palette entry is (51, 0, 51), off by 13, 0 and 3. The cube steps by 51, so a nearest entry
  // stays within the allowed 30 in each channel.
  vltest::fixture_pixel(16, 0, px);
  const uint8_t* chosen = &pal[3 * tile[0]];
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(chosen[c], px[c] & 0xF8, 30);
  vl::TIFFClose(tif);

  // The palette's index table was cached under its CRC.
  bool found = false;
  // The table holds one byte for each cell of 5 bits per channel: 32 x 32 x 32 = 32768.
  for (const auto& e : std::filesystem::directory_iterator(scratch.dir()))
    found |= e.path().extension() == ".HIX" && std::filesystem::file_size(e.path()) == 32768;
  EXPECT_TRUE(found);
}

TEST_F(TiffOpen, PaletteModeNeedsColorMapTrueColorDoesNot) {
  ScratchFolder scratch;
  FixtureImage image;
  image.colormap = false;
  const std::string file = scratch.path("rgb_tiled16_no_colormap.tif");
  ASSERT_TRUE(vltest::write_fixture(file, image));
  {
    // Each block has its own guard, so this mode is undone and its resources are released before
    // the next block sets mode 3 on the same file.
    DisplayModeGuard mode(2, scratch.dir().string());
    EXPECT_EQ(vl::TIFFOpen(file.c_str(), "r"), nullptr);
    EXPECT_EQ(last_error(),
              "TIFFReadDirectory: Palette required for 24=>8 bit conversion missing from file\n Switch "
              "Preferences:display mode to TrueColor to read file");
    EXPECT_EQ(boxes(), std::vector<std::string>{"Error Reading TIFF Header #3"});
    // A refused read must leave the caller's file on disk.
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
    // Mode 3 hands out the stored samples, 16 x 16 x 3 = 768 bytes, with no color map involved.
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
    // One tie point is six doubles, I, J, K, X, Y, Z: the raster corner (0, 0) lies at X -122.5, Y
    // 37.75.
    double tie[6] = {0, 0, 0, -122.5, 37.75, 0};
    GeoTIFFRefPtSet set{VL_REFPTS_GEOTIFF, 1, tie, nullptr};
    // GeographicType in second place is forced to WGS 84; the copy in the record is what gets written.
    uint16_t keys[16] = {1, 1, 0, 3, 1024, 0, 1, 2, 2048, 0, 1, 4267, 2054, 0, 1, 9102};
    TIFFSetField(tif, TIFFTAG_VL_MODELPIXELSCALE, scale);
    TIFFSetField(tif, TIFFTAG_VL_MODELTIEPOINT, &set);
    // Words 0 to 3 are the header, with 3 as the number of keys, and each key takes four more.
    // Word 11 = 4 + 4 + 3 is therefore the value of the second key, 2048. The call changes it from
    // 4267 to 4326 in the caller's own array, so that array must be writable.
    TIFFSetField(tif, TIFFTAG_VL_GEOKEYDIRECTORY, keys);
    EXPECT_EQ(keys[11], 4326);
    TIFFChartDirExt* ext = TIFFGetChartDirExt(tif);
    ASSERT_NE(ext, nullptr);
    // Copied after the set call, so the record gets the 4326 already forced. The length set below
    // counts 16-bit words, 4 + 3 x 4 = 16, not bytes.
    ext->GeoKeyDirectory = static_cast<uint16_t*>(vl::layer_alloc(sizeof keys, 2));
    std::memcpy(ext->GeoKeyDirectory, keys, sizeof keys);
    ext->GeoKeyDirectoryLength = 16;
    TIFFSetField(tif, TIFFTAG_VL_COPYRIGHT, "(c) test");
    // Row by row, the matrix says X = 2 I + 100 and Y = -2 J + 200.
    double matrix[16] = {2, 0, 0, 100, 0, -2, 0, 200, 0, 0, 0, 0, 0, 0, 0, 1};
    TIFFSetField(tif, TIFFTAG_VL_MODELTRANSFORMATION, matrix);
    std::vector<uint8_t> row(8, 7);
    for (uint32_t y = 0; y < 8; ++y) ASSERT_EQ(TIFFWriteScanline(tif, row.data(), y, 0), 1);
    // Written explicitly, so that a failure shows in the result; closing the file returns nothing
    // to check.
    EXPECT_EQ(vl::TIFFWriteDirectory(tif), 1);
    vl::TIFFClose(tif);
  }
  // listgeo reads the file independently of the layer, so a mistake made alike in the layer's
  // writing and reading would still show here.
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
  ASSERT_NE(ext->Header.Header, nullptr);  // synthesized from the GeoTIFF values
  EXPECT_EQ(ext->Header.Header->V2.SrcFmt, static_cast<uint32_t>(VL_HDRSRC_GENERIC_GEO));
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
  // Key 2048 now comes fourth, so its value is word 4 + 3 x 4 + 3 = 19 and must stay 4267.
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
  // The order of the rows matters. The first three calls are refused, for no folder (-2), a folder
  // that does not exist (-3) and an unknown mode (-1), and must leave the mode found at the start.
  // The last three each change it, and the final one leaves mode 2 for the checks below.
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
  // The first call has something to release and gives 1; the second finds nothing left and gives
  // 0.
  EXPECT_EQ(TIFF_ReleaseTmpResources(), 1);
  EXPECT_EQ(TIFF_ReleaseTmpResources(), 0);
}

TEST_F(TiffOpen, CloseIgnoresNullAndSentinels) {
  vl::TIFFClose(nullptr);
  // Neither this value nor the next is the address of a TIFF, so the close has to compare the
  // pointer before reading through it.
  vl::TIFFClose(reinterpret_cast<TIFF*>(~uintptr_t{0}));
  vl::TIFFClose(reinterpret_cast<TIFF*>(uintptr_t{0xCDCDCDCD}));
}

TEST_F(TiffOpen, FailedOpensLeaveExistingFilesAndRemoveNewOnes) {
  ScratchFolder scratch;
  const std::string text = scratch.path("not_a_tiff.txt");
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // open.
  std::ofstream(text) << "plain text, not a TIFF file\n";
  EXPECT_EQ(vl::TIFFOpen(text.c_str(), "r"), nullptr);
  EXPECT_TRUE(std::filesystem::exists(text));

  EXPECT_EQ(vl::TIFFOpen(scratch.path("missing.tif").c_str(), "r"), nullptr);
  EXPECT_EQ(last_error(), "TIFFOpen: " + scratch.path("missing.tif") + ": Cannot open");
  // 2 is ENOENT, no such file.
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

namespace {

// Plays the part of a file behind the client procedures. The close count shows whether the layer
// closed the handle, and how often.
struct MemoryFile {
  std::vector<uint8_t> bytes;
  uint64_t at = 0;
  int closes = 0;
};

// Reads short at the end, as a file does: with 10 bytes left, a request for 16 copies 10 and
// returns 10. A position past the end counts as 0 bytes left, since the unsigned subtraction would
// otherwise wrap to a huge number.
tmsize_t mem_read(thandle_t h, void* buf, tmsize_t n) {
  auto* f = static_cast<MemoryFile*>(h);
  const uint64_t left = f->at < f->bytes.size() ? f->bytes.size() - f->at : 0;
  const size_t take = static_cast<size_t>(std::min<uint64_t>(left, static_cast<uint64_t>(n)));
  std::memcpy(buf, f->bytes.data() + f->at, take);
  f->at += take;
  return static_cast<tmsize_t>(take);
}
// The memory file is read only, so a write reports failure.
tmsize_t mem_write(thandle_t, void*, tmsize_t) {
  return -1;
}
// The offset is unsigned, so a negative one arrives wrapped and the addition wraps it back: from
// the end of 100 bytes, -8 gives 92.
toff_t mem_seek(thandle_t h, toff_t off, int whence) {
  auto* f = static_cast<MemoryFile*>(h);
  f->at = (whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->at : f->bytes.size()) + off;
  return f->at;
}
// The comma expression counts the call and then returns 0, the code for success.
int mem_close(thandle_t h) {
  return ++static_cast<MemoryFile*>(h)->closes, 0;
}
toff_t mem_size(thandle_t h) {
  return static_cast<MemoryFile*>(h)->bytes.size();
}

TEST_F(TiffOpen, DescriptorAndClientProceduresGiveTheSameRecord) {
  ScratchFolder scratch;
  const std::string file = scratch.path("rgb_tiled16_colormap_geo.tif");
  FixtureImage image;
  ASSERT_TRUE(vltest::write_fixture(file, image));
  DisplayModeGuard mode(2, scratch.dir().string());

  // The test does not close this descriptor itself: closing by_fd does, as the check after the
  // closes shows.
  const int fd = ::open(file.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  TIFF* by_fd = vl::TIFFFdOpen(fd, file.c_str(), "r");
  ASSERT_NE(by_fd, nullptr) << last_error();
  EXPECT_EQ(TIFFFileno(by_fd), fd);

  MemoryFile memory;
  std::ifstream in(file, std::ios::binary);
  memory.bytes.assign(std::istreambuf_iterator<char>(in), {});
  // The two null arguments are the procedures for mapping and unmapping, so the data has to come
  // through mem_read.
  TIFF* by_client = vl::TIFFClientOpen("memory.tif", "r", &memory, mem_read, mem_write, mem_seek, mem_close, mem_size,
                                       nullptr, nullptr);
  ASSERT_NE(by_client, nullptr) << last_error();
  for (TIFF* tif : {by_fd, by_client}) {
    EXPECT_EQ(TIFFGetChartDirExt(tif)->DisplayMode, 2);
    EXPECT_EQ(vl::TIFFTileSize(tif), 256);
  }
  std::vector<uint8_t> a(256), b(256);
  // Pixel (32, 16) lies in column 2, row 1 of a grid four tiles wide, so this is tile 6. Both
  // routes must find its offset, not just the start of the data.
  EXPECT_EQ(vl::TIFFReadTile(by_fd, a.data(), 32, 16, 0, 0), 256);
  EXPECT_EQ(vl::TIFFReadTile(by_client, b.data(), 32, 16, 0, 0), 256);
  EXPECT_EQ(a, b);
  vl::TIFFClose(by_fd);
  vl::TIFFClose(by_client);
  // After a successful open the handle belongs to the TIFF, and closing that calls mem_close
  // exactly once.
  EXPECT_EQ(memory.closes, 1);
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);  // the descriptor went with the file

  // Bytes that are not a TIFF: refused, and the caller's close is not called.
  MemoryFile junk;
  junk.bytes.assign(64, 'x');
  EXPECT_EQ(
      vl::TIFFClientOpen("junk", "r", &junk, mem_read, mem_write, mem_seek, mem_close, mem_size, nullptr, nullptr),
      nullptr);
  EXPECT_FALSE(last_error().empty());
  EXPECT_EQ(junk.closes, 0);
}

}  // namespace

namespace {

TEST_F(TiffOpen, SetVarFieldAndChartReferencePoints) {
  ScratchFolder scratch;
  TIFF* tif = vl::TIFFOpen(scratch.path("set_var_field.tif").c_str(), "w");
  ASSERT_NE(tif, nullptr);
  TIFFChartDirExt* ext = TIFFGetChartDirExt(tif);

  const double doubles[2] = {6378137.0, 298.257223563};
  // The entry supplies only tag, type and count. Its value stays 0, because the numbers come
  // through the third argument.
  const VLDirEntry double_params{TIFFTAG_VL_GEODOUBLEPARAMS, TIFF_DOUBLE, 2, 0};
  EXPECT_EQ(TIFFSetVarField(tif, &double_params, doubles), 1);
  ASSERT_EQ(ext->NumGeoDoubleParams, 2u);
  EXPECT_DOUBLE_EQ(ext->GeoDoubleParams[1], 298.257223563);
  // A key directory with a count of zero is refused with 0, though the pointer passed is valid.
  const VLDirEntry empty_keys{TIFFTAG_VL_GEOKEYDIRECTORY, TIFF_SHORT, 0, 0};
  EXPECT_EQ(TIFFSetVarField(tif, &empty_keys, doubles), 0);
  const VLDirEntry unknown{65001, TIFF_SHORT, 1, 0};
  EXPECT_EQ(TIFFSetVarField(tif, &unknown, doubles), 0);
  EXPECT_NE(last_error().find("TIFFSetField"), std::string::npos) << last_error();

  // Chart reference points (Lat, Lon, Y, X) become tie points (I, J, K, X, Y, Z) of the named file.
  double points[8] = {41.5, -70.25, 10, 20, 41.0, -70.0, 110, 220};
  GeoTIFFRefPtSet set{VL_REFPTS_CHART, 2, points, tif};
  TIFFSetField(tif, TIFFTAG_VL_MODELTIEPOINT, &set);
  ASSERT_EQ(ext->NumTiePoints, 2);
  // The first point, Lat 41.5, Lon -70.25, Y 10, X 20, turns into I 20, J 10 and X -70.25, Y 41.5.
  // Both pairs change their order, and K and Z are 0.
  const double expected[6] = {20, 10, 0, -70.25, 41.5, 0};
  for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(ext->TiePoints[i], expected[i]);
  vl::TIFFClose(tif);
}

}  // namespace

namespace {

// Errors found before any file exists reach the last-error text like every other error of the layer.
TEST_F(TiffOpen, ErrorsBeforeAFileExistsReachTheLastErrorText) {
  ScratchFolder scratch;
  const std::string file = scratch.path("never.tif");
  struct Case {
    const char* what;
    std::function<TIFF*()> open;
    std::string error;
  };
  const Case cases[] = {
      {"bad mode", [&] { return vl::TIFFOpen(file.c_str(), "x"); }, "TIFFOpen: \"x\": Bad mode"},
      {"bad descriptor mode", [&] { return vl::TIFFFdOpen(0, file.c_str(), "q"); }, "TIFFFdOpen: \"q\": Bad mode"},
      {"no client procedures",
       [&] {
         return vl::TIFFClientOpen(file.c_str(), "r", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr);
       },
       "TIFFClientOpen: " + file + ": Missing client procedures or mode"},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so a text left by the case before cannot pass for this one.
    Reset_TIFFErrorString();
    EXPECT_EQ(c.open(), nullptr) << c.what;
    EXPECT_EQ(last_error(), c.error) << c.what;
  }
  EXPECT_FALSE(std::filesystem::exists(file));
}

// libtiff's warning handler takes no user argument, so the count has to live outside the test.
std::atomic<int> g_caller_warnings{0};
void count_warning(const char*, const char*, va_list) { ++g_caller_warnings; }

// A TIFF whose last entry carries a private tag that nobody registers: libtiff warns while reading it.
void write_with_unknown_tag(const std::string& path) {
  // Uses libtiff directly, so the file does not depend on the layer being tested.
  TIFF* tif = ::TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 4);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 2);
  TIFFSetField(tif, TIFFTAG_SOFTWARE, "x");
  uint8_t row[4] = {1, 2, 3, 4};
  for (uint32_t y = 0; y < 2; ++y) ASSERT_EQ(TIFFWriteScanline(tif, row, y, 0), 1);
  ::TIFFClose(tif);
  // Software (305, ASCII) is the highest tag written; as 65000 it stays in order.
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  // These iterators read the stream buffer and set no end-of-file flag on the stream, so the seekp
  // below still works.
  std::string bytes((std::istreambuf_iterator<char>(f)), {});
  // The entry starts with tag 305 as 31 01 and type 2 (ASCII) as 02 00, low byte first. The length
  // 4 is given because the text holds a zero byte, where a plain C string would end.
  const size_t at = bytes.find(std::string("\x31\x01\x02\x00", 4));
  ASSERT_NE(at, std::string::npos);
  f.seekp(static_cast<std::streamoff>(at));
  // 65000 is 0xFDE8, written low byte first. Only the tag changes; type, count and value stay as
  // they were.
  f.write("\xE8\xFD", 2);
}

// The caller's warning handler gets the layer's warnings whether it was installed before the process
// opened its first file or after; the child process opens nothing before the handler is in place.
TEST(TiffOpenWarnings, ReachAHandlerInstalledBeforeTheFirstOpen) {
  // In this style the child starts the test program anew and runs only this test, so it does not
  // inherit files opened by tests that ran before it here.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The exit code carries the result out of the child: 0 needs a warning counted during the first
  // open, none during the second, and a second open that worked. The count is cleared after the
  // file is written, so warnings from writing do not add to it.
  EXPECT_EXIT(
      {
        ScratchFolder scratch;
        const std::string file = scratch.path("unknown_tag.tif");
        const TIFFErrorHandler previous = TIFFSetWarningHandler(count_warning);
        write_with_unknown_tag(file);
        g_caller_warnings = 0;
        TIFF* tif = vl::TIFFOpen(file.c_str(), "r");
        const int seen = g_caller_warnings;
        vl::TIFFClose(tif);
        // Put back, libtiff's own handler goes unheard again.
        TIFFSetWarningHandler(previous);
        g_caller_warnings = 0;
        tif = vl::TIFFOpen(file.c_str(), "r");
        vl::TIFFClose(tif);
        std::exit(tif != nullptr && seen > 0 && g_caller_warnings == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
