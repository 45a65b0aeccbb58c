// Checks patches of every tag of arbitrary bytes as tiff60vl patch does before it writes anything.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include <tiff60vl/tifflayer.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A block of exactly the input's size, so that the sanitizer sees any read past its end.
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[size > 0 ? size : 1]);
  if (size > 0) std::memcpy(bytes.get(), data, size);
  char reason[64];
  double stored = 0;
  for (const uint32_t tag : {256u, 274u, 282u, 296u, 33550u, 34968u, 65535u})
    for (const double value : {0.0, 1.0, 1e-10, 150.5, -3.0, 1e40})
      for (const int index : {0, 1, 9}) TIF_CheckTagPatch(bytes.get(), size, index, tag, value, &stored, reason, sizeof reason);
  return 0;
}
