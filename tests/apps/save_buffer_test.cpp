// Saves from a caller's pixel buffer: chart layouts give the very file a bitmap save gives, other layouts a
// GeoTIFF of the buffer's samples as they are, and what cannot be written is refused before anything is.
#include <gtest/gtest.h>

#include <tiff60vl/apps.h>
#include <tiff60vl/apps_chart.h>
#include <tiffio.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "writer/writer_support.h"

namespace {

using vltest::writer::ScratchDir;

// A placement that fails is recorded with EXPECT, because ASSERT returns void and cannot be used
// in a function with a result; the caller then goes on with whatever g holds.
vl::GeoDescription utm() {
  vl::GeoDescription g;
  std::string error;
  EXPECT_TRUE(vl::placementDescription("EPSG:32633", {10, 0, 500000, 0, -10, 5400000}, 50000, 300, g, error)) << error;
  return g;
}

// Reads in binary mode, so no byte is translated. A file that cannot be opened gives an empty
// vector, which is why callers also check the save's own result.
std::vector<uint8_t> bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A packed bitmap (header, grey palette, bottom-up rows padded to 4 bytes, BGR) of the same top-down pixels.
std::vector<uint8_t> bitmapOf(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t height, int samples) {
  // One sample per pixel means 8-bit indices into 256 palette entries of 4 bytes each; three
  // samples are stored as colours and need no palette.
  const uint32_t entries = samples == 1 ? 256 : 0;
  // Rounds a row up to a multiple of 4 bytes: 45 RGB pixels are 135 bytes and take 136, 45 grey
  // ones take 48.
  const size_t stride = (width * samples + 3) / 4 * 4;
  std::vector<uint8_t> block(40 + 4 * entries + stride * height, 0);
  // A positive height says that the rows run bottom-up, which the copy loop below has to match.
  // The bit count is 8 or 24.
  VLBitmapInfoHeader h{40, static_cast<int32_t>(width), static_cast<int32_t>(height), 1,
                       static_cast<uint16_t>(8 * samples), 0, 0, 0, 0, entries, 0};
  std::memcpy(block.data(), &h, sizeof h);
  // Sets blue, green and red of entry i to i, so that an index shows as the grey of the same
  // value; the fourth byte stays 0.
  for (uint32_t i = 0; i < entries; ++i) std::memset(block.data() + 40 + 4 * i, static_cast<int>(i), 3);
  // Pixels start after the header and palette: at byte 40 + 4 * 256 = 1064 for grey, at byte 40
  // for RGB.
  uint8_t* rows = block.data() + 40 + 4 * entries;
  // Row y lands at height - 1 - y, which turns top-down into bottom-up, and 2 - s swaps red and
  // blue; a single sample is copied as it is.
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      for (int s = 0; s < samples; ++s)
        rows[(height - 1 - y) * stride + x * samples + (samples == 3 ? 2 - s : s)] =
            pixels[(static_cast<size_t>(y) * width + x) * samples + s];
  return block;
}

// Each case hands the same pixels to saveBuffer and, rearranged by bitmapOf, to saveBitmap, then
// compares the two files byte for byte, tags and header included.
TEST(SaveBuffer, ChartLayoutsWriteTheFileABitmapSaveWrites) {
  // As the faces do: the chart header a save builds gets its corners through the georeference hooks.
  vl::prepareLibrary();
  ScratchDir dir("tiff60vl_save_buffer_chart");
  const struct {
    const char* name;
    int samples;
    int32_t compression, tileWidth, tileHeight;
    bool bottomUp;
    size_t padding;  // bytes after each row in the caller's buffer
  } cases[] = {
      {"palette indices in strips", 1, COMPRESSION_NONE, 0, 0, false, 0},
      {"RGB tiles, LZW, edge tiles outside the image", 3, COMPRESSION_LZW, 32, 16, false, 0},
      {"RGB rows bottom-up and padded", 3, COMPRESSION_ADOBE_DEFLATE, 0, 0, true, 7},
  };
  // Neither side is a multiple of the 32 x 16 tiles: 45 = 32 + 13 and 37 = 2 * 16 + 5, so the last
  // column and the last row of tiles overhang the image.
  const uint32_t width = 45, height = 37;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * c.samples);
    // i * 7 alone would repeat every 256 bytes; adding i / 97 shifts the pattern, so that
    // misplaced rows or tiles are more likely to show.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7 + i / 97);
    // With 7 bytes of padding an RGB row of 135 bytes starts every 142 bytes.
    const size_t row = static_cast<size_t>(width) * c.samples, stride = row + c.padding;
    // Padding keeps the value 0xEE, so a save that took padding for pixels would differ from the
    // bitmap's file, which never sees these bytes.
    std::vector<uint8_t> buffer(stride * height, 0xEE);
    // In a bottom-up buffer image row 0 goes to the last place, row 36 of the buffer.
    for (uint32_t y = 0; y < height; ++y)
      std::memcpy(buffer.data() + (c.bottomUp ? height - 1 - y : y) * stride, pixels.data() + y * row, row);
    vl::PixelBuffer p;
    p.data = buffer.data(), p.size = buffer.size(), p.width = width, p.height = height;
    // The stride stays positive and data stays at the start of the buffer even for bottom-up rows;
    // topDown alone carries the direction.
    p.samples = static_cast<uint16_t>(c.samples), p.rowStride = static_cast<ptrdiff_t>(stride), p.topDown = !c.bottomUp;
    vl::ImageSaveOptions o;
    o.compression = c.compression, o.tileWidth = c.tileWidth, o.tileHeight = c.tileHeight;
    std::filesystem::create_directories(dir.path / "buffer");
    std::filesystem::create_directories(dir.path / "bitmap");
    const std::string fromBuffer = (dir.path / "buffer" / "chart.tif").string();
    const std::string fromBitmap = (dir.path / "bitmap" / "chart.tif").string();
    vl::SaveReport report;
    std::string error;
    ASSERT_EQ(vl::saveBuffer(fromBuffer, p, utm(), o, report, error), 0) << error;
    EXPECT_TRUE(report.chartHeader);
    const std::vector<uint8_t> bitmap = bitmapOf(pixels, width, height, c.samples);
    ASSERT_EQ(vl::saveBitmap(fromBitmap, bitmap.data(), bitmap.size(), utm(), o, report, error), 0) << error;
    EXPECT_EQ(bytesOf(fromBuffer), bytesOf(fromBitmap));
  }
}

// 0 when a save made before any setup call writes the bytes a save after the faces' setup call writes.
int firstSaveMatchesAPreparedOne() {
  ScratchDir dir("tiff60vl_save_buffer_setup");
  // Same name in two folders: the file's name goes into the file.
  std::filesystem::create_directories(dir.path / "first");
  std::filesystem::create_directories(dir.path / "prepared");
  std::vector<uint8_t> pixels(40 * 30, 9);
  vl::PixelBuffer p;
  p.data = pixels.data(), p.size = pixels.size(), p.width = 40, p.height = 30, p.rowStride = 40;
  // A failed save gives an empty vector, which the final comparison treats as failure.
  const auto save = [&](const char* folder) {
    vl::SaveReport report;
    std::string error;
    const std::string path = (dir.path / folder / "chart.tif").string();
    return vl::saveBuffer(path, p, utm(), vl::ImageSaveOptions{}, report, error) == 0 ? bytesOf(path)
                                                                                       : std::vector<uint8_t>{};
  };
  // This save has to come before prepareLibrary; after it, both saves would be prepared ones and
  // the comparison would prove nothing.
  const std::vector<uint8_t> first = save("first");
  vl::prepareLibrary();
  const std::vector<uint8_t> prepared = save("prepared");
  // Two failed saves would both be empty and so equal, hence the check that the first one holds
  // bytes.
  return !first.empty() && first == prepared ? 0 : 1;
}

TEST(SaveBuffer, ASaveNeedsNoSetupCallFirst) {
  // A caller that links the library and saves at once, as the first thing its process does, must get the
  // chart header a face gets: the check runs in a process of its own, in which nothing has been prepared.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The threadsafe style runs the test program anew for this statement instead of only forking, so
  // setup done by earlier tests in this process is not inherited. The function's result becomes
  // the exit code, and 0 is a match.
  EXPECT_EXIT(std::exit(firstSaveMatchesAPreparedOne()), testing::ExitedWithCode(0), "");
}

// Sample i is offset + step * i converted to T, in the machine's byte order. The count is of
// samples, not pixels: the int16 case starts 5000, 4963, 4926.
template <class T>
std::vector<uint8_t> samplesOf(uint32_t count, double step, double offset) {
  std::vector<uint8_t> bytes(count * sizeof(T));
  for (uint32_t i = 0; i < count; ++i) {
    const T v = static_cast<T>(offset + step * i);
    std::memcpy(bytes.data() + i * sizeof(T), &v, sizeof(T));
  }
  return bytes;
}

// Writes each layout in tiles, then reads the tags and the samples back through libtiff and
// compares them with what was handed in.
TEST(SaveBuffer, OtherLayoutsAreAGeoTiffOfTheSamplesAsTheyAre) {
  ScratchDir dir("tiff60vl_save_buffer_plain");
  // With tiles of 16 x 16 this makes 2 x 2 tiles, of which the right ones hold 5 image columns and
  // the lower ones 3 image rows.
  const uint32_t width = 21, height = 19;
  const struct {
    const char* name;
    uint16_t samples, bits, format;
    std::vector<uint8_t> data;
    double nodata;
    const char* nodataText;
    uint16_t photometric;
  } cases[] = {
      {"int16 grey", 1, 16, SAMPLEFORMAT_INT, samplesOf<int16_t>(width * height, -37, 5000), -32768, "-32768", PHOTOMETRIC_MINISBLACK},
      {"float64 grey", 1, 64, SAMPLEFORMAT_IEEEFP, samplesOf<double>(width * height, 0.125, -3), NAN, "nan", PHOTOMETRIC_MINISBLACK},
      {"uint16 RGBA", 4, 16, SAMPLEFORMAT_UINT, samplesOf<uint16_t>(width * height * 4, 11, 0), 65535, "65535", PHOTOMETRIC_RGB},
      {"uint8 grey and alpha", 2, 8, SAMPLEFORMAT_UINT, samplesOf<uint8_t>(width * height * 2, 3, 0), 0, "0", PHOTOMETRIC_MINISBLACK},
      {"float32 RGB", 3, 32, SAMPLEFORMAT_IEEEFP, samplesOf<float>(width * height * 3, 1.5e-3, 2), -1e30, "-1e+30", PHOTOMETRIC_RGB},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vl::PixelBuffer p;
    // The samples lie packed without padding, and rowStride is left at its default.
    p.data = c.data.data(), p.size = c.data.size(), p.width = width, p.height = height;
    p.samples = c.samples, p.bits = c.bits, p.format = c.format;
    vl::ImageSaveOptions o;
    o.compression = COMPRESSION_ZSTD, o.tileWidth = 16, o.tileHeight = 16, o.nodata = c.nodata;
    const std::string path = dir.file("plain.tif");
    vl::SaveReport report;
    std::string error;
    ASSERT_EQ(vl::saveBuffer(path, p, utm(), o, report, error), 0) << error;
    EXPECT_FALSE(report.chartHeader);
    TIFF* tif = ::TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    uint16_t samples = 0, bits = 0, format = 0, photometric = 0, extra = 0;
    uint16_t* kinds = nullptr;
    // The defaulted read gives the standard's value where a tag is absent, so the comparison holds
    // whether or not the writer stores defaults.
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    EXPECT_EQ(std::vector<uint16_t>({samples, bits, format, photometric}),
              std::vector<uint16_t>({c.samples, c.bits, c.format, c.photometric}));
    // The order of the conditions matters: kinds may be read only once the tag is known to be
    // there with one entry. Grey with alpha and RGBA have that one extra sample, the other layouts
    // none.
    const bool alpha = TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extra, &kinds) == 1 && extra == 1 &&
                       kinds[0] == EXTRASAMPLE_UNASSALPHA;
    EXPECT_EQ(alpha, c.samples == 2 || c.samples == 4);
    // No chart header: the chart record's tag is not in the directory.
    EXPECT_EQ(TIFFFindField(tif, 34968, TIFF_ANY) != nullptr && TIFFGetField(tif, 34968, &extra, &kinds) == 1, false);
    // Bytes per pixel with all samples side by side: uint16 RGBA takes 4 * 16 / 8 = 8.
    const size_t pixel = static_cast<size_t>(c.samples) * c.bits / 8;
    std::vector<uint8_t> tile(static_cast<size_t>(TIFFTileSize(tif)));
    std::vector<uint8_t> back(c.data.size());
    for (uint32_t ty = 0; ty < height; ty += 16)
      for (uint32_t tx = 0; tx < width; tx += 16) {
        // tx and ty are pixel positions inside the wanted tile, not tile numbers. A failed read
        // returns -1.
        ASSERT_GT(TIFFReadTile(tif, tile.data(), tx, ty, 0, 0), 0);
        // Copies only the part of the tile inside the image: at (16, 16) that is 3 rows of 5
        // pixels. Rows in the tile are always 16 pixels apart, even where the image ends sooner.
        for (uint32_t y = ty; y < std::min(height, ty + 16); ++y)
          std::memcpy(back.data() + (y * width + tx) * pixel, tile.data() + ((y - ty) * 16) * pixel,
                      (std::min(width, tx + 16) - tx) * pixel);
      }
    EXPECT_EQ(back, c.data);
    ::TIFFClose(tif);
    // GDAL's no-data text, as gdalinfo shows it.
    const std::vector<uint8_t> file = bytesOf(path);
    const std::string text(file.begin(), file.end());
    // The search includes the closing NUL of the text, so a longer number that merely begins with
    // it does not match.
    EXPECT_NE(text.find(std::string(c.nodataText) + '\0'), std::string::npos);
  }
}

TEST(SaveBuffer, RefusedBeforeAnythingIsWritten) {
  ScratchDir dir("tiff60vl_save_buffer_refused");
  std::vector<uint16_t> pixels(32 * 32, 7);
  // Each case changes one thing in an image of 32 x 32 16-bit samples, 64 bytes a row and 2048 in
  // all. A stride of 80 would need 31 * 80 + 64 = 2544 bytes; one of 30 would make rows overlap.
  const struct {
    const char* name;
    void (*change)(vl::PixelBuffer&, vl::ImageSaveOptions&);
    int32_t result;
    const char* text;
  } cases[] = {
      {"rows beyond the buffer", [](vl::PixelBuffer& p, vl::ImageSaveOptions&) { p.rowStride = 80; },
       TIF_WRITE_BAD_ARGUMENTS, "beyond the buffer's 2048"},
      {"rows shorter than a row", [](vl::PixelBuffer& p, vl::ImageSaveOptions&) { p.rowStride = 30; },
       TIF_WRITE_BAD_ARGUMENTS, "shorter than a row's 64 bytes"},
      {"12-bit samples", [](vl::PixelBuffer& p, vl::ImageSaveOptions&) { p.bits = 12; }, TIF_WRITE_BAD_ARGUMENTS,
       "samples of 12 bits"},
      {"webp of 16-bit grey", [](vl::PixelBuffer&, vl::ImageSaveOptions& o) { o.compression = COMPRESSION_WEBP; },
       TIF_WRITE_BAD_ARGUMENTS, "\"webp\" takes 8-bit RGB images only"},
      {"a palette for 16-bit samples", [](vl::PixelBuffer&, vl::ImageSaveOptions& o) { o.palette = {1, 2, 3}; },
       TIF_WRITE_BAD_ARGUMENTS, "a palette goes with 8-bit palette indices"},
      {"no-data the samples cannot hold", [](vl::PixelBuffer&, vl::ImageSaveOptions& o) { o.nodata = 70000; },
       TIF_WRITE_BAD_ARGUMENTS, "no-data value 70000"},
      {"tiles not of 16", [](vl::PixelBuffer&, vl::ImageSaveOptions& o) { o.tileWidth = 30, o.tileHeight = 30; },
       TIF_WRITE_BAD_ARGUMENTS, "tile size 30 x 30"},
      {"stopped by progress", [](vl::PixelBuffer&, vl::ImageSaveOptions& o) { o.progress = [](int32_t p) { return p < 50; }; },
       TIF_WRITE_STOPPED, "was not written"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vl::PixelBuffer p;
    // The size is in bytes, hence twice the number of 16-bit samples.
    p.data = pixels.data(), p.size = pixels.size() * 2, p.width = 32, p.height = 32, p.bits = 16;
    vl::ImageSaveOptions o;
    // Runs after the valid values are set, so that the case's change is the one that counts.
    c.change(p, o);
    vl::SaveReport report;
    std::string error;
    EXPECT_EQ(vl::saveBuffer(dir.file("refused.tif"), p, utm(), o, report, error), c.result);
    EXPECT_NE(error.find(c.text), std::string::npos) << error;
    // Checked after each case, so a leftover is charged to the case that made it; a save stopped
    // by its progress routine must leave no file either.
    EXPECT_EQ(dir.entries(), 0u);
  }
}

// Saves on several threads at once, each with its own buffer and progress: every file is the one a save alone
// writes, and each progress routine hears of its own save only.
TEST(SaveBufferThreads, SavesSideBySideKeepTheirOwnBuffersAndProgress) {
  // Setup is done here, before any thread starts.
  vl::prepareLibrary();
  ScratchDir dir("tiff60vl_save_buffer_threads");
  constexpr int kSaves = 4;
  const uint32_t width = 70, height = 50;
  std::vector<std::vector<uint16_t>> images(kSaves);
  for (int k = 0; k < kSaves; ++k) {
    images[k].resize(static_cast<size_t>(width) * height * (k % 2 == 0 ? 1 : 3));
    // Each image has its own step, so images of the same shape differ too and a mixed-up buffer
    // would show. The largest value, 10499 * 6 = 62994, still fits 16 bits.
    for (size_t i = 0; i < images[k].size(); ++i) images[k][i] = static_cast<uint16_t>(i * (k + 3));
  }
  auto save = [&](int k, const std::string& path, int32_t& calls) {
    vl::PixelBuffer p;
    p.data = images[k].data(), p.size = images[k].size() * 2, p.width = width, p.height = height;
    p.samples = static_cast<uint16_t>(k % 2 == 0 ? 1 : 3), p.bits = 16;
    vl::ImageSaveOptions o;
    o.compression = COMPRESSION_LZW, o.tileWidth = 16, o.tileHeight = 16;
    // Counts the calls and never asks for a stop, since the count is above 0 from the first call
    // on.
    o.progress = [&calls](int32_t) { return ++calls > 0; };
    vl::SaveReport report;
    std::string error;
    return vl::saveBuffer(path, p, utm(), o, report, error);
  };
  // The same name in two folders: a chart's ImageDescription is its file name.
  auto file = [&](const char* folder, int k) {
    std::filesystem::create_directories(dir.path / folder / std::to_string(k));
    return (dir.path / folder / std::to_string(k) / "chart.tif").string();
  };
  // Each thread writes only its own elements of these vectors, which needs no lock. A result
  // starts at -1 so that it cannot pass for a success.
  std::vector<int32_t> alone(kSaves, 0), together(kSaves, 0), results(kSaves, -1);
  // These saves finish before any thread exists, so an ASSERT that leaves the test here leaves no
  // running thread behind.
  for (int k = 0; k < kSaves; ++k) ASSERT_EQ(save(k, file("alone", k), alone[k]), 0);
  // All paths and folders are made before the threads start, as the threads hold references into
  // this vector.
  std::vector<std::string> paths;
  for (int k = 0; k < kSaves; ++k) paths.push_back(file("together", k));
  std::vector<std::thread> threads;
  // k is captured by value because the loop goes on changing it while the threads run.
  for (int k = 0; k < kSaves; ++k) threads.emplace_back([&, k] { results[k] = save(k, paths[k], together[k]); });
  for (std::thread& t : threads) t.join();
  for (int k = 0; k < kSaves; ++k) {
    EXPECT_EQ(results[k], 0);
    // A routine that heard of another save's tiles would count more than its save does alone.
    EXPECT_EQ(together[k], alone[k]);
    // 70 columns and 50 rows round up to 5 and 4 tiles; three samples share a tile, so both
    // layouts give the same count.
    EXPECT_EQ(together[k], 20);  // 5 x 4 tiles
    EXPECT_EQ(bytesOf(file("together", k)), bytesOf(file("alone", k)));
  }
}

}  // namespace
