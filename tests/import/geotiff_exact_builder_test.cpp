// GeoTIFFs of every CRS kind get a header whose codes name their CRS and whose polynomials follow it, as
// gdaltransform places their pixels on the file's own geographic CRS.
#include <tiff60vl/coords.h>
#include <tiff60vl/frame.h>
#include <tiff60vl/georef.h>
#include <tiff60vl/header.h>
#include <tiff60vl/tifflayer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "frame/error_state.h"
#include "support/gdal_corpus.h"
#include "support/interop_dir.h"

namespace {

namespace fs = std::filesystem;

// Gives a test a directory of its own and deletes it with everything in it. It is declared ahead
// of the charts, so they are closed before their files go.
struct Scratch {
  fs::path path;
  Scratch() {
    char tmpl[] = "/tmp/vl_exact_builder_XXXXXX";
    if (const char* made = mkdtemp(tmpl)) path = made;
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// Closes the chart at the end of the scope. The header is reached through the chart's directory
// extension and is used only while the chart is open.
struct Open {
  TIFF* tif;
  explicit Open(const std::string& p) : tif(vl::TIFFOpen(p.c_str(), "r")) {}
  ~Open() {
    if (tif) vl::TIFFClose(tif);
  }
  VelmoraPrivHeaders* header() const {
    TIFFChartDirExt* ext = tif ? TIFFGetChartDirExt(tif) : nullptr;
    return ext ? ext->Header.Header : nullptr;
  }
};

// The worst distance in pixels between the header's polynomial and gdaltransform over the 9 x 9 grid.
double worstPolynomialPixels(const std::string& path, VelmoraPrivHeaders* h) {
  const auto grid = vltest::gdalGrid(path, h->V2.Width, h->V2.Height);
  // No grid means GDAL gave nothing to compare with. The huge result makes the caller's limit
  // fail, where a worst distance left at zero would pass; a failed conversion below is treated the
  // same way.
  if (grid.empty()) return 1e9;
  double worst = 0;
  for (const auto& g : grid) {
    RefPoint pt{0.0, 0.0, g.y, g.x};
    if (GEO_XYToLatLon2(&pt, h) != 1) return 1e9;
    worst = std::max(worst, g.pixelsFrom(pt.Lat, pt.Lon));
  }
  return worst;
}

TEST(GeoTIFFExactBuilder, EveryCrsKindGetsItsCodesAndFollowsGdaltransform) {
  if (!vltest::haveGdalTools()) GTEST_SKIP() << "GDAL tools and geotifcp are needed for this test";
  TIFLib_UseBuiltinGeorefHooks();
  Scratch dir;
  for (const auto& c : vltest::gdalCorpus()) {
    SCOPED_TRACE(c.name);
    // Each file is named after its corpus entry, so all of them can share one directory.
    const std::string path = (dir.path / (std::string(c.name) + ".tif")).string();
    ASSERT_TRUE(vltest::makeCorpusFile(c, dir.path.string(), path));
    Open chart(path);
    VelmoraPrivHeaders* h = chart.header();
    ASSERT_NE(h, nullptr);
    // The cast brings the header's code to the signed type of the corpus table, so that both sides
    // compare as int32_t.
    EXPECT_EQ(static_cast<int32_t>(h->V2.Projection), c.projection);
    EXPECT_EQ(static_cast<int32_t>(h->V2.Datum), c.datum);
    // Never a name the code does not have: a projected CRS outside the vocabulary says "unknown".
    const char* projectionName = GetCharPtrVLField(h, VLF_ProjectionName);
    ASSERT_NE(projectionName, nullptr);
    // An entry's own projectionText takes precedence; without one, the name must be the display
    // name belonging to the code.
    EXPECT_STREQ(projectionName, c.projectionText ? c.projectionText : GetDisplayNameForProjectionVal(c.projection));
    const char* datumName = GetCharPtrVLField(h, VLF_DatumName);
    ASSERT_NE(datumName, nullptr);
    // Datum code 0 has no display name to look up here: the header must then say "unknown".
    EXPECT_STREQ(datumName, c.datum != 0 ? GetDisplayNameForDatumVal(c.datum) : "unknown");
    EXPECT_LT(worstPolynomialPixels(path, h), 0.05);
  }
}

TEST(GeoTIFFExactBuilder, InteropFilesFollowGdaltransform) {
  if (!vltest::haveGdalTools()) GTEST_SKIP() << "GDAL tools and geotifcp are needed for this test";
  TIFLib_UseBuiltinGeorefHooks();
  // Lambert conic in metres and in US survey feet, a rotated ModelTransformation with PixelIsPoint.
  for (const char* name : {"test_color_table.tif", "spaf27_correct.tif", "geomatrix.tif"}) {
    SCOPED_TRACE(name);
    const std::string path = vltest::interopFile(name);
    // The skip ends the whole test at the first missing file, not just this round of the loop.
    if (!fs::exists(path)) GTEST_SKIP() << "interop corpus not found";
    Open chart(path);
    VelmoraPrivHeaders* h = chart.header();
    ASSERT_NE(h, nullptr);
    EXPECT_LT(worstPolynomialPixels(path, h), 0.05);
  }
}

TEST(GeoTIFFExactBuilder, GeographicTiePointsNameTheirDatum) {
  if (!vltest::haveGdalTools()) GTEST_SKIP() << "GDAL tools and geotifcp are needed for this test";
  TIFLib_UseBuiltinGeorefHooks();
  Scratch dir;
  const std::string plain = (dir.path / "plain.tif").string();
  const struct {
    const char* srs;
    int32_t datum;
  } cases[] = {{"EPSG:4326", 119}, {"EPSG:4269", 80}};
  // Only the coordinate system differs between the rounds, so a different datum code can come from
  // nowhere else. Both write the same gcps.tif, which works because the chart is closed at the end
  // of each round.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.srs);
    const std::string path = (dir.path / "gcps.tif").string();
    // The two commands are joined by &&, so a failure of either gives a nonzero status. The tie
    // points lie on an exact grid of 0.01 degrees per pixel: 100 columns make 1 degree and 80 rows
    // make 0.8.
    ASSERT_EQ(std::system(("gdal_create -q -of GTiff -outsize 100 80 -bands 1 -ot Byte '" + plain +
                           "' && gdal_translate -q -a_srs " + c.srs +
                           " -gcp 0 0 10.0 50.0 -gcp 100 0 11.0 50.0 -gcp 100 80 11.0 49.2 -gcp 0 80 10.0 49.2 '" +
                           plain + "' '" + path + "'")
                              .c_str()),
              0);
    Open chart(path);
    VelmoraPrivHeaders* h = chart.header();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(static_cast<int32_t>(h->V2.Datum), c.datum);
    EXPECT_STREQ(GetCharPtrVLField(h, VLF_DatumName), GetDisplayNameForDatumVal(c.datum));
  }
}

TEST(GeoTIFFExactBuilder, AFileWithoutAResolvableCrsGetsNoHeaderAndAReason) {
  if (!vltest::haveGdalTools()) GTEST_SKIP() << "GDAL tools and geotifcp are needed for this test";
  TIFLib_UseBuiltinGeorefHooks();
  Scratch dir;
  const std::string plain = (dir.path / "plain.tif").string();
  // Made from the plain file in three steps: listgeo writes its keys as text, sed replaces the
  // projected system's code with 29999, and geotifcp copies the image with the altered keys.
  const std::string path = (dir.path / "unknown.tif").string();
  // A projected model whose ProjectedCSType no registry knows.
  ASSERT_TRUE(std::system(("gdal_create -q -of GTiff -outsize 16 16 -bands 1 -ot Byte -a_srs EPSG:32633 "
                           "-a_ullr 500000 5400000 500160 5399840 '" + plain + "' && listgeo -no_norm '" + plain +
                           "' | sed -e 's/ProjectedCSTypeGeoKey (Short,1): .*/ProjectedCSTypeGeoKey (Short,1): Unknown-29999/' "
                           "> '" + path + ".txt' && geotifcp -g '" + path + ".txt' '" + plain + "' '" + path +
                           "' >/dev/null 2>&1")
                              .c_str()) == 0);
  Open chart(path);
  // The file must still open as a TIFF; only the header is refused.
  ASSERT_NE(chart.tif, nullptr);
  EXPECT_EQ(chart.header(), nullptr);
  uint32_t length = 0;
  const char* text = RetrieveTIFFErrorString(&length);
  ASSERT_NE(text, nullptr);
  // The text is built from pointer and length together, so it does not depend on a terminating
  // zero. Searching for a part of it leaves the rest of the message free to change.
  EXPECT_NE(std::string(text, length).find("no georeference"), std::string::npos) << std::string(text, length);
}

}  // namespace
