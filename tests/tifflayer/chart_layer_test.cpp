// The C++ layer of chart.hpp: files closed by their owner, failures as exceptions carrying the library's text
// and the path, conversions that answer nothing without a fit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include <tiff60vl/chart.hpp>

#include "tifflayer/tifflayer_fixture.h"

namespace {

using ChartLayer = vltest::LayerTest;

const std::string kGeoTiff = std::string(TIFF60VL_TEST_DATA) + "/sample_utm33n.tif";

// A chart opened on a descriptor: the descriptor lives exactly as long as the file.
vl::ChartFile openOnDescriptor(const std::string& path, int& fd) {
  fd = ::open(path.c_str(), O_RDONLY);
  EXPECT_GE(fd, 0);
  return vl::ChartFile(vl::TIFFFdOpen(fd, path.c_str(), "r"), path);
}

bool descriptorOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST_F(ChartLayer, OwnerClosesOnceWhereverTheFileWasMoved) {
  int first = -1, second = -1;
  {
    vl::ChartFile a = openOnDescriptor(kGeoTiff, first);
    ASSERT_TRUE(a);
    vl::ChartFile b = std::move(a);
    EXPECT_FALSE(a);
    EXPECT_TRUE(descriptorOpen(first));
    vl::ChartFile c = openOnDescriptor(kGeoTiff, second);
    c = std::move(b);  // c's own file is closed, b's moves in
    EXPECT_FALSE(descriptorOpen(second));
    EXPECT_TRUE(descriptorOpen(first));
    EXPECT_EQ(c.path(), kGeoTiff);
  }
  EXPECT_FALSE(descriptorOpen(first));
}

TEST_F(ChartLayer, FailedOpensThrowTheLibraryTextAndThePath) {
  vltest::ScratchFolder scratch;
  struct Case {
    std::string path;
    const char* mode;
    std::string text;
    int32_t systemError;
  };
  const Case cases[] = {
      {scratch.path("missing.tif"), "r", "TIFFOpen: " + scratch.path("missing.tif") + ": Cannot open", 2},
      {scratch.path("x.tif"), "q", "TIFFOpen: \"q\": Bad mode", 0},
  };
  for (const Case& c : cases) {
    try {
      vl::ChartFile::open(c.path, c.mode);
      ADD_FAILURE() << c.path << " opened";
    } catch (const vl::ChartError& e) {
      EXPECT_EQ(e.what(), c.text);
      EXPECT_EQ(e.path(), c.path);
      EXPECT_EQ(e.systemError(), c.systemError) << c.text;
    }
  }
}

TEST_F(ChartLayer, ConversionsGoBothWaysOnAFitAndAnswerNothingWithout) {
  TIFLib_UseBuiltinGeorefHooks();  // a header made from GeoTIFF tags is fitted by the hooks
  vl::ChartFile chart = vl::ChartFile::open(kGeoTiff);
  ASSERT_TRUE(chart.georeferenced());
  const auto geo = chart.pixelToLatLon(10, 20);
  ASSERT_TRUE(geo);
  // Where gdaltransform puts pixel (10, 20) of the file's UTM 33N grid.
  EXPECT_NEAR(geo->lat, 48.7476153272, 1e-7);
  EXPECT_NEAR(geo->lon, 15.0040810013, 1e-7);
  const auto back = chart.latLonToPixel(geo->lat, geo->lon);
  ASSERT_TRUE(back);
  EXPECT_NEAR(back->x, 10, 0.05);
  EXPECT_NEAR(back->y, 20, 0.05);

  std::vector<RefPoint> points{{0, 0, 20, 10}, {0, 0, 40, 50}};
  vl::pixelsToLatLon(chart.header(), points);
  EXPECT_EQ(points[0].Lat, geo->lat);
  vl::latLonsToPixels(chart.header(), points);
  EXPECT_NEAR(points[1].X, 50, 0.05);

  // A header no fit has filled: no answer, and the span forms refuse.
  vl::HeaderPtr empty = vl::adoptHeader(AllocateVelmoraTmpMem(VL_HEADER3_SIZE, 8), "test header");
  ASSERT_EQ(InitVLHeader(empty.get(), 3), 1);
  EXPECT_FALSE(vl::pixelToLatLon(empty.get(), 10, 20));
  EXPECT_FALSE(vl::latLonToPixel(empty.get(), 48, 15));
  EXPECT_THROW(vl::pixelsToLatLon(empty.get(), points), vl::ChartError);
  EXPECT_THROW(vl::adoptHeader(nullptr, "nothing"), vl::ChartError);
}

TEST_F(ChartLayer, DirectoriesOfAClosedOrEndedFile) {
  vl::ChartFile chart = vl::ChartFile::open(kGeoTiff);
  EXPECT_FALSE(chart.readDirectory()) << "one directory only";
  chart.setDirectory(0);
  EXPECT_THROW(chart.setDirectory(5), vl::ChartError);
  chart.close();
  EXPECT_EQ(chart.header(), nullptr);
  EXPECT_THROW(chart.readDirectory(), vl::ChartError);
}

}  // namespace
