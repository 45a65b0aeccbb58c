// A re-encode keeps every tag of its source it does not set anew, value for value, as tiffdump shows them: over
// files GDAL made with every tag it writes, and over the interop corpus, as it stands and as GDAL tiles it.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include <tiff60vl/tiff60vl.h>

#include "support/interop_dir.h"
#include "writer/tile_check.h"
#include "writer/writer_support.h"

namespace {

using vltest::writer::have;
using vltest::writer::run;
using vltest::writer::ScratchDir;

// tiffdump's entries of the first directory: tag number to the rest of its line (type, count and values).
std::map<int, std::string> dumped_tags(const std::string& path) {
  std::map<int, std::string> tags;
  std::istringstream lines(run("tiffdump '" + path + "' 2>/dev/null"));
  static const std::regex entry(R"(^(\S+) \(([0-9a-fx]+)\) (.*)$)");
  int directories = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Directory ", 0) == 0 && ++directories > 1) break;
    std::smatch m;
    if (!std::regex_match(line, m, entry)) continue;
    const std::string name = m[1];
    const bool numbered = name.find_first_not_of("0123456789") == std::string::npos;
    tags[std::stoi(numbered ? name : m[2].str(), nullptr, 0)] = m[3];
  }
  return tags;
}

// What a re-encode sets from its output's own form (layout, codec, colour form) and the chart header it writes.
const std::set<int>& set_anew() {
  static const std::set<int> tags = {254, 258, 259, 262, 273, 277, 278, 279, 284, 317, 322, 323,
                                     324, 325, 338, 339, 347, 529, 530, 531, 532, 34968};
  return tags;
}

// What a re-encode adds to a source without it: the directory's kind, an image description (the output's name),
// the row order, a grey ramp for a grey chart, a copyright notice.
const std::set<int>& added() {
  static const std::set<int> tags = {254, 270, 274, 320, 33432, 34968};
  return tags;
}

void expect_tags_kept(const std::string& source, const std::string& output) {
  const auto in = dumped_tags(source), out = dumped_tags(output);
  ASSERT_FALSE(in.empty()) << source;
  for (const auto& [tag, value] : in) {
    if (set_anew().count(tag) != 0) continue;
    const auto kept = out.find(tag);
    if (kept == out.end())
      ADD_FAILURE() << "tag " << tag << " (" << value << ") of " << source << " dropped";
    else
      EXPECT_EQ(kept->second, value) << "tag " << tag << " of " << source;
  }
  for (const auto& [tag, value] : out)
    if (in.count(tag) == 0 && set_anew().count(tag) == 0 && added().count(tag) == 0)
      ADD_FAILURE() << "tag " << tag << " (" << value << ") added to " << output;
  // A source without a resolution does not get one of 0.
  for (const int tag : {282, 283}) {
    if (in.count(tag) == 0) {
      EXPECT_EQ(out.count(tag), 0u) << "tag " << tag << " added to " << output;
    }
  }
}

// Re-encodes with deflate as the source stands; false when the re-encoder does not take the source's layout.
bool reencode(const std::string& source, const std::string& output) {
  std::filesystem::remove(output);
  return TIF_SaveCvtChart(source.c_str(), output.c_str(), COMPRESSION_ADOBE_DEFLATE, nullptr) == 0;
}

int32_t quiet_box(const char*, uint32_t) { return 1; }

TEST(ReencodeTags, FilesGdalMadeWithEveryTagItWritesKeepThemAll) {
  if (!have("gdal_translate") || !have("tiffdump")) GTEST_SKIP() << "GDAL tools or tiffdump not installed";
  ScratchDir dir("tiff60vl_reencode_tags_gdal");
  const std::string base = dir.file("base.tif");
  run("gdal_create -q -of GTiff -outsize 64 48 -bands 3 -ot Byte -burn 10 -burn 20 -burn 30 -a_srs EPSG:32619 "
      "-a_ullr 300000 4600000 306400 4595200 '" + base + "' 2>&1");
  const std::string every =
      " -co TILED=YES -co BLOCKXSIZE=16 -co BLOCKYSIZE=16 -co INTERLEAVE=PIXEL -a_nodata 7 -a_scale 2 -a_offset 1 "
      "-mo TIFFTAG_DOCUMENTNAME=doc -mo TIFFTAG_IMAGEDESCRIPTION=desc -mo TIFFTAG_SOFTWARE=soft "
      "-mo 'TIFFTAG_DATETIME=2020:01:02 03:04:05' -mo TIFFTAG_ARTIST=artist -mo TIFFTAG_HOSTCOMPUTER=host "
      "-mo 'TIFFTAG_COPYRIGHT=(c) someone' -mo TIFFTAG_XRESOLUTION=150.5 -mo TIFFTAG_YRESOLUTION=75 "
      "-mo TIFFTAG_RESOLUTIONUNIT=3 -mo KEY=value ";
  struct Case {
    const char* name;
    std::string options;
  };
  const Case cases[] = {
      {"every tag, uncompressed", every},
      {"every tag, LZW with a predictor", every + "-co COMPRESS=LZW -co PREDICTOR=2"},
      {"every tag, deflate (tiles copied)", every + "-co COMPRESS=DEFLATE"},
      {"no resolution, no texts", " -co TILED=YES -co BLOCKXSIZE=16 -co BLOCKYSIZE=16 -co INTERLEAVE=PIXEL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = dir.file("source.tif"), output = dir.file("output.tif");
    std::filesystem::remove(source);
    run("gdal_translate -q" + c.options + " '" + base + "' '" + source + "' 2>&1");
    ASSERT_TRUE(std::filesystem::exists(source)) << c.options;
    ASSERT_TRUE(reencode(source, output)) << RetrieveTIFFErrorString(nullptr);
    expect_tags_kept(source, output);
    // GDAL reads back what it wrote: the no-data value, the scale and offset, the metadata item.
    const std::string info = run("gdalinfo '" + output + "' 2>&1");
    for (const char* want : {"NoData Value=7", "Offset: 1,   Scale:2", "KEY=value", "TIFFTAG_ARTIST=artist"}) {
      if (c.options == every) {
        EXPECT_NE(info.find(want), std::string::npos) << want << "\n" << info;
      }
    }
  }
}

// Tags of every TIFF type, known to libtiff and not, keep their type, count and values.
TEST(ReencodeTags, TagsOfEveryTypeKeepTheirTypeCountAndValues) {
  if (!have("tiffdump")) GTEST_SKIP() << "tiffdump not installed";
  ScratchDir dir("tiff60vl_reencode_tags_types");
  const std::string source = dir.file("source.tif"), output = dir.file("output.tif");
  static char name[] = "Private";
  // clang-format off
  const TIFFFieldInfo privates[] = {
    {65000, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_BYTE, FIELD_CUSTOM, 1, 1, name},
    {65001, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_SSHORT, FIELD_CUSTOM, 1, 1, name},
    {65002, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_SLONG, FIELD_CUSTOM, 1, 1, name},
    {65003, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_SRATIONAL, FIELD_CUSTOM, 1, 1, name},
    {65004, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_FLOAT, FIELD_CUSTOM, 1, 1, name},
    {65005, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, name},
    {65006, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_LONG, FIELD_CUSTOM, 1, 1, name},
    {65007, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_UNDEFINED, FIELD_CUSTOM, 1, 1, name},
    {65008, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_ASCII, FIELD_CUSTOM, 1, 1, name},
  };
  // clang-format on
  {
    TIFF* tif = vl::TIFFOpen(source.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    ASSERT_EQ(TIFFMergeFieldInfo(tif, privates, std::size(privates)), 0);
    vltest::writer::set_rgb_layout(tif, 32, 32, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, 16);
    const uint8_t bytes[] = {1, 2, 250};
    const int16_t shorts[] = {-5, 300};
    const int32_t longs[] = {-70000};
    const float srational[] = {-2.5f};
    const float floats[] = {1.25f, -3e10f};
    const double doubles[] = {0.1};
    const uint32_t ulongs[] = {1, 2, 3, 4000000000u};
    const uint8_t undefined[] = {0, 255, 7, 8, 9};
    TIFFSetField(tif, 65000, 3, bytes);
    TIFFSetField(tif, 65001, 2, shorts);
    TIFFSetField(tif, 65002, 1, longs);
    TIFFSetField(tif, 65003, 1, srational);
    TIFFSetField(tif, 65004, 2, floats);
    TIFFSetField(tif, 65005, 1, doubles);
    TIFFSetField(tif, 65006, 4, ulongs);
    TIFFSetField(tif, 65007, 5, undefined);
    TIFFSetField(tif, 65008, 6, "hello");
    const float white[] = {0.3127f, 0.329f};
    TIFFSetField(tif, TIFFTAG_WHITEPOINT, white);
    TIFFSetField(tif, TIFFTAG_DOTRANGE, 3, 250);
    TIFFSetField(tif, TIFFTAG_MAKE, "maker");
    TIFFSetField(tif, TIFFTAG_MODEL, "model");
    TIFFSetField(tif, TIFFTAG_PAGENAME, "page");
    TIFFSetField(tif, TIFFTAG_PAGENUMBER, 2, 5);
    TIFFSetField(tif, TIFFTAG_XPOSITION, 1.5);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_NONE);
    TIFFSetField(tif, TIFFTAG_THRESHHOLDING, THRESHHOLD_HALFTONE);
    TIFFSetField(tif, TIFFTAG_HALFTONEHINTS, 10, 240);
    TIFFSetField(tif, TIFFTAG_MINSAMPLEVALUE, 5);
    TIFFSetField(tif, TIFFTAG_MAXSAMPLEVALUE, 250);
    vltest::writer::tie_to_globe(tif);
    std::vector<uint8_t> tile(16 * 16 * 3, 90);
    for (uint32_t t = 0; t < TIFFNumberOfTiles(tif); ++t)
      TIFFWriteEncodedTile(tif, t, tile.data(), static_cast<tmsize_t>(tile.size()));
    vl::TIFFWriteDirectory(tif);
    vl::TIFFClose(tif);
  }
  TIFFMessageBoxRoutine previous = SetMessageBoxRoutine(quiet_box);
  const int mode = TIFF_GetDisplayMode();
  TIFF_SetTrueColorDisplayMode(3, nullptr);  // no colour map: the palette display would not open it
  const bool done = reencode(source, output);
  TIFF_SetTrueColorDisplayMode(mode, std::filesystem::temp_directory_path().c_str());
  SetMessageBoxRoutine(previous);
  ASSERT_TRUE(done) << RetrieveTIFFErrorString(nullptr);
  const auto in = dumped_tags(source);
  ASSERT_EQ(in.count(65003), 1u);
  ASSERT_EQ(in.count(336), 1u);
  ASSERT_EQ(in.count(321), 1u);
  expect_tags_kept(source, output);
}

// Each file of the corpus as it stands, where the re-encoder takes its layout, and tiled by GDAL (which keeps its
// tags) where it does not.
TEST(ReencodeTags, InteropFilesKeepTheirTags) {
  const auto corpus = vltest::interopDir();
  if (!std::filesystem::exists(corpus)) GTEST_SKIP() << "interop corpus not found at " << corpus;
  if (!have("gdal_translate") || !have("tiffdump")) GTEST_SKIP() << "GDAL tools or tiffdump not installed";
  TIFFMessageBoxRoutine previous = SetMessageBoxRoutine(quiet_box);
  ScratchDir dir("tiff60vl_reencode_tags_interop");
  int reencoded = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".tif" && entry.path().extension() != ".tiff") continue;
    SCOPED_TRACE(name);
    const std::string output = dir.file("output.tif");
    if (reencode(entry.path().string(), output)) {
      expect_tags_kept(entry.path().string(), output);
      ++reencoded;
    }
    const std::string tiled = dir.file("tiled.tif");
    std::filesystem::remove(tiled);
    run("gdal_translate -q -co TILED=YES -co BLOCKXSIZE=16 -co BLOCKYSIZE=16 -co INTERLEAVE=PIXEL '" +
        entry.path().string() + "' '" + tiled + "' 2>&1");
    if (std::filesystem::exists(tiled) && reencode(tiled, output)) {
      expect_tags_kept(tiled, output);
      ++reencoded;
    }
  }
  SetMessageBoxRoutine(previous);
  EXPECT_GT(reencoded, 0) << "no file of " << corpus << " was re-encoded";
}

}  // namespace
