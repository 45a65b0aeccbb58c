// A GeoTIFF library loaded beside ours (GDAL in a Python process) defines the GeoTIFF tags first,
// with counts passed beside the values: chart files still read and write as they should.
#ifdef TIFF60VL_HAVE_CLI
#include <gtest/gtest.h>

#include <cstdlib>

#include "cli/cli_test_support.h"
#include "tifflayer/tifflayer_fixture.h"

namespace {

using ForeignExtender = vltest::LayerTest;

TIFFExtendProc g_parent = nullptr;

// The GeoTIFF tags as a GeoTIFF library defines them: every array passes its count.
void foreignExtender(TIFF* tif) {
  static const TIFFFieldInfo kFields[] = {
      {33550, -1, -1, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, const_cast<char*>("ModelPixelScaleTag")},
      {33922, -1, -1, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, const_cast<char*>("ModelTiepointTag")},
      {34264, -1, -1, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, const_cast<char*>("ModelTransformationTag")},
      {34735, -1, -1, TIFF_SHORT, FIELD_CUSTOM, 1, 1, const_cast<char*>("GeoKeyDirectoryTag")},
      {34736, -1, -1, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, const_cast<char*>("GeoDoubleParamsTag")},
      {34737, -1, -1, TIFF_ASCII, FIELD_CUSTOM, 1, 0, const_cast<char*>("GeoASCIIParamsTag")},
  };
  TIFFMergeFieldInfo(tif, kFields, sizeof kFields / sizeof kFields[0]);
  if (g_parent) g_parent(tif);
}

TEST_F(ForeignExtender, ChartsReadAndWriteUnderAnotherDefinitionOfTheGeoTiffTags) {
  vltest::ScratchFolder dir;
  const std::string data = TIFF60VL_TEST_DATA;
  // The library's extender goes in first; the foreign one then runs ahead of it at every directory.
  TIFF* first = vl::TIFFOpen((data + "/sample_utm33n.tif").c_str(), "r");
  ASSERT_NE(first, nullptr);
  vl::TIFFClose(first);
  g_parent = TIFFSetTagExtender(foreignExtender);

  TIFF* tif = vl::TIFFOpen((data + "/sample_utm33n.tif").c_str(), "r");
  ASSERT_NE(tif, nullptr) << last_error();
  const TIFFChartDirExt* ext = TIFFGetChartDirExt(tif);
  ASSERT_NE(ext, nullptr);
  EXPECT_DOUBLE_EQ(ext->PixelScale[0], 30.0);
  EXPECT_DOUBLE_EQ(ext->PixelScale[1], 30.0);
  EXPECT_EQ(ext->NumTiePoints, 1);
  EXPECT_NE(ext->Header.Header, nullptr);
  vl::TIFFClose(tif);

  // Written under that definition, the pixel scale is the one GDAL reads.
  const std::string out = dir.path("chart.tif");
  auto saved = vltest::runTool({"save", data + "/chart64.bmp", "--georef", data + "/chart64.geo.json", "-o", out});
  TIFFSetTagExtender(g_parent);
  ASSERT_EQ(saved.code, 0) << saved.err;
  EXPECT_NE(vltest::runCommand("gdalinfo '" + out + "'").find("Pixel Size = (0.001000000000000,-0.001000000000000)"),
            std::string::npos);
}

}  // namespace
#endif
