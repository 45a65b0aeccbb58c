// Stands in for the NVX chart import until it lands: no header is built from an NVX request yet.
#include <tiff60vl/export.h>

#include "import/qar_state.h"

namespace {
// "NVX software error": the request is well formed, but this build cannot import it yet.
constexpr int32_t kImportMissing = -8;
}  // namespace

extern "C" void* SetupVLHeaderFromNVX(void* /*request*/) {
  vl::setQarParsingStatus(kImportMissing);
  return nullptr;
}
