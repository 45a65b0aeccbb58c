// Datum library: a table of geodetic datums (code, name) and the operations the chart library calls.
//
// Operation to meaning, as the chart library's callers use them:
//   11 vlDatumLibStartup     prepare the datum table (argument 0)
//   12 vlDatumLibShutdown    release the datum table
//   13 vlDatumLibFirstIndex  first record index
//   14 vlDatumLibEndIndex    end of the record indexes (first <= index < end)
//   19 vlDatumLibGetRecord   fill a 520-byte datum record; 1 when filled
//   17 vlDatumLibCodeAt      datum code of the record at an index
//   21 vlDatumLibCodeKnown   non-zero when a datum code is known
//   18 vlDatumLibIndexOf     record index of a datum code
//   20 vlDatumLibIndexValid  non-zero when a record exists at an index
#pragma once

#include <cstdint>

namespace vl::datumlib {

/// A datum record as callers see it: word 0 is set by the caller to the block size
/// (520); the name is a NUL-terminated text from byte 8.
inline constexpr int32_t kDatumRecordSize = 520;
inline constexpr int32_t kDatumRecordNameOffset = 8;

int32_t vlDatumLibStartup(int32_t flags);
int32_t vlDatumLibShutdown();
int32_t vlDatumLibFirstIndex();
int32_t vlDatumLibEndIndex();
/// record points at a caller block whose first 32-bit word holds its size; a block
/// smaller than kDatumRecordSize is not filled.
int32_t vlDatumLibGetRecord(int32_t index, void* record);
int32_t vlDatumLibCodeAt(int32_t index);
int32_t vlDatumLibCodeKnown(int32_t datumCode);
int32_t vlDatumLibIndexOf(int32_t datumCode);
int32_t vlDatumLibIndexValid(int32_t index);

}  // namespace vl::datumlib
