// LZW coding of one tile or strip, byte for byte as libtiff's codec codes it.
#include "writer/lzw_encoder.h"

#include <algorithm>

namespace vl {
namespace {

constexpr uint32_t kClear = 256, kEnd = 257, kFirst = 258;
constexpr int kMinBits = 9;
constexpr int kTableFull = 4094;     // the code count at which the table is cleared
constexpr int64_t kCheckGap = 10000;  // input bytes between checks of the compression ratio

// Codes of variable width packed most significant bit first, and the bits written since the last clear.
struct BitPacker {
  uint8_t* op;
  uint64_t data = 0;
  int bits = 0;
  int width = kMinBits;
  int64_t written = 0;

  void put(uint32_t code) {
    data = (data << width) | code;
    bits += width;
    *op++ = static_cast<uint8_t>(data >> (bits - 8));
    bits -= 8;
    if (bits >= 8) {
      *op++ = static_cast<uint8_t>(data >> (bits - 8));
      bits -= 8;
    }
    written += width;
  }
  void finish() {
    if (bits > 0) *op++ = static_cast<uint8_t>(data << (8 - bits));
  }
};

}  // namespace

LzwEncoder::LzwEncoder()
    : next_(new uint16_t[kTableBytes / sizeof(uint16_t)]()), used_(new uint32_t[kTableFull]()) {}

void LzwEncoder::clear() {
  for (uint32_t i = 0; i < used_count_; ++i) next_[used_[i]] = 0;
  used_count_ = 0;
}

void LzwEncoder::encode(const uint8_t* in, size_t size, std::vector<uint8_t>& out) {
  // At most one code of 12 bits per byte, and far fewer clear codes than bytes. The codes go to a buffer kept
  // from unit to unit and then to `out`, which so is never filled with zeros first.
  const size_t most = size * 2 + 16;
  if (most > buffer_size_) {
    buffer_.reset(new uint8_t[most]);
    buffer_size_ = most;
  }
  BitPacker pack{buffer_.get()};
  clear();
  if (size > 0) {
    pack.put(kClear);
    uint32_t ent = in[0];
    int free_ent = kFirst, max_code = (1 << kMinBits) - 1;
    int64_t incount = 1, checkpoint = kCheckGap, ratio = 0;
    // After a clear the next code is 9 bits wide again; the clear itself goes out at the old width.
    auto restart = [&] {
      clear();
      ratio = 0;
      incount = 0;
      pack.written = 0;
      free_ent = kFirst;
      pack.put(kClear);
      pack.width = kMinBits;
      max_code = (1 << kMinBits) - 1;
    };
    for (size_t i = 1; i < size; ++i) {
      const uint32_t c = in[i];
      ++incount;
      // By byte, then prefix: the strings a picture repeats meet in fewer cache lines so.
      const uint32_t key = c << 12 | ent;
      if (const uint16_t child = next_[key]; child != 0) {
        ent = child;
        continue;
      }
      pack.put(ent);
      ent = c;
      next_[key] = static_cast<uint16_t>(free_ent++);
      used_[used_count_++] = key;
      if (free_ent == kTableFull) {
        restart();
      } else if (free_ent > max_code) {
        ++pack.width;
        max_code = (1 << pack.width) - 1;
      } else if (incount >= checkpoint) {
        // The ratio of bytes in to bits out, in 24.8 fixed point, with libtiff's guard against overflow.
        checkpoint = incount + kCheckGap;
        int64_t rate = 0;
        if (incount > 0x007fffff) {
          rate = pack.written >> 8;
          rate = rate == 0 ? 0x7fffffff : incount / rate;
        } else {
          rate = (incount << 8) / pack.written;
        }
        if (rate <= ratio) {
          restart();
        } else {
          ratio = rate;
        }
      }
    }
    // The last string, and the width its table entry would take for the end code.
    pack.put(ent);
    ++free_ent;
    if (free_ent == kTableFull) {
      pack.put(kClear);
      pack.width = kMinBits;
    } else if (free_ent > max_code) {
      ++pack.width;
    }
  }
  pack.put(kEnd);
  pack.finish();
  out.assign(buffer_.get(), pack.op);
}

bool lzw_encodes_alike(TIFF* out) {
  uint16_t compression = 0, predictor = PREDICTOR_NONE, fill = FILLORDER_MSB2LSB, bits = 1;
  ::TIFFGetFieldDefaulted(out, TIFFTAG_COMPRESSION, &compression);
  if (compression != COMPRESSION_LZW) return false;
  ::TIFFGetFieldDefaulted(out, TIFFTAG_PREDICTOR, &predictor);
  ::TIFFGetFieldDefaulted(out, TIFFTAG_FILLORDER, &fill);
  ::TIFFGetFieldDefaulted(out, TIFFTAG_BITSPERSAMPLE, &bits);
  // libtiff swaps samples wider than a byte into the file's order before it codes them.
  return predictor == PREDICTOR_NONE && fill == FILLORDER_MSB2LSB && (bits <= 8 || !TIFFIsByteSwapped(out));
}

}  // namespace vl
