// The reference grid of an exact model: 5 x 5 where its polynomial represents the model, denser where not.
#include <tiff60vl/frame.h>

#include <gtest/gtest.h>

#include <cmath>

#include "geotiff/model_grid_fit.h"

namespace {

TEST(ModelGridFit, GridGrowsOnlyWhereThePolynomialStraysFromTheModel) {
  TIFLib_UseBuiltinGeorefHooks();
  struct Case {
    const char* what;
    vl::ExactPixelModel model;
    int32_t chartScale;
    int32_t side;  // of the grid kept
  };
  // A model the cubic holds exactly, and one whose latitude bends with the fifth power of the row:
  // five rows fit the fourth power only, so its points must come denser.
  const Case cases[] = {
      {"cubic", [](double x, double y, double& lat, double& lon) {
         lat = 50.0 - 1e-3 * y + 1e-9 * x * y;
         lon = 10.0 + 1e-3 * x + 1e-12 * x * x * x;
         return true;
       }, 500000, 5},
      {"fifth power of the row", [](double x, double y, double& lat, double& lon) {
         const double t = y / 1000.0;
         lat = 50.0 - 1e-3 * y + 2e-2 * t * t * t * t * t;
         lon = 10.0 + 1e-3 * x;
         return true;
       }, 3000000, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vl::ModelGridFit fit;
    ASSERT_TRUE(vl::fitModelGrid(1000, 1000, c.model, c.chartScale, fit));
    EXPECT_EQ(fit.side, c.side);
    EXPECT_EQ(fit.points.size(), static_cast<size_t>(c.side * c.side));
    EXPECT_LE(fit.worstDeviation, vl::kModelTolerancePixels);
    EXPECT_EQ(fit.points.back().X, 999.0) << "the last column lies on the last pixel";
  }
}

TEST(ModelGridFit, RefusesEmptyImagesAndModelsThatCannotConvertTheGrid) {
  TIFLib_UseBuiltinGeorefHooks();
  const vl::ExactPixelModel plane = [](double x, double y, double& lat, double& lon) {
    lat = 50.0 - 1e-3 * y;
    lon = 10.0 + 1e-3 * x;
    return true;
  };
  const vl::ExactPixelModel holed = [&](double x, double y, double& lat, double& lon) {
    return plane(x, y, lat, lon) && !(x == 250.0 && y == 250.0);
  };
  vl::ModelGridFit fit;
  EXPECT_FALSE(vl::fitModelGrid(0, 100, plane, 500000, fit));
  EXPECT_FALSE(vl::fitModelGrid(1001, 1001, holed, 500000, fit));
  EXPECT_TRUE(fit.points.empty());
  // A tiny image never gets more grid lines than it has pixels.
  ASSERT_TRUE(vl::fitModelGrid(6, 6, plane, 500000, fit));
  EXPECT_EQ(fit.side, 5);
}

}  // namespace
