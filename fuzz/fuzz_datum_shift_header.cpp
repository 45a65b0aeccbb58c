// Fuzzes the datum-shift file header scan with arbitrary bytes and both separators.
#include <cstddef>
#include <cstdint>
#include <span>

#include "georef/datum.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the terminator and separator; the rest is the file.
  const char terminator = (data[0] & 1) != 0 ? ';' : '\0';
  const char separator = (data[0] & 2) != 0 ? '=' : ':';
  const std::span<const char> bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  vl::ShiftFileHeader header;
  if (vl::ScanDatumShiftHeader(bytes, terminator, separator, header)) {
    if (header.dataOffset < 0 || static_cast<size_t>(header.dataOffset) > bytes.size() || header.dataLines < 0) {
      __builtin_trap();
    }
  }
  return 0;
}
