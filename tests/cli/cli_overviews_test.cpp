// tiff60vl overviews side by side with gdaladdo: the same pixels for the same resampling, the chart kept.
#ifdef TIFF60VL_HAVE_CLI
#include <gtest/gtest.h>

#include <tiffio.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/cli_test_support.h"
#include "writer/writer_support.h"

namespace {

using vltest::runTool;
using vltest::writer::file_bytes;
using vltest::writer::have;
using vltest::writer::run;
using vltest::writer::ScratchDir;

const std::string kData = TIFF60VL_TEST_DATA;

// A width x height BMP of `bits` 24 or 8 whose pixels vary from one to the next (so that every resampling
// picks differently), 8-bit ones among six values so that the mode has ties to break.
void write_noise_bmp(const std::string& path, int width, int height, int bits) {
  std::vector<uint8_t> packed = vltest::writer::make_bitmap(width, height, bits);
  const size_t stride = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
  uint8_t* rows = packed.data() + 40 + (bits == 8 ? 4 * 256 : 0);
  uint32_t state = 12345;
  for (int y = 0; y < height; ++y)
    for (size_t i = 0; i < static_cast<size_t>(width) * bits / 8; ++i) {
      state = state * 1103515245u + 12345u;
      uint8_t& v = rows[stride * y + i];
      v = bits == 8 ? static_cast<uint8_t>((state >> 16) % 6 * 40) : static_cast<uint8_t>(v * 3 + (state >> 24) % 32);
    }
  vltest::writer::write_bmp_file(path, packed);
}

// Every reduced-resolution image of a file: its size, layout and pixels, as libtiff decodes them.
struct Level {
  uint32_t width = 0, height = 0;
  uint16_t compression = 0, planar = 0;
  uint32_t tile_width = 0;
  std::vector<uint16_t> pixels;  // rows of width * samples values (of 8 or 16 bits), samples side by side
};

std::vector<Level> reduced_images(const std::string& path, uint16_t& samples) {
  std::vector<Level> levels;
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (tif == nullptr) return levels;
  do {
    uint32_t type = 0;
    if (TIFFGetField(tif, TIFFTAG_SUBFILETYPE, &type) != 1 || (type & FILETYPE_REDUCEDIMAGE) == 0) continue;
    Level l;
    uint32_t tl = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l.height);
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &l.tile_width);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &tl);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &l.compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &l.planar);
    uint16_t bits = 8;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    if (l.tile_width == 0 || tl == 0 || (bits != 8 && bits != 16)) return {};
    const bool separate = l.planar == PLANARCONFIG_SEPARATE;
    const uint16_t per_tile = separate ? 1 : samples;
    std::vector<uint8_t> tile(static_cast<size_t>(TIFFTileSize(tif)));
    const auto value = [&](size_t i) -> uint16_t {
      if (bits == 8) return tile[i];
      uint16_t v = 0;
      std::memcpy(&v, tile.data() + 2 * i, 2);  // libtiff hands samples over in the machine's order
      return v;
    };
    l.pixels.resize(size_t{l.width} * l.height * samples);
    for (uint16_t plane = 0; plane < (separate ? samples : 1); ++plane)
      for (uint32_t y = 0; y < l.height; y += tl)
        for (uint32_t x = 0; x < l.width; x += l.tile_width) {
          if (TIFFReadTile(tif, tile.data(), x, y, 0, plane) < 0) return {};
          for (uint32_t r = y; r < std::min(l.height, y + tl); ++r)
            for (uint32_t c = x; c < std::min(l.width, x + l.tile_width); ++c)
              for (uint16_t s = 0; s < per_tile; ++s)
                l.pixels[(size_t{r} * l.width + c) * samples + s + plane] =
                    value((size_t{r - y} * l.tile_width + (c - x)) * per_tile + s);
        }
    levels.push_back(std::move(l));
  } while (TIFFReadDirectory(tif) == 1);
  TIFFClose(tif);
  return levels;
}

std::string overview_list(const std::string& path) {
  const std::string info = run("gdalinfo '" + path + "' 2>&1");
  const size_t at = info.find("Overviews: ");
  return at == std::string::npos ? std::string() : info.substr(at, info.find('\n', at) - at);
}

TEST(CliOverviews, SamePixelsAsGdaladdoAndTheChartKept) {
  if (!have("gdaladdo") || !have("gdalinfo") || !have("listgeo") || !have("gdal_translate"))
    GTEST_SKIP() << "GDAL's or GeoTIFF's tools not installed";
  ScratchDir dir("tiff60vl_cli_overviews");
  // How the source holds its pixels: our tiles or strips, or one plane per sample as gdal_translate lays out
  // our chart (INTERLEAVE=BAND), in tiles or strips.
  enum Layout { kTiles, kStrips, kPlaneTiles, kPlaneStrips };
  const struct Row {
    const char* name;
    int bits;
    const char* compression;
    Layout layout;
    std::vector<std::string> levels;  // none: the command chooses
    const char* resampling;           // null: the command's default
    const char* gdal;                 // what gdaladdo is asked for
    int tolerance;  // a difference of 1 in one level of averages carries into the level made from it
  } rows[] = {
      {"rgb_average_default_levels", 24, "deflate", kTiles, {}, nullptr, "average", 2},
      {"rgb_nearest", 24, "lzw", kTiles, {"2", "4", "8"}, "nearest", "nearest", 0},
      {"rgb_average_odd_factors", 24, "none", kTiles, {"3", "6"}, "average", "average", 2},
      {"palette_default_nearest", 8, "lzw", kTiles, {"2", "4"}, nullptr, "nearest", 0},
      {"palette_mode", 8, "deflate", kTiles, {"2", "4", "12"}, "mode", "mode", 0},
      {"strips_rgb_average_default_levels", 24, "lzw", kStrips, {}, nullptr, "average", 2},
      {"strips_rgb_nearest", 24, "deflate", kStrips, {"2", "4", "8"}, "nearest", "nearest", 0},
      {"strips_palette_mode", 8, "none", kStrips, {"3", "9"}, "mode", "mode", 0},
      {"planes_rgb_nearest", 24, "deflate", kPlaneTiles, {"2", "4", "8"}, "nearest", "nearest", 0},
      {"planes_rgb_average", 24, "lzw", kPlaneTiles, {"2", "5"}, "average", "average", 2},
      {"planes_in_strips_rgb_nearest", 24, "lzw", kPlaneStrips, {"2", "4", "8"}, "nearest", "nearest", 0},
      {"planes_in_strips_rgb_mode", 24, "none", kPlaneStrips, {"2", "4"}, "mode", "mode", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string bmp = dir.file("in.bmp"), ours = dir.file((std::string(r.name) + ".tif").c_str()),
                      theirs = dir.file((std::string(r.name) + "_gdal.tif").c_str());
    write_noise_bmp(bmp, 301, 203, r.bits);
    const bool planes = r.layout == kPlaneTiles || r.layout == kPlaneStrips;
    const std::string saved = planes ? dir.file((std::string(r.name) + "_pixels.tif").c_str()) : ours;
    std::vector<std::string> save = {"save", bmp, "--georef", kData + "/chart64.geo.json", "-o", saved, "--compression",
                                     planes ? "none" : r.compression};
    if (r.layout == kTiles) save.insert(save.end(), {"--tiled", "64", "64"});
    ASSERT_EQ(runTool(save).code, 0);
    if (planes) {
      std::string compress = r.compression;
      for (char& c : compress) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      run("gdal_translate -q -co INTERLEAVE=BAND -co COMPRESS=" + compress +
          (r.layout == kPlaneTiles ? " -co TILED=YES -co BLOCKXSIZE=64 -co BLOCKYSIZE=64 '" : " '") + saved + "' '" +
          ours + "' 2>&1");
    }
    std::filesystem::copy_file(ours, theirs);
    const std::string header_before = runTool({"header", ours}).out;
    const std::string listgeo_before = run("listgeo '" + ours + "' 2>&1");
    std::vector<std::string> args = {"overviews", ours};
    args.insert(args.end(), r.levels.begin(), r.levels.end());
    if (r.resampling != nullptr) args.insert(args.end(), {"--resampling", r.resampling});
    auto made = runTool(args);
    ASSERT_EQ(made.code, 0) << made.err;
    // Run twice: the second replaces the first's overviews instead of adding to them.
    made = runTool(args);
    ASSERT_EQ(made.code, 0) << made.err;
    EXPECT_NE(made.out.find("(" + std::string(r.gdal) + ")"), std::string::npos) << made.out;
    std::string factors;
    for (const std::string& l : r.levels) factors += " " + l;
    // What the command chose for 301 x 203: until a level fits in one of its tiles (64, or 128 for strips).
    if (r.levels.empty()) factors = r.layout == kTiles ? " 2 4 8" : " 2 4";
    run("gdaladdo -q -r " + std::string(r.gdal) + " '" + theirs + "'" + factors + " 2>&1");

    // The chart header and the GeoTIFF tags stay with the full image, as they were.
    EXPECT_EQ(runTool({"header", ours}).out, header_before);
    EXPECT_EQ(run("listgeo '" + ours + "' 2>&1"), listgeo_before);
    if (!planes) {
      const auto info = runTool({"info", ours});
      EXPECT_NE(info.out.find("Chart header: version"), std::string::npos) << info.out;
    }
    EXPECT_EQ(overview_list(ours), overview_list(theirs));
    EXPECT_NE(overview_list(ours), "");

    uint16_t samples = 0, gdal_samples = 0;
    const std::vector<Level> a = reduced_images(ours, samples), b = reduced_images(theirs, gdal_samples);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_EQ(samples, gdal_samples);
    for (size_t i = 0; i < a.size(); ++i) {
      SCOPED_TRACE("level " + std::to_string(i));
      ASSERT_EQ(a[i].width, b[i].width);
      ASSERT_EQ(a[i].height, b[i].height);
      // Levels of an image in strips are in tiles of 128, as GDAL makes them; planes stay planes.
      EXPECT_EQ(a[i].tile_width, r.layout == kTiles || r.layout == kPlaneTiles ? 64u : 128u);
      EXPECT_EQ(a[i].tile_width, b[i].tile_width);
      EXPECT_EQ(a[i].planar, b[i].planar);
      EXPECT_EQ(a[i].compression, b[i].compression);
      int worst = 0;
      size_t differ = 0;
      for (size_t p = 0; p < a[i].pixels.size(); ++p) {
        const int d = std::abs(a[i].pixels[p] - b[i].pixels[p]);
        worst = std::max(worst, d);
        differ += d != 0 ? 1 : 0;
      }
      EXPECT_LE(worst, r.tolerance);
      // Averages over fractions of pixels (sizes that do not halve evenly) round apart now and then.
      EXPECT_LE(differ * (r.tolerance == 0 ? 1 : 20), r.tolerance == 0 ? 0 : a[i].pixels.size()) << differ << " samples differ";
    }
  }
}

// A grey image of noise over the whole range of `bits` 8 or 16, as a binary PGM for gdal_translate to make a TIFF of.
void write_noise_pgm(const std::string& path, int width, int height, int bits) {
  std::ofstream out(path, std::ios::binary);
  out << "P5\n" << width << " " << height << "\n" << (bits == 8 ? 255 : 65535) << "\n";
  uint32_t state = 987654321u;
  for (int i = 0; i < width * height; ++i) {
    state = state * 1664525u + 1013904223u;
    out.put(static_cast<char>(state >> 24));
    if (bits == 16) out.put(static_cast<char>(state >> 16));  // big-endian, as PGM holds 16-bit values
  }
}

// Averages where a side is odd: a level's first and last rows or columns then take a part of a source pixel.
// gdaladdo weighs such parts, except in a level row of two source rows under columns of exactly two each, which it
// averages plainly; the levels must match its own to within its floating-point rounding, on 8 and 16 bits.
TEST(CliOverviews, AveragesOfOddSidesAsGdaladdo) {
  if (!have("gdaladdo") || !have("gdal_translate")) GTEST_SKIP() << "GDAL's tools not installed";
  ScratchDir dir("tiff60vl_cli_overviews_odd");
  const struct Row {
    const char* name;
    int width, height, bits;
    bool tiled;
  } rows[] = {
      {"odd_height_8", 64, 53, 8, true},   {"odd_height_16", 64, 53, 16, true}, {"odd_width_16", 53, 64, 16, true},
      {"both_odd_16", 47, 31, 16, true},   {"both_odd_8", 99, 75, 8, true},     {"odd_height_strips_16", 128, 75, 16, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string pgm = dir.file("in.pgm"), ours = dir.file((std::string(r.name) + ".tif").c_str()),
                      theirs = dir.file((std::string(r.name) + "_gdal.tif").c_str());
    write_noise_pgm(pgm, r.width, r.height, r.bits);
    run("gdal_translate -q -of GTiff " + std::string(r.tiled ? "-co TILED=YES -co BLOCKXSIZE=16 -co BLOCKYSIZE=16 " : "") +
        "'" + pgm + "' '" + ours + "' 2>&1");
    std::filesystem::copy_file(ours, theirs);
    const auto made = runTool({"overviews", ours, "2", "4", "8", "--resampling", "average"});
    ASSERT_EQ(made.code, 0) << made.err;
    run("gdaladdo -q -r average '" + theirs + "' 2 4 8 2>&1");
    uint16_t samples = 0, gdal_samples = 0;
    const std::vector<Level> a = reduced_images(ours, samples), b = reduced_images(theirs, gdal_samples);
    ASSERT_EQ(a.size(), 3u);
    ASSERT_EQ(b.size(), 3u);
    for (size_t i = 0; i < a.size(); ++i) {
      SCOPED_TRACE("level " + std::to_string(i));
      ASSERT_EQ(a[i].width, b[i].width);
      ASSERT_EQ(a[i].height, b[i].height);
      int worst = 0;
      for (size_t p = 0; p < a[i].pixels.size(); ++p) worst = std::max(worst, std::abs(a[i].pixels[p] - b[i].pixels[p]));
      EXPECT_LE(worst, 1);
    }
  }
}

// An image a pixel wide or a few rows high has the levels gdaladdo makes of it: a side that reaches 1 stays 1
// while the other is halved on (1 x 997 has 1 x 499, 1 x 250, 1 x 125), with gdaladdo's pixels in each.
TEST(CliOverviews, ASideOfOnePixelStaysOne) {
  if (!have("gdaladdo") || !have("gdal_translate") || !have("gdalinfo")) GTEST_SKIP() << "GDAL's tools not installed";
  ScratchDir dir("tiff60vl_cli_overviews_thin");
  const struct Row {
    const char* name;
    int width, height;
    const char* resampling;
    const char* sizes;  // the levels 2, 4, 8 as gdalinfo lists them
  } rows[] = {
      {"one_wide_nearest", 1, 997, "nearest", "Overviews: 1x499, 1x250, 1x125"},
      {"one_wide_average", 1, 997, "average", "Overviews: 1x499, 1x250, 1x125"},
      {"one_wide_mode", 1, 997, "mode", "Overviews: 1x499, 1x250, 1x125"},
      {"one_high_average", 997, 1, "average", "Overviews: 499x1, 250x1, 125x1"},
      {"one_high_nearest", 997, 1, "nearest", "Overviews: 499x1, 250x1, 125x1"},
      {"three_high_average", 257, 3, "average", "Overviews: 129x2, 65x1, 33x1"},
      {"three_high_mode", 257, 3, "mode", "Overviews: 129x2, 65x1, 33x1"},
      {"three_wide_average", 3, 257, "average", "Overviews: 2x129, 1x65, 1x33"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string pgm = dir.file("in.pgm"), ours = dir.file((std::string(r.name) + ".tif").c_str()),
                      theirs = dir.file((std::string(r.name) + "_gdal.tif").c_str());
    write_noise_pgm(pgm, r.width, r.height, 8);
    run("gdal_translate -q -of GTiff '" + pgm + "' '" + ours + "' 2>&1");
    std::filesystem::copy_file(ours, theirs);
    const auto made = runTool({"overviews", ours, "2", "4", "8", "--resampling", r.resampling});
    ASSERT_EQ(made.code, 0) << made.err;
    run("gdaladdo -q -r " + std::string(r.resampling) + " '" + theirs + "' 2 4 8 2>&1");
    EXPECT_EQ(overview_list(ours), r.sizes);
    EXPECT_EQ(overview_list(theirs), r.sizes);
    uint16_t samples = 0, gdal_samples = 0;
    const std::vector<Level> a = reduced_images(ours, samples), b = reduced_images(theirs, gdal_samples);
    ASSERT_EQ(a.size(), 3u);
    ASSERT_EQ(b.size(), 3u);
    for (size_t i = 0; i < a.size(); ++i) {
      SCOPED_TRACE("level " + std::to_string(i));
      ASSERT_EQ(a[i].pixels.size(), b[i].pixels.size());
      int worst = 0;
      for (size_t p = 0; p < a[i].pixels.size(); ++p) worst = std::max(worst, std::abs(a[i].pixels[p] - b[i].pixels[p]));
      EXPECT_EQ(worst, 0);
    }
  }
}

// RGBA made by GDAL with noise in every band and alpha 0 on about one pixel in eight: gdaladdo takes the alpha
// as the image's mask and leaves pixels of alpha 0 out of the average of every band, alpha included.
TEST(CliOverviews, AveragesLeaveOutPixelsOfAlphaZeroAsGdaladdo) {
  if (!have("gdaladdo") || run("/usr/bin/python3 -c 'import osgeo.gdal, numpy' && echo ok").empty())
    GTEST_SKIP() << "GDAL and its Python module are needed";
  ScratchDir dir("tiff60vl_cli_overviews_alpha");
  const struct Row {
    const char* name;
    int width, height;
    const char* creation;
  } rows[] = {{"tiled_odd", 127, 131, "'TILED=YES', 'BLOCKXSIZE=32', 'BLOCKYSIZE=32'"},
              {"strips_even", 128, 96, "'COMPRESS=LZW'"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string ours = dir.file((std::string(r.name) + ".tif").c_str()),
                      theirs = dir.file((std::string(r.name) + "_gdal.tif").c_str());
    run("/usr/bin/python3 -c \"import numpy as np; from osgeo import gdal; rng = np.random.default_rng(7); "
        "a = rng.integers(0, 256, (4, " + std::to_string(r.height) + ", " + std::to_string(r.width) +
        ")).astype(np.uint8); a[3][rng.random(a[3].shape) < 0.125] = 0; "
        "d = gdal.GetDriverByName('GTiff').Create('" + ours + "', " + std::to_string(r.width) + ", " +
        std::to_string(r.height) + ", 4, gdal.GDT_Byte, ['PHOTOMETRIC=RGB', 'ALPHA=YES', " + r.creation + "]); "
        "[d.GetRasterBand(i + 1).WriteArray(a[i]) for i in range(4)]; d = None\" 2>&1");
    std::filesystem::copy_file(ours, theirs);
    const auto made = runTool({"overviews", ours, "2", "4", "--resampling", "average"});
    ASSERT_EQ(made.code, 0) << made.err;
    run("gdaladdo -q -r average '" + theirs + "' 2 4 2>&1");
    uint16_t samples = 0, gdal_samples = 0;
    const std::vector<Level> a = reduced_images(ours, samples), b = reduced_images(theirs, gdal_samples);
    ASSERT_EQ(samples, 4);
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(b.size(), 2u);
    for (size_t i = 0; i < a.size(); ++i) {
      SCOPED_TRACE("level " + std::to_string(i));
      ASSERT_EQ(a[i].pixels.size(), b[i].pixels.size());
      int worst = 0;
      for (size_t p = 0; p < a[i].pixels.size(); ++p) worst = std::max(worst, std::abs(a[i].pixels[p] - b[i].pixels[p]));
      EXPECT_LE(worst, 1);
    }
  }
}

// What the file cannot hold is refused before anything is written; a failure on the way leaves the file as
// it was and nothing beside it.
TEST(CliOverviews, RefusalsAndFailuresLeaveTheFileAsItWas) {
  ScratchDir dir("tiff60vl_cli_overviews_refused");
  const std::string bmp = dir.file("in.bmp"), bmp8 = dir.file("in8.bmp");
  write_noise_bmp(bmp, 200, 150, 24);
  write_noise_bmp(bmp8, 200, 150, 8);
  const std::string rgb = dir.file("rgb.tif"), palette = dir.file("palette.tif"), floats = dir.file("floats.tif"),
                    broken = dir.file("broken.tif");
  const std::string geo = kData + "/chart64.geo.json";
  ASSERT_EQ(runTool({"save", bmp, "--georef", geo, "-o", rgb, "--tiled", "32", "32", "--compression", "deflate"}).code, 0);
  ASSERT_EQ(runTool({"save", bmp8, "--georef", geo, "-o", palette, "--tiled", "32", "32"}).code, 0);
  {
    // Floating-point samples in strips: a level of them is not made.
    TIFF* tif = TIFFOpen(floats.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 40u);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 30u);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 32);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 30u);
    std::vector<float> samples(40 * 30, 1.5f);
    ASSERT_GE(TIFFWriteEncodedStrip(tif, 0, samples.data(), static_cast<tmsize_t>(samples.size() * 4)), 0);
    TIFFClose(tif);
  }
  // A tile whose compressed bytes are garbage: the first level cannot be made from it.
  std::filesystem::copy_file(rgb, broken);
  {
    TIFF* tif = TIFFOpen(broken.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    const uint64_t offset = TIFFGetStrileOffset(tif, 5), count = TIFFGetStrileByteCount(tif, 5);
    TIFFClose(tif);
    std::string bytes = file_bytes(broken);
    for (uint64_t i = 0; i < count; ++i) bytes[offset + i] = static_cast<char>(0xA5 ^ i);
    std::ofstream(broken, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  const struct Row {
    const char* name;
    std::vector<std::string> args;
    int code;
    const char* message;
  } rows[] = {
      {"level_one", {"overviews", rgb, "2", "1"}, 2, "not a reduction"},
      {"out_of_order", {"overviews", rgb, "4", "2"}, 2, "levels must grow"},
      {"larger_than_image", {"overviews", rgb, "2", "201"}, 2, "level 201 is larger than the image (200 x 150 pixels)"},
      {"averaged_palette", {"overviews", palette, "--resampling", "average"}, 2, "palette"},
      {"floating_point_samples", {"overviews", floats}, 2, "only unsigned samples of 8 or 16 bits"},
      {"undecodable_tile", {"overviews", broken}, 1, "could not be written"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string& file = r.args[1];
    const std::string before = file_bytes(file);
    const size_t entries = dir.entries();
    const auto result = runTool(r.args);
    EXPECT_EQ(result.code, r.code) << result.out << result.err;
    EXPECT_NE(result.err.find(r.message), std::string::npos) << result.err;
    EXPECT_EQ(file_bytes(file), before);
    EXPECT_EQ(dir.entries(), entries);
  }
}

// preview draws the level nearest above its size: with every tile of the full image spoilt it draws the same
// picture as before from the level, and a picture larger than the level shows the spoilt full image.
TEST(CliOverviews, PreviewDrawsTheNearestLevel) {
  ScratchDir dir("tiff60vl_cli_overviews_preview");
  const std::string bmp = dir.file("in.bmp"), chart = dir.file("chart.tif"), png = dir.file("p.png");
  write_noise_bmp(bmp, 256, 192, 24);
  ASSERT_EQ(runTool({"save", bmp, "--georef", kData + "/chart64.geo.json", "-o", chart, "--tiled", "32", "32",
                     "--compression", "none"})
                .code,
            0);
  ASSERT_EQ(runTool({"overviews", chart, "4"}).code, 0);
  const struct Row {
    const char* size;
    bool from_level;  // 64 x 48 and 40 x 30 come from the level, 100 x 75 from the full image
  } rows[] = {{"64", true}, {"40", true}, {"100", false}};
  std::vector<std::string> before;
  for (const Row& r : rows) {
    ASSERT_EQ(runTool({"preview", chart, "-o", png, "--size", r.size}).code, 0);
    before.push_back(file_bytes(png));
  }
  {
    TIFF* tif = TIFFOpen(chart.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    std::vector<std::pair<uint64_t, uint64_t>> tiles;
    for (uint32_t t = 0; t < TIFFNumberOfTiles(tif); ++t)
      tiles.emplace_back(TIFFGetStrileOffset(tif, t), TIFFGetStrileByteCount(tif, t));
    TIFFClose(tif);
    std::string bytes = file_bytes(chart);
    for (const auto& [offset, count] : tiles)
      for (uint64_t i = 0; i < count; ++i) bytes[offset + i] = static_cast<char>(i * 7);
    std::ofstream(chart, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].size);
    const auto shown = runTool({"preview", chart, "-o", png, "--size", rows[i].size});
    ASSERT_EQ(shown.code, 0) << shown.err;
    EXPECT_EQ(file_bytes(png) == before[i], rows[i].from_level);
  }
}

// --overviews on save and translate: auto keeps the source's levels (or chooses them), LEVELS rebuilds those;
// what the output cannot hold is refused before anything is written.
TEST(CliOverviews, SaveAndTranslateKeepOrRebuildOverviews) {
  if (!have("gdaladdo") || !have("gdalinfo")) GTEST_SKIP() << "GDAL's tools not installed";
  ScratchDir dir("tiff60vl_cli_overviews_options");
  const std::string bmp = dir.file("in.bmp"), source = dir.file("source.tif"), geo = kData + "/chart64.geo.json";
  write_noise_bmp(bmp, 301, 203, 24);
  ASSERT_EQ(runTool({"save", bmp, "--georef", geo, "-o", source, "--tiled", "64", "64"}).code, 0);
  run("gdaladdo -q -r average '" + source + "' 2 4 2>&1");
  const struct Row {
    const char* name;
    std::vector<std::string> args;  // the output is out.tif
    int code;
    const char* overviews;  // gdalinfo's list of the output's overviews; null: no output
  } rows[] = {
      {"translate_auto_keeps_the_source_levels", {"translate", source, "OUT", "--overviews", "auto"}, 0, "Overviews: 151x102, 76x51"},
      {"translate_levels", {"translate", source, "OUT", "--compression", "lzw", "--overviews", "2,4,8"}, 0,
       "Overviews: 151x102, 76x51, 38x26"},
      {"save_auto_chooses", {"save", bmp, "--georef", geo, "-o", "OUT", "--tiled", "64", "64", "--overviews", "auto"}, 0,
       "Overviews: 151x102, 76x51, 38x26"},
      {"translate_level_larger_than_the_image", {"translate", source, "OUT", "--overviews", "2,400"}, 2, nullptr},
      {"translate_levels_not_numbers", {"translate", source, "OUT", "--overviews", "2,x"}, 2, nullptr},
      // Strips stay strips, their levels in 128 x 128 tiles, as the overviews command makes them.
      {"save_in_strips", {"save", bmp, "--georef", geo, "-o", "OUT", "--overviews", "auto"}, 0, "Overviews: 151x102, 76x51"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string out = dir.file("out.tif");
    std::filesystem::remove(out);
    std::vector<std::string> args = r.args;
    for (std::string& a : args)
      if (a == "OUT") a = out;
    const auto result = runTool(args);
    EXPECT_EQ(result.code, r.code) << result.err;
    if (r.overviews == nullptr) {
      EXPECT_FALSE(std::filesystem::exists(out));
      continue;
    }
    EXPECT_EQ(overview_list(out), r.overviews);
    EXPECT_NE(runTool({"info", out}).out.find("Chart header: version"), std::string::npos);
    EXPECT_EQ(result.err.find("not copied"), std::string::npos) << result.err;
  }
}

// Every level on all cores: the file is the same whatever the thread count.
TEST(CliOverviewsThreads, SameBytesForAnyThreadCount) {
  ScratchDir dir("tiff60vl_cli_overviews_threads");
  const std::string bmp = dir.file("in.bmp");
  write_noise_bmp(bmp, 333, 250, 24);
  const struct Row {
    const char* compression;
    const char* resampling;
    bool strips;  // the levels' rows of tiles made once from bands of strips, shared between the workers
  } rows[] = {{"deflate", "average", false}, {"jpeg", "average", false}, {"lzw", "mode", false},
              {"lzw", "average", true}, {"deflate", "nearest", true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.compression) + (r.strips ? " strips" : ""));
    const std::string base = dir.file("base.tif");
    std::filesystem::remove(base);
    if (std::string(r.compression) == "jpeg") {
      const std::string plain = dir.file("plain.tif");
      std::filesystem::remove(plain);
      ASSERT_EQ(runTool({"save", bmp, "--georef", kData + "/chart64.geo.json", "-o", plain, "--tiled", "32", "32"}).code, 0);
      ASSERT_EQ(runTool({"jpeg", plain, base}).code, 0);
    } else {
      std::vector<std::string> save = {"save", bmp, "--georef", kData + "/chart64.geo.json", "-o", base,
                                       "--compression", r.compression};
      if (!r.strips) save.insert(save.end(), {"--tiled", "32", "32"});
      ASSERT_EQ(runTool(save).code, 0);
    }
    std::string first;
    for (const char* threads : {"1", "2", "7"}) {
      const std::string copy = dir.file((std::string("t") + threads + ".tif").c_str());
      std::filesystem::copy_file(base, copy, std::filesystem::copy_options::overwrite_existing);
      const auto made = runTool({"overviews", copy, "--threads", threads, "--resampling", r.resampling});
      ASSERT_EQ(made.code, 0) << made.err;
      if (first.empty()) {
        first = file_bytes(copy);
      } else {
        EXPECT_EQ(file_bytes(copy), first) << threads << " threads";
      }
    }
  }
}

}  // namespace
#endif
