// Building reduced-resolution images and reading a reduced picture, on a 4096 x 4096 RGB chart in 256-pixel
// Deflate tiles and in strips: on one thread and on every thread.
#include <tiff60vl/apps.h>

#include <benchmark/benchmark.h>

#include <tiffio.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Times the building of overviews and the reading of a reduced picture from a synthetic RGB chart
// on disk. A generator writes the chart through libtiff once per layout and hands out its path;
// the benchmarks work on scratch copies, so that source stays as written. The build benchmark
// takes a fresh copy for each pass, while the preview benchmark prepares one copy, with or without
// overviews, and then reads it repeatedly.
constexpr uint32_t kSize = 4096;

// A source that compresses like a scan: gradients with a little noise. Written once per layout.
const std::string& source(bool tiled) {
  static const std::string paths[2] = {
      (std::filesystem::temp_directory_path() / "tiff60vl_overviews_bench_strips.tif").string(),
      (std::filesystem::temp_directory_path() / "tiff60vl_overviews_bench_tiles.tif").string()};
  static bool made[2] = {false, false};
  const std::string& path = paths[tiled ? 1 : 0];
  if (made[tiled ? 1 : 0]) return path;
  made[tiled ? 1 : 0] = true;
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (tif == nullptr) return path;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kSize);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kSize);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  // Both layouts give 256 blocks of 196608 bytes: a tile is 256 x 256 x 3 and a strip 16 x 4096 x
  // 3. A strip spans the full width, so the x0 loop below runs once for each strip.
  const uint32_t block_rows = tiled ? 256 : 16, block_cols = tiled ? 256 : kSize;
  if (tiled) {
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, 256);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, 256);
  } else {
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, block_rows);
  }
  std::vector<uint8_t> block(size_t{block_rows} * block_cols * 3);
  uint32_t noise = 1;
  for (uint32_t y0 = 0; y0 < kSize; y0 += block_rows)
    for (uint32_t x0 = 0; x0 < kSize; x0 += block_cols) {
      for (uint32_t r = 0; r < block_rows; ++r)
        for (uint32_t c = 0; c < block_cols; ++c)
          for (uint32_t s = 0; s < 3; ++s) {
            // The unsigned product wraps at 32 bits, and the sample takes the top three bits, 0 to
            // 7. From the seed 1 the first value is 1103527590, whose top bits are 2, so the first
            // sample is 0 + 0 + 2.
            noise = noise * 1103515245u + 12345u;
            // The gradients use positions in the whole image, so they run on across block edges;
            // sums above 255 wrap in the cast.
            block[(size_t{r} * block_cols + c) * 3 + s] =
                static_cast<uint8_t>((x0 + c) * (s + 1) / 7 + (y0 + r) * (3 - s) / 5 + (noise >> 29));
          }
      const auto n = static_cast<tmsize_t>(block.size());
      if (tiled)
        TIFFWriteEncodedTile(tif, TIFFComputeTile(tif, x0, y0, 0, 0), block.data(), n);
      else
        TIFFWriteEncodedStrip(tif, TIFFComputeStrip(tif, y0, 0), block.data(), n);
    }
  TIFFClose(tif);
  return path;
}

std::string scratch(const char* name) { return (std::filesystem::temp_directory_path() / name).string(); }

// Range 0: tiles (1) or strips (0); range 1: threads (0: every thread).
void BM_BuildOverviews(benchmark::State& state) {
  const std::string& from = source(state.range(0) != 0);
  const std::string path = scratch("tiff60vl_overviews_bench_build.tif");
  vl::OverviewOptions options;
  options.resampling = vl::Resampling::Average;
  options.threads = static_cast<int32_t>(state.range(1));
  for (auto _ : state) {
    // The build changes the file it is given, so each pass needs a copy without overviews; the
    // copying is kept off the clock.
    state.PauseTiming();
    std::filesystem::copy_file(from, path, std::filesystem::copy_options::overwrite_existing);
    state.ResumeTiming();
    vl::OverviewReport report;
    std::string error;
    if (vl::buildOverviews(path, options, report, error) != 0) state.SkipWithError(error.c_str());
  }
  // Counts the 16777216 pixels of the full image, not those of the reduced levels.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSize * kSize);
  std::filesystem::remove(path);
}
BENCHMARK(BM_BuildOverviews)->ArgsProduct({{1, 0}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();

// A 1024-pixel picture: range 0 is 1 for a file with overviews (read from the 2048 level), 0 for the full image;
// range 1 the threads.
void BM_PreviewPixels(benchmark::State& state) {
  const std::string path = scratch("tiff60vl_overviews_bench_preview.tif");
  std::filesystem::copy_file(source(true), path, std::filesystem::copy_options::overwrite_existing);
  // Done before the timed loop, so the two cases differ in what the preview reads and not by the
  // cost of building.
  if (state.range(0) != 0) {
    vl::OverviewReport report;
    std::string error;
    if (vl::buildOverviews(path, vl::OverviewOptions{}, report, error) != 0) state.SkipWithError(error.c_str());
  }
  vl::PreviewOptions options;
  options.threads = static_cast<int32_t>(state.range(1));
  std::vector<uint8_t> rgb;
  for (auto _ : state) {
    vl::PreviewReport report;
    std::string error;
    if (!vl::previewPixels(path, 1024, 1024, options, rgb, report, error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(rgb.data());
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_PreviewPixels)->ArgsProduct({{1, 0}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
