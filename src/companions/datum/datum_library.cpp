// Datum library: a table of datum records answering the operations the chart library calls.
#include "companions/datum/datum_library.h"

namespace vl::datumlib {

// The table itself comes with the datum vocabulary; until then the library is empty.
int32_t vlDatumLibStartup(int32_t) { return 1; }
int32_t vlDatumLibShutdown() { return 1; }
int32_t vlDatumLibFirstIndex() { return 0; }
int32_t vlDatumLibEndIndex() { return 0; }
int32_t vlDatumLibGetRecord(int32_t, void*) { return 0; }
int32_t vlDatumLibCodeAt(int32_t) { return 0; }
int32_t vlDatumLibCodeKnown(int32_t) { return 0; }
int32_t vlDatumLibIndexOf(int32_t) { return -1; }
int32_t vlDatumLibIndexValid(int32_t) { return 0; }

}  // namespace vl::datumlib
