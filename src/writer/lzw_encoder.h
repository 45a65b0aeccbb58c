// LZW coding of one tile or strip on a worker, byte for byte as libtiff's LZW codec codes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <tiffio.h>

namespace vl {

// The code stream of one unit, with libtiff's choices kept exactly: 9- to 12-bit codes, most significant bit
// first, the width growing one code early, a clear code when the table fills and when the compression ratio
// stops improving at a check every 10000 bytes, and the end code last. Only the string table differs: libtiff
// hashes, this one indexes byte and prefix directly, which takes 2 MiB but no search. One instance per thread.
class LzwEncoder {
 public:
  LzwEncoder();
  LzwEncoder(const LzwEncoder&) = delete;
  LzwEncoder& operator=(const LzwEncoder&) = delete;

  // Replaces `out` with the coded bytes of `in`.
  void encode(const uint8_t* in, size_t size, std::vector<uint8_t>& out);

  // Resident bytes of one encoder: its table.
  static constexpr uint64_t kTableBytes = 4096 * 256 * sizeof(uint16_t);

 private:
  void clear();

  std::unique_ptr<uint16_t[]> next_;  // code of byte * 4096 + prefix, 0 when not in the table
  std::unique_ptr<uint32_t[]> used_;  // the entries set since the last clear
  uint32_t used_count_ = 0;
  std::unique_ptr<uint8_t[]> buffer_;  // the codes of the unit being coded
  size_t buffer_size_ = 0;
};

// True when units of `out` are coded by LzwEncoder to the bytes libtiff's own encoder gives: LZW without a
// predictor, bits in the usual order, and no byte swapping of samples before coding.
bool lzw_encodes_alike(TIFF* out);

}  // namespace vl
