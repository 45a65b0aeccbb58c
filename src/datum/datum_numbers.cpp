// Chart header datum numbers to the four-character datum codes they stand for.
#include <algorithm>
#include <iterator>

#include <tiff60vl/georef.h>

#include "datum/datum_code.h"
#include "datum/vldatum_codes.h"

using namespace vl;

// Turns a datum number into its packed code by binary search. The search needs rows in ascending
// number order, which the assertion enforces at build time; a number without a row gives the
// undetermined code, not an error.
uint32_t GetDigestCodeForVLDatum(int32_t vlDatum) {
  using datum_tables::kVLDatumCodes;
  static_assert(std::is_sorted(std::begin(kVLDatumCodes), std::end(kVLDatumCodes),
                               [](const auto& a, const auto& b) { return a.vlDatum < b.vlDatum; }));
  const auto it = std::lower_bound(std::begin(kVLDatumCodes), std::end(kVLDatumCodes), vlDatum,
                                   [](const auto& row, int32_t v) { return row.vlDatum < v; });
  return it != std::end(kVLDatumCodes) && it->vlDatum == vlDatum ? it->code : kDatumUndetermined;
}
