// The header allocator on many threads at once: allocation, an extent lookup of an interior address
// and release, the path every chart opening takes several times.
#include <tiff60vl/header.h>

#include "header/header_memory.h"

#include <benchmark/benchmark.h>

namespace {

void BM_HeaderAllocLookUpFree(benchmark::State& state) {
  const auto size = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    auto* block = static_cast<unsigned char*>(AllocateVelmoraTmpMem(size, 8));
    benchmark::DoNotOptimize(vl::headerBlockExtent(block + size / 2));
    FreeVelmoraHeaderMem(block);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HeaderAllocLookUpFree)->Arg(1020)->Arg(200000)->ThreadRange(1, 16)->UseRealTime();

// Lookups only, of a block each thread keeps: what field access does between allocations.
void BM_HeaderExtentLookUp(benchmark::State& state) {
  auto* block = static_cast<unsigned char*>(AllocateVelmoraTmpMem(4096, 8));
  for (auto _ : state) benchmark::DoNotOptimize(vl::headerBlockExtent(block + 1000));
  FreeVelmoraHeaderMem(block);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HeaderExtentLookUp)->ThreadRange(1, 16)->UseRealTime();

}  // namespace
