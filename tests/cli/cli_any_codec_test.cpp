// The describing commands on files of schemes outside the writer's table: 1-bit fax scans, LogLuv.
#ifdef TIFF60VL_HAVE_CLI
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <tiffio.h>

#include "cli/cli_test_support.h"
#include "writer/writer_support.h"

namespace {

using vltest::runTool;
using vltest::writer::have;
using vltest::writer::run;
using vltest::writer::ScratchDir;

// A 200 x 100 grey image of stripes, by libtiff alone, in one strip.
void write_stripes(const std::string& path) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 200);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 100);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 100);
  std::vector<uint8_t> row(200);
  for (uint32_t y = 0; y < 100; ++y) {
    for (uint32_t x = 0; x < 200; ++x) row[x] = ((x + y) / 7 % 2) != 0 ? 255 : 0;
    ASSERT_EQ(TIFFWriteScanline(tif, row.data(), y, 0), 1);
  }
  TIFFClose(tif);
}

// info, header, dir and index describe such a file as tiffinfo does, whatever its codec.
TEST(CliAnyCodec, DescribingCommandsReadFilesOfAnyScheme) {
  if (!have("gdal_translate") || !have("tiffinfo")) GTEST_SKIP() << "GDAL or libtiff tools not installed";
  ScratchDir dir("tiff60vl_cli_any_codec");
  const std::string grey = dir.file("grey.tif");
  write_stripes(grey);
  const struct Row {
    const char* name;
    const char* options;  // gdal_translate's creation options
    int code;
    const char* tiffinfo;  // how tiffinfo names the scheme
  } rows[] = {
      {"g3", "-co NBITS=1 -co COMPRESS=CCITTFAX3", COMPRESSION_CCITTFAX3, "CCITT Group 3"},
      {"g4", "-co NBITS=1 -co COMPRESS=CCITTFAX4", COMPRESSION_CCITTFAX4, "CCITT Group 4"},
      {"rle", "-co NBITS=1 -co COMPRESS=CCITTRLE", COMPRESSION_CCITTRLE, "CCITT RLE"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string file = dir.file((std::string(r.name) + ".tif").c_str());
    run("gdal_translate -q -a_srs EPSG:4326 -a_ullr -70 43 -69.8 42.9 -scale 0 255 0 1 " + std::string(r.options) +
        " '" + grey + "' '" + file + "' 2>&1");
    ASSERT_NE(run("tiffinfo '" + file + "' 2>&1").find(r.tiffinfo), std::string::npos);
    const auto info = runTool({"info", file});
    ASSERT_EQ(info.code, 0) << info.err;
    EXPECT_NE(info.out.find("Compression: " + std::to_string(r.code) + " "), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Image: 200 x 100, 1 x 1-bit"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Extent"), std::string::npos) << info.out;
    const auto header = runTool({"header", file});
    EXPECT_EQ(header.code, 0) << header.err;
    const auto entries = runTool({"dir", file});
    EXPECT_EQ(entries.code, 0) << entries.err;
    EXPECT_NE(entries.out.find("Compression"), std::string::npos) << entries.out;
    const auto index = runTool({"index", file, "-o", dir.file("index.json")});
    EXPECT_EQ(index.code, 0) << index.err;
    EXPECT_NE(index.out.find("(0 not described)"), std::string::npos) << index.out << index.err;
    // libtiff decodes fax scans: they are re-encoded, every pixel as GDAL reads it kept.
    const std::string out = dir.file((std::string(r.name) + "_lzw.tif").c_str());
    const auto translated = runTool({"translate", "--compression", "lzw", file, out});
    ASSERT_EQ(translated.code, 0) << translated.err;
    const auto sums = [](const std::string& path) {
      const std::string info = run("gdalinfo -checksum '" + path + "' 2>&1");
      const size_t at = info.find("Checksum=");
      return at == std::string::npos ? info : info.substr(at, info.find('\n', at) - at);
    };
    EXPECT_EQ(sums(out), sums(file));
  }
}

// A 64 x 64 RGB image of 32-bit floats, by libtiff alone: the raw material of a LogLuv file.
void write_float_rgb(const std::string& path) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 64);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 64);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 32);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 64);
  std::vector<float> row(64 * 3);
  for (uint32_t y = 0; y < 64; ++y) {
    for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<float>((i + y) % 17) / 16.0f;
    ASSERT_EQ(TIFFWriteScanline(tif, row.data(), y, 0), 1);
  }
  TIFFClose(tif);
}

// A file whose pixels the tool cannot keep is described, with what cannot be done said plainly, and a
// re-encode of it is refused before anything is written.
TEST(CliAnyCodec, PixelsThatCannotBeKeptAreSaidSoAndNotReencoded) {
  if (!have("tiffcp")) GTEST_SKIP() << "libtiff tools not installed";
  ScratchDir dir("tiff60vl_cli_logluv");
  const std::string floats = dir.file("float.tif"), luv = dir.file("logluv.tif"), out = dir.file("out.tif");
  write_float_rgb(floats);
  run("tiffcp -c sgilog '" + floats + "' '" + luv + "' 2>&1");
  const auto info = runTool({"info", luv});
  ASSERT_EQ(info.code, 0) << info.err;
  EXPECT_NE(info.out.find("Compression: 34676 "), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Pixels: LogLuv (photometric 32845): the pixels are encoded luminance"), std::string::npos)
      << info.out;
  const auto json = runTool({"--json", "info", luv});
  EXPECT_NE(json.out.find("\"pixels_limitation\""), std::string::npos) << json.out;
  EXPECT_EQ(runTool({"dir", luv}).code, 0);
  const auto translated = runTool({"translate", luv, out});
  EXPECT_EQ(translated.code, 1);
  EXPECT_NE(translated.err.find("LogLuv"), std::string::npos) << translated.err;
  EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
#endif
