// The bitmap saver and the directory dump on a chart-sized image.
#include <tiff60vl/diag.h>
#include <tiff60vl/writer.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Times saving a synthetic bitmap as a TIFF and printing the directory of such a file. The bitmap
// is one block holding a 40-byte header, a palette for 8-bit images, then the rows. The directory
// benchmark saves once and reads the file into memory before timing starts, so only the printing
// is measured.
std::vector<uint8_t> bitmap(int n, int bits) {
  // Rows are padded to a multiple of four bytes: 3 pixels at 24 bits need 9 bytes and take 12.
  const size_t stride = (static_cast<size_t>(n) * bits + 31) / 32 * 4;
  const uint32_t entries = bits == 8 ? 256 : 0;
  std::vector<uint8_t> b(40 + 4 * entries + stride * n);
  VLBitmapInfoHeader h{40, n, n, 1, static_cast<uint16_t>(bits), 0, 0, 0, 0, entries, 0};
  std::memcpy(b.data(), &h, sizeof h);
  // Starts past the palette, whose entries therefore stay zero.
  for (size_t i = 40 + 4 * entries; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 7 / 5);
  return b;
}

// Ties the corners (0, 0) and (2000, 2000) to positions, so it must follow the 2000-pixel bitmap
// size used below.
const TAPPL_REFPOINT kPoints[2] = {{43.0, -70.0, 0, 0}, {42.0, -69.0, 2000, 2000}};

void save(benchmark::State& state, int bits, int compression, int tile) {
  const auto bmp = bitmap(2000, bits);
  const std::string out = (std::filesystem::temp_directory_path() / "tiff60vl_writer_bench.tif").string();
  for (auto _ : state) {
    const int32_t rc = TIFLib_Save(out.c_str(), bmp.data(), bmp.size(), -1, 8, 0, nullptr, 2, 0, kPoints, 80000,
                                   compression, 300, tile, tile, 9102, 1, tile > 0 ? 1 : 0);
    if (rc != 0) state.SkipWithError("save failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bmp.size()));
  std::filesystem::remove(out);
}

void BM_SaveStrips24(benchmark::State& s) { save(s, 24, 1, 0); }
void BM_SaveTilesLzw8(benchmark::State& s) { save(s, 8, 5, 256); }
BENCHMARK(BM_SaveStrips24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveTilesLzw8)->Unit(benchmark::kMillisecond);

void BM_DirectoryDump(benchmark::State& state) {
  const std::string out = (std::filesystem::temp_directory_path() / "tiff60vl_dump_bench.tif").string();
  const auto bmp = bitmap(2000, 8);
  TIFLib_Save(out.c_str(), bmp.data(), bmp.size(), -1, 8, 0, nullptr, 2, 0, kPoints, 80000, 5, 300, 256, 256, 9102, 1,
              1);
  std::ifstream in(out, std::ios::binary);
  // The extra parentheses round the first iterator keep this from being parsed as a function
  // declaration.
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
