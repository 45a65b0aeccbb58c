// Datum library: a table of datum records answering the operations the chart library calls.
#include "companions/datum/datum_library.h"

#include <algorithm>
#include <cstring>

#include "companions/datum/datum_records.h"

namespace vl::datumlib {
namespace {

bool InRange(int32_t index, std::span<const DatumRecord> records) {
  return index >= 0 && static_cast<std::size_t>(index) < records.size();
}

}  // namespace

// The table is immutable and built on first use, so start-up only makes sure it exists
// and shut-down has nothing to release; either may be called any number of times.
int32_t vlDatumLibStartup(int32_t) {
  (void)DatumRecords();
  return 1;
}

int32_t vlDatumLibShutdown() {
  return 1;
}

int32_t vlDatumLibFirstIndex() {
  return 0;
}

int32_t vlDatumLibEndIndex() {
  return static_cast<int32_t>(DatumRecords().size());
}

int32_t vlDatumLibGetRecord(int32_t index, void* record) {
  const auto records = DatumRecords();
  if (record == nullptr || !InRange(index, records)) return 0;
  auto* bytes = static_cast<unsigned char*>(record);
  int32_t blockSize = 0;
  std::memcpy(&blockSize, bytes, sizeof blockSize);
  if (blockSize < kDatumRecordSize) return 0;

  const DatumRecord& r = records[static_cast<std::size_t>(index)];
  std::memset(bytes + sizeof blockSize, 0, kDatumRecordSize - sizeof blockSize);
  std::memcpy(bytes + sizeof blockSize, &r.code, sizeof r.code);
  const std::size_t room = kDatumRecordSize - kDatumRecordNameOffset - 1;
  std::memcpy(bytes + kDatumRecordNameOffset, r.name.data(), std::min(room, r.name.size()));
  return 1;
}

int32_t vlDatumLibCodeAt(int32_t index) {
  const auto records = DatumRecords();
  return InRange(index, records) ? static_cast<int32_t>(records[static_cast<std::size_t>(index)].code) : 0;
}

int32_t vlDatumLibCodeKnown(int32_t datumCode) {
  return vlDatumLibIndexOf(datumCode) >= 0 ? 1 : 0;
}

// A code that several datum numbers share (WGE, EURE, SOA) is looked up at its last
// record: that is the datum the code is named after (WGS 84, European 1950 Cyprus, South
// Asia), the earlier numbers only borrow it.
int32_t vlDatumLibIndexOf(int32_t datumCode) {
  const auto records = DatumRecords();
  const auto code = static_cast<uint32_t>(datumCode);
  const auto it = std::find_if(records.rbegin(), records.rend(), [&](const DatumRecord& r) { return r.code == code; });
  return it == records.rend() ? -1 : static_cast<int32_t>(records.rend() - it - 1);
}

int32_t vlDatumLibIndexValid(int32_t index) {
  return InRange(index, DatumRecords()) ? 1 : 0;
}

}  // namespace vl::datumlib
