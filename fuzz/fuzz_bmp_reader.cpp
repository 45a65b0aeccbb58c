// Parses arbitrary bytes as a BMP file the way the library reads a save's image.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include <tiff60vl/apps_save.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A block of exactly the input's size, so that the sanitizer sees any read past its end.
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[size > 0 ? size : 1]);
  if (size > 0) std::memcpy(bytes.get(), data, size);
  vl::PackedBitmap bitmap;
  std::string error;
  vl::parseBmp(bytes.get(), size, bitmap, error);
  return 0;
}
