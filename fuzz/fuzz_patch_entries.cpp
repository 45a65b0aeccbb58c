// Reads the directory entries of arbitrary bytes the way tiff60vl patch checks a file before writing.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../tools/tiff60vl/tiff_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A block of exactly the input's size, so that the sanitizer sees any read past its end.
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[size > 0 ? size : 1]);
  if (size > 0) std::memcpy(bytes.get(), data, size);
  std::vector<vlcli::TiffEntry> entries;
  std::string error;
  for (int index : {0, 1, 7}) vlcli::readTiffEntries(bytes.get(), size, index, entries, error);
  return 0;
}
