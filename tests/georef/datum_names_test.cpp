// Datum names, numbers and codes: the lookups importers and header conversion rely on.
#include <gtest/gtest.h>

#include <tiff60vl/georef.h>

#include "datum/datum_code.h"

namespace {

using vl::PackDatumCode;

// Names are compared over the shorter of the two lengths, so either may be the start of the other
// and table order decides: "NAD" and the empty name both stop at the row for 80. "Undetermined",
// "GRS 80" and null all give 0, so the result cannot tell them apart.
TEST(DatumNames, GetVLGeoDatumTakesTheFirstRowSharingAPrefix) {
  struct Row {
    const char* name;
    int32_t vlDatum;
  };
  const Row rows[] = {
      {"", 80},                                 // an empty name matches the first row
      {"wgs84", 119},                           // case is ignored
      {"NAD", 80},                              // a short name matches the first longer row
      {"NAD27 CONUS", 81},                      // the row's name starts the longer text
      {"Astronomic Datum 1930 (field)", 1400},  // the shorter row comes first
      {"local datum", 1097},
      {"EUROPEAN(1950)", 185},
      {"Undetermined", 0},
      {"GRS 80", 0},
      {" WGS84", 0},  // leading blanks are part of the name
  };
  for (const auto& row : rows) EXPECT_EQ(GetVLGeoDatum(row.name), row.vlDatum) << row.name;
  EXPECT_EQ(GetVLGeoDatum(nullptr), 0);
}

// Unlike in GetVLGeoDatum, a later match replaces an earlier one, so reordering the table can
// change the code that a shortened name receives.
TEST(DatumNames, DeriveDigestCodeTakesTheLastMatchingRow) {
  struct Row {
    const char* name;
    const char* code;
  };
  const Row rows[] = {
      {"Local Datum", "*LDU"},
      {"Astronomic Datum 1930 (field)", "*ADF"},
      {"Astronomic Datum", "*ADG"},  // every longer "Astronomic Datum ..." row matches
      {"nad83", "NARC"},
      {"NAD27", "NAS"},
      {"SURVEY OF GREAT BRITAIN (1936)", "OGB"},
      {"Tokyo", "UNK"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(DeriveDigestCodeFromDatumName(row.name), PackDatumCode(row.code)) << row.name;
  }
  EXPECT_EQ(DeriveDigestCodeFromDatumName(nullptr), vl::kDatumUnknown);
}

// The number leads to a name and the name to a code, so 81 yields NAS, as "NAD27" does above, not
// the NASC that GetDigestCodeForVLDatum gives.
TEST(DatumNames, TranslateDatumIdUsesTheNameTable) {
  struct Row {
    uint32_t vlDatum;
    const char* code;
  };
  const Row rows[] = {{185, "EUR"}, {80, "NARC"}, {1097, "*LDU"}, {1002, "*ADB"}, {0, "UND"}, {45, "UNK"}, {81, "NAS"}};
  for (const auto& row : rows) {
    EXPECT_EQ(TranslateDatumID(row.vlDatum), PackDatumCode(row.code)) << row.vlDatum;
  }
}

// 46 and 119 share WGE, so a code does not lead back to one number. Negative numbers, gaps such as
// 2036 and the high 5000 give UND.
TEST(DatumNames, DigestCodeForVLDatum) {
  struct Row {
    int32_t vlDatum;
    const char* code;
  };
  const Row rows[] = {
      {81, "NASC"}, {184, "NAS"}, {185, "EUR"},  {186, "OGB"},  {2037, "AMA"},  {1, "ADIM"},
      {46, "WGE"},  {119, "WGE"}, {107, "SOA"},  {1000, "*BS"}, {2035, "*PLS"}, {33, "UND"},
      {0, "UND"},   {-1, "UND"},  {5000, "UND"}, {2036, "UND"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(GetDigestCodeForVLDatum(row.vlDatum), PackDatumCode(row.code)) << row.vlDatum;
  }
  // The first letter fills the highest byte and a three-letter code leaves the lowest zero: W, G,
  // E are 0x57, 0x47, 0x45.
  EXPECT_EQ(GetDigestCodeForVLDatum(119), 0x57474500U);
}

// Case is still ignored, but a shared start is not enough: "NAD" gives 0 here and 80 in
// GetVLGeoDatum.
TEST(DatumNames, DatumTextNeedsTheWholeName) {
  struct Row {
    const char* text;
    int32_t vlDatum;
  };
  const Row rows[] = {
      {"Astronomic Datum 1930 (field)", 1400},
      {"nad27 conus", 81},
      {"NAD", 0},
      {"geodetic datum 1949", 45},
      {"WGS 84", 0},
      {"Undetermined", 0},
      {"", 0},
  };
  for (const auto& row : rows) EXPECT_EQ(GetVLDatumFromDatumText(row.text), row.vlDatum) << row.text;
  EXPECT_EQ(GetVLDatumFromDatumText(nullptr), 0);
}

// Text may run on after a known name, as in "mercator projection", but "MERC" is too short and
// gets the same code as empty text. "unknown" has a code of its own.
TEST(DatumNames, ProjectionCodeFromText) {
  struct Row {
    const char* text;
    uint32_t code;
  };
  const Row rows[] = {
      {"MERCATOR", 0x4D430000U},
      {"mercator projection", 0x4D430000U},
      {"Universal Transverse", 0x2A550000U},
      {"TRANSVERSE MERCATOR", 0x54430000U},
      {"Polyconic", 0x50480000U},
      {"LAMBERT CONFORMAL", 0x4C450000U},
      {"unknown", 0x2A5A0000U},
      {"MERC", 0x5A590000U},
      {"", 0x5A590000U},
  };
  for (const auto& row : rows) EXPECT_EQ(GetProjectionCodeFromText(row.text), row.code) << row.text;
}

}  // namespace
