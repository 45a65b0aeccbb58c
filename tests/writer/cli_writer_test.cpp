// The writer's commands of the tool (save, jpeg, dir, patch) and the BMP reader behind save.
#ifdef TIFF60VL_HAVE_CLI
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

#include <tiff60vl/apps_save.h>
#include "cli/cli_test_support.h"
#include "writer/writer_support.h"

namespace {

using vltest::runTool;
using vltest::writer::have;
using vltest::writer::run;
using vltest::writer::ScratchDir;

const std::string kData = TIFF60VL_TEST_DATA;

// If the file cannot be opened the vector is empty, and the first parse in the test then fails
// with its reason.
std::vector<uint8_t> sample_bmp() {
  std::ifstream in(kData + "/chart64.bmp", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(BmpReader, ReadsTheSampleAndRefusesHostileHeaders) {
  const auto good = sample_bmp();
  vl::PackedBitmap bitmap;
  std::string error;
  ASSERT_TRUE(vl::parseBmp(good.data(), good.size(), bitmap, error)) << error;
  EXPECT_EQ(bitmap.info.biWidth, 64);
  EXPECT_EQ(bitmap.info.biBitCount, 8);
  // The block holds the 40-byte info header, 256 palette entries of 4 bytes and 64 x 64 pixels,
  // 5160 bytes in all; the 14-byte file header is not part of it.
  EXPECT_EQ(bitmap.bytes.size(), 40u + 1024u + 64u * 64u);
  // Read from the file, the sample is mapped where it lies: the same block, not a copy.
  vl::PackedBitmap mapped;
  ASSERT_TRUE(vl::readBmpFile(kData + "/chart64.bmp", mapped, error)) << error;
  EXPECT_NE(mapped.mapped, nullptr);
  // Must stop the test on a mismatch, because the std::equal below reads as many bytes from the
  // mapped block as the parsed one has.
  ASSERT_EQ(mapped.size(), bitmap.size());
  // The comparison starts after the 40-byte info header, so it covers the palette and the pixels.
  EXPECT_TRUE(std::equal(bitmap.data() + 40, bitmap.data() + bitmap.size(), mapped.data() + 40));
  EXPECT_EQ(mapped.info.biClrUsed, 256u);

  // One damaged field: the bytes written over the file at offset "at", and a part of the error
  // they must cause.
  struct Case {
    size_t at;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  // Offsets count from the start of the file, with the 14-byte file header included, and numbers
  // are little-endian: {1, 2, 0, 0} is 1 + 2 * 256 = 513. Pixels at offset 54 would start right
  // after the two headers (14 + 40), where the palette lies.
  const Case cases[] = {
      {0, {'P', 'K'}, "no \"BM\" signature"},
      {14, {12, 0, 0, 0}, "info header of 12 bytes"},
      {18, {0, 0, 0, 0x80}, "is not usable"},           // negative width
      {22, {0xff, 0xff, 0xff, 0x7f}, "too large"},      // 64 x 2^31 rows
      {28, {32, 0}, "32 bits per pixel"},
      {30, {1, 0, 0, 0}, "compressed BMP"},
      {46, {1, 2, 0, 0}, "palette of 513 entries"},
      {10, {0xff, 0xff, 0, 0}, "BMP pixels at offset 65535"},
      {10, {54, 0, 0, 0}, "overlaps the pixels"},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh copy, so one field is wrong at a time and the message can be
    // tied to it.
    auto bad = good;
    std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + static_cast<long>(c.at));
    EXPECT_FALSE(vl::parseBmp(bad.data(), bad.size(), bitmap, error)) << c.message;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  // Cut-off files: nothing at all, an end six bytes into the info header, and a last pixel byte
  // missing.
  for (size_t n : {size_t{0}, size_t{20}, good.size() - 1}) EXPECT_FALSE(vl::parseBmp(good.data(), n, bitmap, error));
}

// The steps build on each other: the chart saved first is listed, patched in place and then used
// as the source of the re-encodes.
TEST(CliWriter, SaveDirPatchAndJpegOnTheSample) {
  ScratchDir dir("tiff60vl_cli_writer");
  const std::string out = dir.file("chart.tif");
  auto saved = runTool({"save", kData + "/chart64.bmp", "--georef", kData + "/chart64.geo.json", "-o", out, "--tiled",
                        "32", "32", "--compression", "packbits"});
  ASSERT_EQ(saved.code, 0) << saved.err;

  auto listing = runTool({"--json", "dir", out, "--mode", "2"});
  ASSERT_EQ(listing.code, 0) << listing.err;
  const std::string dump = nlohmann::json::parse(listing.out)["dump"];
  EXPECT_NE(dump.find("0x142: TileWidth (SHORT): len = 1; rawval = 32; interpval = 32"), std::string::npos) << dump;
  EXPECT_NE(dump.find("[PackBits]"), std::string::npos);
  EXPECT_EQ(dump.find('\r'), std::string::npos);

  // One tag is given by name and one by number; 283 is YResolution, as the listing afterwards
  // shows.
  auto patched = runTool({"patch", out, "XResolution=150", "283=120"});
  ASSERT_EQ(patched.code, 0) << patched.err;
  // Lists the file again in a new run, so the values come from what was written to disk.
  const std::string after = runTool({"dir", out}).out;
  EXPECT_NE(after.find("XResolution (RATIONAL): len = 1; val = 150 / 1"), std::string::npos) << after;
  EXPECT_NE(after.find("YResolution (RATIONAL): len = 1; val = 120 / 1"), std::string::npos) << after;
  // A value that is not a number is a usage error, code 2, as is a tag that cannot be patched with
  // a number.
  EXPECT_EQ(runTool({"patch", out, "XResolution=abc"}).code, 2);
  EXPECT_EQ(runTool({"patch", out, "34968=1"}).code, 2) << "a chart header patch is a record, not a number";
  // Tag 315 is not in this chart. A patch changes existing entries and does not add one, so the
  // command fails and says so.
  auto absent = runTool({"patch", out, "315=1"});
  EXPECT_NE(absent.code, 0);
  EXPECT_NE(absent.err.find("nothing patched"), std::string::npos) << absent.err;

  auto lzw = runTool({"jpeg", out, dir.file("lzw.tif"), "--compression", "lzw"});
  ASSERT_EQ(lzw.code, 0) << lzw.err;
  EXPECT_TRUE(lzw.err.empty());  // no progress bar without a terminal
  // A palette chart cannot be JPEG-compressed: refused up front, and no output.
  auto jpeg = runTool({"jpeg", out, dir.file("j.tif")});
  EXPECT_NE(jpeg.code, 0);
  EXPECT_NE(jpeg.err.find("JPEG takes RGB charts only"), std::string::npos) << jpeg.err;
  EXPECT_FALSE(std::filesystem::exists(dir.file("j.tif")));

  // A JSON file stands in for the bitmap. The output path is the chart the earlier steps read, so
  // this comes after them.
  auto bad = runTool({"save", kData + "/chart64.geo.json", "--georef", kData + "/chart64.geo.json", "-o", out});
  EXPECT_NE(bad.code, 0);
  EXPECT_NE(bad.err.find("not a BMP file"), std::string::npos) << bad.err;
}

// Geographic charts described by two points (the description takes longitudes of -180..180) are placed
// with their own pixel size: across the antimeridian, continuing past 180 as GDAL reads it, and round the
// whole world.
TEST(CliWriter, SaveGeographicChartsAcrossTheAntimeridianAndRoundTheWorld) {
  if (!have("gdalinfo")) GTEST_SKIP() << "GDAL tools not installed";
  ScratchDir dir("tiff60vl_cli_writer_antimeridian");
  // The points are 63 pixels apart, so sizes are differences divided by 63. For "pacific", -179.87
  // counts as 180.13, giving 0.63 / 63 = 0.01. For "world", 354.375 / 63 = 5.625 and 171.28125 /
  // 63 = 2.71875; taking the shorter way round would see 5.625 degrees westward instead.
  const struct {
    const char* name;
    const char* points;
    const char* origin;
    const char* size;
  } cases[] = {
      {"pacific", R"({"lat": -10.0, "lon": 179.5, "x": 0, "y": 0}, {"lat": -10.63, "lon": -179.87, "x": 63, "y": 63})",
       "Origin = (179.500000000000000,-10.000000000000000)", "Pixel Size = (0.010000000000000,-0.010000000000000)"},
      {"world", R"({"lat": 90.0, "lon": -180.0, "x": 0, "y": 0}, {"lat": -81.28125, "lon": 174.375, "x": 63, "y": 63})",
       "Origin = (-180.000000000000000,90.000000000000000)", "Pixel Size = (5.625000000000000,-2.718750000000000)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string geo = dir.file("chart.geo.json"), out = dir.file("chart.tif");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the tool reads it. Both cases reuse the same two paths.
    std::ofstream(geo) << R"({"projection": "No Projection", "datum": "WGS84", "scale": 80000, "unit": 9102, "points": [)"
                       << c.points << "]}";
    const auto saved = runTool({"save", kData + "/chart64.bmp", "--georef", geo, "-o", out});
    ASSERT_EQ(saved.code, 0) << saved.err;
    const std::string info = run("gdalinfo '" + out + "'");
    // The match is on gdalinfo's text with all 15 decimals, so even a small rounding error in the
    // origin or pixel size fails.
    EXPECT_NE(info.find(c.origin), std::string::npos) << info;
    EXPECT_NE(info.find(c.size), std::string::npos) << info;
  }
}

}  // namespace
#endif
