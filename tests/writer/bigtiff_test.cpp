// A re-encode past 4 GiB: BigTIFF without being asked, and GDAL reads the last tile back.
#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <tiff60vl/tiff60vl.h>

#include "writer/tile_check.h"
#include "writer/writer_support.h"

namespace {

using vltest::writer::have;
using vltest::writer::run;
using vltest::writer::ScratchDir;

// The side must stay large enough for the uncompressed tiles alone to pass 4 GiB: 76 x 76 = 5776
// tiles of 786432 bytes make 4542431232 bytes, while 73 x 73 would stay under 4294967296.
constexpr uint32_t kTile = 512, kTiles = 76;  // 38912 x 38912 RGB: 4.2 GiB uncompressed
constexpr uint32_t kSide = kTile * kTiles;

// Wraps modulo 256. The unequal weights of x and y reveal swapped axes, and the step of 70 reveals
// swapped bands: (200, 37) gives 785 mod 256 = 17, then 87 and 157.
uint8_t last_tile_value(uint32_t x, uint32_t y, int c) { return static_cast<uint8_t>(x * 3 + y * 5 + c * 70); }

// The Deflate bytes of one 512 x 512 RGB tile, by libtiff, from a one-tile file in memory of the disk.
std::vector<uint8_t> deflated_tile(const std::string& scratch, bool pattern) {
  TIFF* tif = TIFFOpen(scratch.c_str(), "w");
  vltest::writer::set_rgb_layout(tif, kTile, kTile, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_TILEWIDTH, kTile);
  TIFFSetField(tif, TIFFTAG_TILELENGTH, kTile);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  std::vector<uint8_t> pixels(kTile * kTile * 3, 0x5A);
  if (pattern)
    for (uint32_t y = 0; y < kTile; ++y)
      for (uint32_t x = 0; x < kTile; ++x)
        for (int c = 0; c < 3; ++c) pixels[(y * kTile + x) * 3 + c] = last_tile_value(x, y, c);
  TIFFWriteEncodedTile(tif, 0, pixels.data(), static_cast<tmsize_t>(pixels.size()));
  TIFFClose(tif);
  // The file is closed and reopened so that the finished directory supplies the compressed size;
  // the raw read then returns the Deflate stream undecoded.
  tif = TIFFOpen(scratch.c_str(), "r");
  std::vector<uint8_t> raw(static_cast<size_t>(TIFFGetStrileByteCount(tif, 0)));
  TIFFReadRawTile(tif, 0, raw.data(), static_cast<tmsize_t>(raw.size()));
  TIFFClose(tif);
  return raw;
}

TEST(BigTiff, AReencodePastFourGiBIsBigTiffAndGdalReadsItsLastTile) {
  if (!have("gdallocationinfo")) GTEST_SKIP() << "GDAL tools not installed";
  ScratchDir dir("tiff60vl_bigtiff");
  struct statvfs fs {};
  const uint64_t needed = 5ull * 1024 * 1024 * 1024;
  // The block count is widened to 64 bits before the multiplication. The threshold is 5 GiB plus
  // half again, and too little space skips the test instead of failing it.
  if (::statvfs(dir.path.c_str(), &fs) != 0 || static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize < needed + needed / 2)
    GTEST_SKIP() << "less than 7.5 GB free beside " << dir.path;
  // A small Deflate source whose tiles are copies of one tile, the last one a pattern.
  const std::vector<uint8_t> flat = deflated_tile(dir.file("flat.tif"), false);
  const std::vector<uint8_t> last = deflated_tile(dir.file("last.tif"), true);
  const std::string source = dir.file("source.tif"), out = dir.file("big.tif");
  TIFF* tif = vl::TIFFOpen(source.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  // Layout, tile size and compression must match those in deflated_tile, because the raw tiles
  // below are stored without being encoded or checked against these tags.
  vltest::writer::set_rgb_layout(tif, kSide, kSide, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_TILEWIDTH, kTile);
  TIFFSetField(tif, TIFFTAG_TILELENGTH, kTile);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  vltest::writer::tie_to_globe(tif);
  const uint32_t tiles = TIFFNumberOfTiles(tif);
  for (uint32_t t = 0; t < tiles; ++t) {
    // Tiles are numbered row by row, so the pattern goes into index 5775, the bottom right corner,
    // whose first pixel is (38400, 38400).
    const std::vector<uint8_t>& raw = t + 1 == tiles ? last : flat;
    ASSERT_EQ(TIFFWriteRawTile(tif, t, const_cast<uint8_t*>(raw.data()), static_cast<tmsize_t>(raw.size())),
              static_cast<tmsize_t>(raw.size()));
  }
  ASSERT_EQ(vl::TIFFWriteDirectory(tif), 1);
  vl::TIFFClose(tif);

  // Saving without compression expands the small source past 4 GiB; no argument here asks for
  // BigTIFF.
  ASSERT_EQ(TIF_SaveCvtChart(source.c_str(), out.c_str(), COMPRESSION_NONE, nullptr), 0)
      << RetrieveTIFFErrorString(nullptr);
  EXPECT_GT(std::filesystem::file_size(out), 4ull * 1024 * 1024 * 1024);
  std::ifstream head(out, std::ios::binary);
  char magic[4] = {};
  head.read(magic, 4);
  // In a little-endian file the version number's low byte is third: 43 (0x2B) for BigTIFF, 42 for
  // classic TIFF.
  EXPECT_EQ(magic[2], 0x2B) << "not a BigTIFF";
  // Pixels of the last tile as GDAL reads them, and the chart's place.
  const uint32_t x0 = kSide - kTile, y0 = kSide - kTile;
  for (const auto& [x, y] : {std::pair<uint32_t, uint32_t>{0, 0}, {511, 511}, {200, 37}}) {
    SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
    // Error output joins the values, so a GDAL message also fails the comparison.
    const std::string values = run("gdallocationinfo -valonly '" + out + "' " + std::to_string(x0 + x) + " " +
                                   std::to_string(y0 + y) + " 2>&1");
    const std::string expected = std::to_string(last_tile_value(x, y, 0)) + "\n" +
                                 std::to_string(last_tile_value(x, y, 1)) + "\n" +
                                 std::to_string(last_tile_value(x, y, 2)) + "\n";
    EXPECT_EQ(values, expected);
  }
  // Pixel (5, 5) lies in the first tile, filled with 0x5A, which is 90.
  EXPECT_EQ(run("gdallocationinfo -valonly '" + out + "' 5 5 2>&1"), "90\n90\n90\n");
  EXPECT_NE(run("gdalinfo '" + out + "' 2>&1").find("Origin = (-70.5"), std::string::npos);
  std::filesystem::remove(out);
}

}  // namespace
