// tiff60vl patch: all of the values or none, each checked against the entry the directory holds.
#ifdef TIFF60VL_HAVE_CLI
#include "cli/cli_test_support.h"
#include "writer/writer_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <tiffio.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using vltest::runTool;
using vltest::writer::ScratchDir;

namespace {

// Reads in binary mode so that no byte is translated, and returns an empty vector if the file
// cannot be opened.
std::vector<char> bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The braces still pick the range constructor: a stream iterator does not convert to char, so
  // the pair cannot be taken as a list of elements.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Checks with EXPECT because gtest's ASSERT macros need a function returning void. The path
// therefore comes back even after a failed save, with the tool's error already recorded.
std::string savedChart(const ScratchDir& dir) {
  const std::string data = TIFF60VL_TEST_DATA;
  const std::string out = dir.file("chart.tif");
  const auto saved = runTool({"save", data + "/chart64.bmp", "--georef", data + "/chart64.geo.json", "-o", out});
  EXPECT_EQ(saved.code, 0) << saved.err;
  return out;
}

}  // namespace

// All cases run on one chart and are compared with one snapshot taken before the first, so a case
// that altered the file would make the later comparisons fail as well.
TEST(CliPatch, RefusedPatchesLeaveTheFileByteIdentical) {
  ScratchDir dir("tiff60vl_cli_patch");
  const std::string chart = savedChart(dir);
  const auto before = bytesOf(chart);
  struct Case {
    std::vector<std::string> assignments;
    int code;
    // A fragment to find in the tool's error output, not the whole message.
    const char* word;
  };
  // Code 2 goes with assignments that cannot be read at all: a value that is no number, an unknown
  // name, a tag number beyond 1..65535. Code 1 goes with readable ones that the file's directory
  // or the field's rules refuse. So 70000 gives 2 as a tag but 1 as a value for tag 274. A
  // RATIONAL is two 32-bit unsigned integers, so its smallest step above 0 is about 2.3e-10; 1e-10
  // is under half of that and rounds to 0.
  const std::vector<Case> cases = {
      {{"Predictor=1"}, 1, "cannot add"},                  // the saved chart has no Predictor entry
      {{"XResolution=123", "Predictor=2"}, 1, "cannot add"},  // the first is valid, the second refused: neither
      {{"Orientation=9"}, 1, "not a value TIFF defines"},
      {{"NewSubfileType=9"}, 1, "not a value TIFF defines"},
      {{"XResolution=-1"}, 1, "-1"},
      {{"YResolution=0"}, 1, "positive resolution"},
      {{"XResolution=150", "YResolution=1e-10"}, 1, "1e-10 rounds to 0 in a RATIONAL"},
      {{"274=1.5"}, 1, "not a whole number"},
      {{"274=70000"}, 1, "outside 0..65535"},
      {{"270=5"}, 1, "text"},
      {{"33550=1"}, 1, "3 values"},
      // What says how the pixels decode is refused, whatever the value.
      {{"Compression=5"}, 1, "Compression (SHORT): says how the pixels are stored and decoded"},
      {{"Compression=1"}, 1, "decoded"},
      {{"PhotometricInterpretation=1"}, 1, "decoded"},
      {{"PlanarConfiguration=2"}, 1, "decoded"},
      {{"256=32"}, 1, "decoded"},           // ImageWidth
      {{"258=4"}, 1, "decoded"},            // BitsPerSample
      {{"277=1"}, 1, "decoded"},            // SamplesPerPixel
      {{"278=1"}, 1, "decoded"},            // RowsPerStrip
      {{"XResolution=100", "273=8"}, 1, "StripOffsets (LONG): says how"},
      {{"XResolution=150", "YResolution=abc"}, 2, "not a number"},
      {{"NoSuchTag=1"}, 2, "unknown field"},
      {{"70000=1"}, 2, "1..65535"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"patch", chart};
    args.insert(args.end(), c.assignments.begin(), c.assignments.end());
    const auto run = runTool(args);
    EXPECT_EQ(run.code, c.code) << c.assignments[0] << ": " << run.err;
    EXPECT_NE(run.err.find(c.word), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << "a refused patch reports nothing as done: " << run.out;
    // Compared inside EXPECT_TRUE so that a failure names the assignment instead of printing
    // elements of both byte vectors.
    EXPECT_TRUE(bytesOf(chart) == before) << c.assignments[0] << " changed the file";
  }
  // The assignment itself names a field the chart holds; only the directory index is out of range,
  // and the error has to say how many directories there are.
  const auto beyond = runTool({"patch", chart, "--index", "3", "XResolution=1"});
  EXPECT_EQ(beyond.code, 1);
  EXPECT_NE(beyond.err.find("1 directory"), std::string::npos) << beyond.err;
  EXPECT_TRUE(bytesOf(chart) == before);
}

// Every strip of the file as libtiff decodes it.
std::vector<uint8_t> decodedPixels(const std::string& path) {
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  // An empty result means the file could not be opened or decoded, so a caller has to rule it out
  // before using the pixels as a reference.
  if (tif == nullptr) return {};
  std::vector<uint8_t> pixels, strip(static_cast<size_t>(TIFFStripSize(tif)));
  for (uint32_t s = 0; s < TIFFNumberOfStrips(tif); ++s) {
    const tmsize_t n = TIFFReadEncodedStrip(tif, s, strip.data(), static_cast<tmsize_t>(strip.size()));
    if (n < 0) return {};
    // Only the n bytes decoded are kept: the last strip may hold fewer rows than the buffer has
    // room for.
    pixels.insert(pixels.end(), strip.begin(), strip.begin() + n);
  }
  TIFFClose(tif);
  return pixels;
}

TEST(CliPatch, AcceptedValuesAreAllWrittenAndReadBackByLibtiff) {
  ScratchDir dir("tiff60vl_cli_patch_ok");
  const std::string chart = savedChart(dir);
  const auto pixels = decodedPixels(chart);
  // Without this, two failed decodes would compare equal in the pixel check after the patch.
  ASSERT_FALSE(pixels.empty());
  const auto run = runTool({"--json", "patch", chart, "XResolution=150.5", "YResolution=75", "Orientation=4"});
  ASSERT_EQ(run.code, 0) << run.err;
  const auto j = nlohmann::json::parse(run.out);
  ASSERT_EQ(j["patched"].size(), 3u);
  // Entries follow the order of the command line, so Orientation, given third, is at index 2.
  EXPECT_EQ(j["patched"][2], nlohmann::json({{"field", "Orientation"}, {"tag", 274}, {"type", "SHORT"}, {"value", 4}}));
  TIFF* tif = TIFFOpen(chart.c_str(), "r");
  ASSERT_NE(tif, nullptr);
  // TIFFGetField is variadic and writes through whatever pointer it gets, so these types must
  // match the fields: float for the resolutions, uint16_t for the orientation.
  float x = 0, y = 0;
  uint16_t orientation = 0;
  EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x));
  EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y));
  EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_ORIENTATION, &orientation));
  TIFFClose(tif);
  EXPECT_FLOAT_EQ(x, 150.5f);
  EXPECT_FLOAT_EQ(y, 75.0f);
  EXPECT_EQ(orientation, 4);
  EXPECT_TRUE(decodedPixels(chart) == pixels) << "the image no longer decodes as before";
  // A value a rational holds only nearly is reported as the file now holds it.
  const auto near = runTool({"patch", chart, "XResolution=0.1234567890123"});
  ASSERT_EQ(near.code, 0) << near.err;
  // Only the first seven decimals are matched, since the stored fraction may differ from the
  // request after them.
  EXPECT_NE(near.out.find("patched XResolution (RATIONAL) = 0.1234567"), std::string::npos) << near.out;
}
// A big-endian file is checked and patched in its own byte order.
TEST(CliPatch, BigEndianFilesAreCheckedInTheirOwnByteOrder) {
  ScratchDir dir("tiff60vl_cli_patch_mm");
  const std::string path = dir.file("mm.tif");
  // In libtiff's mode string "b" asks for big-endian byte order, not for binary mode.
  TIFF* tif = TIFFOpen(path.c_str(), "wb");
  ASSERT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 8);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 8);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 8);
  TIFFSetField(tif, TIFFTAG_XRESOLUTION, 72.0);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  std::vector<uint8_t> row(8, 40);
  for (uint32_t y = 0; y < 8; ++y) TIFFWriteScanline(tif, row.data(), y, 0);
  // Closing writes the directory out, so it has to come before the tool or decodedPixels opens the
  // file.
  TIFFClose(tif);
  const auto pixels = decodedPixels(path);
  struct Case {
    const char* assignment;
    int code;
    const char* word;
  };
  // Byte order matters to both the check and the write: an Orientation of 1 is stored here as 00
  // 01, which read little-endian would be 256. The accepted patches come last, and their values
  // are the ones read back below.
  const Case cases[] = {
      {"Compression=5", 1, "decoded"},
      {"XResolution=1e-10", 1, "rounds to 0"},
      {"Orientation=9", 1, "not a value TIFF defines"},
      {"XResolution=300", 0, "patched XResolution (RATIONAL) = 300"},
      {"Orientation=3", 0, "patched Orientation (SHORT) = 3"},
  };
  for (const Case& c : cases) {
    const auto run = runTool({"patch", path, c.assignment});
    EXPECT_EQ(run.code, c.code) << c.assignment << ": " << run.err;
    // Both streams are searched because a refusal is reported on the error output and a finished
    // patch on the standard one.
    EXPECT_NE((run.out + run.err).find(c.word), std::string::npos) << run.out << run.err;
  }
  tif = TIFFOpen(path.c_str(), "r");
  ASSERT_NE(tif, nullptr);
  float x = 0;
  uint16_t orientation = 0;
  TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x);
  TIFFGetField(tif, TIFFTAG_ORIENTATION, &orientation);
  TIFFClose(tif);
  EXPECT_FLOAT_EQ(x, 300.0f);
  EXPECT_EQ(orientation, 3);
  EXPECT_TRUE(decodedPixels(path) == pixels);
}
#endif
