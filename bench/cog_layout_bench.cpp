// The cloud-optimised write of a chart: the whole save with its overviews in both layouts, and the layout pass
// alone, which is what the cloud-optimised layout adds to a plain file with the same overviews.
#include <tiff60vl/writer.h>

#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "writer/cog_layout.h"

namespace {

constexpr int kSize = 4000;

std::vector<uint8_t> rgb_bitmap(int n) {
  const size_t stride = (static_cast<size_t>(n) * 24 + 31) / 32 * 4;
  std::vector<uint8_t> b(40 + stride * n);
  VLBitmapInfoHeader h{40, n, n, 1, 24, 0, 0, 0, 0, 0, 0};
  std::memcpy(b.data(), &h, sizeof h);
  for (size_t i = 40; i < b.size(); ++i) {
    const size_t x = (i - 40) % stride / 3, y = (i - 40) / stride;
    b[i] = static_cast<uint8_t>((x / 7 + y / 5 + (i % 3) * 40) % 256);
  }
  return b;
}

const TAPPL_REFPOINT kPoints[2] = {{43.0, -70.0, 0, 0}, {42.0, -69.0, kSize, kSize}};

std::string scratch(const char* name) { return (std::filesystem::temp_directory_path() / name).string(); }

// A Deflate save in 256-pixel tiles with the overviews down to one tile, in the given layout.
void save(benchmark::State& state, int32_t layout) {
  static const std::vector<uint8_t> bmp = rgb_bitmap(kSize);
  const std::string out = scratch("tiff60vl_cog_bench.tif");
  const VLWriteLayout settings{layout, VL_OVERVIEWS_AUTO, 0, 0, nullptr};
  TIF_SetWriteLayout(&settings);
  for (auto _ : state) {
    const int32_t rc = TIFLib_Save(out.c_str(), bmp.data(), bmp.size(), -1, 8, 0, nullptr, 2, 0, kPoints, 80000,
                                   COMPRESSION_ADOBE_DEFLATE, 300, 256, 256, 9102, 1, 1);
    if (rc != 0) state.SkipWithError("save failed");
  }
  TIF_SetWriteLayout(nullptr);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bmp.size()));
  std::filesystem::remove(out);
}

void BM_SavePlainWithOverviews(benchmark::State& s) { save(s, VL_LAYOUT_PLAIN); }
void BM_SaveCog(benchmark::State& s) { save(s, VL_LAYOUT_COG); }
BENCHMARK(BM_SavePlainWithOverviews)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveCog)->Unit(benchmark::kMillisecond)->UseRealTime();

// The layout pass over the plain file with overviews: directories read, moved, blocks copied in the kernel.
void BM_CogLayoutPass(benchmark::State& state) {
  const std::vector<uint8_t> bmp = rgb_bitmap(kSize);
  const std::string plain = scratch("tiff60vl_cog_bench_plain.tif"), out = scratch("tiff60vl_cog_bench_out.tif");
  const VLWriteLayout settings{VL_LAYOUT_PLAIN, VL_OVERVIEWS_AUTO, 0, 0, nullptr};
  TIF_SetWriteLayout(&settings);
  const int32_t rc = TIFLib_Save(plain.c_str(), bmp.data(), bmp.size(), -1, 8, 0, nullptr, 2, 0, kPoints, 80000,
                                 COMPRESSION_ADOBE_DEFLATE, 300, 256, 256, 9102, 1, 1);
  TIF_SetWriteLayout(nullptr);
  if (rc != 0) {
    state.SkipWithError("save failed");
    return;
  }
  const int in = ::open(plain.c_str(), O_RDONLY | O_CLOEXEC);
  for (auto _ : state) {
    const int to = ::open(out.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::string error;
    if (!vl::write_cloud_optimized(in, to, error)) state.SkipWithError(error.c_str());
    ::close(to);
  }
  ::close(in);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(std::filesystem::file_size(plain)));
  std::filesystem::remove(plain);
  std::filesystem::remove(out);
}
BENCHMARK(BM_CogLayoutPass)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
