// The library's application calls answer as the tool's commands print: the catalogue, header and directory
// JSON, the info description, and in-place patches, called straight from C++ without the tool.
#ifdef TIFF60VL_HAVE_CLI
#include "cli/cli_test_support.h"
#include "writer/writer_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <tiff60vl/apps.h>
#include <tiff60vl/apps_chart.h>
#include <tiff60vl/apps_info.h>
#include <tiff60vl/apps_preview.h>
#include <tiff60vl/tiff60vl.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

using vltest::runTool;
using vltest::writer::ScratchDir;

namespace {

const std::string kData = TIFF60VL_TEST_DATA;

std::vector<uint8_t> bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string savedChart(const ScratchDir& dir) {
  const std::string out = dir.file("chart.tif");
  const auto saved = runTool({"save", kData + "/chart64.bmp", "--georef", kData + "/chart64.geo.json", "-o", out});
  EXPECT_EQ(saved.code, 0) << saved.err;
  return out;
}

TEST(AppsFaces, CatalogueFeaturesAreTheIndexCommandsBytes) {
  ScratchDir dir("tiff60vl_apps_faces_index");
  const std::string chart = savedChart(dir);
  // A chart, a GeoTIFF without a chart header, a file that is no TIFF, a file that is not there.
  for (const std::string& path :
       {chart, kData + "/sample_utm33n.tif", kData + "/chart64.bmp", dir.file("missing.tif")}) {
    vl::prepareForThreads();
    const std::string feature = vl::catalogFeature(path);
    EXPECT_EQ(feature.find('\n'), std::string::npos) << path;
    EXPECT_EQ(vl::catalogText({feature}), runTool({"index", path, "-j", "1"}).out) << path;
  }
}

// Short of memory, the writer stops, names the chart it could not describe and says what to do in the
// caller's words, never in the tool's options unless the tool asks.
TEST(AppsFaces, ACatalogueShortOfMemorySaysSoInTheCallersWords) {
  vl::prepareForThreads();
  const std::vector<std::string> files(8, kData + "/sample_utm33n.tif");
  struct Row {
    const char* fewerThreads;  // null: the library's default
    const char* said;
  };
  for (const Row& row : {Row{nullptr, "or describe on fewer threads"}, Row{"give fewer --jobs", "or give fewer --jobs"}}) {
    vl::CatalogOptions options;
    options.threads = 2;
    options.memoryShort = [] { return true; };
    if (row.fewerThreads) options.fewerThreads = row.fewerThreads;
    std::ostringstream out;
    std::string failure;
    vl::writeCatalog(files, options, out, &failure);
    EXPECT_NE(failure.find(files[0] + ": there is not enough memory to describe it"), std::string::npos) << failure;
    EXPECT_NE(failure.find(row.said), std::string::npos) << failure;
    EXPECT_EQ(out.str(), std::string(vl::catalogHead()) + vl::catalogTail());  // nothing described made it out
  }
}

TEST(AppsFaces, HeaderJsonIsTheHeaderCommandsFields) {
  ScratchDir dir("tiff60vl_apps_faces_header");
  for (const std::string& path : {savedChart(dir), kData + "/sample_utm33n.tif"}) {
    std::string error;
    const std::optional<vl::ChartFile> file = vl::openChart(path, error);
    ASSERT_TRUE(file.has_value()) << error;
    ASSERT_NE(file->header(), nullptr) << path;
    const std::string text = vl::headerJson(file->header(), file->record()->Header.Size);
    const auto printed = nlohmann::ordered_json::parse(runTool({"--json", "header", path}).out);
    EXPECT_EQ(nlohmann::ordered_json::parse(text).dump(2), printed["fields"].dump(2)) << path;
    // By the field API's names: the same values where both hold one.
    const auto byName = nlohmann::ordered_json::parse(vl::headerFieldsJson(file->header()));
    EXPECT_EQ(byName["Width"], printed["fields"]["width"]) << path;
  }
  EXPECT_EQ(vl::headerJson(nullptr, 0), "{}");
  EXPECT_EQ(vl::headerFieldsJson(nullptr), "{}");
}

// A chart saved with a header, a GeoTIFF without one (exact model, CRS and extent), a TIFF with no georeference
// at all: the description a C++ caller gets is the one info prints, as JSON and as text.
TEST(AppsFaces, InfoIsTheInfoCommandsDescription) {
  ScratchDir dir("tiff60vl_apps_faces_info");
  const std::string plain = dir.file("plain.tif");
  {
    TIFF* tif = ::TIFFOpen(plain.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    ::TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 5u);
    ::TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 3u);
    ::TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    ::TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    ::TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    ::TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 3u);
    const std::vector<uint8_t> pixels(15, 7);
    ASSERT_EQ(::TIFFWriteEncodedStrip(tif, 0, const_cast<uint8_t*>(pixels.data()), 15), 15);
    ::TIFFClose(tif);
  }
  for (const std::string& path : {savedChart(dir), kData + "/sample_utm33n.tif", plain}) {
    SCOPED_TRACE(path);
    std::string error;
    const std::optional<vl::ChartFile> file = vl::openChart(path, error);
    ASSERT_TRUE(file.has_value()) << error;
    const std::string described = vl::chartInfoJson(*file, path);
    const auto json = runTool({"info", path, "--json"});
    ASSERT_EQ(json.code, 0) << json.err;
    EXPECT_EQ(described + "\n", json.out);
    EXPECT_EQ(nlohmann::json::parse(described).at("file"), path);
    const auto text = runTool({"info", path});
    ASSERT_EQ(text.code, 0) << text.err;
    EXPECT_EQ(vl::chartInfoText(*file, path), text.out);
    EXPECT_EQ(text.out.rfind("File: " + path + "\n", 0), 0u);
  }
}

TEST(AppsFaces, DirectoryEntriesAreTheDirCommandsEntries) {
  ScratchDir dir("tiff60vl_apps_faces_dir");
  const std::string chart = savedChart(dir);
  const std::vector<uint8_t> bytes = bytesOf(chart);
  struct Row {
    int index, shown, directoriesBefore;
  };
  // A one-directory file: asked for a directory past the chain, the entries are the last one's.
  for (const Row& row : {Row{0, 0, 0}, Row{3, 0, 1}}) {
    int shown = -1;
    const std::string text = vl::directoryEntriesJson(bytes.data(), bytes.size(), row.index, shown);
    EXPECT_EQ(shown, row.shown) << row.index;
    EXPECT_EQ(vl::tiffDirectoriesBefore(bytes.data(), bytes.size(), row.index), row.directoriesBefore) << row.index;
    if (row.index == 0) {
      const auto printed = nlohmann::ordered_json::parse(runTool({"--json", "dir", chart}).out);
      EXPECT_EQ(nlohmann::ordered_json::parse(text).dump(2), printed["entries"].dump(2));
    }
  }
  // Bytes that are no TIFF, and a chain cut short, give nothing rather than a read past their end.
  const std::vector<uint8_t> notTiff = bytesOf(kData + "/chart64.bmp");
  const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 12);
  for (const std::vector<uint8_t>* b : {&notTiff, &cut}) {
    int shown = -1;
    EXPECT_EQ(vl::directoryEntriesJson(b->data(), b->size(), 0, shown), "[]");
    EXPECT_EQ(vl::tiffDirectoriesBefore(b->data(), b->size(), 1), 0);
  }
}

TEST(AppsFaces, PatchesGoInAllOrNone) {
  ScratchDir dir("tiff60vl_apps_faces_patch");
  const std::string chart = savedChart(dir);
  const std::vector<uint8_t> before = bytesOf(chart);
  std::vector<vl::PatchedValue> patched;
  std::string error;
  // The first value is one the file could take; the second is refused, so neither goes in.
  EXPECT_FALSE(vl::patchTiffValues(chart, 0, {{282, 150.0, "XResolution=150"}, {317, 2.0, "Predictor=2"}}, patched,
                                   error));
  EXPECT_NE(error.find(chart + ": "), std::string::npos) << error;
  EXPECT_NE(error.find("nothing patched"), std::string::npos) << error;
  EXPECT_TRUE(patched.empty());
  EXPECT_EQ(bytesOf(chart), before);
  EXPECT_FALSE(vl::patchTiffValues(dir.file("missing.tif"), 0, {{282, 150.0, ""}}, patched, error));
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;

  ASSERT_TRUE(vl::patchTiffValues(chart, 0, {{282, 150.0, ""}, {274, 1.0, ""}}, patched, error)) << error;
  ASSERT_EQ(patched.size(), 2u);
  EXPECT_EQ(patched[0].tag, 282);
  EXPECT_STREQ(patched[0].typeName, "RATIONAL");
  EXPECT_TRUE(patched[0].real);
  EXPECT_DOUBLE_EQ(patched[0].value, 150.0);
  EXPECT_STREQ(patched[1].typeName, "SHORT");
  EXPECT_FALSE(patched[1].real);
  TIFF* tif = TIFFOpen(chart.c_str(), "r");
  ASSERT_NE(tif, nullptr);
  float resolution = 0;
  EXPECT_EQ(TIFFGetField(tif, TIFFTAG_XRESOLUTION, &resolution), 1);
  EXPECT_FLOAT_EQ(resolution, 150.0f);
  TIFFClose(tif);
}

TEST(AppsFaces, PreviewIsThePreviewCommandsPicture) {
  ScratchDir dir("tiff60vl_apps_faces_preview");
  // A chart with reference points and a graticule, and an image without a georeference.
  for (const std::string& path : {savedChart(dir), kData + "/chart64.bmp"}) {
    const std::string png = dir.file("preview.png");
    const auto run = runTool({"--json", "preview", path, "-o", png, "--size", "48"});
    vl::PreviewDrawing drawing;
    std::string error;
    const bool drawn = vl::renderPreview(path, {48, {}, 0}, drawing, error);
    ASSERT_EQ(drawn, run.code == 0) << path << ": " << error << " / " << run.err;
    if (!drawn) {
      EXPECT_NE((run.out + run.err).find(error), std::string::npos) << error << " / " << run.out << run.err;
      continue;
    }
    auto printed = nlohmann::ordered_json::parse(run.out);
    printed.erase("output");
    EXPECT_EQ(nlohmann::ordered_json::parse(drawing.summary).dump(), printed.dump()) << path;
    ASSERT_EQ(drawing.rgb.size(), size_t{drawing.width} * drawing.height * 3);
    std::vector<uint8_t> encoded;
    ASSERT_TRUE(vl::encodePreviewPng(drawing.rgb.data(), drawing.width, drawing.height, encoded, error)) << error;
    EXPECT_EQ(encoded, bytesOf(png)) << path;
  }
}

}  // namespace
#endif
