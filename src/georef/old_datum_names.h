// The datum-name list that the old-datum-shift filter builds on first use.
#pragma once

namespace vl {

/// Frees the list when it exists; a second call finds nothing to free.
void releaseOldDatumNameList();

}  // namespace vl
