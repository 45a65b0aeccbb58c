// The picture previewPixels makes of images of every layout, against the mean of libtiff's own RGBA read of
// the whole image; from the nearest overview; the same on one thread and on many.
#include <tiff60vl/apps.h>

#include <gtest/gtest.h>

#include <tiffio.h>

#include <cstdint>
#include <string>
#include <vector>

#include "writer/writer_support.h"

namespace {

using vltest::writer::ScratchDir;

struct Layout {
  const char* name;
  uint32_t width, height;
  uint16_t samples, bits, photometric, planar, compression;
  uint32_t tile_width, tile_length;  // 0: strips of tile_length rows (0: one strip)
};

// Sample s of pixel (x, y): values that change from pixel to pixel and from sample to sample.
uint32_t value(uint32_t x, uint32_t y, uint16_t s, uint16_t bits) {
  const uint32_t v = (x * (3 + s) + y * (5 + 2 * s) + (x * y) % 7) & 0xffff;
  return bits == 16 ? v * 251 : v % (1u << bits);
}

bool write_image(TIFF* tif, const Layout& l) {
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, l.width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, l.height);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, l.samples);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, l.bits);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, l.photometric);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, l.planar);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, l.compression);
  std::vector<uint16_t> map(size_t{3} << l.bits);
  if (l.photometric == PHOTOMETRIC_PALETTE) {
    for (size_t i = 0; i < map.size(); ++i) map[i] = static_cast<uint16_t>((i * 40503u) & 0xffff);
    const size_t n = size_t{1} << l.bits;
    TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + n, map.data() + 2 * n);
  }
  const bool tiled = l.tile_width > 0;
  if (tiled) {
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, l.tile_width);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, l.tile_length);
  } else {
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, l.tile_length > 0 ? l.tile_length : l.height);
  }
  // Every block of every plane through one pixel loop.
  const bool separate = l.planar == PLANARCONFIG_SEPARATE;
  const uint32_t bw = tiled ? l.tile_width : l.width;
  const uint32_t bh = tiled ? l.tile_length : (l.tile_length > 0 ? l.tile_length : l.height);
  const uint16_t per_pixel = separate ? 1 : l.samples;
  const size_t row_bytes = (size_t{bw} * per_pixel * l.bits + 7) / 8;
  for (uint16_t plane = 0; plane < (separate ? l.samples : 1); ++plane)
    for (uint32_t y0 = 0; y0 < l.height; y0 += bh)
      for (uint32_t x0 = 0; x0 < l.width; x0 += bw) {
        const uint32_t rows = tiled ? bh : std::min(bh, l.height - y0);
        std::vector<uint8_t> block(row_bytes * rows, 0);
        for (uint32_t r = 0; r < rows && y0 + r < l.height; ++r)
          for (uint32_t c = 0; c < bw && x0 + c < l.width; ++c)
            for (uint16_t k = 0; k < per_pixel; ++k) {
              const uint32_t v = value(x0 + c, y0 + r, separate ? plane : k, l.bits);
              const size_t at = (size_t{c} * per_pixel + k) * l.bits;
              uint8_t* row = block.data() + r * row_bytes;
              if (l.bits == 16) {
                reinterpret_cast<uint16_t*>(row)[at / 16] = static_cast<uint16_t>(v);
              } else {
                row[at / 8] |= static_cast<uint8_t>(v << (8 - l.bits - at % 8));
              }
            }
        const auto n = static_cast<tmsize_t>(block.size());
        const tmsize_t put = tiled ? TIFFWriteEncodedTile(tif, TIFFComputeTile(tif, x0, y0, 0, plane), block.data(), n)
                                   : TIFFWriteEncodedStrip(tif, TIFFComputeStrip(tif, y0, plane), block.data(), n);
        if (put < 0) return false;
      }
  return TIFFWriteDirectory(tif) == 1;
}

// The picture as documented, from libtiff's RGBA read of directory `directory` whole.
std::vector<uint8_t> expected_picture(const std::string& path, tdir_t directory, uint32_t cols, uint32_t rows) {
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (tif == nullptr || TIFFSetDirectory(tif, directory) != 1) return {};
  uint32_t w = 0, h = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  std::vector<uint32_t> raster(size_t{w} * h);
  const bool read = TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0) == 1;
  TIFFClose(tif);
  if (!read) return {};
  std::vector<uint64_t> sums(size_t{cols} * rows * 3, 0), counts(size_t{cols} * rows, 0);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const size_t at = size_t{uint64_t{y} * rows / h} * cols + uint64_t{x} * cols / w;
      const uint32_t p = raster[size_t{y} * w + x];
      sums[at * 3] += TIFFGetR(p), sums[at * 3 + 1] += TIFFGetG(p), sums[at * 3 + 2] += TIFFGetB(p);
      ++counts[at];
    }
  std::vector<uint8_t> picture(sums.size());
  for (size_t i = 0; i < sums.size(); ++i) picture[i] = static_cast<uint8_t>(sums[i] / counts[i / 3]);
  return picture;
}

// Strips of several rows that bands do not share evenly, tiles that overhang both edges, separate planes,
// palettes of 8 and 4 bits, 16-bit grey: pieces meet inside output pixels, and each must add its share once.
const Layout kLayouts[] = {
    {"rgb_tiles_overhanging", 1210, 530, 3, 8, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, COMPRESSION_ADOBE_DEFLATE, 48, 32},
    {"rgb_strips_of_7_rows", 2003, 1201, 3, 8, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, COMPRESSION_ADOBE_DEFLATE, 0, 7},
    {"rgb_one_strip", 301, 203, 3, 8, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, COMPRESSION_NONE, 0, 0},
    {"rgb_separate_planes_tiled", 700, 333, 3, 8, PHOTOMETRIC_RGB, PLANARCONFIG_SEPARATE, COMPRESSION_LZW, 64, 16},
    {"rgb_separate_planes_strips", 1500, 900, 3, 8, PHOTOMETRIC_RGB, PLANARCONFIG_SEPARATE, COMPRESSION_LZW, 0, 5},
    {"palette_8_strips", 2100, 1100, 1, 8, PHOTOMETRIC_PALETTE, PLANARCONFIG_CONTIG, COMPRESSION_LZW, 0, 3},
    {"palette_4_tiles", 999, 517, 1, 4, PHOTOMETRIC_PALETTE, PLANARCONFIG_CONTIG, COMPRESSION_PACKBITS, 32, 32},
    {"grey_16_tiles", 800, 611, 1, 16, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_CONTIG, COMPRESSION_ADOBE_DEFLATE, 128, 64},
};

TEST(PreviewPixels, EveryLayoutGivesTheMeanOfTheImage) {
  ScratchDir dir("tiff60vl_preview_pixels");
  for (const Layout& l : kLayouts) {
    SCOPED_TRACE(l.name);
    const std::string path = dir.file((std::string(l.name) + ".tif").c_str());
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    ASSERT_TRUE(write_image(tif, l));
    TIFFClose(tif);
    // Reductions of about 2, 7 and 40, and the image's own size (every pixel itself).
    for (const uint32_t cols : {l.width / 2 + 1, l.width / 7, l.width / 40, l.width}) {
      const uint32_t rows = std::max<uint32_t>(1, static_cast<uint32_t>(uint64_t{l.height} * cols / l.width));
      std::vector<uint8_t> rgb;
      vl::PreviewReport report;
      std::string error;
      ASSERT_TRUE(vl::previewPixels(path, cols, rows, vl::PreviewOptions{}, rgb, report, error)) << error;
      EXPECT_EQ(report.directory, 0u);
      EXPECT_EQ(rgb, expected_picture(path, 0, cols, rows)) << cols << " x " << rows;
    }
  }
}

// The first layout's image with overviews at 2, 4 and 8 in a file of dir; empty when it cannot be made.
std::string imageWithLevels(const ScratchDir& dir) {
  const std::string path = dir.file("levels.tif");
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (tif == nullptr) return {};
  const bool written = write_image(tif, kLayouts[0]);
  TIFFClose(tif);
  vl::OverviewOptions options;
  options.levels = {2, 4, 8};
  vl::OverviewReport built;
  std::string error;
  if (!written || vl::buildOverviews(path, options, built, error) != 0) return {};
  return path;
}

// With overviews, the picture comes from the one nearest above its size (overviewFor's choice), and a
// picture finer than every overview from the full image.
TEST(PreviewPixels, TakesTheNearestOverview) {
  ScratchDir dir("tiff60vl_preview_pixels_levels");
  const std::string path = imageWithLevels(dir);
  ASSERT_FALSE(path.empty());
  std::string error;
  const struct Row {
    uint32_t cols, rows;
    tdir_t directory;
    uint32_t width;  // of the image read
  } rows[] = {{600, 260, 1, 605}, {302, 132, 2, 303}, {200, 80, 2, 303}, {151, 66, 3, 152}, {20, 9, 3, 152},
              {700, 300, 0, 1210}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.cols) + " x " + std::to_string(r.rows));
    std::vector<uint8_t> rgb;
    vl::PreviewReport report;
    ASSERT_TRUE(vl::previewPixels(path, r.cols, r.rows, vl::PreviewOptions{}, rgb, report, error)) << error;
    EXPECT_EQ(report.directory, r.directory);
    EXPECT_EQ(report.width, r.width);
    EXPECT_EQ(rgb, expected_picture(path, r.directory, r.cols, r.rows));
  }
}

// What cannot be shown is refused with the reason; a stop asked by progress is a stop.
TEST(PreviewPixels, RefusalsAndStops) {
  ScratchDir dir("tiff60vl_preview_pixels_refused");
  const std::string path = dir.file("rgb.tif");
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  ASSERT_TRUE(write_image(tif, kLayouts[1]));
  TIFFClose(tif);
  std::vector<uint8_t> rgb;
  vl::PreviewReport report;
  std::string error;
  EXPECT_FALSE(vl::previewPixels(dir.file("missing.tif"), 10, 10, vl::PreviewOptions{}, rgb, report, error));
  EXPECT_NE(error.find("missing.tif"), std::string::npos) << error;
  vl::PreviewOptions stopping;
  stopping.threads = 1;
  int calls = 0;
  stopping.progress = [&calls](int32_t) { return ++calls < 2; };
  EXPECT_FALSE(vl::previewPixels(path, 100, 60, stopping, rgb, report, error));
  EXPECT_TRUE(report.stopped);
  EXPECT_EQ(calls, 2);
}

// The picture does not depend on how many threads read it.
TEST(PreviewPixelsThreads, SamePictureOnAnyThreadCount) {
  ScratchDir dir("tiff60vl_preview_pixels_threads");
  for (const Layout& l : {kLayouts[0], kLayouts[1], kLayouts[4]}) {
    SCOPED_TRACE(l.name);
    const std::string path = dir.file((std::string(l.name) + ".tif").c_str());
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    ASSERT_TRUE(write_image(tif, l));
    TIFFClose(tif);
    std::vector<uint8_t> first;
    for (const int32_t threads : {1, 3, 8}) {
      vl::PreviewOptions options;
      options.threads = threads;
      std::vector<uint8_t> rgb;
      vl::PreviewReport report;
      std::string error;
      ASSERT_TRUE(vl::previewPixels(path, l.width / 5, l.height / 5, options, rgb, report, error)) << error;
      if (first.empty()) first = rgb;
      EXPECT_EQ(rgb, first) << threads << " threads";
    }
  }
}

}  // namespace

// Resampled reads are served by the level overviewFor chooses, opened once; a level whose samples are not the
// full image's, or an output as fine as the image, leaves the read to the full image.
TEST(OverviewReaders, ServeTheChosenLevelWithSamplesLikeTheImage) {
  ScratchDir dir("tiff60vl_overview_readers");
  const std::string path = imageWithLevels(dir);
  ASSERT_FALSE(path.empty());
  const Layout l = kLayouts[0];
  std::string error;
  const std::vector<vl::ReducedImage> images = vl::reducedImages(path);
  const struct Row {
    uint16_t bits;  // of the full image, as the caller gives it
    vl::PixelWindow window;
    uint32_t rows, cols, width;  // width of the level read; 0: the full image
  } rows[] = {{8, {0, 530, 0, 1210}, 260, 600, 605}, {8, {0, 530, 0, 1210}, 66, 151, 152},
              {8, {100, 300, 50, 650}, 50, 150, 303}, {8, {0, 530, 0, 1210}, 530, 1210, 0},
              {8, {0, 530, 0, 1210}, 300, 700, 0}, {16, {0, 530, 0, 1210}, 66, 151, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.bits) + " bits, " + std::to_string(r.cols) + " x " + std::to_string(r.rows));
    vl::OverviewReaders readers(path, l.width, l.height, l.samples, r.bits, SAMPLEFORMAT_UINT, 1 << 20);
    vl::PixelWindow in{};
    vl::PixelReader* reader = readers.readerFor(r.window, r.rows, r.cols, in);
    if (r.width == 0) {
      EXPECT_EQ(reader, nullptr);
      continue;
    }
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->layout().width, r.width);
    const auto chosen = vl::overviewFor(images, l.width, l.height, r.window, r.rows, r.cols);
    ASSERT_TRUE(chosen.has_value());
    const vl::PixelWindow expected = vl::windowIn(*chosen, l.width, l.height, r.window);
    EXPECT_EQ(std::vector<uint32_t>({in.row0, in.row1, in.col0, in.col1}),
              std::vector<uint32_t>({expected.row0, expected.row1, expected.col0, expected.col1}));
    vl::PixelWindow again{};
    EXPECT_EQ(readers.readerFor(r.window, r.rows, r.cols, again), reader);
  }
  vl::OverviewReaders none(dir.file("absent.tif"), l.width, l.height, l.samples, 8, SAMPLEFORMAT_UINT, 1 << 20);
  vl::PixelWindow in{};
  EXPECT_EQ(none.readerFor({0, 530, 0, 1210}, 66, 151, in), nullptr);
}
