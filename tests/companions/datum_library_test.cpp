// The datum library's operations, driven the way the chart importers drive them.
#include <gtest/gtest.h>

#include <strings.h>
#include <cstring>
#include <optional>
#include <string>

#include "companions/datum/datum_library.h"
#include "companions/datum/datum_records.h"
#include "datum/datum_code.h"

namespace {

using namespace vl::datumlib;
using vl::PackDatumCode;

struct RecordBlock {
  alignas(4) unsigned char bytes[kDatumRecordSize] = {};
  explicit RecordBlock(int32_t size = kDatumRecordSize) { std::memcpy(bytes, &size, 4); }
  const char* name() const { return reinterpret_cast<const char*>(bytes + kDatumRecordNameOffset); }
};

// Search by name: start the table, walk first..end, the first case-blind match past
// record 0 gives its code.
std::optional<uint32_t> SearchByName(const char* wanted) {
  vlDatumLibStartup(0);
  for (int32_t i = vlDatumLibFirstIndex(); i < vlDatumLibEndIndex(); ++i) {
    RecordBlock block;
    if (vlDatumLibGetRecord(i, block.bytes) != 1) continue;
    if (strcasecmp(block.name(), wanted) == 0) {
      if (i > 0) return static_cast<uint32_t>(vlDatumLibCodeAt(i));
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// Name lookup: code known, index of the code confirmed, record filled.
std::optional<std::string> NameOf(uint32_t code) {
  const auto c = static_cast<int32_t>(code);
  if (vlDatumLibCodeKnown(c) == 0) return std::nullopt;
  int32_t index = vlDatumLibIndexOf(c);
  if (vlDatumLibIndexValid(index) == 0) index = -1;
  RecordBlock block;
  if (vlDatumLibGetRecord(index, block.bytes) != 1) return std::nullopt;
  return std::string(block.name());
}

TEST(DatumLibrary, SearchByName) {
  struct Row {
    const char* name;
    const char* code;  // null: no code
  };
  const Row rows[] = {
      {"WGS_84", "WGE"},
      {"wgs_84", "WGE"},
      {"NORTH_AMERICA_1927_MEAN", "NASC"},
      {"north_america_1983", "NARC"},
      {"EUROPEAN_1950_CYPRUS", "EURE"},
      {"ASTRONOMIC_1930", "*ADF"},
      {"NAD27", "NAS"},  // numbers beyond the display names take a name-table name
      {"European Datum 1950", "EUR"},
      {"AMA", "AMA"},
      {"UNKNOWN", nullptr},  // record 0 never yields a code
      {"WGS84", nullptr},    // left to the name tables of the importer
      {"WGS_84 ", nullptr},
      {"UNDETERMINED", nullptr},  // a display name without a datum code has no record
  };
  for (const auto& row : rows) {
    const auto code = SearchByName(row.name);
    if (row.code == nullptr) {
      EXPECT_FALSE(code.has_value()) << row.name;
    } else {
      ASSERT_TRUE(code.has_value()) << row.name;
      EXPECT_EQ(*code, PackDatumCode(row.code)) << row.name;
    }
  }
}

TEST(DatumLibrary, NameLookup) {
  struct Row {
    const char* code;
    const char* name;  // null: no name
  };
  const Row rows[] = {
      {"WGE", "WGS_84"},  // shared with number 46; the code's own datum wins
      {"EURE", "EUROPEAN_1950_CYPRUS"},
      {"SOA", "SOUTH_ASIA"},
      {"NASC", "NORTH_AMERICA_1927_MEAN"},
      {"*LDU", "LOCAL_DATUM_UNDETERMINED"},
      {"ADIM", "ADINDAN"},
      {"*PLS", "PLESSIS_1817_FRANCE"},
      {"OGB", "Ordnance Survey Great Britain 1936"},
      {"UND", "UNKNOWN"},
      {"UNK", nullptr},
      {"XYZ", nullptr},
  };
  for (const auto& row : rows) {
    const auto name = NameOf(PackDatumCode(row.code));
    if (row.name == nullptr) {
      EXPECT_FALSE(name.has_value()) << row.code;
    } else {
      ASSERT_TRUE(name.has_value()) << row.code;
      EXPECT_EQ(*name, row.name) << row.code;
    }
  }
}

TEST(DatumLibrary, RecordsAndIndexes) {
  // One record per datum number with a code, after the undetermined record 0.
  EXPECT_EQ(vlDatumLibFirstIndex(), 0);
  EXPECT_EQ(vlDatumLibEndIndex(), 243);
  EXPECT_EQ(vlDatumLibIndexValid(0), 1);
  EXPECT_EQ(vlDatumLibIndexValid(242), 1);
  EXPECT_EQ(vlDatumLibIndexValid(243), 0);
  EXPECT_EQ(vlDatumLibIndexValid(-1), 0);
  EXPECT_EQ(vlDatumLibCodeAt(243), 0);
  EXPECT_EQ(vlDatumLibIndexOf(static_cast<int32_t>(PackDatumCode("UNK"))), -1);

  RecordBlock small(kDatumRecordSize - 1);
  EXPECT_EQ(vlDatumLibGetRecord(1, small.bytes), 0);
  EXPECT_EQ(small.bytes[kDatumRecordNameOffset], 0);
  EXPECT_EQ(vlDatumLibGetRecord(1, nullptr), 0);
  RecordBlock block;
  EXPECT_EQ(vlDatumLibGetRecord(-1, block.bytes), 0);
  EXPECT_EQ(vlDatumLibGetRecord(243, block.bytes), 0);
  ASSERT_EQ(vlDatumLibGetRecord(1, block.bytes), 1);
  int32_t size = 0;
  std::memcpy(&size, block.bytes, 4);
  EXPECT_EQ(size, kDatumRecordSize);  // the caller's size word is left as it was
  EXPECT_STREQ(block.name(), "ADINDAN");

  // Start-up and shut-down may come in any order and number.
  vlDatumLibShutdown();
  vlDatumLibStartup(0);
  vlDatumLibStartup(0);
  EXPECT_EQ(vlDatumLibEndIndex(), 243);
}

TEST(DatumLibrary, NamesFallBackToTheNameTableAndTheLetters) {
  const GEOTIFF_ATTRIBUTE_ASSOCIATOR names[] = {
      {"NONE YET", -1, 0, {}}, {nullptr, -1, 81, {}}, {"NAD 27 MEAN", -1, 81, {}}};
  const auto records = BuildDatumRecords(names);
  ASSERT_EQ(records.size(), 243U);
  EXPECT_EQ(records[0].name, "NONE YET");
  auto find = [&](const char* code) {
    for (const auto& r : records) {
      if (r.code == PackDatumCode(code)) return r.name;
    }
    return std::string("(absent)");
  };
  EXPECT_EQ(find("NASC"), "NAD 27 MEAN");
  EXPECT_EQ(find("NARC"), "NAD83");  // first name-table row with the code
  EXPECT_EQ(find("*ADF"), "Astronomic Datum 1930 (field)");
  EXPECT_EQ(find("ADIM"), "ADIM");  // no name anywhere: the code's letters
}

}  // namespace
