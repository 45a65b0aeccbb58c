// Start-up and shut-down of the library and its two companion libraries.
#include <tiff60vl/frame.h>
#include <tiff60vl/import.h>

#include "companions/datum/datum_library.h"
#include "companions/qar/qar_library.h"
#include "frame/frame_settings.h"
#include "georef/old_datum_names.h"

namespace {
// The 32-bit code by which the maker's own applications identify themselves (a build setting).
constexpr int32_t kApplicationCode = static_cast<int32_t>(TIFF60VL_APPLICATION_CODE);
}  // namespace

namespace vl {
int32_t applicationCode() {
  return kApplicationCode;
}
}  // namespace vl

extern "C" {

int32_t TIFLib_Init(int32_t applicationCode) {
  vl::datumlib::vlDatumLibStartup(0);
  if (applicationCode == kApplicationCode) vl::noteKnownApplication();
  int32_t started = vl::qarlib::vlQarLibStartup(0);
  int32_t version[4];
  vl::qarlib::vlQarLibVersion(&version[0], &version[1], &version[2], &version[3]);
  return started;
}

int32_t TIFLib_Exit(void) {
  vl::datumlib::vlDatumLibShutdown();
  vl::releaseOldDatumNameList();
  return ReleaseCorrectionResources();
}

}  // extern "C"
