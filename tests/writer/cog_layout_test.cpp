// The cloud-optimised layout of save, translate and jpeg, read side by side by GDAL (its COG validator, its
// checksums and overview list), tiffdump and listgeo; and what a failed or refused write leaves behind.
#ifdef TIFF60VL_HAVE_CLI
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <tiff60vl/tiff60vl.h>

#include "cli/cli_test_support.h"
#include "support/interop_dir.h"
#include "platform/atomic_file.h"
#include "writer/cog_layout.h"
#include "writer/writer_internal.h"
#include "writer/writer_support.h"

namespace {

using vltest::runTool;
using vltest::writer::file_bytes;
using vltest::writer::have;
using vltest::writer::run;
using vltest::writer::ScratchDir;

// make PATH KIND: a 400 x 300 UTM chart of a pattern, in 128-pixel tiles (strips for "strips"); "overviews"
// is RGB with GDAL's own levels 2, 4, 8; "bigendian" and "bigtiff" RGB with levels 2, 4 in those forms;
// "strips_overviews" (RGB) and "strips_grey_overviews" in strips with GDAL's average levels 2, 4, 8.
// check PATH...: per file, the COG validator's verdict and the pixels as gdalinfo -checksum lists them.
constexpr const char* kHelper = R"PY(
import sys
import numpy as np
from osgeo import gdal
gdal.UseExceptions()
if sys.argv[1] == "make":
    path, kind = sys.argv[2], sys.argv[3]
    y, x = np.mgrid[0:300, 0:400]
    bands = 1 if kind in ("palette", "grey", "strips_grey_overviews") else 3
    mem = gdal.GetDriverByName("MEM").Create("", 400, 300, bands, gdal.GDT_Byte)
    for b in range(bands):
        mem.GetRasterBand(b + 1).WriteArray((x * (3 + b) + y * 5 + ((x // 7) ^ (y // 5)) * 11) % 256)
    if kind == "palette":
        ct = gdal.ColorTable()
        for i in range(256):
            ct.SetColorEntry(i, (i, 255 - i, (i * 7) % 256, 255))
        mem.GetRasterBand(1).SetRasterColorTable(ct)
    mem.SetGeoTransform((500000, 30, 0, 5400000, 0, -30))
    mem.SetProjection("EPSG:32633")
    options = [] if kind.startswith("strips") else ["TILED=YES", "BLOCKXSIZE=128", "BLOCKYSIZE=128"]
    options += {"bigendian": ["ENDIANNESS=BIG", "COMPRESS=LZW"], "bigtiff": ["BIGTIFF=YES", "COMPRESS=DEFLATE"]}.get(kind, [])
    ds = gdal.GetDriverByName("GTiff").CreateCopy(path, mem, options=options)
    levels = {"overviews": [2, 4, 8], "bigendian": [2, 4], "bigtiff": [2, 4], "strips_overviews": [2, 4, 8],
              "strips_grey_overviews": [2, 4, 8]}.get(kind)
    if levels:
        ds.BuildOverviews("AVERAGE", levels)
    ds = None
elif sys.argv[1] == "check":
    from osgeo_utils.samples import validate_cloud_optimized_geotiff as cog
    for path in sys.argv[2:]:
        warnings, errors, details = cog.validate(path, full_check=True)
        print(path, "valid" if not errors else "invalid: " + "; ".join(errors))
        info = gdal.Info(path, options=["-checksum"]).splitlines()
        print(path, " | ".join(l.strip() for l in info if "Checksum=" in l or "Overviews" in l))
)PY";

std::string fileIn(const ScratchDir& dir, const std::string& name) { return (dir.path / name).string(); }

bool haveGdalPython() {
  return have("gdalinfo") && !run("/usr/bin/python3 -c 'import osgeo.gdal, numpy; "
                                  "import osgeo_utils.samples.validate_cloud_optimized_geotiff' && echo ok")
                                  .empty();
}

struct Helper {
  ScratchDir dir;
  std::string script;
  explicit Helper(const char* name) : dir(name), script(fileIn(dir, "helper.py")) { std::ofstream(script) << kHelper; }
  std::string operator()(const std::string& arguments) const { return run("/usr/bin/python3 '" + script + "' " + arguments); }
  std::string make(const std::string& kind) const {
    const std::string path = fileIn(dir, "src_" + kind + ".tif");
    if (!std::filesystem::exists(path)) (*this)("make '" + path + "' " + kind);
    return path;
  }
  // Per file: "valid" or the validator's errors, and the checksums and overviews gdalinfo lists.
  std::map<std::string, std::pair<std::string, std::string>> check(const std::vector<std::string>& paths) const {
    std::string arguments = "check";
    for (const std::string& p : paths)
      if (!p.empty()) arguments += " '" + p + "'";
    std::map<std::string, std::pair<std::string, std::string>> result;
    std::istringstream lines((*this)(arguments));
    for (std::string line; std::getline(lines, line);) {
      const size_t space = line.find(' ');
      if (space == std::string::npos) continue;
      auto& entry = result[line.substr(0, space)];
      (entry.first.empty() ? entry.first : entry.second) = line.substr(space + 1);
    }
    return result;
  }
};

// The entries of one directory of a tiffdump listing.
std::string dumpedDirectory(const std::string& path, int directory) {
  const std::string dump = run("tiffdump '" + path + "' 2>/dev/null");
  const size_t start = dump.find("Directory " + std::to_string(directory) + ":");
  if (start == std::string::npos) return {};
  return dump.substr(start, dump.find("Directory " + std::to_string(directory + 1) + ":") - start);
}

std::vector<std::string> filesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct Case {
  const char* source;       // a kind of the helper's make
  const char* compression;
  const char* levels;       // --overviews; empty for the layout's own
  size_t expected_levels;
};

// Every output of the table is a COG to GDAL's validator, with the pixels and overviews of the plain layout
// written with the same levels, the chart header and GeoTIFF tags in directory 0, and the georeference listgeo
// reads from the plain file.
TEST(CogLayout, GdalValidatesEveryOutputAndSeesThePlainLayoutsPixels) {
  if (!haveGdalPython() || !have("tiffdump") || !have("listgeo")) GTEST_SKIP() << "GDAL, tiffdump and listgeo are needed";
  const Helper helper("tiff60vl_cog_layout");
  std::vector<Case> cases;
  for (const char* source : {"rgb", "overviews", "palette", "grey", "strips"})
    for (const char* compression : {"none", "lzw", "deflate", "jpeg"})
      for (const char* levels : {"", "2"}) {
        const bool one_sample = std::string(source) == "palette" || std::string(source) == "grey";
        if (one_sample && std::string(compression) == "jpeg") continue;  // refused: see the refusals below
        // The source's levels, else down to one tile; none for the strips, which become one 512 x 512 tile.
        const size_t automatic = std::string(source) == "overviews" ? 3 : std::string(source) == "strips" ? 0 : 2;
        cases.push_back({source, compression, levels, *levels ? 1u : automatic});
      }
  std::vector<std::string> outputs;
  for (const Case& c : cases) {
    const std::string name = std::string(c.source) + "_" + c.compression + (*c.levels ? "_given" : "_auto");
    SCOPED_TRACE(name);
    const std::string src = helper.make(c.source), cog = fileIn(helper.dir, name + ".tif");
    // Strips stay strips in the plain layout, which then takes no overviews: a source in strips is held
    // against the plain layout of the same pixels in tiles (JPEG's pixels depend on the tiles, so not there).
    const bool strips = std::string(c.source) == "strips";
    const std::string plain = fileIn(helper.dir, (strips ? "rgb" + name.substr(6) : name) + "_plain.tif");
    std::vector<std::string> args = {"translate", "--compression", c.compression, "--layout", "cog"};
    if (*c.levels) args.insert(args.end(), {"--overviews", c.levels});
    const auto written = runTool([&] { auto a = args; a.insert(a.end(), {src, cog}); return a; }());
    ASSERT_EQ(written.code, 0) << written.err;
    args[4] = "plain";
    if (!*c.levels) args.insert(args.end(), {"--overviews", "auto"});
    args.insert(args.end(), {src, plain});
    if (!strips) {
      ASSERT_EQ(runTool(args).code, 0);
    }
    outputs.push_back(cog);
    const bool comparable = !strips || (std::string(c.compression) != "jpeg" && *c.levels);
    outputs.push_back(comparable ? plain : std::string());
    const std::string first = dumpedDirectory(cog, 0);
    EXPECT_NE(first.find("Directory 0: offset 8 "), std::string::npos) << first;
    for (const char* tag : {"34968 (0x8898)", "34735 (0x87af)", "33922 (0x8482)"})
      EXPECT_NE(first.find(tag), std::string::npos) << tag << " not in directory 0:\n" << first;
    EXPECT_EQ(run("listgeo '" + cog + "' 2>&1"), run("listgeo '" + plain + "' 2>&1"));

    const auto info = runTool({"info", cog});
    EXPECT_EQ(info.code, 0) << info.err;
    EXPECT_NE(info.out.find("Chart header: version"), std::string::npos) << info.out;
  }
  const auto checked = helper.check(outputs);
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string& cog = outputs[2 * i];
    const std::string& plain = outputs[2 * i + 1];
    SCOPED_TRACE(cog);
    ASSERT_EQ(checked.count(cog), 1u);
    EXPECT_EQ(checked.at(cog).first, "valid");
    if (!plain.empty()) {
      EXPECT_NE(checked.at(plain).first, "valid");  // the plain layout's directories follow its data
      EXPECT_EQ(checked.at(cog).second, checked.at(plain).second);
    }
    const std::string& listed = checked.at(cog).second;
    const size_t overview_lines = [&] {
      size_t n = 0;
      for (size_t at = listed.find("Overviews:"); at != std::string::npos; at = listed.find("Overviews:", at + 1)) ++n;
      return n;
    }();
    const size_t bands = std::string(cases[i].source) == "palette" || std::string(cases[i].source) == "grey" ? 1 : 3;
    EXPECT_EQ(overview_lines, cases[i].expected_levels > 0 ? bands : 0) << listed;
    const size_t first = listed.find("Overviews:");
    if (first == std::string::npos) continue;
    const std::string sizes = listed.substr(first, listed.find(" | ", first) - first);
    EXPECT_EQ(static_cast<size_t>(std::count(sizes.begin(), sizes.end(), 'x')), cases[i].expected_levels) << sizes;
  }
}

// A source in strips whose image fits in one 512 x 512 tile still has levels of its own: the layout keeps them (it
// rebuilds them, as --overviews auto does), instead of a file without overviews.
TEST(CogLayout, ASourceInStripsKeepsItsLevels) {
  if (!haveGdalPython()) GTEST_SKIP() << "GDAL and its Python module are needed";
  const Helper helper("tiff60vl_cog_strips_levels");
  const struct {
    const char* kind;
    const char* compression;
  } rows[] = {{"strips_overviews", "lzw"}, {"strips_overviews", "deflate"}, {"strips_grey_overviews", "lzw"}};
  for (const auto& r : rows) {
    const std::string name = std::string(r.kind) + "_" + r.compression;
    SCOPED_TRACE(name);
    const std::string src = helper.make(r.kind), cog = fileIn(helper.dir, name + ".tif"),
                      plain = fileIn(helper.dir, name + "_plain.tif");
    const auto written = runTool({"translate", "--compression", r.compression, "--layout", "cog", src, cog});
    ASSERT_EQ(written.code, 0) << written.err;
    ASSERT_EQ(runTool({"translate", "--compression", r.compression, "--overviews", "auto", src, plain}).code, 0);
    const auto checked = helper.check({cog, plain, src});
    EXPECT_EQ(checked.at(cog).first, "valid");
    EXPECT_NE(checked.at(cog).second.find("Overviews: 200x150, 100x75, 50x38"), std::string::npos)
        << checked.at(cog).second;
    EXPECT_EQ(checked.at(cog).second, checked.at(plain).second);
  }
}

// Levels are made of 8- and 16-bit samples: a cloud-optimised file of 1- or 4-bit palette indices that spans tiles
// is written without overviews, and save and translate say so on standard error and in their JSON, instead of
// a plain file without a word; one within a tile needs none and gets no warning.
TEST(CogLayout, PalettesOfFewBitsSayTheyHaveNoOverviews) {
  if (!haveGdalPython()) GTEST_SKIP() << "GDAL and its Python module are needed";
  const Helper helper("tiff60vl_cog_few_bits");
  const std::string geo = fileIn(helper.dir, "chart.geo.json");
  std::ofstream(geo) << R"({"projection": "No Projection", "datum": "WGS84", "parameters": [], "scale": 80000,
    "unit": 9102, "model": 1, "points": [{"lat": 43.0, "lon": -70.0, "x": 0, "y": 0},
    {"lat": 42.9, "lon": -69.9, "x": 300, "y": 200}]})";
  const struct {
    const char* name;
    int width, height, bits;
    bool warned;
  } rows[] = {{"four_bits", 1100, 700, 4, true}, {"one_bit", 1100, 700, 1, true}, {"four_bits_one_tile", 200, 150, 4, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string bmp = fileIn(helper.dir, std::string(r.name) + ".bmp"),
                      saved = fileIn(helper.dir, std::string(r.name) + ".tif"),
                      again = fileIn(helper.dir, std::string(r.name) + "_translated.tif");
    vltest::writer::write_bmp_file(bmp, vltest::writer::make_bitmap(r.width, r.height, r.bits));
    const auto save = runTool({"save", bmp, "--georef", geo, "-o", saved, "--tiled", "256", "256", "--layout", "cog"});
    ASSERT_EQ(save.code, 0) << save.err;
    const auto translate = runTool({"translate", "--layout", "cog", "--json", saved, again});
    ASSERT_EQ(translate.code, 0) << translate.err;
    const std::string said = std::string(r.bits == 4 ? "4" : "1") + " bits";
    for (const auto& [result, path] : {std::pair{save, saved}, std::pair{translate, again}}) {
      const std::string warning = "tiff60vl: warning: " + path +
                                  ": written without overviews: reduced-resolution images are made of samples of 8 "
                                  "or 16 bits, not of " + said;
      EXPECT_EQ(result.err.find(warning) != std::string::npos, r.warned) << result.err;
    }
    EXPECT_EQ(translate.out.find("written without overviews") != std::string::npos, r.warned) << translate.out;
    const auto checked = helper.check({saved, again});
    EXPECT_EQ(checked.at(saved).first, "valid");
    EXPECT_EQ(checked.at(again).first, "valid");
  }
}

// save writes the layout from a bitmap as translate does from a file.
TEST(CogLayout, SaveWritesItFromABitmap) {
  if (!haveGdalPython()) GTEST_SKIP() << "GDAL and its Python module are needed";
  const Helper helper("tiff60vl_cog_save");
  const std::string bmp = fileIn(helper.dir, "chart.bmp"), geo = fileIn(helper.dir, "chart.geo.json");
  vltest::writer::write_bmp_file(bmp, vltest::writer::make_bitmap(300, 200, 24));
  std::ofstream(geo) << R"({"projection": "No Projection", "datum": "WGS84", "parameters": [], "scale": 80000,
    "unit": 9102, "model": 1, "points": [{"lat": 43.0, "lon": -70.0, "x": 0, "y": 0},
    {"lat": 42.9, "lon": -69.9, "x": 300, "y": 200}]})";
  const std::string cog = fileIn(helper.dir, "cog.tif"), plain = fileIn(helper.dir, "plain.tif");
  const auto written = runTool({"save", bmp, "--georef", geo, "-o", cog, "--tiled", "64", "64", "--compression", "lzw",
                                "--layout", "cog"});
  ASSERT_EQ(written.code, 0) << written.err;
  ASSERT_EQ(runTool({"save", bmp, "--georef", geo, "-o", plain, "--tiled", "64", "64", "--compression", "lzw",
                     "--overviews", "auto"})
                .code,
            0);
  const auto checked = helper.check({cog, plain});
  EXPECT_EQ(checked.at(cog).first, "valid");
  EXPECT_EQ(checked.at(cog).second, checked.at(plain).second);
  EXPECT_NE(checked.at(cog).second.find("Overviews: 150x100, 75x50"), std::string::npos) << checked.at(cog).second;
  // Where the file system has no unnamed files, both new files are temporaries beside the output, and neither
  // is left.
  const std::string named = fileIn(helper.dir, "named.tif");
  vl::allow_unnamed_files(false);
  const auto named_written = runTool({"save", bmp, "--georef", geo, "-o", named, "--tiled", "64", "64",
                                      "--compression", "lzw", "--layout", "cog"});
  vl::allow_unnamed_files(true);
  ASSERT_EQ(named_written.code, 0) << named_written.err;
  const auto named_checked = helper.check({named});
  EXPECT_EQ(named_checked.at(named).first, "valid");
  EXPECT_EQ(named_checked.at(named).second, checked.at(cog).second);
  for (const std::string& name : filesIn(helper.dir.path)) EXPECT_NE(name[0], '.') << name;
  // An image a pixel high spans tiles but no level can halve it: a cloud-optimised file without overviews.
  const std::string thin_bmp = fileIn(helper.dir, "thin.bmp"), thin = fileIn(helper.dir, "thin.tif");
  vltest::writer::write_bmp_file(thin_bmp, vltest::writer::make_bitmap(300, 1, 24));
  const auto thin_written = runTool({"save", thin_bmp, "--georef", geo, "-o", thin, "--tiled", "64", "64",
                                     "--layout", "cog"});
  ASSERT_EQ(thin_written.code, 0) << thin_written.err;
  EXPECT_EQ(helper.check({thin}).at(thin).first, "valid");
}

// The layout of files other software wrote (BigTIFF, big-endian, GDAL's own overviews) keeps every pixel, and
// the plain file's values and tags stay as they were.
TEST(CogLayout, FilesOfOtherFormsAreLaidOutAgainAsTheyAre) {
  if (!haveGdalPython() || !have("tiffdump")) GTEST_SKIP() << "GDAL and tiffdump are needed";
  const Helper helper("tiff60vl_cog_forms");
  for (const char* kind : {"bigendian", "bigtiff", "overviews"}) {
    SCOPED_TRACE(kind);
    const std::string src = helper.make(kind), out = fileIn(helper.dir, std::string(kind) + "_cog.tif");
    const int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
    const int to = ::open(out.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(in, 0);
    ASSERT_GE(to, 0);
    std::string error;
    EXPECT_TRUE(vl::write_cloud_optimized(in, to, error)) << error;
    ::close(in);
    ::close(to);
    const auto checked = helper.check({out, src});
    EXPECT_EQ(checked.at(out).first, "valid");
    EXPECT_EQ(checked.at(out).second, checked.at(src).second);
    // Entry for entry the same but for where the values are.
    const auto entries = [](const std::string& dump) {
      std::string kept;
      std::istringstream lines(dump);
      for (std::string line; std::getline(lines, line);)
        if (line.find("Directory") == std::string::npos && line.find("324 (") == std::string::npos)
          kept += line.substr(0, line.find('<')) + "\n";
      return kept;
    };
    EXPECT_EQ(entries(dumpedDirectory(out, 0)), entries(dumpedDirectory(src, 0)));
  }
}

// The layout pass over GeoTIFFs written by other software: every pixel GDAL reads stays, and its validator takes
// the result; the damaged ones are refused with the reason.
TEST(CogLayout, InteropFilesAreLaidOutWithTheirPixels) {
  const std::filesystem::path folder = vltest::interopDir();
  if (!std::filesystem::exists(folder) || !haveGdalPython()) GTEST_SKIP() << "no interop corpus, or no GDAL";
  const Helper helper("tiff60vl_cog_interop");
  const std::map<std::string, std::string> refused = {
      {"corrupt.tif", "lies past the end of the file"},
      {"corrupted_gtiff_tags.tif", "lies past the end of the file"},
  };
  std::vector<std::string> pairs;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".tif" && entry.path().extension() != ".tiff") continue;
    SCOPED_TRACE(name);
    const std::string out = fileIn(helper.dir, "cog_" + name);
    const int in = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
    const int to = ::open(out.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(in, 0);
    std::string error;
    const bool laid_out = vl::write_cloud_optimized(in, to, error);
    ::close(in);
    ::close(to);
    if (refused.count(name) != 0) {
      EXPECT_FALSE(laid_out);
      EXPECT_NE(error.find(refused.at(name)), std::string::npos) << error;
      continue;
    }
    ASSERT_TRUE(laid_out) << error;
    pairs.push_back(entry.path().string());
    pairs.push_back(out);
  }
  ASSERT_FALSE(pairs.empty());
  const auto checked = helper.check(pairs);
  for (size_t i = 0; i < pairs.size(); i += 2) {
    SCOPED_TRACE(pairs[i]);
    EXPECT_EQ(checked.at(pairs[i + 1]).first, "valid");
    EXPECT_EQ(checked.at(pairs[i + 1]).second, checked.at(pairs[i]).second);
  }
}

// What the output cannot hold is refused before anything is written: the previous file stays, and nothing
// else appears beside it.
TEST(CogLayout, RequestsTheOutputCannotHoldAreRefusedBeforeWriting) {
  if (!haveGdalPython()) GTEST_SKIP() << "GDAL and its Python module are needed";
  const Helper helper("tiff60vl_cog_refusals");
  const std::string bmp = fileIn(helper.dir, "chart.bmp"), geo = fileIn(helper.dir, "chart.geo.json");
  vltest::writer::write_bmp_file(bmp, vltest::writer::make_bitmap(300, 200, 24));
  std::ofstream(geo) << R"({"projection": "No Projection", "datum": "WGS84", "parameters": [], "scale": 80000,
    "unit": 9102, "model": 1, "points": [{"lat": 43.0, "lon": -70.0, "x": 0, "y": 0},
    {"lat": 42.9, "lon": -69.9, "x": 300, "y": 200}]})";
  const std::string bmp4 = fileIn(helper.dir, "chart4.bmp");
  vltest::writer::write_bmp_file(bmp4, vltest::writer::make_bitmap(300, 200, 4));
  const std::string rgb = helper.make("rgb"), palette = helper.make("palette");
  ScratchDir out_dir("tiff60vl_cog_refusals_out");
  const std::string out = fileIn(out_dir, "out.tif");
  struct Refusal {
    std::vector<std::string> args;
    const char* names;
    int code = 2;
  };
  const Refusal refusals[] = {
      {{"save", bmp, "--georef", geo, "-o", out, "--layout", "cog"}, "--layout cog needs tiles"},
      {{"save", bmp, "--georef", geo, "-o", out, "--layout", "cog", "--tiled", "64", "64", "--rotate", "5"}, "--rotate"},
      {{"translate", "--layout", "cog", "--overviews", "2,401", rgb, out}, "level 401 is larger than the image"},
      {{"translate", "--layout", "cog", "--compression", "jpeg", palette, out}, "JPEG takes RGB charts only", 1},
      {{"save", bmp4, "--georef", geo, "-o", out, "--tiled", "64", "64", "--overviews", "2"}, "samples of 8 or 16 bits", 1},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.args[0] + " " + r.names);
    std::ofstream(out) << "previous";
    const auto result = runTool(r.args);
    EXPECT_EQ(result.code, r.code) << result.err;
    EXPECT_NE(result.err.find(r.names), std::string::npos) << result.err;
    EXPECT_EQ(file_bytes(out), "previous");
    EXPECT_EQ(filesIn(out_dir.path), std::vector<std::string>{"out.tif"});
  }
  // The library's own check of the settings.
  const uint32_t repeated[] = {2, 2};
  struct Setting {
    VLWriteLayout layout;
    const char* names;
  };
  const Setting settings[] = {
      {{7, 0, 0, 0, nullptr}, "layout 7"},
      {{1, 5, 0, 0, nullptr}, "overviews 5"},
      {{0, 0, 9, 0, nullptr}, "resampling 9"},
      {{0, VL_OVERVIEWS_LEVELS, 0, 2, repeated}, "levels must grow"},
      {{0, VL_OVERVIEWS_NONE, 0, 2, repeated}, "levelCount 2"},
  };
  for (const Setting& s : settings) {
    SCOPED_TRACE(s.names);
    Reset_TIFFErrorString();
    EXPECT_EQ(TIF_SetWriteLayout(&s.layout), TIF_WRITE_BAD_ARGUMENTS);
    uint32_t length = 0;
    const char* text = RetrieveTIFFErrorString(&length);
    EXPECT_NE(std::string(text, length).find(s.names), std::string::npos) << std::string(text, length);
    VLWriteLayout now{};
    TIF_GetWriteLayout(&now);
    EXPECT_EQ(now.layout, VL_LAYOUT_PLAIN);
    EXPECT_EQ(now.overviews, VL_OVERVIEWS_NONE);
  }
}

// A stop asked for once the image is written, as the overviews are made.
int32_t stopInTheOverviews(void*, int32_t percent) {
  static int32_t last = -1;
  const bool later_step = percent < last;
  last = later_step ? -1 : percent;
  return later_step ? 0 : 1;
}

// A failure after the full-resolution image is written (in the overview step) leaves the previous file at the
// output's path as it was and nothing else, whether the new file has no name or a temporary one.
TEST(CogLayout, AFailureAfterTheImageIsWrittenKeepsThePreviousFile) {
  if (!haveGdalPython()) GTEST_SKIP() << "GDAL and its Python module are needed";
  const Helper helper("tiff60vl_cog_failures");
  const std::string src = helper.make("rgb");
  ScratchDir out_dir("tiff60vl_cog_failures_out");
  const std::string out = fileIn(out_dir, "out.tif");
  // The file size of the image alone, and with its overviews: a limit between them fails in the overview step.
  ASSERT_EQ(runTool({"translate", "--compression", "none", src, out}).code, 0);
  const auto image_only = std::filesystem::file_size(out);
  ASSERT_EQ(runTool({"translate", "--compression", "none", "--overviews", "2", src, out}).code, 0);
  const auto with_levels = std::filesystem::file_size(out);
  ASSERT_GT(with_levels, image_only + 2048);
  const uint32_t levels[] = {2};
  for (const bool unnamed : {true, false}) {
    vl::allow_unnamed_files(unnamed);
    for (const char* failure : {"stop", "file size limit"}) {
      for (const int32_t layout : {VL_LAYOUT_PLAIN, VL_LAYOUT_COG}) {
        SCOPED_TRACE(std::string(failure) + (unnamed ? ", unnamed" : ", named") + (layout ? ", cog" : ", plain"));
        std::ofstream(out) << "previous";
        const VLWriteLayout settings{layout, VL_OVERVIEWS_LEVELS, 0, 1, levels};
        ASSERT_EQ(TIF_SetWriteLayout(&settings), TIF_WRITE_OK);
        int32_t rc = 0;
        if (std::string(failure) == "stop") {
          rc = TIF_SaveCvtChart(src.c_str(), out.c_str(), COMPRESSION_NONE, stopInTheOverviews);
          EXPECT_EQ(rc, TIF_WRITE_STOPPED);
        } else {
          rlimit before{};
          ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
          const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
          rlimit limited = before;
          limited.rlim_cur = static_cast<rlim_t>((image_only + with_levels) / 2);
          ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
          rc = TIF_SaveCvtChart(src.c_str(), out.c_str(), COMPRESSION_NONE, nullptr);
          ::setrlimit(RLIMIT_FSIZE, &before);
          std::signal(SIGXFSZ, previous_handler);
          EXPECT_NE(rc, TIF_WRITE_OK);
          uint32_t length = 0;
          const char* text = RetrieveTIFFErrorString(&length);
          EXPECT_NE(std::string(text, length).find("reduced-resolution image could not be written"), std::string::npos)
              << std::string(text, length);
        }
        TIF_SetWriteLayout(nullptr);
        EXPECT_EQ(file_bytes(out), "previous");
        EXPECT_EQ(filesIn(out_dir.path), std::vector<std::string>{"out.tif"});
      }
    }
  }
  vl::allow_unnamed_files(true);
}

// A file that takes overviews is chosen BigTIFF for what they add: an image just under the classic limit with
// its levels passes it, and libtiff would stop the write at 4 GiB, after the whole image was coded.
TEST(CogLayout, OverviewsCountInTheBigTiffChoice) {
  VLWriteRequest r{};
  r.path = "unwritten.tif";
  r.width = r.height = 36000;  // 3.6 GiB of uncompressed RGB; with its levels 4.8 GiB
  r.samplesPerPixel = 3;
  r.bitsPerSample = 8;
  r.compression = COMPRESSION_NONE;
  r.layout = 3;
  r.tileWidth = r.tileLength = 512;
  const uint32_t levels[] = {2, 4};
  const struct {
    VLWriteLayout layout;
    bool bigtiff;
  } rows[] = {
      {{VL_LAYOUT_PLAIN, VL_OVERVIEWS_NONE, 0, 0, nullptr}, false},
      {{VL_LAYOUT_PLAIN, VL_OVERVIEWS_LEVELS, 0, 2, levels}, true},
      {{VL_LAYOUT_COG, VL_OVERVIEWS_NONE, 0, 0, nullptr}, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.layout.layout) + " " + std::to_string(row.layout.overviews));
    ASSERT_EQ(TIF_SetWriteLayout(&row.layout), TIF_WRITE_OK);
    EXPECT_EQ(vl::wants_bigtiff(r), row.bigtiff);
  }
  TIF_SetWriteLayout(nullptr);
}

// Damaged files are refused with a reason, never read past their end.
TEST(CogLayout, DamagedFilesAreRefusedWithAReason) {
  ScratchDir dir("tiff60vl_cog_damaged");
  struct Damage {
    std::string bytes;
    const char* names;
  };
  const std::string header("II*\0\x08\0\0\0", 8);
  const auto entry = [](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    std::string e(12, '\0');
    const uint8_t b[12] = {uint8_t(tag), uint8_t(tag >> 8), uint8_t(type), uint8_t(type >> 8), uint8_t(count),
                           uint8_t(count >> 8), uint8_t(count >> 16), uint8_t(count >> 24), uint8_t(value),
                           uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    e.assign(reinterpret_cast<const char*>(b), 12);
    return e;
  };
  const std::string loop = header + std::string("\x02\0", 2) + entry(324, 4, 1, 0) + entry(325, 4, 1, 0) +
                           std::string("\x08\0\0\0", 4);
  const std::string past_end = header + std::string("\x02\0", 2) + entry(324, 4, 1, 4000) + entry(325, 4, 1, 10) +
                               std::string(4, '\0');
  const std::string sub_ifds = header + std::string("\x03\0", 2) + entry(324, 4, 1, 0) + entry(325, 4, 1, 0) +
                               entry(330, 4, 1, 8) + std::string(4, '\0');
  const Damage damages[] = {
      {"", "lies past the end"},
      {"PK\3\4 not a tiff", "not a TIFF file"},
      {loop, "loop"},
      {past_end, "lies past the end of the file"},
      {sub_ifds, "points at other data"},
      {header + std::string("\x02\0", 2) + entry(324, 4, 1, 0) + entry(325, 4, 2, 0) + std::string(4, '\0'),
       "1 block offsets and 2 block sizes"},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.names);
    const std::string in = fileIn(dir, "in.tif"), out = fileIn(dir, "out.tif");
    std::ofstream(in, std::ios::binary) << d.bytes;
    const int from = ::open(in.c_str(), O_RDONLY | O_CLOEXEC);
    const int to = ::open(out.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::string error;
    EXPECT_FALSE(vl::write_cloud_optimized(from, to, error));
    EXPECT_NE(error.find(d.names), std::string::npos) << error;
    ::close(from);
    ::close(to);
  }
}

// The bytes of a cloud-optimised output do not depend on how many threads made them.
TEST(CogLayoutThreads, BytesDoNotDependOnTheThreadCount) {
  if (!haveGdalPython()) GTEST_SKIP() << "GDAL and its Python module are needed";
  const Helper helper("tiff60vl_cog_threads");
  for (const char* source : {"rgb", "strips"}) {
    SCOPED_TRACE(source);
    const std::string src = helper.make(source);
    std::string first;
    // One output name: the name is written into the file.
    const std::string out = fileIn(helper.dir, std::string(source) + "_cog.tif");
    for (const char* threads : {"1", "3", "8"}) {
      ASSERT_EQ(runTool({"translate", "--layout", "cog", "--threads", threads, src, out}).code, 0);
      if (first.empty()) first = file_bytes(out);
      EXPECT_TRUE(file_bytes(out) == first) << threads << " threads";
    }
  }
}

}  // namespace
#endif
