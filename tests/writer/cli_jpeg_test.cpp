// tiff60vl jpeg on the charts people have: RGB GeoTIFFs made by GDAL (with overviews), our own RGB charts with
// a chart header, and palette charts, which JPEG cannot hold.
#ifdef TIFF60VL_HAVE_CLI
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <regex>
#include <sstream>

#include <tiff60vl/tiff60vl.h>

#include "cli/cli_test_support.h"
#include "writer/tile_check.h"
#include "writer/writer_support.h"

namespace {

using vltest::runTool;
using vltest::writer::expect_every_block_decodes;
using vltest::writer::have;
using vltest::writer::make_bitmap;
using vltest::writer::run;
using vltest::writer::ScratchDir;

// Over the 96 x 64 image the largest values are 190, 189 and 158, so no channel wraps when it is
// stored in a byte. The same function later gives the expected pixels, and its gentle slopes keep
// JPEG's loss small.
std::array<int, 3> smooth_rgb(uint32_t x, uint32_t y) {
  return {static_cast<int>(x * 2), static_cast<int>(y * 3), static_cast<int>((x + y))};
}

// A 96 x 64 RGB image without a colour map, by libtiff alone, in strips: the raw material GDAL tiles.
void write_plain_rgb(const std::string& path) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  // ASSERT_* returns from this helper alone, not from the calling test, which is why the caller
  // checks GDAL's result itself.
  ASSERT_NE(tif, nullptr);
  vltest::writer::set_rgb_layout(tif, 96, 64, PHOTOMETRIC_RGB);
  // 64 rows per strip puts the whole image in one strip, so the tiles in the test's source come
  // from GDAL.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 64);
  std::vector<uint8_t> row(96 * 3);
  for (uint32_t y = 0; y < 64; ++y) {
    for (uint32_t x = 0; x < 96; ++x) {
      const auto v = smooth_rgb(x, y);
      for (int c = 0; c < 3; ++c) row[3 * x + c] = static_cast<uint8_t>(v[c]);
    }
    ASSERT_EQ(TIFFWriteScanline(tif, row.data(), y, 0), 1);
  }
  TIFFClose(tif);
}

// Joins gdalinfo's origin and pixel size lines into one string, so two charts can be compared with
// a single equality. If either line is missing, the whole gdalinfo output comes back, error
// messages included, and the failed expectation then shows the cause.
std::string geotransform(const std::string& path) {
  const std::string info = run("gdalinfo '" + path + "' 2>&1");
  const size_t origin = info.find("Origin = ");
  const size_t size = info.find("Pixel Size = ");
  if (origin == std::string::npos || size == std::string::npos) return info;
  return info.substr(origin, info.find('\n', origin) - origin) + info.substr(size, info.find('\n', size) - size);
}

// An RGB chart without a colour map becomes a YCbCr JPEG chart: GDAL's tiled GeoTIFF with overviews (which
// the command says it leaves out), and our own chart with its chart header.
TEST(CliJpeg, RgbChartsWithoutAColourMapBecomeYCbCrJpegCharts) {
  if (!have("gdal_translate") || !have("gdaladdo")) GTEST_SKIP() << "GDAL tools not installed";
  ScratchDir dir("tiff60vl_cli_jpeg_rgb");
  const std::string plain = dir.file("plain.tif"), gdal = dir.file("gdal.tif");
  write_plain_rgb(plain);
  // The corners give square pixels of 0.001 degree: 0.096 / 96 across and 0.064 / 64 down. Blocks
  // of 16 cut the image into 6 x 4 tiles.
  run("gdal_translate -q -a_srs EPSG:4326 -a_ullr -70.5 41.5 -70.404 41.436 -co TILED=YES -co BLOCKXSIZE=16 "
      "-co BLOCKYSIZE=16 '" + plain + "' '" + gdal + "' 2>&1");
  // Factors 2 and 4 add two reduced images, 48 x 32 and 24 x 16, inside the file. They are the 2
  // overviews that the warning and the JSON count below.
  run("gdaladdo -q '" + gdal + "' 2 4 2>&1");
  // The exit codes of the GDAL commands are not looked at, so this stops the test if the source
  // chart was not made with its georeference.
  ASSERT_NE(geotransform(gdal).find("Origin = (-70.5"), std::string::npos) << geotransform(gdal);

  const std::string from_gdal = dir.file("from_gdal.tif");
  auto r = runTool({"--json", "jpeg", gdal, from_gdal});
  ASSERT_EQ(r.code, 0) << r.err << r.out;
  EXPECT_NE(r.err.find("only the first (the full-resolution chart) was re-encoded, 2 overviews were not copied"),
            std::string::npos)
      << r.err;
  // With --json the result on standard output has to parse by itself, while the warning for people
  // goes to standard error.
  EXPECT_EQ(nlohmann::json::parse(r.out).at("directories_not_copied"), 2);
  // JPEG changes sample values, so its charts are checked with 12 as the last argument, where the
  // lossless LZW output of the palette test takes 0.
  expect_every_block_decodes(from_gdal, smooth_rgb, 12);
  EXPECT_EQ(geotransform(from_gdal), geotransform(gdal));

  // Our own RGB chart, with the chart header the first re-encode gave it, re-encoded again: header and
  // GeoTIFF tags stay.
  const std::string chart = dir.file("chart.tif"), jpeg = dir.file("chart_jpeg.tif");
  // LZW keeps this intermediate chart lossless, so the pixels have still gone through a single
  // JPEG encoding when they are checked against smooth_rgb.
  r = runTool({"jpeg", "--compression", "lzw", gdal, chart});
  ASSERT_EQ(r.code, 0) << r.err;
  r = runTool({"jpeg", chart, jpeg});
  ASSERT_EQ(r.code, 0) << r.err;
  // The intermediate chart was written without overviews, so the second run has nothing to leave
  // out and must not mention any.
  EXPECT_EQ(r.err.find("overview"), std::string::npos) << r.err;
  expect_every_block_decodes(jpeg, smooth_rgb, 12);
  // Comparing with GDAL's file rather than with the intermediate chart covers both re-encodes at
  // once.
  EXPECT_EQ(geotransform(jpeg), geotransform(gdal));
  TIFF* tif = vltest::writer::open_plain(jpeg);
  ASSERT_NE(tif, nullptr);
  // TIFFGetField leaves its argument alone when a tag is absent, so starting from 0 makes a
  // missing tag fail the comparisons.
  uint16_t photometric = 0, compression = 0;
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
  EXPECT_EQ(photometric, PHOTOMETRIC_YCBCR);
  EXPECT_EQ(compression, COMPRESSION_JPEG);
  TIFFClose(tif);
  // The display mode is set outside the file handle, so it is saved, changed just for this open
  // and put back before the ASSERT. An early return there then cannot leak mode 3 into later
  // tests.
  const int mode = TIFF_GetDisplayMode();
  TIFF_SetTrueColorDisplayMode(3, nullptr);
  // This handle comes from the library's own vl::TIFFOpen, unlike the plain one above, and is
  // closed with the matching vl::TIFFClose.
  tif = vl::TIFFOpen(jpeg.c_str(), "r");
  TIFF_SetTrueColorDisplayMode(mode, std::filesystem::temp_directory_path().c_str());
  ASSERT_NE(tif, nullptr);
  const TIFFChartDirExt* ext = TIFFGetChartDirExt(tif);
  EXPECT_EQ(ext->HeaderSource, VL_HDRSRC_CHART_TAG);
  ASSERT_NE(ext->Header.Header, nullptr);
  // Starts at 0 so that a header without the field fails the check instead of passing on a
  // leftover value.
  int32_t width = 0;
  GetIntegerVal(ext->Header.Header, VLF_Width, width);
  EXPECT_EQ(width, 96);
  vl::TIFFClose(tif);
}

// A palette chart asked for JPEG is refused before anything is written, with the schemes that suit it.
TEST(CliJpeg, PaletteChartsAreRefusedForJpegUpFront) {
  ScratchDir dir("tiff60vl_cli_jpeg_palette");
  const std::string palette = dir.file("palette.tif");
  const auto bmp = make_bitmap(64, 64, 8);
  // The two points tie pixel (0, 0) and the corner just past the last pixel, (64, 64), to
  // positions 0.1 degree apart in both directions.
  TAPPL_REFPOINT points[] = {{43.0, -70.0, 0, 0}, {42.9, -69.9, 64, 64}};
  ASSERT_EQ(TIF_Save_Tiled(palette.c_str(), bmp.data(), bmp.size(), -1, 8, 0, nullptr, 2, 0, points, 80000, 1, 300, 32,
                           32, 9102, 1),
            0);
  const auto r = runTool({"jpeg", palette, dir.file("out.tif")});
  // Exit code 1, not the 2 of a usage error: the command line is well formed, and it is the
  // chart's content that rules JPEG out.
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("palette or grey chart"), std::string::npos) << r.err;
  // The schemes are matched as one string, so adding, dropping or reordering one in the message
  // breaks this line.
  EXPECT_NE(r.err.find("--compression deflate, lzma, lzw, none, packbits, zstd"), std::string::npos) << r.err;
  // Has to come before the LZW run, which writes to the same path.
  EXPECT_FALSE(std::filesystem::exists(dir.file("out.tif")));
  const auto lzw = runTool({"jpeg", "--compression", "lzw", palette, dir.file("out.tif")});
  ASSERT_EQ(lzw.code, 0) << lzw.err;
  // A palette chart has one sample per pixel, the index, so the other two slots stay 0. Pixel (10,
  // 5) must hold 20, and the largest index here is 63 + 126 = 189. LZW is lossless, hence the 0 at
  // the end.
  expect_every_block_decodes(dir.file("out.tif"), [](uint32_t x, uint32_t y) {
    return std::array<int, 3>{static_cast<int>((x + 2 * y) & 0xFF), 0, 0};
  }, 0);
}

// translate and jpeg are one re-encoder: they differ only in the compression they start from.
TEST(CliJpeg, TranslateStartsFromDeflateAndJpegFromJpeg) {
  ScratchDir dir("tiff60vl_cli_translate_default");
  const std::string tiled = dir.file("tiled.tif");
  // 24 bits, because the jpeg row would be refused for a palette chart.
  const auto bmp = make_bitmap(64, 64, 24);
  TAPPL_REFPOINT points[] = {{43.0, -70.0, 0, 0}, {42.9, -69.9, 64, 64}};
  ASSERT_EQ(TIF_Save_Tiled(tiled.c_str(), bmp.data(), bmp.size(), -1, 8, 0, nullptr, 2, 0, points, 80000, 1, 300, 32,
                           32, 9102, 1),
            0);
  const struct {
    const char* command;
    uint16_t compression;
  } rows[] = {{"translate", COMPRESSION_ADOBE_DEFLATE}, {"jpeg", COMPRESSION_JPEG}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.command);
    // Naming the output after the command keeps the two results apart in the one directory.
    const std::string out = dir.file((std::string(row.command) + ".tif").c_str());
    const auto r = runTool({row.command, tiled, out});
    ASSERT_EQ(r.code, 0) << r.err;
    TIFF* tif = vltest::writer::open_plain(out);
    ASSERT_NE(tif, nullptr);
    uint16_t compression = 0;
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
    // The deflate row expects the Adobe code, not libtiff's older COMPRESSION_DEFLATE, so a switch
    // between the two is caught.
    EXPECT_EQ(compression, row.compression);
    TIFFClose(tif);
  }
}

// Encoder options that do not fit the compression are usage errors, told before anything is written; those
// that fit reach the file.
TEST(CliJpeg, EncoderOptionsReachTheFileOrAreRefusedUpFront) {
  ScratchDir dir("tiff60vl_cli_encoder_options");
  const std::string tiled = dir.file("tiled.tif"), out = dir.file("out.tif");
  const auto bmp = make_bitmap(64, 64, 24);
  TAPPL_REFPOINT points[] = {{43.0, -70.0, 0, 0}, {42.9, -69.9, 64, 64}};
  ASSERT_EQ(TIF_Save_Tiled(tiled.c_str(), bmp.data(), bmp.size(), -1, 8, 0, nullptr, 2, 0, points, 80000, 1, 300, 32,
                           32, 9102, 1),
            0);
  // Rows that succeed have an empty message, which find() locates at position 0, so one check
  // serves both kinds of row. Exit code 2 marks a usage error.
  const struct {
    std::vector<std::string> args;
    int code;
    const char* message;
  } rows[] = {
      {{"translate", "--level", "3"}, 0, ""},
      {{"translate", "--compression", "lzw", "--predictor", "horizontal"}, 0, ""},
      {{"jpeg", "--quality", "40", "--bigtiff", "yes"}, 0, ""},
      {{"translate", "--quality", "40"}, 2, "--quality is for --compression jpeg, not deflate"},
      {{"translate", "--compression", "lzw", "--level", "3"}, 2, "--level is for --compression deflate, zstd or lzma"},
      {{"translate", "--compression", "lzma", "--level", "12"}, 2, "--level 12 is outside 1..9 of lzma"},
      {{"jpeg", "--predictor", "horizontal"}, 2, "--predictor is for --compression lzw, deflate or zstd"},
      {{"translate", "--bigtiff", "maybe"}, 2, "--bigtiff"},
  };
  for (const auto& row : rows) {
    std::vector<std::string> args = row.args;
    // Each row has at least three entries, so both indexes are valid; the first row is traced as
    // "--level 3".
    SCOPED_TRACE(args[1] + " " + args[2]);
    // Without this, the output of an earlier successful row would still be there and make the
    // existence check of a refused row fail.
    std::filesystem::remove(out);
    args.push_back(tiled);
    args.push_back(out);
    const auto r = runTool(args);
    EXPECT_EQ(r.code, row.code) << r.err;
    EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
    EXPECT_EQ(std::filesystem::exists(out), row.code == 0);
  }
  // Every command reads a BigTIFF as it reads any chart.
  const std::string big = dir.file("big.tif"), again = dir.file("again.tif");
  // BigTIFF has to be asked for, as a 64 x 64 chart fits easily in a classic file.
  ASSERT_EQ(runTool({"translate", "--bigtiff", "yes", tiled, big}).code, 0);
  // In a little-endian file the third byte is the low byte of the version number: 0x2B (43) for
  // BigTIFF, 0x2A (42) for classic TIFF.
  EXPECT_EQ(vltest::writer::file_bytes(big).substr(2, 1), std::string(1, '\x2B'));
  // Spelling out the first element's type lets the braced list be deduced as a list of vectors.
  // The last command writes again.tif, which is examined after the loop.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"info", big}, {"header", big}, {"dir", big}, {"xy2ll", big, "10", "10"},
        {"index", big, "-o", dir.file("index.json")}, {"translate", "--compression", "zstd", big, again}}) {
    SCOPED_TRACE(args[0]);
    const auto r = runTool(args);
    EXPECT_EQ(r.code, 0) << r.err;
  }
  // Without --bigtiff the output is classic although its source is a BigTIFF: the form is chosen
  // anew, not inherited.
  EXPECT_EQ(vltest::writer::file_bytes(again).substr(2, 1), std::string(1, '\x2A'));
  // dir's entries of a BigTIFF are tiffdump's, the 8-byte offsets included.
  if (have("tiffdump")) {
    const auto listed = runTool({"--json", "dir", big});
    ASSERT_EQ(listed.code, 0) << listed.err;
    const auto entries = nlohmann::json::parse(listed.out).at("entries");
    const std::string dump = run("tiffdump '" + big + "' 2>&1");
    size_t lines = 0;
    std::istringstream text(dump);
    // Matches an entry line such as "TileOffsets (324) LONG8 (16) 4<...": name, tag, type, type
    // number, count and opening bracket. Directory headings do not match, so the count is of
    // entries alone.
    const std::regex entry_line(R"(^\S+ \(\S+\) \S+ \(\d+\) \d+<.*)");
    for (std::string line; std::getline(text, line);) lines += std::regex_match(line, entry_line) ? 1 : 0;
    EXPECT_EQ(entries.size(), lines) << dump;
    for (const auto& e : entries) {
      if (e.at("tag") != 324) continue;
      EXPECT_EQ(e.at("type"), "LONG8");
      std::string values;
      // Builds the values as tiffdump prints them, separated by single spaces: offsets 100 and 200
      // give "2<100 200>" in the search below. Reading them as 64-bit keeps large offsets whole.
      for (const auto& v : e.at("values")) values += (values.empty() ? "" : " ") + std::to_string(v.get<uint64_t>());
      EXPECT_NE(dump.find("TileOffsets (324) LONG8 (16) " + std::to_string(e.at("count").get<int>()) + "<" + values + ">"),
                std::string::npos)
          << dump;
    }
  }
}

}  // namespace
#endif
