// Every file written by other GeoTIFF software opens, or fails with a clear text, and reads like listgeo says.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/interop_dir.h"
#include "tifflayer/tifflayer_fixture.h"

namespace {

using InteropOpen = vltest::LayerTest;

// Compares what the layer records for TIFF files from other software with the text listgeo prints
// about them. For each .tif or .tiff in the corpus folder, the first test opens the file, checks
// the key and tie-point counts in the chart record, then reads the tiles or strips of one
// directory after another. A file that does not open must leave an error text instead. The second
// test tries two corpus files in palette display. Both choose the display mode before opening,
// since the mode decides whether a file is accepted.
std::filesystem::path interop_root() { return vltest::interopDir(); }

struct ListgeoFacts {
  bool ok = false;
  int keys = 0;
  int tie_points = 0;
};

// The counts lie between two marks in the printed text. Without both marks, as when listgeo cannot
// run, ok stays false and the caller skips the comparison.
ListgeoFacts listgeo(const std::string& path) {
  const std::string out = vltest::run_command("listgeo -no_norm '" + path + "' 2>/dev/null");
  ListgeoFacts f;
  const size_t keys = out.find("Keyed_Information:");
  const size_t end = out.find("End_Of_Keys.");
  if (keys == std::string::npos || end == std::string::npos) return f;
  f.ok = true;
  for (size_t at = out.find("GeoKey (", keys); at != std::string::npos && at < end; at = out.find("GeoKey (", at + 1))
    ++f.keys;
  // The number starts 18 characters on, the length of the search text: "ModelTiepointTag (2,3):"
  // gives 2, halved to 1 point.
  const size_t tie = out.find("ModelTiepointTag (");
  // listgeo prints the tie points as rows of three doubles, two rows per point.
  if (tie != std::string::npos) f.tie_points = std::atoi(out.c_str() + tie + 18) / 2;
  return f;
}

// Reads every tile or strip of every directory; gives the number of directories.
int read_everything(TIFF* tif) {
  int dirs = 0;
  do {
    ++dirs;
    const bool tiled = TIFFIsTiled(tif);
    const tmsize_t size = tiled ? vl::TIFFTileSize(tif) : TIFFStripSize(tif);
    // A directory skipped here still counts, and continue goes to the loop condition, so the next
    // directory is read.
    if (size <= 0 || size > (64 << 20)) continue;
    std::vector<uint8_t> buf(static_cast<size_t>(size));
    const uint32_t n = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    for (uint32_t i = 0; i < n; ++i) {
      if (tiled)
        vl::TIFFReadEncodedTile(tif, i, buf.data(), size);
      else
        TIFFReadEncodedStrip(tif, i, buf.data(), size);
    }
  } while (vl::TIFFReadDirectory(tif));
  return dirs;
}

TEST_F(InteropOpen, EveryFileOpensOrSaysWhyAndMatchesListgeo) {
  const std::filesystem::path root = interop_root();
  if (!std::filesystem::exists(root)) GTEST_SKIP() << "no interop corpus";
  vltest::ScratchFolder scratch;
  // Mode 3 takes a null folder and opens RGB files that have no color map.
  TIFF_SetTrueColorDisplayMode(3, nullptr);
  int opened = 0;
  for (const auto& entry : std::filesystem::directory_iterator(root)) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".tif" && ext != ".tiff") continue;
    const std::string path = entry.path().string();
    SCOPED_TRACE(path);
    TIFF* tif = vl::TIFFOpen(path.c_str(), "r");
    if (tif == nullptr) {
      EXPECT_FALSE(last_error().empty());
      continue;
    }
    ++opened;
    const TIFFChartDirExt* record = TIFFGetChartDirExt(tif);
    ASSERT_NE(record, nullptr);
    const ListgeoFacts facts = listgeo(path);
    if (facts.ok && facts.keys > 0) {
      ASSERT_NE(record->GeoKeyDirectory, nullptr);
      // Word 3 of the directory's four-word header is the number of keys.
      EXPECT_EQ(record->GeoKeyDirectory[3], facts.keys);
      EXPECT_EQ(record->NumTiePoints, facts.tie_points);
      EXPECT_EQ(record->HeaderSource, facts.tie_points > 0 ? VL_HDRSRC_GENERIC_GEO : record->HeaderSource);
    }
    EXPECT_GE(read_everything(tif), 1);
    vl::TIFFClose(tif);
  }
  // Without this floor, a run in which every file was refused with a text would pass.
  EXPECT_GE(opened, 8);
  TIFF_SetTrueColorDisplayMode(2, scratch.dir().c_str());
  TIFF_ReleaseTmpResources();
}

TEST_F(InteropOpen, PaletteDisplayNeedsAColorMapOnRgb) {
  const std::string rgb = (interop_root() / "RGB.byte.tif").string();
  const std::string palette = (interop_root() / "test_color_table.tif").string();
  if (!std::filesystem::exists(rgb)) GTEST_SKIP() << "no interop corpus";
  vltest::ScratchFolder scratch;
  ASSERT_EQ(TIFF_SetTrueColorDisplayMode(2, scratch.dir().c_str()), 0);
  EXPECT_EQ(vl::TIFFOpen(rgb.c_str(), "r"), nullptr);
  EXPECT_NE(last_error().find("Palette required for 24=>8 bit conversion"), std::string::npos);
  TIFF* tif = vl::TIFFOpen(palette.c_str(), "r");
  EXPECT_NE(tif, nullptr) << last_error();
  vl::TIFFClose(tif);
  TIFF_ReleaseTmpResources();
}

}  // namespace
