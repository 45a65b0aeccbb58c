// The datum-name list that the old-datum-shift filter builds on first use.
#include "georef/old_datum_names.h"

namespace vl {

// Placeholder: the list itself comes with the datum shift work.
void releaseOldDatumNameList() {}

}  // namespace vl
