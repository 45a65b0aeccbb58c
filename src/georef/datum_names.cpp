// Datum and projection names and numbers to datum codes and back.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

#include "georef/datum.h"
#include "datum/datum_code.h"
#include "datum/datum_names.h"
#include "georef/datum_tables/projection_names.h"

namespace vl {

bool EqualNoCase(std::string_view a, std::string_view b) {
  // The four-iterator form makes texts of different lengths unequal. The casts are needed because
  // toupper is undefined for negative char values.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
  });
}

namespace {

using datum_tables::kDatumNames;

// A name-table row matches when the shorter of the two names is a prefix of the other,
// so an empty name matches the first row and "NAD" matches "NAD83".
bool SharesPrefix(std::string_view rowName, std::string_view name) {
  const std::size_t n = std::min(rowName.size(), name.size());
  return EqualNoCase(rowName.substr(0, n), name.substr(0, n));
}

// The whole of the row's name must start the text.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace
}  // namespace vl

using namespace vl;

int32_t GetVLGeoDatum(const char* datumName) {
  if (datumName == nullptr) return 0;
  const std::string_view name(datumName);
  // The first matching row wins, so the table's order is part of the result. Null and an unmatched
  // name both give 0.
  for (const auto& row : kDatumNames) {
    if (SharesPrefix(row.name, name)) return row.vlDatum;
  }
  return 0;
}

uint32_t DeriveDigestCodeFromDatumName(const char* datumName) {
  if (datumName == nullptr) return kDatumUnknown;
  const std::string_view name(datumName);
  // Searched from the end, so the last matching row wins. For a short name that fits several rows,
  // this can be a different row from the one GetVLGeoDatum picks, and an empty name gives the last
  // row's code.
  const auto last = std::find_if(std::rbegin(kDatumNames), std::rend(kDatumNames),
                                 [&](const auto& row) { return SharesPrefix(row.name, name); });
  return last == std::rend(kDatumNames) ? kDatumUnknown : last->code;
}

uint32_t TranslateDatumID(uint32_t vlDatum) {
  // Where several rows share a number, the last one supplies the code, as in the lookup by name.
  const auto last = std::find_if(std::rbegin(kDatumNames), std::rend(kDatumNames),
                                 [&](const auto& row) { return static_cast<uint32_t>(row.vlDatum) == vlDatum; });
  return last == std::rend(kDatumNames) ? kDatumUnknown : last->code;
}

int32_t GetVLDatumFromDatumText(const char* datumText) {
  if (datumText == nullptr) return 0;
  const std::string_view text(datumText);
  for (const auto& row : datum_tables::kDatumTexts) {
    // The match runs one way: text may go on after the row's name but may not stop short of it.
    // Since the first hit wins, a longer name has to stand before a row that is its own prefix, or
    // it is never reached.
    if (StartsWithNoCase(text, row.name)) return row.vlDatum;
  }
  return 0;
}

uint32_t GetProjectionCodeFromText(const char* projectionText) {
  // Null gets the same code as text that no row matches, so callers cannot tell the two apart.
  if (projectionText == nullptr) return datum_tables::kProjectionOther;
  const std::string_view text(projectionText);
  for (const auto& row : datum_tables::kProjectionNames) {
    if (StartsWithNoCase(text, row.name)) return row.code;
  }
  return datum_tables::kProjectionOther;
}
