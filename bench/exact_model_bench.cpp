// Exact conversions of a GeoTIFF (raster to model, then PROJ to latitude/longitude), one point and arrays, both ways,
// against the header's polynomial on the same file. The file is made by gdal_create when the run starts.
#include <tiff60vl/frame.h>
#include <tiff60vl/georef.h>
#include <tiff60vl/tifflayer.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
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
