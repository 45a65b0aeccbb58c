// The bitmap saver, the re-encode of a chart in strips into tiles, the LZW coding of a tile and the directory dump on a chart-sized image.
#include <tiff60vl/diag.h>
#include <tiff60vl/writer.h>

#include <tiffio.h>

#include "writer/lzw_encoder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Generates bitmaps and a tile in memory and times saving them, re-encoding a saved chart, coding
// one tile as LZW and printing a file's directories. A bitmap is a 40-byte header, a zeroed
// 256-entry palette at 8 bits only, and rows padded to four bytes: 2000 pixels take 2000 bytes at
// 8 bits and 6000 at 24. Benchmarks that need a file as input save it before their timed loop. The
// write layout persists between calls, so the re-encoding sets it after saving its source and
// resets it afterwards.
std::vector<uint8_t> bitmap(int n, int bits) {
  const size_t stride = (static_cast<size_t>(n) * bits + 31) / 32 * 4;
  const uint32_t entries = bits == 8 ? 256 : 0;
  std::vector<uint8_t> b(40 + 4 * entries + stride * n);
  VLBitmapInfoHeader h{40, n, n, 1, static_cast<uint16_t>(bits), 0, 0, 0, 0, entries, 0};
  std::memcpy(b.data(), &h, sizeof h);
  for (size_t i = 40 + 4 * entries; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 7 / 5);
  return b;
}

// The second point's 2000, 2000 matches the side passed to bitmap() throughout; change them
// together.
const TAPPL_REFPOINT kPoints[2] = {{43.0, -70.0, 0, 0}, {42.0, -69.0, 2000, 2000}};

// A tile side of 0 asks for strips and also clears the last argument of the save. Each pass writes
// the same path again, and the file is removed after the loop.
void save(benchmark::State& state, int bits, int compression, int tile) {
  const auto bmp = bitmap(2000, bits);
  const std::string out = (std::filesystem::temp_directory_path() / "tiff60vl_writer_bench.tif").string();
  for (auto _ : state) {
    const int32_t rc = TIFLib_Save(out.c_str(), bmp.data(), bmp.size(), -1, 8, 0, nullptr, 2, 0, kPoints, 80000,
                                   compression, 300, tile, tile, 9102, 1, tile > 0 ? 1 : 0);
    if (rc != 0) state.SkipWithError("save failed");
  }
  // Counts the uncompressed bitmap, so rates for different codings compare: at 24 bits one pass is
  // 12000040 bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bmp.size()));
  std::filesystem::remove(out);
}

// The third argument is the TIFF compression code: 1 is none, 5 is LZW and 8 is Adobe Deflate.
void BM_SaveStrips24(benchmark::State& s) { save(s, 24, 1, 0); }
void BM_SaveTilesLzw8(benchmark::State& s) { save(s, 8, 5, 256); }
BENCHMARK(BM_SaveStrips24)->Unit(benchmark::kMillisecond);
void BM_SaveTilesLzw24(benchmark::State& s) { save(s, 24, 5, 256); }
void BM_SaveTilesDeflate24(benchmark::State& s) { save(s, 24, 8, 256); }
BENCHMARK(BM_SaveTilesLzw8)->Unit(benchmark::kMillisecond);
// By default the rate uses the main thread's CPU time, which leaves out work done on other
// threads; wall time covers it.
BENCHMARK(BM_SaveTilesLzw24)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveTilesDeflate24)->Unit(benchmark::kMillisecond)->UseRealTime();

// A chart in strips re-encoded in the cloud-optimised layout, which retiles it into 512 x 512 tiles: every
// strip goes into all the tiles of its row, read by different workers (one level of overviews, kept small).
void BM_RetileStripsCog(benchmark::State& state) {
  const auto bmp = bitmap(2000, 24);
  const auto dir = std::filesystem::temp_directory_path();
  const std::string src = (dir / "tiff60vl_retile_src.tif").string(), out = (dir / "tiff60vl_retile_out.tif").string();
  // Saved with tile sides of 0 and before the layout is set, so the source is in strips and the
  // cloud-optimised layout applies to the re-encode alone.
  if (TIFLib_Save(src.c_str(), bmp.data(), bmp.size(), -1, 8, 0, nullptr, 2, 0, kPoints, 80000, 5, 300, 0, 0, 9102, 1,
                  0) != 0)
    return state.SkipWithError("save failed");
  const uint32_t levels[] = {16};
  const VLWriteLayout cog{VL_LAYOUT_COG, VL_OVERVIEWS_LEVELS, 0, 1, levels};
  TIF_SetWriteLayout(&cog);
  for (auto _ : state)
    if (TIF_SaveCvtChart(src.c_str(), out.c_str(), 8, nullptr) != 0) state.SkipWithError("re-encode failed");
  TIF_SetWriteLayout(nullptr);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bmp.size()));
  std::filesystem::remove(src);
  std::filesystem::remove(out);
}
BENCHMARK(BM_RetileStripsCog)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 256 x 256 RGB tile of a chart: gradients and flat areas.
std::vector<uint8_t> chart_tile() {
  std::vector<uint8_t> tile(256 * 256 * 3);
  for (size_t i = 0; i < tile.size(); ++i) {
    // A row is 768 bytes, 256 pixels of three samples. Byte 1000 falls in row 1, pixel 77, second
    // sample, which gives (77 ^ 1) >> 3 = 9.
    const size_t x = i / 3 % 256, y = i / 768;
    // The third sample is a checkerboard of 64-pixel squares with the values 60 and 180; these are
    // the flat areas.
    tile[i] = static_cast<uint8_t>(i % 3 == 0 ? x / 7 + y / 13 : i % 3 == 1 ? (x ^ y) >> 3 : ((x / 64 + y / 64) & 1) * 120 + 60);
  }
  return tile;
}

// One tile coded by the workers' LZW encoder, and by libtiff's for comparison (the same bytes).
void BM_LzwTileOurs(benchmark::State& state) {
  const auto tile = chart_tile();
  vl::LzwEncoder encoder;
  std::vector<uint8_t> out;
  for (auto _ : state) {
    encoder.encode(tile.data(), tile.size(), out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(tile.size()));
}
BENCHMARK(BM_LzwTileOurs);

void BM_LzwTileLibtiff(benchmark::State& state) {
  auto tile = chart_tile();
  // Written to nowhere: only the coding is timed.
  TIFF* tif = TIFFOpen("/dev/null", "w");
  if (tif == nullptr) return state.SkipWithError("cannot open /dev/null");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 256);
  // Makes room for 4096 tiles, one above the other. The loop takes tile numbers modulo 4096, so
  // they stay inside the image however many passes are run.
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 256 * 4096);
  TIFFSetField(tif, TIFFTAG_TILEWIDTH, 256);
  TIFFSetField(tif, TIFFTAG_TILELENGTH, 256);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  uint32_t next = 0;
  for (auto _ : state) {
    if (TIFFWriteEncodedTile(tif, next++ % 4096, tile.data(), static_cast<tmsize_t>(tile.size())) < 0)
      state.SkipWithError("libtiff failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(tile.size()));
  TIFFCleanup(tif);
}
BENCHMARK(BM_LzwTileLibtiff);

void BM_DirectoryDump(benchmark::State& state) {
  const std::string out = (std::filesystem::temp_directory_path() / "tiff60vl_dump_bench.tif").string();
  const auto bmp = bitmap(2000, 8);
  TIFLib_Save(out.c_str(), bmp.data(), bmp.size(), -1, 8, 0, nullptr, 2, 0, kPoints, 80000, 5, 300, 256, 256, 9102, 1,
              1);
  // The whole file is read into memory first, so the loop times the dump without file reads.
  std::ifstream in(out, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<char> text(1 << 20);
  for (auto _ : state) {
    text[0] = '\0';
    PrintTifHdr(bytes.data(), bytes.size(), 0, 2, 0, text.data(), text.size(), 0x4949);
    benchmark::DoNotOptimize(text.data());
  }
  std::filesystem::remove(out);
}
BENCHMARK(BM_DirectoryDump);

}  // namespace
