// tiff60vl overviews side by side with gdaladdo: the same pixels for the same resampling, the chart kept.
#ifdef TIFF60VL_HAVE_CLI
#include <gtest/gtest.h>

#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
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

// Every reduced-resolution image of a file: its size and its pixels, as libtiff decodes them.
struct Level {
  uint32_t width = 0, height = 0;
  uint16_t compression = 0;
  uint32_t tile_width = 0;
  std::vector<uint8_t> pixels;  // rows of width * samples bytes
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
    std::vector<uint8_t> tile(static_cast<size_t>(TIFFTileSize(tif)));
    l.pixels.resize(size_t{l.width} * l.height * samples);
    for (uint32_t y = 0; y < l.height; y += tl)
      for (uint32_t x = 0; x < l.width; x += l.tile_width) {
        if (TIFFReadTile(tif, tile.data(), x, y, 0, 0) < 0) return {};
        for (uint32_t r = y; r < std::min(l.height, y + tl); ++r)
          for (uint32_t c = x; c < std::min(l.width, x + l.tile_width); ++c)
            for (uint16_t s = 0; s < samples; ++s)
              l.pixels[(size_t{r} * l.width + c) * samples + s] =
                  tile[(size_t{r - y} * l.tile_width + (c - x)) * samples + s];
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
  if (!have("gdaladdo") || !have("gdalinfo") || !have("listgeo")) GTEST_SKIP() << "GDAL's or GeoTIFF's tools not installed";
  ScratchDir dir("tiff60vl_cli_overviews");
  const struct Row {
    const char* name;
    int bits;
    const char* compression;
    std::vector<std::string> levels;  // none: the command chooses
    const char* resampling;           // null: the command's default
    const char* gdal;                 // what gdaladdo is asked for
    int tolerance;  // a difference of 1 in one level of averages carries into the level made from it
  } rows[] = {
      {"rgb_average_default_levels", 24, "deflate", {}, nullptr, "average", 2},
      {"rgb_nearest", 24, "lzw", {"2", "4", "8"}, "nearest", "nearest", 0},
      {"rgb_average_odd_factors", 24, "none", {"3", "6"}, "average", "average", 2},
      {"palette_default_nearest", 8, "lzw", {"2", "4"}, nullptr, "nearest", 0},
      {"palette_mode", 8, "deflate", {"2", "4", "12"}, "mode", "mode", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string bmp = dir.file("in.bmp"), ours = dir.file((std::string(r.name) + ".tif").c_str()),
                      theirs = dir.file((std::string(r.name) + "_gdal.tif").c_str());
    write_noise_bmp(bmp, 301, 203, r.bits);
    ASSERT_EQ(runTool({"save", bmp, "--georef", kData + "/chart64.geo.json", "-o", ours, "--tiled", "64", "64",
                       "--compression", r.compression})
                  .code,
              0);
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
    if (r.levels.empty()) factors = " 2 4 8";  // what the command chose for 301 x 203 in 64-pixel tiles
    run("gdaladdo -q -r " + std::string(r.gdal) + " '" + theirs + "'" + factors + " 2>&1");

    // The chart header and the GeoTIFF tags stay with the full image, as they were.
    EXPECT_EQ(runTool({"header", ours}).out, header_before);
    EXPECT_EQ(run("listgeo '" + ours + "' 2>&1"), listgeo_before);
    const auto info = runTool({"info", ours});
    EXPECT_NE(info.out.find("Chart header: version"), std::string::npos) << info.out;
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
      EXPECT_EQ(a[i].tile_width, 64u);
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

// What the file cannot hold is refused before anything is written; a failure on the way leaves the file as
// it was and nothing beside it.
TEST(CliOverviews, RefusalsAndFailuresLeaveTheFileAsItWas) {
  ScratchDir dir("tiff60vl_cli_overviews_refused");
  const std::string bmp = dir.file("in.bmp"), bmp8 = dir.file("in8.bmp");
  write_noise_bmp(bmp, 200, 150, 24);
  write_noise_bmp(bmp8, 200, 150, 8);
  const std::string rgb = dir.file("rgb.tif"), palette = dir.file("palette.tif"), strips = dir.file("strips.tif"),
                    broken = dir.file("broken.tif");
  const std::string geo = kData + "/chart64.geo.json";
  ASSERT_EQ(runTool({"save", bmp, "--georef", geo, "-o", rgb, "--tiled", "32", "32", "--compression", "deflate"}).code, 0);
  ASSERT_EQ(runTool({"save", bmp8, "--georef", geo, "-o", palette, "--tiled", "32", "32"}).code, 0);
  ASSERT_EQ(runTool({"save", bmp, "--georef", geo, "-o", strips}).code, 0);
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
      {"larger_than_image", {"overviews", rgb, "2", "151"}, 2, "larger than the image"},
      {"averaged_palette", {"overviews", palette, "--resampling", "average"}, 2, "palette"},
      {"strips", {"overviews", strips}, 2, "strips"},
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
      {"translate_level_larger_than_the_image", {"translate", source, "OUT", "--overviews", "2,300"}, 2, nullptr},
      {"translate_levels_not_numbers", {"translate", source, "OUT", "--overviews", "2,x"}, 2, nullptr},
      {"save_without_tiles", {"save", bmp, "--georef", geo, "-o", "OUT", "--overviews", "auto"}, 2, nullptr},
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
  } rows[] = {{"deflate", "average"}, {"jpeg", "average"}, {"lzw", "mode"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.compression);
    const std::string base = dir.file("base.tif");
    std::filesystem::remove(base);
    if (std::string(r.compression) == "jpeg") {
      const std::string plain = dir.file("plain.tif");
      std::filesystem::remove(plain);
      ASSERT_EQ(runTool({"save", bmp, "--georef", kData + "/chart64.geo.json", "-o", plain, "--tiled", "32", "32"}).code, 0);
      ASSERT_EQ(runTool({"jpeg", plain, base}).code, 0);
    } else {
      ASSERT_EQ(runTool({"save", bmp, "--georef", kData + "/chart64.geo.json", "-o", base, "--tiled", "32", "32",
                         "--compression", r.compression})
                    .code,
                0);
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
