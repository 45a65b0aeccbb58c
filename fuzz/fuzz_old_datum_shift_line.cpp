// Fuzzes the reader of one data line of the old datum-shift file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "georef/old_datum_names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  vl::OldDatumShift record{};
  if (vl::ParseOldDatumShiftLine(line, record) && (record.name.empty() || record.name.size() >= line.size()))
    __builtin_trap();
  return 0;
}
