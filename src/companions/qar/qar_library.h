// QAR parsing library: reads QAR text headers into parsed records and derives tables from them.
//
// Operation to meaning, as the chart library's callers use them:
//   35 vlQarLibStartup       start the library (argument 0); result handed back by TIFLib_Init
//   33 vlQarLibVersion       four 32-bit version cells
//   4  vlQarLibNewBlock      a new, empty parsed-record block, or null
//   2  vlQarLibClearBlock    drop a block's contents, keep it for reuse
//   5  vlQarLibFreeBlock     free a block
//   17 vlQarLibCloseBlock    close the source a block still holds open
//   21 vlQarLibMergeUpdate   bring a base record up to date with an update record
//   8  vlQarLibMakeIndexTable  make an index table (kinds -4 and -12)
//   19 vlQarLibFreeIndexTable  free such a table
#pragma once

#include <cstdint>

struct _QARHeaderRec;

namespace vl::qarlib {

int32_t vlQarLibStartup(int32_t flags);
int32_t vlQarLibVersion(int32_t* major, int32_t* minor, int32_t* release, int32_t* build);

}  // namespace vl::qarlib
