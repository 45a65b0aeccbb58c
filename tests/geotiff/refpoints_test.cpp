/*
 * Converts chart reference points to GeoTIFF tie points and back, then computes a grid of
 * reference points from a single tie point, a pixel scale and a UTM zone. Both tests get their
 * TIFF from openForWriting, which sets the size and scale tags that the grid needs. A
 * GeoTIFFRefPtSet carries the kind, count, source and destination into a conversion, and a kind
 * that does not match the direction yields -1.
 */
#include <tiff60vl/geotiff.h>
#include <tiff60vl/tifflayer.h>

#include <gtest/gtest.h>

#include "platform/scoped_files.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Closer {
  void operator()(TIFF* t) const { vl::TIFFClose(t); }
};
using TiffPtr = std::unique_ptr<TIFF, Closer>;

// A file being written, with the image size and pixel scale the UTM grid reads.
TiffPtr openForWriting(const std::string& name, uint32_t width, uint32_t length, double scale) {
  // In a folder of this run's own: suites run side by side must not share the file.
  static const vltest::scoped::TempFolder scratch;
  std::string path = scratch / name;
  TiffPtr tif(vl::TIFFOpen(path.c_str(), "w"));
  if (!tif) return tif;
  TIFFSetField(tif.get(), TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif.get(), TIFFTAG_IMAGELENGTH, length);
  double pixelScale[3] = {scale, scale, 0.0};
  TIFFSetField(tif.get(), TIFFTAG_VL_MODELPIXELSCALE, pixelScale);
  // On POSIX systems an open file outlives its name, so the handle stays usable and the data goes
  // when Closer runs.
  std::remove(path.c_str());
  return tif;
}

}  // namespace

TEST(RefPoints, ChartPointToTiePointAndBack) {
  TiffPtr tif = openForWriting("vl_refpoints_a.tif", 10, 10, 1.0);
  ASSERT_TRUE(tif);
  RefPoint chart{41.5, -70.25, 100, 200};
  GeoTIFFRefPtSet toTies{VL_REFPTS_CHART, 1, &chart, tif.get()};
  ASSERT_EQ(ConvertVelMoraRefPtsToGeoTIFF(&toTies), 1);
  TIFFChartDirExt* record = TIFFGetChartDirExt(tif.get());
  ASSERT_EQ(record->NumTiePoints, 1);
  // A tie point is column, row, 0, longitude, latitude, 0, so both pairs of the RefPoint come out
  // swapped.
  const double expected[6] = {200, 100, 0, -70.25, 41.5, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(record->TiePoints[i], expected[i]) << i;

  RefPoint back{};
  GeoTIFFRefPtSet toChart{VL_REFPTS_GEOTIFF, 1, record->TiePoints, &back};
  EXPECT_EQ(ConvertGeoTIFFRefPtsToVelMora(&toChart), 1);
  EXPECT_EQ(back.Lat, 41.5);
  EXPECT_EQ(back.Lon, -70.25);
  EXPECT_EQ(back.Y, 100);
  EXPECT_EQ(back.X, 200);

  // A count of 0 is no error: it clears the tie points stored above, as the record pointer fetched
  // earlier shows.
  GeoTIFFRefPtSet none{VL_REFPTS_CHART, 0, &chart, tif.get()};
  EXPECT_EQ(ConvertVelMoraRefPtsToGeoTIFF(&none), 0);
  EXPECT_EQ(record->NumTiePoints, 0);
  EXPECT_EQ(record->TiePoints, nullptr);
  GeoTIFFRefPtSet wrongKind{VL_REFPTS_GEOTIFF, 1, &chart, tif.get()};
  EXPECT_EQ(ConvertVelMoraRefPtsToGeoTIFF(&wrongKind), -1);
  EXPECT_EQ(ConvertGeoTIFFRefPtsToVelMora(&toTies), -1);
}

TEST(RefPoints, ProjectedModelGrid) {
  struct Row {
    uint32_t width;
    double lastColumn;
  };
  // The step is a whole number of pixels: 1002 / 4 is 250.5, yet the inner columns stay at 250,
  // 500 and 750, and the last is set to width - 1.
  for (Row r : {Row{1001, 1000}, Row{1003, 1002}}) {
    TiffPtr tif = openForWriting("vl_refpoints_b.tif", r.width, 801, 30.0);
    ASSERT_TRUE(tif);
    double tie[6] = {0, 0, 0, 500000.0, 0.0, 0};
    RefPoint grid[25];
    GeoTIFFRefPtSet set{VL_REFPTS_GEOTIFF, 1, tie, grid};
    GeoKeyDirInfo summary{};
    summary.utmZone = 31;
    summary.geographicType = 4326;
    ASSERT_EQ(ConvertGeoTIFFProjectedModelToVelMoraRefPts(&set, 5, 5, tif.get(), &summary), 25);
    EXPECT_NEAR(grid[0].Lat, 0.0, 1e-12);
    EXPECT_NEAR(grid[0].Lon, 3.0, 1e-9);
    const double columns[5] = {0, 250, 500, 750, r.lastColumn};
    const double rows[5] = {0, 200, 400, 600, 800};
    for (int i = 0; i < 5; ++i)
      for (int j = 0; j < 5; ++j) {
        EXPECT_EQ(grid[i * 5 + j].X, columns[i]) << r.width;
        EXPECT_EQ(grid[i * 5 + j].Y, rows[j]) << r.width;
      }
    // Points run down a column first, so grid[4] is column 0, row 800, which lies 800 * 30 = 24000
    // south of the equator.
    EXPECT_LT(grid[4].Lat, 0.0) << "rows run south of the tie point";
    EXPECT_GT(grid[20].Lon, 3.0) << "columns run east";

    EXPECT_EQ(ConvertGeoTIFFProjectedModelToVelMoraRefPts(&set, 1, 5, tif.get(), &summary), -1);
    set.count = 2;
    EXPECT_EQ(ConvertGeoTIFFProjectedModelToVelMoraRefPts(&set, 5, 5, tif.get(), &summary), -1);
  }
}
