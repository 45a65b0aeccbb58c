// The header setup dispatcher; the header builders behind it come later.
#include <tiff60vl/export.h>

extern "C" TIFF60VL_API void* SetupVelmoraHeader(void* /*source*/, int /*format*/) {
  return nullptr;
}
