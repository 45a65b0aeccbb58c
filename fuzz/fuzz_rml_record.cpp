// Fuzz target: arbitrary bytes as the raw header record of an RML chart; a header or null with the reason.
#include <tiff60vl/frame.h>
#include <tiff60vl/header.h>
#include <tiff60vl/import.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "header/header_memory.h"
#include "header_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  for (int32_t format : {SRC_RML, SRC_PCX}) {
    VLRmlRequest request{size ? bytes.data() : nullptr, size, "chart.rml", format};
    Reset_TIFFErrorString();
    auto* h = static_cast<VelmoraPrivHeaders*>(SetupVelmoraHeader(&request, format));
    if (h == nullptr) {
      if (RetrieveTIFFErrorString(nullptr)[0] == '\0') __builtin_trap();
      continue;
    }
    if (h == reinterpret_cast<VelmoraPrivHeaders*>(~uintptr_t{0})) __builtin_trap();
    TrapUnlessStorable(h, static_cast<uint32_t>(vl::headerBlockExtent(h)));
    FreeVelmoraHeaderMem(h);
  }
  return 0;
}
