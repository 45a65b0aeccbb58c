// The datum library's table: one record (code, name) per datum number of the chart header.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tiff60vl/coords.h>

namespace vl::datumlib {

struct DatumRecord {
  uint32_t code;
  std::string name;
};

/// Builds the table: record 0 is the undetermined datum (named after number 0), then one
/// record for every entry of the datum-number-to-code list, in its order. A record is
/// named after the first datum attribute row with its number; failing that, after the
/// first datum-name table row with its code, and failing that, after the code's letters.
std::vector<DatumRecord> BuildDatumRecords(std::span<const GEOTIFF_ATTRIBUTE_ASSOCIATOR> names);

/// The table the library answers from, built once on first use.
std::span<const DatumRecord> DatumRecords();

}  // namespace vl::datumlib
