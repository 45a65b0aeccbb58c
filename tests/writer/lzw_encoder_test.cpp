// Our LZW encoder against libtiff's: the same bytes for every input, and used only where they are the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <tiffio.h>

#include <tiff60vl/tiff60vl.h>

#include "writer/lzw_encoder.h"
#include "writer/tile_check.h"
#include "writer/writer_support.h"

namespace {

// A TIFF file in memory, for libtiff's own coding of a strip.
struct MemoryFile {
  // Holds the file image as libtiff lays it down. The callbacks reach it through the handle, so
  // strip offsets reported by libtiff index straight into this vector.
  std::vector<uint8_t> bytes;
  // Shared by write and seek: libtiff seeks first and then writes from here.
  uint64_t pos = 0;
  // The handle is the client pointer given to TIFFClientOpen, so the MemoryFile must stay in place
  // and outlive the TIFF opened on it.
  static MemoryFile& of(thandle_t h) { return *static_cast<MemoryFile*>(h); }
  // Reports no bytes, which is enough because the handles here are opened in write modes only.
  static tmsize_t read(thandle_t, void*, tmsize_t) { return 0; }
  static tmsize_t write(thandle_t h, void* data, tmsize_t n) {
    MemoryFile& f = of(h);
    // Grows only when the write runs past the end. Overwriting earlier bytes, as when libtiff
    // patches an offset in the header, keeps the size, and a gap left by a seek past the end is
    // filled with zeros.
    if (f.bytes.size() < f.pos + static_cast<uint64_t>(n)) f.bytes.resize(f.pos + static_cast<uint64_t>(n));
    std::memcpy(f.bytes.data() + f.pos, data, static_cast<size_t>(n));
    f.pos += static_cast<uint64_t>(n);
    return n;
  }
  static toff_t seek(thandle_t h, toff_t offset, int whence) {
    MemoryFile& f = of(h);
    // The offset is unsigned, so a negative relative move arrives as a huge number and the 64-bit
    // sum wraps round to the intended position.
    f.pos = whence == SEEK_SET ? offset : whence == SEEK_CUR ? f.pos + offset : f.bytes.size() + offset;
    return f.pos;
  }
  static int close(thandle_t) { return 0; }
  static toff_t size(thandle_t h) { return of(h).bytes.size(); }
  // Returning 0 tells libtiff that the file cannot be mapped, so unmap has nothing to undo.
  static int map(thandle_t, void**, toff_t*) { return 0; }
  static void unmap(thandle_t, void*, toff_t) {}
};

// A handle writing an image of width x rows samples of `bits` bits into `file`, with the given coding.
TIFF* open_memory(MemoryFile& file, const char* mode, uint32_t width, uint32_t rows, uint16_t bits,
                  uint16_t compression, uint16_t predictor, uint16_t fill) {
  // The TIFF keeps the address of file, so the caller must clean up the handle before file goes
  // out of scope.
  TIFF* tif = TIFFClientOpen("lzw test", mode, &file, MemoryFile::read, MemoryFile::write, MemoryFile::seek,
                             MemoryFile::close, MemoryFile::size, MemoryFile::map, MemoryFile::unmap);
  if (tif == nullptr) return nullptr;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, rows);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  // All rows in one strip, so strip 0 is the whole image and its coded bytes are a single LZW
  // stream.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rows);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
  // The predictor tag belongs to the codec and is known to libtiff only once the compression has
  // been set, so this must follow the line above.
  if (predictor != PREDICTOR_NONE) TIFFSetField(tif, TIFFTAG_PREDICTOR, predictor);
  TIFFSetField(tif, TIFFTAG_FILLORDER, fill);
  return tif;
}

// libtiff's LZW coding of the bytes as one strip.
std::vector<uint8_t> libtiff_lzw(const std::vector<uint8_t>& in) {
  // The input becomes an image one row high with a sample for each byte: 5000 bytes make a 5000 x
  // 1 image of 8 bits. No row padding or sample order can then alter what the coder sees. A failed
  // open or write gives an empty result.
  MemoryFile file;
  TIFF* tif = open_memory(file, "w", static_cast<uint32_t>(in.size()), 1, 8, COMPRESSION_LZW, PREDICTOR_NONE,
                          FILLORDER_MSB2LSB);
  if (tif == nullptr) return {};
  // libtiff takes a non-const buffer and may change it in place, so it gets a copy and the
  // caller's input stays fit for our encoder.
  std::vector<uint8_t> copy = in;
  std::vector<uint8_t> out;
  if (TIFFWriteEncodedStrip(tif, 0, copy.data(), static_cast<tmsize_t>(copy.size())) >= 0) {
    // The write has already passed the coded bytes to the callbacks, and the handle knows their
    // place, so they can be cut out of the memory file before any directory is written.
    const uint64_t at = TIFFGetStrileOffset(tif, 0), count = TIFFGetStrileByteCount(tif, 0);
    out.assign(file.bytes.begin() + static_cast<std::ptrdiff_t>(at),
               file.bytes.begin() + static_cast<std::ptrdiff_t>(at + count));
  }
  // Cleaning up flushes what is pending through the callbacks, so file must still be alive here.
  // Unlike TIFFClose, it does not call the close callback.
  TIFFCleanup(tif);
  return out;
}

// The encoder comes in by reference so that whatever state one input leaves in it meets the next
// input.
std::vector<uint8_t> ours(vl::LzwEncoder& encoder, const std::vector<uint8_t>& in) {
  std::vector<uint8_t> out{1, 2, 3};  // replaced, not appended to
  encoder.encode(in.data(), in.size(), out);
  return out;
}

TEST(LzwEncoder, EveryLengthOfRandomBytesCodesAsLibtiffCodesIt) {
  // Random bytes add a table entry nearly every byte: the lengths up to 5000 end the input at every code
  // width and at every table size, the one before the table is full included.
  std::mt19937 random(23);
  // Codes 258 to 4095 leave room for some 3800 strings, so 5000 bytes with hardly a repeat fill
  // the table once and run on into a fresh one.
  std::vector<uint8_t> bytes(5000);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  vl::LzwEncoder encoder;  // one encoder for all, as a worker keeps it from unit to unit
  for (size_t n = 1; n <= bytes.size(); ++n) {
    const std::vector<uint8_t> in(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    // Stops at the first difference, which is also the shortest failing input, instead of
    // reporting thousands of longer ones.
    ASSERT_EQ(ours(encoder, in), libtiff_lzw(in)) << n << " bytes";
  }
}

TEST(LzwEncoder, ImagesOfEveryKindCodeAsLibtiffCodesThem) {
  std::mt19937 random(7);
  struct Case {
    const char* name;
    size_t size;
    // Called once for each byte with i rising from 0, so a generator may carry state from one call
    // to the next. A plain function pointer, so the lambdas cannot capture.
    uint8_t (*byte)(size_t i, std::mt19937& random);
  };
  const Case cases[] = {
      {"one colour: the longest strings, the table filling again and again", 1 << 20,
       [](size_t, std::mt19937&) -> uint8_t { return 200; }},
      {"a chart tile of RGB pixels", 256 * 256 * 3,
       [](size_t i, std::mt19937&) -> uint8_t {
         // A row is 256 pixels of 3 bytes, 768 in all. Byte 1000 is the second channel of pixel
         // 333, so x = 77 and y = 1, and its value is (77 ^ 1) >> 3 = 9. The third channel is a
         // checkerboard of 60 and 180 in squares of 64 pixels.
         const size_t x = i / 3 % 256, y = i / 768;
         return static_cast<uint8_t>(i % 3 == 0 ? x / 7 + y / 13 : i % 3 == 1 ? (x ^ y) >> 3 : ((x / 64 + y / 64) & 1) * 120 + 60);
       }},
      {"runs, then noise: the ratio falls and the table is cleared early", 400000,
       [](size_t i, std::mt19937& r) -> uint8_t {
         // Runs of 40 equal bytes over five values up to 150000, then noise up to 300000, then a
         // slow ramp that moves one step every three bytes.
         return static_cast<uint8_t>(i < 150000 ? i / 40 % 5 : i < 300000 ? r() : i / 3);
       }},
      {"noise in runs of four", 300000,
       [](size_t i, std::mt19937& r) -> uint8_t {
         // Static because the value must last for four calls. Index 0 draws a new one, so nothing
         // is carried over from an earlier use.
         static uint8_t last = 0;
         if (i % 4 == 0) last = static_cast<uint8_t>(r() % 16);
         return last;
       }},
      {"a single byte", 1, [](size_t, std::mt19937&) -> uint8_t { return 9; }},
      {"a strip of 2 MiB of rows that differ", size_t{2} << 20,
       [](size_t i, std::mt19937&) -> uint8_t { return static_cast<uint8_t>((i / 4096) * 37 + i % 61); }},
  };
  vl::LzwEncoder encoder;
  for (const Case& c : cases) {
    std::vector<uint8_t> in(c.size);
    // The cases draw from one generator in turn, so adding or moving a noisy case changes the
    // bytes of the noisy cases after it.
    for (size_t i = 0; i < in.size(); ++i) in[i] = c.byte(i, random);
    const std::vector<uint8_t> theirs = libtiff_lzw(in);
    // An empty vector means that libtiff failed to code the input, which is told apart here from
    // two codings that differ.
    ASSERT_FALSE(theirs.empty()) << c.name;
    EXPECT_EQ(ours(encoder, in), theirs) << c.name;
  }
  // Stretches of 2000 to 32000 bytes that compress better or worse than the one before: the ratio checks clear
  // the table at places that move with every byte of the check interval.
  for (unsigned seed = 1; seed <= 24; ++seed) {
    // A generator for each seed keeps the inputs independent of each other, whatever number of
    // seeds is run.
    std::mt19937 stretches(seed);
    std::vector<uint8_t> in(200000);
    // The inner loop advances i. A stretch has at least 2000 bytes, so the loop always moves on,
    // and the last stretch is cut at the end of the buffer.
    for (size_t i = 0; i < in.size();) {
      const size_t length = 2000 + stretches() % 30000;
      // About half of the stretches use 1 to 4 byte values and compress well, the others up to
      // 200. Each value is held for a run of 1 to 30 bytes.
      const unsigned alphabet = 1 + stretches() % ((stretches() % 2) != 0 ? 4 : 200), run = 1 + stretches() % 30;
      uint8_t v = 0;
      for (size_t k = 0; k < length && i < in.size(); ++k, ++i) {
        if (k % run == 0) v = static_cast<uint8_t>(stretches() % alphabet);
        in[i] = v;
      }
    }
    EXPECT_EQ(ours(encoder, in), libtiff_lzw(in)) << "stretches, seed " << seed;
  }
}

TEST(LzwEncoder, TakesOverOnlyWhereLibtiffCodesTheSameBytes) {
  struct Case {
    const char* name;
    const char* mode;
    uint16_t bits, compression, predictor, fill;
    // The answer expected from lzw_encodes_alike: true only where libtiff hands the caller's bytes
    // to the LZW coder unchanged and stores the codes as they come.
    bool alike;
  };
  // Single bytes have no byte order, so a big-endian file matters only for 16-bit samples. The two
  // 16-bit rows assume a little-endian machine, where "wl" needs no swapping and "wb" does.
  const Case cases[] = {
      {"8-bit LZW", "w", 8, COMPRESSION_LZW, PREDICTOR_NONE, FILLORDER_MSB2LSB, true},
      {"16-bit LZW in the machine's order", "wl", 16, COMPRESSION_LZW, PREDICTOR_NONE, FILLORDER_MSB2LSB, true},
      {"8-bit LZW big-endian", "wb", 8, COMPRESSION_LZW, PREDICTOR_NONE, FILLORDER_MSB2LSB, true},
      {"16-bit LZW big-endian: samples swapped before coding", "wb", 16, COMPRESSION_LZW, PREDICTOR_NONE,
       FILLORDER_MSB2LSB, false},
      {"LZW with the horizontal predictor", "w", 8, COMPRESSION_LZW, PREDICTOR_HORIZONTAL, FILLORDER_MSB2LSB, false},
      {"LZW with bits in reverse order", "w", 8, COMPRESSION_LZW, PREDICTOR_NONE, FILLORDER_LSB2MSB, false},
      {"Deflate", "w", 8, COMPRESSION_ADOBE_DEFLATE, PREDICTOR_NONE, FILLORDER_MSB2LSB, false},
  };
  for (const Case& c : cases) {
    MemoryFile file;
    // No pixels are written: the question is put to a handle that only has its tags set.
    TIFF* tif = open_memory(file, c.mode, 64, 4, c.bits, c.compression, c.predictor, c.fill);
    ASSERT_NE(tif, nullptr) << c.name;
    EXPECT_EQ(vl::lzw_encodes_alike(tif), c.alike) << c.name;
    TIFFCleanup(tif);
  }
}

// The bytes libtiff codes for one unit of `file` (a tile, or strip `unit`) holding `pixels`: a handle in memory
// with the file's coding tags, an image of that one unit.
std::vector<uint8_t> libtiff_unit(TIFF* file, uint32_t unit, std::vector<uint8_t> pixels) {
  // Tags absent from the file keep these starting values or get libtiff's defaults.
  uint32_t width = 0, length = 0, tile_width = 0, tile_length = 0, rows_per_strip = 0;
  uint16_t bits = 8, samples = 1, predictor = PREDICTOR_NONE;
  TIFFGetField(file, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(file, TIFFTAG_IMAGELENGTH, &length);
  TIFFGetFieldDefaulted(file, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(file, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(file, TIFFTAG_PREDICTOR, &predictor);
  const bool tiled = TIFFIsTiled(file) != 0;
  uint32_t unit_width = width, unit_rows = 0;
  if (tiled) {
    TIFFGetField(file, TIFFTAG_TILEWIDTH, &tile_width);
    TIFFGetField(file, TIFFTAG_TILELENGTH, &tile_length);
    // Tiles at the right and bottom edges are stored at full size with padding, so a tile always
    // has all its rows, unlike the last strip.
    unit_width = tile_width;
    unit_rows = tile_length;
  } else {
    TIFFGetFieldDefaulted(file, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
    // The last strip holds only the rows that remain: with 203 rows in strips of 64, strip 3 has
    // 203 - 192 = 11. The unit must lie within the image, or the unsigned subtraction wraps.
    unit_rows = std::min(rows_per_strip, length - unit * rows_per_strip);
  }
  MemoryFile memory;
  TIFF* tif = TIFFClientOpen("libtiff unit", "w", &memory, MemoryFile::read, MemoryFile::write, MemoryFile::seek,
                             MemoryFile::close, MemoryFile::size, MemoryFile::map, MemoryFile::unmap);
  if (tif == nullptr) return {};
  // The horizontal predictor subtracts the pixel to the left, row by row and channel by channel,
  // so width and samples must match the file's unit for the coded bytes to agree.
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, unit_width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, unit_rows);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  if (predictor != PREDICTOR_NONE) TIFFSetField(tif, TIFFTAG_PREDICTOR, predictor);
  if (tiled) {
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, tile_width);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, tile_length);
  } else {
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, unit_rows);
  }
  std::vector<uint8_t> out;
  const auto n = static_cast<tmsize_t>(pixels.size());
  // The unit is number 0 here whatever its number in the file, since this image consists of it
  // alone.
  if ((tiled ? TIFFWriteEncodedTile(tif, 0, pixels.data(), n) : TIFFWriteEncodedStrip(tif, 0, pixels.data(), n)) >= 0) {
    const uint64_t at = TIFFGetStrileOffset(tif, 0), count = TIFFGetStrileByteCount(tif, 0);
    out.assign(memory.bytes.begin() + static_cast<std::ptrdiff_t>(at),
               memory.bytes.begin() + static_cast<std::ptrdiff_t>(at + count));
  }
  TIFFCleanup(tif);
  return out;
}

// The writer's LZW files, in tiles and in strips, with and without the horizontal predictor, on one thread and
// on several: every unit is the bytes libtiff codes for its pixels, and libtiff decodes it to those pixels.
TEST(LzwEncoder, TheWriterCodesEveryUnitAsLibtiffCodesIt) {
  vltest::writer::ScratchDir dir("tiff60vl_lzw_units");
  struct Case {
    int bits, tile, predictor, threads;
  };
  const Case cases[] = {{24, 32, 1, 1}, {24, 32, 1, 4}, {24, 0, 1, 4}, {24, 0, 1, 1}, {24, 32, 2, 4},
                        {24, 0, 2, 4},  {8, 48, 1, 4},  {8, 0, 1, 4},  {8, 48, 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.bits << " bits, tile " << c.tile << ", predictor " << c.predictor << ", "
                                      << c.threads << " threads");
    // 301 x 203 is no multiple of 32 or 48, so edge tiles are partly padding: tiles of 32 make 10
    // columns and 7 rows, 70 units.
    const auto bmp = vltest::writer::make_bitmap(301, 203, c.bits);
    // The palette takes 256 x 4 = 1024 bytes after the 40-byte header, so 8-bit pixels start at
    // byte 1064 and 24-bit ones at byte 40.
    const uint32_t entries = c.bits == 8 ? 256 : 0;
    const std::string out = dir.file("lzw.tif");
    VLWriteRequest request{};
    request.path = out.c_str();
    request.pixels = bmp.data() + 40 + 4 * entries;
    request.palette = entries > 0 ? bmp.data() + 40 : nullptr;
    request.paletteLayout = TIFFPaletteBGRPad;
    request.width = 301;
    request.height = 203;
    request.tileWidth = request.tileLength = c.tile;
    request.samplesPerPixel = c.bits == 24 ? 3 : 1;
    request.bitsPerSample = 8;
    request.compression = COMPRESSION_LZW;
    request.xResolution = request.yResolution = 300;
    request.layout = c.tile > 0 ? 1 : 2;
    VLWriteOptions options{};
    options.predictor = c.predictor;
    ASSERT_EQ(TIF_SetWriteOptions(&options), 0);
    TIF_SetWriterThreads(c.threads);
    const int32_t written = TIF_WriteFile(&request, 0);
    // The thread count and the options are set outside the request and would carry over to later
    // writes. Both are put back before the result is asserted, because a failing ASSERT leaves the
    // test at once.
    TIF_SetWriterThreads(0);
    TIF_SetWriteOptions(nullptr);
    ASSERT_EQ(written, 0) << RetrieveTIFFErrorString(nullptr);

    TIFF* file = vltest::writer::open_plain(out);
    ASSERT_NE(file, nullptr);
    const bool tiled = TIFFIsTiled(file) != 0;
    const uint32_t units = tiled ? TIFFNumberOfTiles(file) : TIFFNumberOfStrips(file);
    // With several units, there is work to share between threads and a first, a middle and a last
    // unit to compare.
    ASSERT_GT(units, 2u);
    for (uint32_t u = 0; u < units; ++u) {
      const auto stored = static_cast<size_t>(TIFFGetStrileByteCount(file, u));
      std::vector<uint8_t> raw(stored), pixels(static_cast<size_t>(tiled ? TIFFTileSize(file) : TIFFStripSize(file)));
      // The raw read gives the stored codes without decoding, as the reference for the comparison
      // below.
      ASSERT_EQ(tiled ? TIFFReadRawTile(file, u, raw.data(), static_cast<tmsize_t>(stored))
                      : TIFFReadRawStrip(file, u, raw.data(), static_cast<tmsize_t>(stored)),
                static_cast<tmsize_t>(stored));
      const tmsize_t decoded = tiled ? TIFFReadEncodedTile(file, u, pixels.data(), static_cast<tmsize_t>(pixels.size()))
                                     : TIFFReadEncodedStrip(file, u, pixels.data(), static_cast<tmsize_t>(pixels.size()));
      ASSERT_GT(decoded, 0) << "unit " << u;
      // The last strip decodes to fewer bytes than the full strip size. The surplus must go,
      // because libtiff_unit codes exactly as many bytes as the vector holds.
      pixels.resize(static_cast<size_t>(decoded));
      // Shows that the codes are libtiff's for the decoded pixels, not that those pixels are the
      // right ones; that is left to the check against the bitmap after the loop.
      ASSERT_EQ(libtiff_unit(file, u, pixels), raw) << "unit " << u;
    }
    // Closed before the next case writes to the same path.
    TIFFClose(file);
    // And the pixels libtiff decodes are the bitmap's: value x + 2y, stored blue, green, red for 24 bits.
    vltest::writer::expect_every_block_decodes(
        out,
        [&](uint32_t x, uint32_t y) -> std::array<int, 3> {
          // The sums wrap at 256: at x = 255, y = 0, v is 255 and the expected red, green and blue
          // are 1, 0 and 255.
          const int v = static_cast<int>((x + 2 * y) & 0xFF);
          return c.bits == 24 ? std::array<int, 3>{(v + 2) & 0xFF, (v + 1) & 0xFF, v} : std::array<int, 3>{v, 0, 0};
        },
        0);
  }
}

}  // namespace
