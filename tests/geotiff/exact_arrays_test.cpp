// Arrays through the exact model: split over threads and handed to PROJ in blocks, they give the numbers and
// statuses of the one-point conversion to the bit, for every CRS kind and for points PROJ refuses.
#include <tiff60vl/chart.hpp>
#include <tiff60vl/georef.h>
#include <tiff60vl/tifflayer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "geotiff/exact_model.h"
#include "support/gdal_corpus.h"
#include "support/interop_dir.h"

namespace {

namespace fs = std::filesystem;

// Compares the stored bytes, not the values: two NaNs with the same pattern count as equal and
// -0.0 differs from 0.0, where == would answer the other way in both cases.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Interior pixels of the image (off any grid), with points no model converts scattered among them, so that
// blocks mix both. Enough of them for several threads' shares and a ragged last block.
std::vector<double> pixelsOf(uint32_t width, uint32_t height, size_t count) {
  // A fixed seed gives the same points on each run, so an index reported by a failure can be
  // looked up again.
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<double> xy;
  for (size_t k = 0; k < count; ++k) {
    xy.push_back(u(random) * width);
    xy.push_back(u(random) * height);
  }
  // The last pair is the image's far corner, which the random points cannot be relied on to hit
  // because u stays below 1.
  const double odd[][2] = {{NAN, 1}, {1, INFINITY}, {1e300, 1e300}, {-1e7, 3e7}, {double(width), double(height)}};
  for (size_t i = 0; i < std::size(odd); ++i) {
    // The odd points land at indices 17, 5020, 10023, 15026 and 20029, far enough apart to fall
    // among ordinary ones. The write is unchecked, so count must be above 20029; the caller passes
    // 24653.
    xy[2 * (i * 5003 + 17)] = odd[i][0];
    xy[2 * (i * 5003 + 17) + 1] = odd[i][1];
  }
  return xy;
}

// Latitudes/longitudes: the image's own (from its pixels), with some beyond range, NaN and both poles (the
// far one has no place on a polar map), and the far side of the Earth.
std::vector<double> latLonsOf(const std::vector<double>& latLon) {
  std::vector<double> out;
  // Pairs are kept or dropped whole, judged by the latitude alone, so the result can be shorter
  // than the input.
  for (size_t k = 0; k < latLon.size(); k += 2)
    if (std::isfinite(latLon[k])) out.push_back(latLon[k]), out.push_back(latLon[k + 1]);
  // With no model every latitude is NaN and nothing is left. The fill then guarantees 20000
  // points, enough for out[1] and for the highest index written below, 2 * (6 * 2711 + 3) + 1 =
  // 32539.
  if (out.size() < 2 * 20000) out.assign(2 * 20000, 45.0);
  const double lon0 = out[1];
  // The sixth entry is the antipode of the first point, latitude negated and longitude turned by
  // 180.
  const double odd[][2] = {{95, 9}, {53, 400}, {NAN, 9}, {-90, 0}, {90, 0}, {-out[0], lon0 + 180}, {0, lon0 + 90}};
  for (size_t i = 0; i < std::size(odd); ++i) {
    out[2 * (i * 2711 + 3)] = odd[i][0];
    out[2 * (i * 2711 + 3) + 1] = odd[i][1];
  }
  return out;
}

// Converts the same points through the array functions and one at a time, then compares status and
// bits, first from pixels and then back from the latitudes and longitudes obtained. A file without
// a usable model is checked too: every status must be GEO_EXACT_NO_MODEL. A failed ASSERT leaves
// only this function, so callers name the file with SCOPED_TRACE and go on.
void expectArraysAsOnePoint(const std::string& path) {
  TIFF* tif = vl::TIFFOpen(path.c_str(), "r");
  ASSERT_NE(tif, nullptr);
  std::string why;
  const vl::ExactModel* model = vl::exactModelOf(tif, why);
  // Control points alone convert nothing, whatever the point.
  if (model != nullptr && model->kind != vl::RasterModel::Affine) model = nullptr;
  uint32_t width = 0, height = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  // 24653 points: three runs of 8192 and 77 left over, so the count does not divide evenly.
  const size_t n = 3 * 8192 + 77;
  const std::vector<double> xy = pixelsOf(width, height, n);
  std::vector<double> x(n), y(n), lat(n), lon(n), latLon(2 * n);
  for (size_t k = 0; k < n; ++k) x[k] = xy[2 * k], y[k] = xy[2 * k + 1];
  std::vector<int32_t> status(n), pairStatus(n);
  // The same pixels go in twice, as separate x and y arrays here and as interleaved pairs in the
  // next call, and both must agree with the one-point result.
  const int64_t converted = GEO_XYToLatLonExactArrays(tif, n, x.data(), y.data(), lat.data(), lon.data(), status.data());
  const int32_t pairs = GEO_XYToLatLonExact(tif, n, xy.data(), latLon.data(), pairStatus.data());
  EXPECT_EQ(converted, pairs);
  EXPECT_EQ(converted < 0, model == nullptr);
  int64_t ok = 0;
  for (size_t k = 0; k < n; ++k) {
    // With no model nothing writes a and b, so the arrays must then hold this very NaN pattern.
    double a = NAN, b = NAN;
    const int32_t s = model != nullptr ? vl::pixelToGeographic(*model, x[k], y[k], a, b) : GEO_EXACT_NO_MODEL;
    ok += s == GEO_EXACT_OK;
    ASSERT_EQ(status[k], s) << "pixel " << k << ": " << x[k] << ", " << y[k];
    ASSERT_EQ(pairStatus[k], s) << k;
    ASSERT_TRUE(sameBits(lat[k], a) && sameBits(lon[k], b) && sameBits(latLon[2 * k], a) &&
                sameBits(latLon[2 * k + 1], b))
        << "pixel " << k << ": " << lat[k] << ", " << lon[k] << " one at a time " << a << ", " << b;
  }
  // The return value counts only the points with GEO_EXACT_OK, or is -1 when there is no model;
  // refused points do not make it negative.
  EXPECT_EQ(converted, converted < 0 ? -1 : ok);

  const std::vector<double> geo = latLonsOf(latLon);
  const size_t m = geo.size() / 2;
  std::vector<double> la(m), lo(m), px(m), py(m);
  for (size_t k = 0; k < m; ++k) la[k] = geo[2 * k], lo[k] = geo[2 * k + 1];
  // Resizes to the new count and overwrites the pixel statuses, so that none left from the first
  // half can pass for a result of the second.
  status.assign(m, -1);
  GEO_LatLonToXYExactArrays(tif, m, la.data(), lo.data(), px.data(), py.data(), status.data());
  for (size_t k = 0; k < m; ++k) {
    double a = NAN, b = NAN;
    const int32_t s = model != nullptr ? vl::geographicToPixel(*model, la[k], lo[k], a, b) : GEO_EXACT_NO_MODEL;
    ASSERT_EQ(status[k], s) << "lat/lon " << k << ": " << la[k] << ", " << lo[k];
    ASSERT_TRUE(sameBits(px[k], a) && sameBits(py[k], b))
        << "lat/lon " << k << ": " << px[k] << ", " << py[k] << " one at a time " << a << ", " << b;
  }
  vl::TIFFClose(tif);
}

TEST(ExactArraysThreads, EveryCrsKindGivesTheOnePointNumbersToTheBit) {
  if (!vltest::haveGdalTools()) GTEST_SKIP() << "GDAL tools and geotifcp are needed for this test";
  // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
  // pointer to a literal.
  char tmpl[] = "/tmp/vl_exact_arrays_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path dir = tmpl;
  for (const auto& c : vltest::gdalCorpus()) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir / (std::string(c.name) + ".tif")).string();
    ASSERT_TRUE(vltest::makeCorpusFile(c, dir.string(), path));
    expectArraysAsOnePoint(path);
  }
  // The error_code overload does not throw on a file system error, so a failed clean-up cannot
  // fail the test.
  std::error_code ec;
  fs::remove_all(dir, ec);
}

TEST(ExactArraysThreads, InteropModelTransformationsGiveTheOnePointNumbersToTheBit) {
  for (const char* name : {"geomatrix.tif", "austrian_capitals_model_transformation_pixel_is_area.tif"}) {
    SCOPED_TRACE(name);
    const std::string path = vltest::interopFile(name);
    // The skip returns from the whole test, so a missing first file also leaves the second one
    // unchecked.
    if (!fs::exists(path)) GTEST_SKIP() << "interop corpus not found";
    expectArraysAsOnePoint(path);
  }
}

TEST(ExactArraysThreads, TheChartFileSpansConvertAsTheArrayFunctions) {
  const std::string path = vltest::interopFile("geomatrix.tif");
  if (!fs::exists(path)) GTEST_SKIP() << "interop corpus not found";
  vl::ChartFile chart = vl::ChartFile::open(path);
  ASSERT_TRUE(chart.hasExactModel());
  const std::vector<double> x = {0.5, 10, NAN, 19.5}, y = {0.5, 10, 1, 19.5};
  std::vector<double> lat(4), lon(4), la(4), lo(4), bx(4), by(4);
  std::vector<int32_t> status(4);
  // Three of four convert, since x[2] is NaN; the refused point keeps its place and the later ones
  // do not move up.
  EXPECT_EQ(chart.exactPixelsToLatLon(x, y, lat, lon, status), 3u);
  EXPECT_EQ(status[2], GEO_EXACT_NOT_A_NUMBER);
  GEO_XYToLatLonExactArrays(chart.tiff(), 4, x.data(), y.data(), la.data(), lo.data(), nullptr);
  for (size_t k = 0; k < 4; ++k) EXPECT_TRUE(sameBits(lat[k], la[k]) && sameBits(lon[k], lo[k])) << k;
  // The refused point's output goes back in as well and is refused again, so the count is 3 once
  // more.
  EXPECT_EQ(chart.exactLatLonsToPixels(lat, lon, bx, by), 3u);
  EXPECT_NEAR(bx[3], 19.5, 1e-6);
  // Spans of unequal length, here 4 and 3, throw instead of converting the shorter part.
  EXPECT_THROW(chart.exactPixelsToLatLon(x, std::vector<double>(3), lat, lon), vl::ChartError);
}

// Charts whose projection the blocks go through alone, on their unit steps: some with the central meridian and
// false easting 0 and the image's corner on the model's origin, so that the sign of a zero longitude reaches
// the pixel; one in US feet.
struct ProjectionChart {
  const char* name;
  // Options pasted into the create command. The four numbers after -a_ullr are the upper left x
  // and y, then the lower right x and y.
  const char* srsAndBounds;
};
constexpr ProjectionChart kProjectionCharts[] = {
    {"web mercator at the origin", "-a_srs EPSG:3857 -a_ullr 0 30000 30000 0"},
    {"polar stereographic at the pole", "-a_srs EPSG:3031 -a_ullr 0 0 30000 -30000"},
    {"UTM 31N", "-a_srs EPSG:32631 -a_ullr 400000 5400000 430000 5370000"},
    {"US survey feet", "-a_srs EPSG:2227 -a_ullr 6000000 2100000 6030000 2076000"},
};

TEST(ExactArraysThreads, ZeroAndWrappedLongitudesGiveTheOnePointBitsThroughTheProjectionStep) {
  if (!vltest::haveGdalTools()) GTEST_SKIP() << "GDAL tools and geotifcp are needed for this test";
  char tmpl[] = "/tmp/vl_exact_step_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path dir = tmpl;
  // Signed zeros, both ends of the turn and beyond them, and numbers next to zero, in every combination,
  // spread over several shares.
  const double lons[] = {-0.0, 0.0, 180.0, -180.0, 270.0, -270.0, 359.5, -359.5, 1e-300, -1e-300, 3.0, -120.5};
  // 1e-310 lies below the smallest normal double, about 2.2e-308, so a path that flushed such
  // numbers to zero could show in the bits.
  const double lats[] = {-0.0, 0.0, 45.0, -45.0, 1e-310, -89.0, 37.5, 89.0};
  const double pixels[] = {-0.0, 0.0, 1e-310, -1e-310, 0.5, 99.0, -50.0};
  for (const ProjectionChart& c : kProjectionCharts) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir / "chart.tif").string();
    const std::string make = std::string(vltest::kCreate) + c.srsAndBounds + " " + path;
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    TIFF* tif = vl::TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    std::string why;
    const vl::ExactModel* model = vl::exactModelOf(tif, why);
    ASSERT_NE(model, nullptr) << why;
    const size_t n = 3 * 2048 + 5;
    std::vector<double> la(n), lo(n), px(n), py(n), back(n), back2(n);
    for (size_t k = 0; k < n; ++k) {
      lo[k] = lons[k % std::size(lons)];
      // The longitude changes at each step and the latitude after every 12, so k = 13 takes the
      // second of both. All 96 pairs have passed by k = 95, and the 6149 points go round 64 times.
      // The 49 pixel pairs below work alike.
      la[k] = lats[(k / std::size(lons)) % std::size(lats)];
      px[k] = pixels[k % std::size(pixels)];
      py[k] = pixels[(k / std::size(pixels)) % std::size(pixels)];
    }
    std::vector<int32_t> status(n);
    GEO_LatLonToXYExactArrays(tif, n, la.data(), lo.data(), back.data(), back2.data(), status.data());
    for (size_t k = 0; k < n; ++k) {
      double a = NAN, b = NAN;
      // The one-point call inside this assertion also fills a and b for the bit comparison, so it
      // has to come first.
      ASSERT_EQ(status[k], vl::geographicToPixel(*model, la[k], lo[k], a, b)) << la[k] << ", " << lo[k];
      ASSERT_TRUE(sameBits(back[k], a) && sameBits(back2[k], b))
          << "lat/lon " << la[k] << ", " << lo[k] << ": " << back[k] << ", " << back2[k] << " one at a time " << a
          << ", " << b;
    }
    // back and back2 are reused: they held x and y above and now take latitude and longitude.
    GEO_XYToLatLonExactArrays(tif, n, px.data(), py.data(), back.data(), back2.data(), status.data());
    for (size_t k = 0; k < n; ++k) {
      double a = NAN, b = NAN;
      ASSERT_EQ(status[k], vl::pixelToGeographic(*model, px[k], py[k], a, b)) << px[k] << ", " << py[k];
      ASSERT_TRUE(sameBits(back[k], a) && sameBits(back2[k], b))
          << "pixel " << px[k] << ", " << py[k] << ": " << back[k] << ", " << back2[k] << " one at a time " << a
          << ", " << b;
    }
    // Each chart is written to the same path, so this one is closed before the next replaces it.
    vl::TIFFClose(tif);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}

TEST(ExactArraysThreads, AMissingArrayIsRefusedWithATextThatSaysSo) {
  const std::string path = vltest::interopFile("geomatrix.tif");
  if (!fs::exists(path)) GTEST_SKIP() << "interop corpus not found";
  vl::ChartFile chart = vl::ChartFile::open(path);
  ASSERT_TRUE(chart.hasExactModel());
  double x[2] = {1, 2}, y[2] = {1, 2}, lon[2], xy[4] = {1, 1, 2, 2};
  // Only the latitude array is missing. The null status is no reason to refuse, as other calls
  // here pass it and convert.
  EXPECT_EQ(GEO_XYToLatLonExactArrays(chart.tiff(), 2, x, y, nullptr, lon, nullptr), -1);
  // -1 is also the answer for a file without a model, so the text is what tells the two cases
  // apart.
  EXPECT_NE(vl::lastErrorText().find("array"), std::string::npos) << vl::lastErrorText();
  // The refused call must leave the chart with its model, or the next -1 could have another cause.
  ASSERT_TRUE(chart.hasExactModel());
  EXPECT_EQ(GEO_XYToModelExact(chart.tiff(), 2, xy, nullptr, nullptr), -1);
  EXPECT_NE(vl::lastErrorText().find("array"), std::string::npos) << vl::lastErrorText();
}

}  // namespace
