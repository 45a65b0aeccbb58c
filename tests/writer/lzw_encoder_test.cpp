// Our LZW encoder against libtiff's: the same bytes for every input, and used only where they are the same.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <tiffio.h>

#include "writer/lzw_encoder.h"

namespace {

// A TIFF file in memory, for libtiff's own coding of a strip.
struct MemoryFile {
  std::vector<uint8_t> bytes;
  uint64_t pos = 0;
  static MemoryFile& of(thandle_t h) { return *static_cast<MemoryFile*>(h); }
  static tmsize_t read(thandle_t, void*, tmsize_t) { return 0; }
  static tmsize_t write(thandle_t h, void* data, tmsize_t n) {
    MemoryFile& f = of(h);
    if (f.bytes.size() < f.pos + static_cast<uint64_t>(n)) f.bytes.resize(f.pos + static_cast<uint64_t>(n));
    std::memcpy(f.bytes.data() + f.pos, data, static_cast<size_t>(n));
    f.pos += static_cast<uint64_t>(n);
    return n;
  }
  static toff_t seek(thandle_t h, toff_t offset, int whence) {
    MemoryFile& f = of(h);
    f.pos = whence == SEEK_SET ? offset : whence == SEEK_CUR ? f.pos + offset : f.bytes.size() + offset;
    return f.pos;
  }
  static int close(thandle_t) { return 0; }
  static toff_t size(thandle_t h) { return of(h).bytes.size(); }
  static int map(thandle_t, void**, toff_t*) { return 0; }
  static void unmap(thandle_t, void*, toff_t) {}
};

// A handle writing an image of width x rows samples of `bits` bits into `file`, with the given coding.
TIFF* open_memory(MemoryFile& file, const char* mode, uint32_t width, uint32_t rows, uint16_t bits,
                  uint16_t compression, uint16_t predictor, uint16_t fill) {
  TIFF* tif = TIFFClientOpen("lzw test", mode, &file, MemoryFile::read, MemoryFile::write, MemoryFile::seek,
                             MemoryFile::close, MemoryFile::size, MemoryFile::map, MemoryFile::unmap);
  if (tif == nullptr) return nullptr;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, rows);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rows);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
  if (predictor != PREDICTOR_NONE) TIFFSetField(tif, TIFFTAG_PREDICTOR, predictor);
  TIFFSetField(tif, TIFFTAG_FILLORDER, fill);
  return tif;
}

// libtiff's LZW coding of the bytes as one strip.
std::vector<uint8_t> libtiff_lzw(const std::vector<uint8_t>& in) {
  MemoryFile file;
  TIFF* tif = open_memory(file, "w", static_cast<uint32_t>(in.size()), 1, 8, COMPRESSION_LZW, PREDICTOR_NONE,
                          FILLORDER_MSB2LSB);
  if (tif == nullptr) return {};
  std::vector<uint8_t> copy = in;
  std::vector<uint8_t> out;
  if (TIFFWriteEncodedStrip(tif, 0, copy.data(), static_cast<tmsize_t>(copy.size())) >= 0) {
    const uint64_t at = TIFFGetStrileOffset(tif, 0), count = TIFFGetStrileByteCount(tif, 0);
    out.assign(file.bytes.begin() + static_cast<std::ptrdiff_t>(at),
               file.bytes.begin() + static_cast<std::ptrdiff_t>(at + count));
  }
  TIFFCleanup(tif);
  return out;
}

std::vector<uint8_t> ours(vl::LzwEncoder& encoder, const std::vector<uint8_t>& in) {
  std::vector<uint8_t> out{1, 2, 3};  // replaced, not appended to
  encoder.encode(in.data(), in.size(), out);
  return out;
}

TEST(LzwEncoder, EveryLengthOfRandomBytesCodesAsLibtiffCodesIt) {
  // Random bytes add a table entry nearly every byte: the lengths up to 5000 end the input at every code
  // width and at every table size, the one before the table is full included.
  std::mt19937 random(23);
  std::vector<uint8_t> bytes(5000);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  vl::LzwEncoder encoder;  // one encoder for all, as a worker keeps it from unit to unit
  for (size_t n = 1; n <= bytes.size(); ++n) {
    const std::vector<uint8_t> in(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    ASSERT_EQ(ours(encoder, in), libtiff_lzw(in)) << n << " bytes";
  }
}

TEST(LzwEncoder, ImagesOfEveryKindCodeAsLibtiffCodesThem) {
  std::mt19937 random(7);
  struct Case {
    const char* name;
    size_t size;
    uint8_t (*byte)(size_t i, std::mt19937& random);
  };
  const Case cases[] = {
      {"one colour: the longest strings, the table filling again and again", 1 << 20,
       [](size_t, std::mt19937&) -> uint8_t { return 200; }},
      {"a chart tile of RGB pixels", 256 * 256 * 3,
       [](size_t i, std::mt19937&) -> uint8_t {
         const size_t x = i / 3 % 256, y = i / 768;
         return static_cast<uint8_t>(i % 3 == 0 ? x / 7 + y / 13 : i % 3 == 1 ? (x ^ y) >> 3 : ((x / 64 + y / 64) & 1) * 120 + 60);
       }},
      {"runs, then noise: the ratio falls and the table is cleared early", 400000,
       [](size_t i, std::mt19937& r) -> uint8_t {
         return static_cast<uint8_t>(i < 150000 ? i / 40 % 5 : i < 300000 ? r() : i / 3);
       }},
      {"noise in runs of four", 300000,
       [](size_t i, std::mt19937& r) -> uint8_t {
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
    for (size_t i = 0; i < in.size(); ++i) in[i] = c.byte(i, random);
    const std::vector<uint8_t> theirs = libtiff_lzw(in);
    ASSERT_FALSE(theirs.empty()) << c.name;
    EXPECT_EQ(ours(encoder, in), theirs) << c.name;
  }
}

TEST(LzwEncoder, TakesOverOnlyWhereLibtiffCodesTheSameBytes) {
  struct Case {
    const char* name;
    const char* mode;
    uint16_t bits, compression, predictor, fill;
    bool alike;
  };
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
    TIFF* tif = open_memory(file, c.mode, 64, 4, c.bits, c.compression, c.predictor, c.fill);
    ASSERT_NE(tif, nullptr) << c.name;
    EXPECT_EQ(vl::lzw_encodes_alike(tif), c.alike) << c.name;
    TIFFCleanup(tif);
  }
}

}  // namespace
