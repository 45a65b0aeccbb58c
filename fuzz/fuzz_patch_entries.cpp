// Reads the directory entries and values of arbitrary bytes as tiff60vl patch and dir --json do.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "apps/tiff_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A block of exactly the input's size, so that the sanitizer sees any read past its end.
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[size > 0 ? size : 1]);
  if (size > 0) std::memcpy(bytes.get(), data, size);
  std::vector<vl::TiffEntry> entries;
  std::string error;
  std::vector<double> values;
  std::string text;
  for (int index : {0, 1, 7}) {
    if (!vl::readTiffEntries(bytes.get(), size, index, entries, error)) continue;
    for (const auto& e : entries) vl::readTiffValues(bytes.get(), size, e, 64, values, text);
  }
  return 0;
}
