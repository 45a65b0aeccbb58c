// Parses arbitrary bytes as a BMP file the way tiff60vl save reads its image.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "../tools/tiff60vl/bmp_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A block of exactly the input's size, so that the sanitizer sees any read past its end.
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[size > 0 ? size : 1]);
  if (size > 0) std::memcpy(bytes.get(), data, size);
  vlcli::PackedBitmap bitmap;
  std::string error;
  vlcli::parseBmp(bytes.get(), size, bitmap, error);
  return 0;
}
