// Datum names found in imported chart headers, with the datum numbers and codes they stand for.
#pragma once

#include <cstdint>
#include <iterator>
#include <string_view>

#include "datum/datum_code.h"

namespace vl::datum_tables {

struct DatumNameRow {
  std::string_view name;
  int32_t vlDatum;
  uint32_t code;
};

// Rows are tried in order, so a shorter name ahead of a longer one that starts the
// same way wins for the first-match lookups and loses for the last-match ones.
// clang-format off
inline constexpr DatumNameRow kDatumNames[] = {
    {"NAD83", 80, PackDatumCode("NARC")},
    {"WGS84", 119, PackDatumCode("WGE")},
    {"WGS72", 118, PackDatumCode("WGC")},
    {"NAD27", 81, PackDatumCode("NAS")},
    {"NAD02", 1029, PackDatumCode("*NAB")},
    {"Astronomic Datum", 1400, PackDatumCode("*ADA")},
    {"Astronomic Datum (general)", 1002, PackDatumCode("*ADB")},
    {"Astronomic Datums (general)", 1002, PackDatumCode("*ADB")},
    {"Astronomic Datum 1928 (field)", 1401, PackDatumCode("*ADD")},
    {"Astronomic Datum 1930 (field)", 1402, PackDatumCode("*ADF")},
    {"Astronomic Datum 1931 (field)", 1403, PackDatumCode("*ADG")},
    {"Astro Datum 1939", 1404, PackDatumCode("*ADH")},
    {"Local Astronomic Datum", 1405, PackDatumCode("*ADC")},
    {"Local Datum (undetermined)", 1097, PackDatumCode("*LDU")},
    {"Local Datum", 1097, PackDatumCode("*LDU")},
    {"Gardners Pinnacles 1929", 1010, PackDatumCode("*GN")},
    {"Necker 1928", 1012, PackDatumCode("*NKR")},
    {"Nihoa 1928", 1013, PackDatumCode("*NIH")},
    {"Old Hawaiian", 84, PackDatumCode("OHAM")},
    {"TogchaDatum", 1039, PackDatumCode("*TGH")},
    {"Johnston Isl 1961 Astro Datum", 60, PackDatumCode("JOH")},
    {"European Datum 1950", 185, PackDatumCode("EUR")},
    {"EUROPEAN(1950)", 185, PackDatumCode("EUR")},
    {"European 1950", 185, PackDatumCode("EUR")},
    {"Ordnance Survey Great Britain 1936", 186, PackDatumCode("OGB")},
    {"SURVEY OF GREAT BRITAIN (1936)", 186, PackDatumCode("OGB")},
    {"Undetermined", 0, PackDatumCode("UND")},
};
// clang-format on
static_assert(std::size(kDatumNames) == 27);

struct DatumTextRow {
  std::string_view name;
  int32_t vlDatum;
};

// Names that datum texts of the import format begin with.
// clang-format off
inline constexpr DatumTextRow kDatumTexts[] = {
    {"NAD83", 80},
    {"WGS84", 119},
    {"WGS72", 118},
    {"NAD27", 81},
    {"NAD02", 1029},
    {"Astronomic Datum", 1400},
    {"Astronomic Datum (general)", 1002},
    {"Astronomic Datums (general)", 1002},
    {"Astronomic Datum 1928 (field)", 1401},
    {"Astronomic Datum 1930 (field)", 1402},
    {"Astronomic Datum 1931 (field)", 1403},
    {"Astro Datum 1939", 1404},
    {"Local Astronomic Datum", 1405},
    {"Local Datum (undetermined)", 1097},
    {"Local Datum", 1097},
    {"Gardners Pinnacles 1929", 1010},
    {"Necker 1928", 1012},
    {"Nihoa 1928", 1013},
    {"Old Hawaiian", 84},
    {"TogchaDatum", 1039},
    {"Johnston Isl 1961 Astro Datum", 60},
    {"GEODETIC DATUM 1949", 45},
    {"Undetermined", 0},
};
// clang-format on
static_assert(std::size(kDatumTexts) == 23);

}  // namespace vl::datum_tables
