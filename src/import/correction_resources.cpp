// Resources of the chart-correction table used by the QAR import.
#include <tiff60vl/import.h>

extern "C" {

// Placeholder: the correction table comes with the QAR import work.
int32_t ReleaseCorrectionResources(void) {
  return 1;
}

}  // extern "C"
