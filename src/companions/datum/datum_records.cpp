// Builds the datum library's records from the datum-number list and the datum display names.
#include "companions/datum/datum_records.h"

#include <algorithm>
#include <string>

#include "coords/attribute_tables.h"
#include "datum/datum_code.h"
#include "datum/datum_names.h"
#include "datum/vldatum_codes.h"

namespace vl::datumlib {
namespace {

std::string NameFor(int32_t vlDatum, uint32_t code, std::span<const GEOTIFF_ATTRIBUTE_ASSOCIATOR> names) {
  // A row whose number matches but whose name is null is passed over, because building a
  // std::string from null is undefined; a later row with the same number can still supply the
  // name.
  const auto byNumber = std::find_if(names.begin(), names.end(),
                                     [&](const auto& row) { return row.value == vlDatum && row.name != nullptr; });
  if (byNumber != names.end()) return std::string(byNumber->name);
  const auto& table = datum_tables::kDatumNames;
  const auto byCode =
      std::find_if(std::begin(table), std::end(table), [&](const auto& row) { return row.code == code; });
  if (byCode != std::end(table)) return std::string(byCode->name);
  return UnpackDatumCode(code).text;
}

}  // namespace

std::vector<DatumRecord> BuildDatumRecords(std::span<const GEOTIFF_ATTRIBUTE_ASSOCIATOR> names) {
  std::vector<DatumRecord> records;
  records.reserve(std::size(datum_tables::kVLDatumCodes) + 1);
  // Going in first shifts the list by one: entry i of kVLDatumCodes becomes record i + 1.
  records.push_back({kDatumUndetermined, NameFor(0, kDatumUndetermined, names)});
  for (const auto& row : datum_tables::kVLDatumCodes) {
    // Codes are not deduplicated, so two datum numbers sharing a code give two records, possibly
    // with different names.
    records.push_back({row.code, NameFor(row.vlDatum, row.code, names)});
  }
  return records;
}

std::span<const DatumRecord> DatumRecords() {
  // The static vector is const and outlives the call, so the returned span stays valid; C++ makes
  // its initialisation safe when threads race on the first call.
  static const std::vector<DatumRecord> records = BuildDatumRecords(kDatumRows);
  return records;
}

}  // namespace vl::datumlib
