// Chart scale, resolution and ground pixel size against hand-computed values.
#include <tiff60vl/georef.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Values worked out by hand with the single-precision constants 2.5399999618530273 and
// 0.3937007784843445, in double precision, the result narrowed at the end.
TEST(Scale, GroundPixelSizeAndDensity) {
  struct Case {
    int32_t scale;
    int16_t resolution;
    int32_t wantOk;
    float metersPerPixel;  // only when wantOk
    float pixelsPerMeter;
  };
  const Case cases[] = {
      {80000, 254, 1, 8.0f, 0.125f},  // 7.99999987985 and 0.12500000188 before narrowing
      {1, 1, 1, static_cast<float>(2.5399999618530273 / 100.0), static_cast<float>(100.0 / 2.5399999618530273)},
  };
  for (const Case& c : cases) {
    float mpp = -1.0f, ppm = -1.0f;
    EXPECT_EQ(GEO_MetersPerPixel(c.scale, c.resolution, &mpp), 1);
    EXPECT_EQ(GEO_PixelsPerMeter(c.scale, c.resolution, &ppm), 1);
    EXPECT_EQ(mpp, c.metersPerPixel) << c.scale;
    EXPECT_EQ(ppm, c.pixelsPerMeter) << c.scale;
  }

  float untouched = -1.0f;
  EXPECT_EQ(GEO_MetersPerPixel(-1, 254, &untouched), 0);
  EXPECT_EQ(GEO_MetersPerPixel(80000, -1, &untouched), 0);
  EXPECT_EQ(GEO_PixelsPerMeter(-1, 254, &untouched), 0);
  EXPECT_EQ(GEO_PixelsPerMeter(80000, -1, &untouched), 0);
  // A zero divisor would store infinity or NaN.
  EXPECT_EQ(GEO_MetersPerPixel(80000, 0, &untouched), 0);
  EXPECT_EQ(GEO_PixelsPerMeter(0, 254, &untouched), 0);
  EXPECT_EQ(untouched, -1.0f);
  EXPECT_EQ(GEO_MetersPerPixel(80000, 254, nullptr), 0);

  float zero = -1.0f;
  EXPECT_EQ(GEO_MetersPerPixel(0, 254, &zero), 1);
  EXPECT_EQ(zero, 0.0f);
  EXPECT_EQ(GEO_PixelsPerMeter(80000, 0, &zero), 1);
  EXPECT_EQ(zero, 0.0f);
}

TEST(Scale, ChartScaleFromPixelSize) {
  struct Case {
    float metersPerPixel;
    int16_t resolution;
    int32_t pixels;
    int32_t wantOk;
    int32_t scale;   // GEO_GetChartScale
    int32_t scale2;  // GEO_GetChartScale2
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      // 79999.99818801880 and 80000.00120147946: the two formulas round apart at whole numbers.
      {8.0f, 254, 1000, 1, 79999, 80000},
      // 0.3f is 0.30000001192092896: 3543.30714715747 and 3543.30728062768.
      {0.3f, 300, 500, 1, 3543, 3543},
      {0.0f, 254, 1000, 0, 0, 0},
      {-1.0f, 254, 1000, 0, 0, 0},
      {8.0f, 0, 1000, 0, 0, 0},
      {nan, 254, 1000, 0, 0, 0},
      {inf, 254, 1000, 0, 0, 0},
      {1e30f, 254, 1000, 0, 0, 0},  // beyond the 32-bit result
  };
  for (const Case& c : cases) {
    int32_t s1 = -7, s2 = -7;
    EXPECT_EQ(GEO_GetChartScale(c.metersPerPixel, c.resolution, &s1), c.wantOk) << c.metersPerPixel;
    EXPECT_EQ(GEO_GetChartScale2(c.metersPerPixel, c.resolution, c.pixels, &s2), c.wantOk) << c.metersPerPixel;
    EXPECT_EQ(s1, c.wantOk ? c.scale : -7) << c.metersPerPixel;
    EXPECT_EQ(s2, c.wantOk ? c.scale2 : -7) << c.metersPerPixel;
  }
  int32_t s = -7;
  EXPECT_EQ(GEO_GetChartScale2(8.0f, 254, 0, &s), 0);
  EXPECT_EQ(GEO_GetChartScale(8.0f, 254, nullptr), 0);
  EXPECT_EQ(s, -7);
}

}  // namespace
