// Dumps arbitrary bytes as a TIFF directory: every directory index and print mode the first byte picks.
//
// Input: one byte (low 3 bits: directory index 0-7; bit 3: print mode 2 instead of 0), then the file bytes,
// copied into a block of exactly their size so that the sanitizer sees any read past the end.
#include <tiff60vl/diag.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int index = data[0] & 7;
  const int mode = (data[0] & 8) ? 2 : 0;
  const size_t n = size - 1;
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[n > 0 ? n : 1]);
  if (n > 0) std::memcpy(bytes.get(), data + 1, n);
  std::vector<char> text(1 << 16, '\0');
  PrintTifHdr(bytes.get(), n, index, mode, 0, text.data(), text.size(), 0x4949);
  return 0;
}
