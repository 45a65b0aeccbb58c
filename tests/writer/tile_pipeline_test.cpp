// Images written by several threads: the bytes one thread writes, every tile decodable, stops that leave nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include <tiff60vl/tiff60vl.h>

#include "writer/tile_check.h"
#include "writer/tile_pipeline.h"
#include "writer/writer_support.h"

namespace {

using vltest::writer::have;
using vltest::writer::make_bitmap;
using vltest::writer::run;
using vltest::writer::ScratchDir;

// Puts the process-wide thread count back to its default whatever a test does.
struct ThreadCount {
  explicit ThreadCount(int32_t n) { TIF_SetWriterThreads(n); }
  ~ThreadCount() { TIF_SetWriterThreads(0); }
  void set(int32_t n) const { TIF_SetWriterThreads(n); }
};

int32_t quiet_box(const char*, uint32_t) { return 1; }

// A 24-bit RGB chart of side x side pixels in 32 x 32 LZW tiles, with a colour map and a tie point, whose
// pixels change from tile to tile so that tiles out of order would show.
void write_rgb_chart(const std::string& path, uint32_t width, uint32_t height) {
  TIFF* tif = vl::TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  vltest::writer::set_rgb_layout(tif, width, height, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_TILEWIDTH, 32);
  TIFFSetField(tif, TIFFTAG_TILELENGTH, 32);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  vltest::writer::make_chart_of(tif);
  std::vector<uint8_t> tile(32 * 32 * 3);
  for (uint32_t t = 0; t < TIFFNumberOfTiles(tif); ++t) {
    for (size_t i = 0; i < tile.size(); ++i) tile[i] = static_cast<uint8_t>(i / 3 % 32 * 5 + t * 11 + i % 3 * 70);
    TIFFWriteEncodedTile(tif, t, tile.data(), static_cast<tmsize_t>(tile.size()));
  }
  vl::TIFFWriteDirectory(tif);
  vl::TIFFClose(tif);
}

// Every tile or strip of the file decodes with libtiff.
void expect_every_unit_decodes(const std::string& path) {
  TIFF* tif = vltest::writer::open_plain(path);
  ASSERT_NE(tif, nullptr) << path;
  const bool tiled = TIFFIsTiled(tif) != 0;
  const tmsize_t size = tiled ? TIFFTileSize(tif) : TIFFStripSize(tif);
  std::vector<uint8_t> buffer(static_cast<size_t>(size));
  const uint32_t units = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  for (uint32_t u = 0; u < units; ++u) {
    const tmsize_t n = tiled ? TIFFReadEncodedTile(tif, u, buffer.data(), size)
                             : TIFFReadEncodedStrip(tif, u, buffer.data(), size);
    EXPECT_GT(n, 0) << path << " unit " << u;
  }
  ::TIFFClose(tif);
}

// The palette chart's tiles are those the palette display shows of the 24-bit chart.
void expect_tiles_as_displayed(const std::string& path, const std::string& chart) {
  TIFF* out = vltest::writer::open_plain(path);
  TIFF* src = vl::TIFFOpen(chart.c_str(), "r");
  ASSERT_NE(out, nullptr);
  ASSERT_NE(src, nullptr);
  std::vector<uint8_t> written(static_cast<size_t>(TIFFTileSize(out))), shown(written.size());
  ASSERT_EQ(static_cast<tmsize_t>(written.size()), vl::TIFFTileSize(src));
  for (uint32_t t = 0; t < TIFFNumberOfTiles(out); ++t) {
    ASSERT_GT(TIFFReadEncodedTile(out, t, written.data(), static_cast<tmsize_t>(written.size())), 0);
    ASSERT_GT(vl::TIFFReadEncodedTile(src, t, shown.data(), static_cast<tmsize_t>(shown.size())), 0);
    EXPECT_TRUE(written == shown) << "tile " << t;
  }
  vl::TIFFClose(src);
  ::TIFFClose(out);
}

enum class Path { Save, SaveTiled, WriteTiles, WriteStrips, ReEncode, ReEncodePalette };

struct Case {
  const char* name;
  Path path;
  int bits;
  int compression;
};

// Writes `c` to `out` with the thread count in force.
int32_t write_case(const Case& c, const std::string& out, const std::string& chart) {
  static const TAPPL_REFPOINT points[] = {{43.0, -70.0, 0, 0}, {42.92, -69.9, 200, 300}};
  const auto bmp = make_bitmap(300, 200, c.bits);
  switch (c.path) {
    case Path::Save:
      return TIF_Save(out.c_str(), bmp.data(), bmp.size(), -1, 8, 0, nullptr, 2, 0, points, 80000, c.compression, 300,
                      9102, 1, 0, 0.0);
    case Path::SaveTiled:
      return TIF_Save_Tiled(out.c_str(), bmp.data(), bmp.size(), -1, 8, 0, nullptr, 2, 0, points, 80000,
                            c.compression, 300, 32, 32, 9102, 1);
    case Path::WriteTiles:
    case Path::WriteStrips: {
      // A plain TIFF (no georeference) straight from the writer, without a provisional directory.
      VLWriteRequest request{};
      request.path = out.c_str();
      request.pixels = bmp.data() + 40;
      request.width = 300;
      request.height = 200;
      request.tileWidth = request.tileLength = c.path == Path::WriteTiles ? 32 : 0;
      request.samplesPerPixel = 3;
      request.bitsPerSample = 8;
      request.compression = c.compression;
      request.xResolution = request.yResolution = 300;
      request.layout = c.path == Path::WriteTiles ? 1 : 2;
      return TIF_WriteFile(&request, 0);
    }
    case Path::ReEncode:
      return TIF_SaveCvtJPEG(chart.c_str(), out.c_str(), c.compression, nullptr);
    case Path::ReEncodePalette:
      return TIF_SaveCvtPalette(chart.c_str(), out.c_str(), c.compression, nullptr);
  }
  return -1;
}

// One thread and several write the same file, for every writer path and compression.
TEST(WriterThreads, SeveralThreadsWriteTheBytesOfOne) {
  ScratchDir dir("tiff60vl_writer_threads");
  const std::string chart = dir.file("chart.tif");
  write_rgb_chart(chart, 300, 200);
  TIFFMessageBoxRoutine previous = SetMessageBoxRoutine(quiet_box);
  const Case cases[] = {
      {"strips 1-bit none", Path::Save, 1, 1},        {"strips 4-bit lzw", Path::Save, 4, 5},
      {"strips 8-bit packbits", Path::Save, 8, 32773}, {"strips 24-bit lzw", Path::Save, 24, 5},
      {"strips 24-bit none", Path::Save, 24, 1},      {"tiles 8-bit lzw", Path::SaveTiled, 8, 5},
      {"tiles 4-bit packbits", Path::SaveTiled, 4, 32773}, {"tiles 24-bit none", Path::SaveTiled, 24, 1},
      {"tiles 24-bit lzw", Path::SaveTiled, 24, 5},   {"tiles 24-bit deflate", Path::SaveTiled, 24, 8},
      {"tiles 8-bit zstd", Path::SaveTiled, 8, 50000}, {"tiles 24-bit lzma", Path::SaveTiled, 24, 34925},
      {"tiles 24-bit webp", Path::SaveTiled, 24, 50001},
      {"strips 8-bit deflate", Path::Save, 8, 8},   {"strips 24-bit zstd", Path::Save, 24, 50000},
      {"tiles 24-bit jpeg", Path::WriteTiles, 24, 7},
      {"strips 24-bit jpeg", Path::WriteStrips, 24, 7},
      {"re-encode none", Path::ReEncode, 24, 1},      {"re-encode packbits", Path::ReEncode, 24, 32773},
      {"re-encode jpeg", Path::ReEncode, 24, 7},      {"re-encode lzma", Path::ReEncode, 24, 34925},
      {"palette re-encode lzw", Path::ReEncodePalette, 24, 5},
      {"palette re-encode deflate", Path::ReEncodePalette, 24, 8},
  };
  const ThreadCount threads(1);
  for (const Case& c : cases) {
    // The image description names the output: both runs write the same name, one after the other.
    const std::string out = dir.file("out.tif");
    threads.set(1);
    ASSERT_EQ(write_case(c, out, chart), 0) << c.name << ": " << RetrieveTIFFErrorString(nullptr);
    const std::string one = vltest::writer::file_bytes(out);
    for (const int32_t n : {3, 8}) {
      threads.set(n);
      ASSERT_EQ(write_case(c, out, chart), 0) << c.name << ": " << RetrieveTIFFErrorString(nullptr);
      EXPECT_TRUE(vltest::writer::file_bytes(out) == one) << c.name << " differs with " << n << " threads";
    }
    expect_every_unit_decodes(out);
    if (c.path == Path::ReEncodePalette) expect_tiles_as_displayed(out, chart);
    if (c.compression == 7 && have("gdalinfo")) {
      const std::string info = run("gdalinfo -checksum '" + out + "' 2>&1");
      EXPECT_EQ(info.find("ERROR"), std::string::npos) << info;
      EXPECT_NE(info.find("Checksum="), std::string::npos) << info;
    }
  }
  SetMessageBoxRoutine(previous);
  // Palette indices through a lossy codec would not be the indices any more.
  std::filesystem::remove(dir.file("out.tif"));
  EXPECT_EQ(TIF_SaveCvtPalette(chart.c_str(), dir.file("out.tif").c_str(), 7, nullptr), -1000);
  EXPECT_EQ(dir.entries(), 1u);
}

// A source whose blocks are not the output's units: strips of 7 rows, RGB tiles of one plane per sample, 16-bit
// grey strips. Sample s of pixel (x, y) is sample_value(x, y, s).
uint16_t sample_value(uint32_t x, uint32_t y, uint32_t s) { return static_cast<uint16_t>((x * 3 + y * 5 + s * 70) % 256); }

void write_assembled_source(const std::string& path, bool tiled, bool separate, uint16_t bits) {
  TIFF* tif = vl::TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  const uint32_t width = 150, height = 100;
  const uint16_t samples = bits == 16 ? 1 : 3;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  vltest::writer::tie_to_globe(tif);
  const uint32_t bytes = bits / 8;
  if (tiled) {
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, 32);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, 32);
    std::vector<uint8_t> tile(static_cast<size_t>(TIFFTileSize(tif)));
    for (uint16_t p = 0; p < (separate ? samples : 1); ++p)
      for (uint32_t y0 = 0; y0 < height; y0 += 32)
        for (uint32_t x0 = 0; x0 < width; x0 += 32) {
          std::fill(tile.begin(), tile.end(), 0);
          const uint32_t per = separate ? 1 : samples;
          for (uint32_t y = 0; y < 32 && y0 + y < height; ++y)
            for (uint32_t x = 0; x < 32 && x0 + x < width; ++x)
              for (uint32_t s = 0; s < per; ++s)
                tile[((y * 32 + x) * per + s) * bytes] = static_cast<uint8_t>(sample_value(x0 + x, y0 + y, separate ? p : s));
          ASSERT_GT(TIFFWriteTile(tif, tile.data(), x0, y0, 0, p), 0);
        }
  } else {
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 7);
    std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize(tif)));
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x)
        for (uint32_t s = 0; s < samples; ++s) {
          const uint16_t v = sample_value(x, y, s);
          if (bits == 16) {
            const uint16_t wide = static_cast<uint16_t>(v * 257);
            std::memcpy(row.data() + 2 * (x * samples + s), &wide, 2);
          } else {
            row[x * samples + s] = static_cast<uint8_t>(v);
          }
        }
      ASSERT_EQ(TIFFWriteScanline(tif, row.data(), y, 0), 1);
    }
  }
  ASSERT_EQ(vl::TIFFWriteDirectory(tif), 1);
  vl::TIFFClose(tif);
}

// Units assembled from other blocks: one thread and several write the same bytes, and every sample is the
// source's.
TEST(WriterThreads, UnitsAssembledFromOtherBlocksAreTheBytesOfOneThread) {
  ScratchDir dir("tiff60vl_writer_threads_assembled");
  const struct {
    const char* name;
    bool tiled, separate;
    uint16_t bits;
  } sources[] = {{"RGB strips of 7 rows", false, false, 8},
                 {"RGB tiles, one plane per sample", true, true, 8},
                 {"16-bit grey strips of 7 rows", false, false, 16}};
  const ThreadCount threads(1);
  for (const auto& source : sources) {
    SCOPED_TRACE(source.name);
    const std::string src = dir.file("source.tif"), out = dir.file("out.tif");
    write_assembled_source(src, source.tiled, source.separate, source.bits);
    threads.set(1);
    ASSERT_EQ(TIF_SaveCvtChart(src.c_str(), out.c_str(), COMPRESSION_ADOBE_DEFLATE, nullptr), 0)
        << RetrieveTIFFErrorString(nullptr);
    const std::string one = vltest::writer::file_bytes(out);
    for (const int32_t n : {3, 8}) {
      threads.set(n);
      ASSERT_EQ(TIF_SaveCvtChart(src.c_str(), out.c_str(), COMPRESSION_ADOBE_DEFLATE, nullptr), 0);
      EXPECT_TRUE(vltest::writer::file_bytes(out) == one) << "differs with " << n << " threads";
    }
    TIFF* tif = vltest::writer::open_plain(out);
    ASSERT_NE(tif, nullptr);
    uint16_t planar = 0, bits = 0, samples = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    EXPECT_EQ(planar, PLANARCONFIG_CONTIG);
    EXPECT_EQ(bits, source.bits);
    EXPECT_EQ(TIFFIsTiled(tif) != 0, source.tiled);
    const bool tiled = TIFFIsTiled(tif) != 0;
    const tmsize_t size = tiled ? TIFFTileSize(tif) : TIFFStripSize(tif);
    std::vector<uint8_t> unit(static_cast<size_t>(size));
    uint32_t tw = 150, tl = 0;
    if (tiled) {
      TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
      TIFFGetField(tif, TIFFTAG_TILELENGTH, &tl);
    } else {
      TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &tl);
    }
    size_t wrong = 0;
    const uint32_t bytes = bits / 8, units = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    const uint32_t across = tiled ? (150 + tw - 1) / tw : 1;
    for (uint32_t u = 0; u < units; ++u) {
      ASSERT_GT(tiled ? TIFFReadEncodedTile(tif, u, unit.data(), size) : TIFFReadEncodedStrip(tif, u, unit.data(), size), 0);
      const uint32_t x0 = u % across * tw, y0 = u / across * tl;
      for (uint32_t y = 0; y < tl && y0 + y < 100; ++y)
        for (uint32_t x = 0; x < tw && x0 + x < 150; ++x)
          for (uint32_t s = 0; s < samples; ++s) {
            const size_t at = ((static_cast<size_t>(y) * tw + x) * samples + s) * bytes;
            uint16_t v = unit[at];
            if (bits == 16) {
              std::memcpy(&v, unit.data() + at, 2);
              v = static_cast<uint16_t>(v / 257);
            }
            wrong += v != sample_value(x0 + x, y0 + y, s);
          }
    }
    EXPECT_EQ(wrong, 0u);
    TIFFClose(tif);
  }
}

std::atomic<int> g_calls{0};
std::atomic<bool> g_in_order{true};
std::thread::id g_caller;
int32_t g_last_percent = 0;

int32_t stop_at_a_third(void*, int32_t percent) {
  ++g_calls;
  if (std::this_thread::get_id() != g_caller || percent < g_last_percent) g_in_order = false;
  g_last_percent = percent;
  return percent >= 33 ? 0 : 1;
}

// A stop asked in the middle of a parallel re-encode comes back within a few tiles and leaves no file.
TEST(WriterThreads, AStopInTheMiddleLeavesNoOutput) {
  ScratchDir dir("tiff60vl_writer_threads_stop");
  const std::string chart = dir.file("chart.tif");
  write_rgb_chart(chart, 640, 640);  // 400 tiles
  const ThreadCount threads(6);
  g_caller = std::this_thread::get_id();
  // PackBits compresses on every worker; ZSTD's contexts let only some of them compress while the rest read.
  for (const int compression : {32773, 50000}) {
    g_calls = 0;
    g_last_percent = 0;
    EXPECT_EQ(TIF_SaveCvtJPEG(chart.c_str(), dir.file("stop.tif").c_str(), compression, stop_at_a_third), -6463);
    EXPECT_TRUE(g_in_order) << "the callback runs on the calling thread, in tile order";
    EXPECT_EQ(g_calls, 132) << "the first tile past a third (132 * 100 / 400 = 33) is the last one";
    EXPECT_EQ(dir.entries(), 1u) << "neither the output nor a temporary is left";
  }
}

// What the I/O callback of a save saw: each percent, and whether every call came on the calling thread.
struct ProgressSeen {
  std::vector<int32_t> percents;
  bool on_caller = true;
  int32_t stop_at = 101;  // the answer is 0 (stop) from this percent on
};
ProgressSeen g_seen;

int32_t record_progress(void*, int32_t percent) {
  if (std::this_thread::get_id() != g_caller) g_seen.on_caller = false;
  g_seen.percents.push_back(percent);
  return percent >= g_seen.stop_at ? 0 : 1;
}

// A bitmap save reports each strip or tile once it is in the file, in file order, on the calling thread, with
// the truncated percent of units written; a stop asked in the middle gives -6463 and leaves no file.
TEST(WriterThreads, ASaveReportsEachUnitInFileOrderAndStopsWhenAsked) {
  ScratchDir dir("tiff60vl_writer_threads_save_progress");
  g_caller = std::this_thread::get_id();
  // 300 x 200: strips of 9 rows of 900 bytes (23 strips), tiles of 32 x 32 (10 x 7 = 70 tiles).
  const struct {
    Case what;
    uint32_t units;
  } cases[] = {{{"strips 24-bit lzw", Path::Save, 24, 5}, 23}, {{"tiles 8-bit packbits", Path::SaveTiled, 8, 32773}, 70}};
  for (const auto& c : cases) {
    for (const int32_t n : {1, 6}) {
      SCOPED_TRACE(::testing::Message() << c.what.name << ", " << n << " thread(s)");
      const ThreadCount threads(n);
      const std::string out = dir.file("out.tif");
      g_seen = {};
      SetTIFFIOCallbackRoutine(record_progress);
      ASSERT_EQ(write_case(c.what, out, ""), 0) << RetrieveTIFFErrorString(nullptr);
      std::vector<int32_t> expected;
      for (uint32_t u = 0; u < c.units; ++u) expected.push_back(static_cast<int32_t>((u + 1) * 100 / c.units));
      EXPECT_EQ(g_seen.percents, expected);
      EXPECT_TRUE(g_seen.on_caller);
      expect_every_unit_decodes(out);
      std::filesystem::remove(out);

      // The save cleared the callback: the next one runs without it.
      g_seen = {};
      ASSERT_EQ(write_case(c.what, out, ""), 0);
      EXPECT_TRUE(g_seen.percents.empty());
      std::filesystem::remove(out);

      g_seen = {};
      g_seen.stop_at = 33;
      SetTIFFIOCallbackRoutine(record_progress);
      EXPECT_EQ(write_case(c.what, out, ""), -6463);
      const auto last = std::find_if(expected.begin(), expected.end(), [](int32_t p) { return p >= 33; });
      EXPECT_EQ(g_seen.percents, std::vector<int32_t>(expected.begin(), last + 1)) << "no unit after the stop";
      EXPECT_EQ(dir.entries(), 0u) << "neither the output nor a temporary is left";
    }
  }
}

// Re-encodes the chart open as `src` to `out` with LZW, as TIF_SaveCvtJPEG does with an open file.
int32_t reencode_open(TIFF* src, const std::string& out) {
  TIFFChartDirExt* ext = TIFFGetChartDirExt(src);
  VLChartFileSource source{2, nullptr, ext, 2, nullptr, src};
  std::vector<uint8_t> palette(4 * 256, 0);
  VLWriteRequest request = vltest::writer::chart_copy_request(out, palette.data(), source);
  ::TIFFGetField(src, TIFFTAG_IMAGEWIDTH, &request.width);
  ::TIFFGetField(src, TIFFTAG_IMAGELENGTH, &request.height);
  request.samplesPerPixel = 3;
  request.bitsPerSample = 8;
  request.compression = COMPRESSION_PACKBITS;
  return TIF_WriteFile(&request, 0);
}

// Workers read the source through handles of their own on its path: a file put in its place after it was opened
// (or none there any more) is never read; the tiles then come from the open file on one thread.
TEST(WriterThreads, AReplacedSourceFileIsNotReadByTheWorkers) {
  ScratchDir dir("tiff60vl_writer_threads_replaced");
  const std::string chart = dir.file("chart.tif"), other = dir.file("other.tif");
  write_rgb_chart(chart, 300, 200);
  const ThreadCount threads(1);
  TIFF* src = vl::TIFFOpen(chart.c_str(), "ru");
  ASSERT_NE(src, nullptr);
  // The output names itself in its description: every write goes to the same name.
  const std::string out = dir.file("out.tif");
  ASSERT_EQ(reencode_open(src, out), 0) << RetrieveTIFFErrorString(nullptr);
  const std::string one = vltest::writer::file_bytes(out);
  // Another chart of the same size, different pixels, renamed over the open one's path.
  std::vector<uint8_t> bmp = make_bitmap(300, 200, 24);
  TAPPL_REFPOINT points[] = {{43.0, -70.0, 0, 0}, {42.9, -69.9, 200, 300}};
  ASSERT_EQ(TIF_Save_Tiled(other.c_str(), bmp.data(), bmp.size(), -1, 8, 0, nullptr, 2, 0, points, 80000, 5, 300, 32,
                           32, 9102, 1),
            0);
  std::filesystem::rename(other, chart);
  threads.set(4);
  ASSERT_EQ(reencode_open(src, out), 0) << RetrieveTIFFErrorString(nullptr);
  EXPECT_TRUE(vltest::writer::file_bytes(out) == one) << "replaced";
  std::filesystem::remove(chart);
  ASSERT_EQ(reencode_open(src, out), 0) << RetrieveTIFFErrorString(nullptr);
  EXPECT_TRUE(vltest::writer::file_bytes(out) == one) << "removed";
  vl::TIFFClose(src);
}

// Codecs with a large context compress on fewer workers than there are, so that a write stays within 64 MiB
// and 4 MiB per worker; those whose encoder is little more than its tile's buffers use every worker.
TEST(WriterThreads, EncodersRunAtOnceOnlyAsFarAsTheirContextsFitTheAllowance) {
  constexpr uint64_t kMiB = 1024 * 1024, tile = 256 * 256 * 3;
  struct Codec {
    const char* name;
    uint16_t compression;
    int level;
    bool small;
  };
  const Codec codecs[] = {
      {"none", COMPRESSION_NONE, -1, true},        {"lzw", COMPRESSION_LZW, -1, true},
      {"packbits", COMPRESSION_PACKBITS, -1, true}, {"jpeg", COMPRESSION_JPEG, -1, true},
      {"deflate", COMPRESSION_ADOBE_DEFLATE, -1, true}, {"deflate 1", COMPRESSION_ADOBE_DEFLATE, 1, true},
      {"deflate 12", COMPRESSION_ADOBE_DEFLATE, 12, false}, {"zstd 1", COMPRESSION_ZSTD, 1, true},
      {"zstd", COMPRESSION_ZSTD, 9, false},       {"zstd 19", COMPRESSION_ZSTD, 19, false},
      {"zstd 22", COMPRESSION_ZSTD, 22, false},   {"lzma", COMPRESSION_LZMA, 6, false},
      {"lzma 9", COMPRESSION_LZMA, 9, false},     {"webp", COMPRESSION_WEBP, -1, false},
  };
  for (const Codec& c : codecs) {
    const uint64_t bytes = vl::encoder_bytes(c.compression, c.level, tile);
    EXPECT_EQ(vl::concurrent_encoders(bytes, tile, 1), 1u) << c.name;
    for (const uint32_t workers : {2u, 8u, 15u, 64u}) {
      const uint32_t n = vl::concurrent_encoders(bytes, tile, workers);
      EXPECT_GE(n, 1u) << c.name;
      EXPECT_LE(n, workers) << c.name;
      if (c.small) {
        EXPECT_EQ(n, workers) << c.name << " on " << workers;
      } else if (n > 1) {
        // Their contexts and the rest of the program (under 24 MiB, and 1 MiB per worker) fit the allowance.
        EXPECT_LE(n * bytes + 24 * kMiB + workers * kMiB, 64 * kMiB + 4 * kMiB * workers) << c.name;
      }
    }
  }
  // The default ZSTD level and LZMA preset keep several encoders busy on a machine of 15 threads.
  EXPECT_GE(vl::concurrent_encoders(vl::encoder_bytes(COMPRESSION_ZSTD, 9, tile), tile, 15), 4u);
  EXPECT_GE(vl::concurrent_encoders(vl::encoder_bytes(COMPRESSION_LZMA, 6, tile), tile, 15), 3u);
  // The unset level is the codec's default.
  EXPECT_EQ(vl::encoder_bytes(COMPRESSION_ZSTD, 0, tile), vl::encoder_bytes(COMPRESSION_ZSTD, 9, tile));
  EXPECT_EQ(vl::encoder_bytes(COMPRESSION_LZMA, -1, tile), vl::encoder_bytes(COMPRESSION_LZMA, 6, tile));
  // A larger tile makes an encoder larger.
  EXPECT_GT(vl::encoder_bytes(COMPRESSION_LZMA, 6, 4 * tile), vl::encoder_bytes(COMPRESSION_LZMA, 6, tile));
}

TEST(WriterThreads, TheCountComesFromTheCallerTheEnvironmentOrTheMachine) {
  const ThreadCount threads(0);
  const int32_t machine = static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
  const char* env = std::getenv("TIFF60VL_THREADS");
  const std::string saved = env != nullptr ? env : "";
  ::unsetenv("TIFF60VL_THREADS");
  EXPECT_EQ(TIF_GetWriterThreads(), machine);
  ::setenv("TIFF60VL_THREADS", "3", 1);
  EXPECT_EQ(TIF_GetWriterThreads(), 3);
  ::setenv("TIFF60VL_THREADS", "three", 1);
  EXPECT_EQ(TIF_GetWriterThreads(), machine);
  // The settings file, below the environment.
  ScratchDir dir("tiff60vl_writer_threads_settings");
  const char* settings = std::getenv("TIFF60VL_SETTINGS");
  const std::string saved_settings = settings != nullptr ? settings : "";
  { std::ofstream(dir.file("settings.ini")) << "[TIFF60VL]\nThreads=5\n"; }
  ::setenv("TIFF60VL_SETTINGS", dir.file("settings.ini").c_str(), 1);
  EXPECT_EQ(TIF_GetWriterThreads(), 5);
  if (settings != nullptr) ::setenv("TIFF60VL_SETTINGS", saved_settings.c_str(), 1); else ::unsetenv("TIFF60VL_SETTINGS");
  ::setenv("TIFF60VL_THREADS", "3", 1);
  EXPECT_EQ(TIF_SetWriterThreads(2), 2);
  EXPECT_EQ(TIF_SetWriterThreads(0), 3);
  if (env != nullptr) ::setenv("TIFF60VL_THREADS", saved.c_str(), 1); else ::unsetenv("TIFF60VL_THREADS");
}

}  // namespace
