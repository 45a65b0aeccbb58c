// Fuzz target: arbitrary bytes as a photo description file; a header (checked through its stored form) or
// null with the reason in the last-error text.
#include <tiff60vl/frame.h>
#include <tiff60vl/header.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "header/header_memory.h"
#include "header_checks.h"

#include "import/builders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  std::vector<uint8_t> bytes(data, data + size);  // exactly their size, so a read past them is caught
  Reset_TIFFErrorString();
  auto* h = static_cast<VelmoraPrivHeaders*>(
      vl::buildFromPhotoBytes(size ? bytes.data() : nullptr, size, "photo.oph", 8, nullptr));
  if (h == nullptr) {
    if (RetrieveTIFFErrorString(nullptr)[0] == '\0') __builtin_trap();  // refused without a reason
    return 0;
  }
  if (h == reinterpret_cast<VelmoraPrivHeaders*>(~uintptr_t{0})) __builtin_trap();
  TrapUnlessStorable(h, static_cast<uint32_t>(vl::headerBlockExtent(h)));
  FreeVelmoraHeaderMem(h);
  return 0;
}
