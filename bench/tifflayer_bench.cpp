// Tile conversion to palette indices and the index-table build, the hot paths of palette display.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "tifflayer/color_convert.h"

namespace {

// Times the building of a colour index table and two conversions of an RGB tile to palette
// indices. The conversions look colours up in a table built beforehand, outside the timing, from
// the same palette; the diffused one also takes the palette itself. Palette and tile come from
// fixed seeds, so each run works on the same data.
constexpr uint32_t kTile = 256;

std::vector<uint8_t> chart_palette() {
  std::vector<uint8_t> rgb;
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) rgb.insert(rgb.end(), {uint8_t(r * 51), uint8_t(g * 51), uint8_t(b * 51)});
  // The 6 x 6 x 6 cube fills 216 colours, or 648 bytes; the other 120 bytes become 40 random
  // colours, making 256.
  std::mt19937 rng(3);
  while (rgb.size() < 768) rgb.push_back(uint8_t(rng()));
  return rgb;
}

// A chart-like tile: smooth washes with edges and some noise.
std::vector<uint8_t> chart_tile() {
  std::vector<uint8_t> px(size_t(kTile) * kTile * 3);
  std::mt19937 rng(5);
  for (uint32_t y = 0; y < kTile; ++y)
    for (uint32_t x = 0; x < kTile; ++x) {
      uint8_t* p = &px[3 * (size_t(y) * kTile + x)];
      // The sum wraps at 256: x = 252 with noise 7 gives 3, a sharp edge in the red wash.
      p[0] = uint8_t(x + (rng() & 7));
      // Dropping the low four bits leaves flat steps of 16: x = 20, y = 3 gives 23, stored as 16.
      p[1] = uint8_t((x ^ y) & 0xF0);
      p[2] = uint8_t(y + (rng() & 3));
    }
  return px;
}

void BM_ConvertTileNearest(benchmark::State& state) {
  const auto pal = chart_palette();
  std::vector<uint8_t> table(vl::kIndexTableSize);
  vl::build_index_table(pal.data(), table.data());
  const auto tile = chart_tile();
  std::vector<uint8_t> out(size_t(kTile) * kTile);
  for (auto _ : state) {
    vl::convert_nearest(tile.data(), out.data(), out.size(), table.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["Mpixel/s"] =
      benchmark::Counter(double(state.iterations()) * kTile * kTile / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ConvertTileNearest);

void BM_ConvertTileDiffused(benchmark::State& state) {
  const auto pal = chart_palette();
  std::vector<uint8_t> table(vl::kIndexTableSize);
  vl::build_index_table(pal.data(), table.data());
  const auto tile = chart_tile();
  std::vector<uint8_t> work(tile.size()), out(size_t(kTile) * kTile);
  for (auto _ : state) {
    // The clock stops for the copy, which every pass needs: otherwise later passes would start
    // from pixels the earlier ones had changed.
    state.PauseTiming();
    std::memcpy(work.data(), tile.data(), tile.size());  // diffusion works in place on the decoded tile
    state.ResumeTiming();
    vl::convert_diffused(work.data(), out.data(), kTile, kTile, table.data(), pal.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["Mpixel/s"] =
      benchmark::Counter(double(state.iterations()) * kTile * kTile / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ConvertTileDiffused);

void BM_BuildIndexTable(benchmark::State& state) {
  const auto pal = chart_palette();
  std::vector<uint8_t> table(vl::kIndexTableSize);
  for (auto _ : state) {
    vl::build_index_table(pal.data(), table.data());
    benchmark::DoNotOptimize(table.data());
  }
}
BENCHMARK(BM_BuildIndexTable)->Unit(benchmark::kMillisecond);

}  // namespace
