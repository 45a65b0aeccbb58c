// Exact conversions of a GeoTIFF (raster to model, then PROJ to latitude/longitude), one point and arrays, both ways,
// against the header's polynomial on the same file. The file is made by gdal_create when the run starts.
#include <tiff60vl/frame.h>
#include <tiff60vl/georef.h>
#include <tiff60vl/tifflayer.h>
#include <tiff60vl/writer.h>

#include <benchmark/benchmark.h>
#include <proj.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// Times the exact conversions in both directions and, for comparison, the polynomial in one
// direction, all on one generated raster. lambertFile makes and opens that raster on its first
// call and keeps the result, null included, so a failed attempt is not repeated and each benchmark
// then stops with an error. Every benchmark takes its positions from pixels and reports points per
// second, so the rates can be compared.
TIFF* lambertFile() {
  static TIFF* tif = [] {
    TIFLib_UseBuiltinGeorefHooks();
    const std::string path = "/tmp/tiff60vl_bench_lcc.tif";
    // The corners span 30000 m across 1000 columns and 24000 m down 800 rows, so pixels are 30 m
    // square.
    const std::string make = "gdal_create -q -of GTiff -outsize 1000 800 -bands 1 -ot Byte -a_srs "
                             "'+proj=lcc +lat_1=33 +lat_2=45 +lat_0=39 +lon_0=-96 +datum=WGS84 +units=m' "
                             "-a_ullr -500000 600000 -470000 576000 " + path + " >/dev/null 2>&1";
    return std::system(make.c_str()) == 0 ? vl::TIFFOpen(path.c_str(), "r") : nullptr;
  }();
  return tif;
}

// A UTM zone 33N chart of 30 m pixels, as the Python comparison with pyproj converts.
TIFF* utmFile() {
  static TIFF* tif = [] {
    TIFLib_UseBuiltinGeorefHooks();
    const std::string path = "/tmp/tiff60vl_bench_utm33n.tif";
    const std::string make = "gdal_create -q -of GTiff -outsize 500 500 -bands 1 -ot Byte -a_srs EPSG:32633 "
                             "-a_ullr 500000 5400000 515000 5385000 " + path + " >/dev/null 2>&1";
    return std::system(make.c_str()) == 0 ? vl::TIFFOpen(path.c_str(), "r") : nullptr;
  }();
  return tif;
}

// Pixels of the UTM chart in two arrays (numpy's layout), in no order.
struct ColumnPixels {
  std::vector<double> x, y;
  explicit ColumnPixels(size_t n) : x(n), y(n) {
    std::mt19937_64 random(1);
    std::uniform_real_distribution<double> u(0.0, 500.0);
    for (size_t k = 0; k < n; ++k) x[k] = u(random), y[k] = u(random);
  }
};

std::vector<double> pixels(size_t n) {
  std::vector<double> xy(2 * n);
  for (size_t k = 0; k < n; ++k) {
    // Positions stay inside the 1000 x 800 raster: k = 1000 gives x = 0.25 and y = 7000 % 800 +
    // 0.5 = 600.5. The pairs repeat every 4000 points.
    xy[2 * k] = static_cast<double>(k % 1000) + 0.25;
    xy[2 * k + 1] = static_cast<double>((k * 7) % 800) + 0.5;
  }
  return xy;
}

void BM_ExactPixelToLatLon(benchmark::State& state) {
  TIFF* tif = lambertFile();
  if (tif == nullptr || GEO_HasExactModel(tif) != 1) return state.SkipWithError("gdal_create is needed");
  const size_t n = static_cast<size_t>(state.range(0));
  const auto xy = pixels(n);
  std::vector<double> ll(2 * n);
  std::vector<int32_t> status(n);
  for (auto _ : state) benchmark::DoNotOptimize(GEO_XYToLatLonExact(tif, n, xy.data(), ll.data(), status.data()));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}
// A million points are split over the worker threads: wall time is what counts.
BENCHMARK(BM_ExactPixelToLatLon)->Arg(1)->Arg(10000)->Arg(1000000)->UseRealTime();

void BM_ExactLatLonToPixel(benchmark::State& state) {
  TIFF* tif = lambertFile();
  if (tif == nullptr || GEO_HasExactModel(tif) != 1) return state.SkipWithError("gdal_create is needed");
  const size_t n = static_cast<size_t>(state.range(0));
  const auto xy = pixels(n);
  std::vector<double> ll(2 * n), back(2 * n);
  std::vector<int32_t> status(n);
  // Runs once, untimed, so that the loop inverts coordinates that belong to real pixels of this
  // raster.
  GEO_XYToLatLonExact(tif, n, xy.data(), ll.data(), status.data());
  for (auto _ : state) benchmark::DoNotOptimize(GEO_LatLonToXYExact(tif, n, ll.data(), back.data(), status.data()));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}
BENCHMARK(BM_ExactLatLonToPixel)->Arg(10000)->Arg(1000000)->UseRealTime();

void BM_PolynomialPixelToLatLonSameFile(benchmark::State& state) {
  TIFF* tif = lambertFile();
  TIFFChartDirExt* ext = tif ? TIFFGetChartDirExt(tif) : nullptr;
  if (ext == nullptr || ext->Header.Header == nullptr) return state.SkipWithError("gdal_create is needed");
  const auto xy = pixels(10000);
  for (auto _ : state)
    for (size_t k = 0; k < 10000; ++k) {
      // The row goes in ahead of the column, the reverse of their order in xy. A new point is
      // built for each call because the call works on it in place.
      RefPoint p{0, 0, xy[2 * k + 1], xy[2 * k]};
      GEO_XYToLatLon2(&p, ext->Header.Header);
      benchmark::DoNotOptimize(p);
    }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_PolynomialPixelToLatLonSameFile);

}  // namespace

namespace {

// The batch path as Python's xy_to_latlon takes it: column arrays of pixels to latitude/longitude, on one
// thread and on the library's threads (range(1) 0). Compare the one-thread case with BM_ProjAloneUtmToLatLon:
// the same points through PROJ's own operation, as pyproj converts them.
void BM_ExactArraysPixelToLatLon(benchmark::State& state) {
  TIFF* tif = utmFile();
  if (tif == nullptr || GEO_HasExactModel(tif) != 1) return state.SkipWithError("gdal_create is needed");
  const size_t n = static_cast<size_t>(state.range(0));
  const ColumnPixels in(n);
  std::vector<double> lat(n), lon(n);
  TIF_SetWriterThreads(static_cast<int32_t>(state.range(1)));
  for (auto _ : state)
    benchmark::DoNotOptimize(GEO_XYToLatLonExactArrays(tif, n, in.x.data(), in.y.data(), lat.data(), lon.data(), nullptr));
  TIF_SetWriterThreads(0);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}
BENCHMARK(BM_ExactArraysPixelToLatLon)->Args({2000000, 1})->Args({2000000, 0})->Args({20000, 0})->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_ProjAloneUtmToLatLon(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  const ColumnPixels in(n);
  PJ_CONTEXT* ctx = proj_context_create();
  PJ* op = proj_create_crs_to_crs(ctx, "EPSG:32633", "EPSG:4326", nullptr);
  if (op == nullptr) return state.SkipWithError("PROJ has no EPSG:32633 to EPSG:4326");
  std::vector<double> e(n), north(n);
  for (auto _ : state) {
    // PROJ converts in place: the copy is part of the cost, as it is of pyproj's.
    for (size_t k = 0; k < n; ++k) e[k] = 500000 + 30 * in.x[k], north[k] = 5400000 - 30 * in.y[k];
    benchmark::DoNotOptimize(proj_trans_generic(op, PJ_FWD, e.data(), sizeof(double), n, north.data(), sizeof(double),
                                                n, nullptr, 0, 0, nullptr, 0, 0));
  }
  proj_destroy(op);
  proj_context_destroy(ctx);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}
BENCHMARK(BM_ProjAloneUtmToLatLon)->Arg(2000000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
