// Field lookup by number and the full header dump of a sample version-3 header.
#include <tiff60vl/header.h>

#include "header/dump_parts.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace {

// A version-3 header with a palette of 256 entries and 64 reference points.
struct Sample {
  // Lays out the header, then the palette, then the points, storing in the header the byte offset
  // from the block's start where each part begins.
  Sample() {
    block = static_cast<unsigned char*>(AllocateVelmoraTmpMem(1 << 16, 8));
    InitVLHeader(header(), 3);
    uint32_t at = VL_HEADER3_SIZE;
    const uint16_t head[2] = {0x300, 256};
    std::memcpy(block + at, head, sizeof head);
    SetULongVLField(header(), VLF_Palette, at);
    // Steps over the two 16-bit words and 256 four-byte entries, 1028 bytes in all.
    at += 4 + 4 * 256;
    SetShortVLField(header(), VLF_NumRefPoints, 64);
    SetULongVLField(header(), VLF_RefPoints, at);
    for (int i = 0; i < 64; ++i) {
      const double p[4] = {40 + i * 0.01, -74 + i * 0.01, i * 10.0, i * 20.0};
      // Each point is four doubles, hence the 32-byte step; 64 points take 2048 bytes.
      std::memcpy(block + at + 32 * i, p, sizeof p);
    }
  }
  ~Sample() { FreeVelmoraHeaderMem(block); }
  VelmoraPrivHeaders* header() { return reinterpret_cast<VelmoraPrivHeaders*>(block); }
  unsigned char* block;
};

void BM_GetVLFieldAllFields(benchmark::State& state) {
  Sample s;
  for (auto _ : state) {
    // The bound must match the 180 in SetItemsProcessed, or the rate is no longer per lookup.
    for (int f = 0; f < 180; ++f) benchmark::DoNotOptimize(GetVLField(s.header(), static_cast<VLField>(f)));
  }
  state.SetItemsProcessed(state.iterations() * 180);
}
BENCHMARK(BM_GetVLFieldAllFields);

void BM_FullHeaderDump(benchmark::State& state) {
  Sample s;
  for (auto _ : state) {
    std::string text;
    vl::DumpHeaderText(s.header(), 1, 0, -1, nullptr, 1, text);
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_FullHeaderDump);

}  // namespace
