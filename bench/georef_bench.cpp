// Georeference transforms: evaluation per point in both directions, and the fit.
#include <tiff60vl/frame.h>
#include <tiff60vl/georef.h>
#include <tiff60vl/geotiff.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "geotiff/model_grid_fit.h"
#include "geotiff/projected_grid.h"

namespace {

std::vector<RefPoint> referencePoints(int count) {
  std::vector<RefPoint> pts;
  const int side = static_cast<int>(std::ceil(std::sqrt(count)));
  for (int i = 0; static_cast<int>(pts.size()) < count; ++i) {
    RefPoint p{};
    p.X = 50.0 + 900.0 * (i % side) / side + 3.0 * (i / side);
    p.Y = 40.0 + 700.0 * (i / side) / side + 5.0 * (i % side);
    p.Lat = 48.0 - p.Y * 4e-4 + std::sin(p.X * 1e-3) * 0.01;
    p.Lon = -5.0 + p.X * 6e-4 + std::cos(p.Y * 1e-3) * 0.02;
    pts.push_back(p);
  }
  return pts;
}

// A block fitted at the given degree (Lon/X capped at 3, Lat/Y as asked).
GeoStruct3 fittedBlock(int degree) {
  const auto pts = referencePoints(64);
  std::vector<RefPoint> res(pts.size());
  GeoStruct3 g{};
  GEO_Transform3(static_cast<int32_t>(pts.size()), pts.data(), res.data(), &g, 0.0, 0, degree > 3 ? 3 : degree, degree,
                 0);
  return g;
}

constexpr int kPointsPerIteration = 1024;

void BM_XYToLatLon(benchmark::State& state) {
  const GeoStruct3 g = fittedBlock(static_cast<int>(state.range(0)));
  std::vector<RefPoint> pts(kPointsPerIteration);
  for (int i = 0; i < kPointsPerIteration; ++i) pts[static_cast<size_t>(i)] = RefPoint{0, 0, 3.0 * i, 0.7 * i};
  for (auto _ : state) {
    for (RefPoint& p : pts) GEO_XYToLatLonPriv3(&p, &g, 0.0);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPointsPerIteration);
}
BENCHMARK(BM_XYToLatLon)->DenseRange(1, 5)->ArgName("degree");

void BM_LatLonToXY(benchmark::State& state) {
  const GeoStruct3 g = fittedBlock(static_cast<int>(state.range(0)));
  std::vector<RefPoint> pts(kPointsPerIteration);
  for (int i = 0; i < kPointsPerIteration; ++i)
    pts[static_cast<size_t>(i)] = RefPoint{47.8 + 1e-4 * i, -4.9 + 3e-4 * i, 0, 0};
  for (auto _ : state) {
    for (RefPoint& p : pts) GEO_LatLonToXYPriv3(&p, &g, 0.0);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPointsPerIteration);
}
BENCHMARK(BM_LatLonToXY)->DenseRange(1, 5)->ArgName("degree");

// Automatic degrees: 4 points fit degree 1; 10 and 50 points at scale 250000 fit degree 3.
void BM_Transform3(benchmark::State& state) {
  const auto pts = referencePoints(static_cast<int>(state.range(0)));
  std::vector<RefPoint> res(pts.size());
  GeoStruct3 g{};
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        GEO_Transform3(static_cast<int32_t>(pts.size()), pts.data(), res.data(), &g, 0.0, 1, 0, 0, 250000));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Transform3)->Arg(4)->Arg(10)->Arg(50)->Arg(256)->ArgName("points")->Unit(benchmark::kMicrosecond);

// The widest fit: cubic Lon/X and a fifth-degree Lat/Y refit.
void BM_Transform3Degree5(benchmark::State& state) {
  const auto pts = referencePoints(static_cast<int>(state.range(0)));
  std::vector<RefPoint> res(pts.size());
  GeoStruct3 g{};
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        GEO_Transform3(static_cast<int32_t>(pts.size()), pts.data(), res.data(), &g, 0.0, 1, 0, 0, 3000000));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Transform3Degree5)->Arg(50)->Arg(256)->ArgName("points")->Unit(benchmark::kMicrosecond);

// The reference grid of a projected UTM model, checked against the model: an 800 x 700 image in zone 33N at
// 30 m pixels (the 5 x 5 grid serves) and at 1 km (every grid up to 16 x 16 is tried).
void BM_FitModelGrid(benchmark::State& state) {
  TIFLib_UseBuiltinGeorefHooks();
  GeoKeyDirInfo summary{};
  summary.utmZone = 33;
  summary.geographicType = 4326;
  const double pixel = static_cast<double>(state.range(0));
  const vl::UtmPixelModel model(300000.0, 6000000.0, pixel, pixel, summary);
  const int32_t scale = static_cast<int32_t>(pixel * 10000.0);
  vl::ModelGridFit fit;
  for (auto _ : state) {
    vl::fitModelGrid(800, 700, model, scale, fit);
    benchmark::DoNotOptimize(fit.block);
  }
  state.counters["side"] = fit.side;
}
BENCHMARK(BM_FitModelGrid)->Arg(30)->Arg(1000)->ArgName("metres")->Unit(benchmark::kMicrosecond);

}  // namespace
