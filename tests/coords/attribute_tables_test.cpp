// Chart attribute tables: row counts and order, first-match lookups, GeoTIFF links, agency texts.
#include <gtest/gtest.h>

#include <span>

#include <tiff60vl/coords.h>

#include "coords/attribute_tables.h"

namespace {

// Row count, first row and last row of one table.
template <typename Row>
void ExpectShape(std::span<const Row> rows, std::size_t count, const char* first, const char* last, int32_t lastValue) {
  // The size check comes first and is fatal because front() and back() on an empty span are
  // undefined. It leaves only this helper, so the remaining tables are still checked.
  ASSERT_EQ(rows.size(), count);
  EXPECT_STREQ(rows.front().name, first);
  EXPECT_STREQ(rows.back().name, last);
  EXPECT_EQ(rows.back().value, lastValue);
}

TEST(AttributeTables, RowCountsAndEnds) {
  ExpectShape(vl::kProjectionRows, 107, "None", "Transverse Mercator South Orientation", 106);
  // The last value is no guide to the row count: 267 rows end at value 5003. Values and positions
  // are separate in this table, and a lookup by one cannot stand in for the other.
  ExpectShape(vl::kDatumRows, 267, "NONE", "SEA_LEVEL_29", 5003);
  ExpectShape(vl::kSoundingDatumRows, 6, "NONE", "SEA_LEVEL_29", 5003);
  ExpectShape(vl::kSubTypeRows, 29, "None", "Airport Obstruction Chart", 27);
  ExpectShape(vl::kAgencyRows, 21, "None", "FAA", 19);
  ExpectShape(vl::kAltUnitsRows, 6, "None", "Other", 4);
  ExpectShape(vl::kDepthUnitsRows, 6, "None", "Other", 5);
  ExpectShape(vl::kChartTypeRows, 9, "Unknown", "NonNavPitcture", 8);
  ExpectShape(vl::kUTMGridRows, 510, "Not Applicable", "WGS84_UTM_zone_60S", 508);
  ExpectShape(vl::kCGDistrictRows, 31, "N/A", "District29", 29);
}

TEST(AttributeTables, EveryRowIsSuppliedWithoutDisplayIndex) {
  for (const auto& r : vl::kDatumRows) EXPECT_EQ(r.displayIndex, -1) << r.name;
  for (const auto& r : vl::kUTMGridRows) EXPECT_EQ(r.displayIndex, -1) << r.name;
  for (const auto& r : vl::kUTMGridRows) EXPECT_TRUE(r.geoTIFF.Aux == 65535 && r.geoTIFF.Count == 1) << r.name;
  // Position equals value for the projections, except the "None" row.
  for (std::size_t i = 1; i < vl::kProjectionRows.size(); ++i) EXPECT_EQ(vl::kProjectionRows[i].value, int32_t(i));
}

// Several rows can carry the same number, and the earliest one answers, so reordering a table
// changes results. Datum 126 also links to 4267, for example, yet looking up 4267 gives 81.
TEST(AttributeTables, FirstMatchWins) {
  EXPECT_STREQ(GetDisplayNameForDatumVal(2033), "LERCH_79");
  EXPECT_EQ(GetVelmoraValForGeoTIFFDatum(4267), 81);
  EXPECT_EQ(GetVelmoraValForGeoTIFFDatum(4326), 119);
  EXPECT_EQ(GetVelmoraValForGeoTIFFDatum(6230), 40);
  // A GeoTIFF datum code with no row gives 0 here, not a negative number.
  EXPECT_EQ(GetVelmoraValForGeoTIFFDatum(1234), 0);
  EXPECT_EQ(GetVelmoraValForGeoTIFFProjection(15), 102);
  EXPECT_EQ(GetVelmoraValForGeoTIFFProjection(25), 93);
  EXPECT_EQ(GetVelmoraValForProjectionIndex(-1), -1);
  EXPECT_EQ(GetVelmoraValForProjectionIndex(0), 0);
  EXPECT_EQ(GetUTMGridDataPtrFromVal(227)->geoTIFF.Value, 32318);
  // Values have gaps: 227 has a row and 226 has none, so the search must compare values and not
  // compute a position.
  EXPECT_EQ(GetUTMGridDataPtrFromVal(226), nullptr);
  // A found row returns its stored index of -1, while a value with no row returns 0. Neither
  // result can be read as the usual sign of success or failure.
  EXPECT_EQ(GetDisplayIndexForUTMGridVal(448), -1);
  EXPECT_EQ(GetDisplayIndexForUTMGridVal(9999), 0);
}

TEST(AttributeTables, MissesAndBounds) {
  // With 107 rows the last valid index is 106, which is checked just below.
  EXPECT_EQ(GetProjectionDataPtrFromIndex(107), nullptr);
  EXPECT_EQ(GetProjectionDataPtrFromIndex(-1), nullptr);
  ASSERT_NE(GetProjectionDataPtrFromIndex(106), nullptr);
  EXPECT_EQ(GetUTMGridDataPtrFromIndex(510), nullptr);
  EXPECT_STREQ(GetUTMGridDataPtrFromIndex(509)->name, "WGS84_UTM_zone_60S");
  // Depth value 4 has no row although 5 does, so the rows' values are not consecutive.
  EXPECT_EQ(GetDisplayNameForDepthUnitsVal(4), nullptr);
  EXPECT_STREQ(GetDisplayNameForDepthUnitsVal(5), "Other");
  EXPECT_STREQ(GetDisplayNameForAltUnitsVal(4), "Other");
  EXPECT_EQ(GetAltUnitsDataPtr(6), nullptr);
  EXPECT_STREQ(GetAltUnitsDataPtr(2)->name, "Feet");
  // Whether -1 is a miss depends on the table: no chart type has that value, but the district
  // table has a row for it. A shared early rejection of negative values would break the district
  // lookup.
  EXPECT_EQ(GetChartTypeDataPtrFromVal(-1), nullptr);
  EXPECT_STREQ(GetCGDistrictDataPtrFromVal(-1)->name, "N/A");
  EXPECT_STREQ(GetSubTypeDataPtrFromVal(15)->name, "NVX Index");
  EXPECT_STREQ(GetDisplayNameForAgencyVal(6), "BA(C)");
  EXPECT_STREQ(GetDisplayNameForSoundingDatumVal(5002), "MEAN_LOW_WATER");
}

TEST(AttributeTables, GeoTIFFLinks) {
  struct Case {
    const GeoAttribDescriptor* link;
    uint16_t key, type, value;
  };
  // All the lookups run while this array is being built, so each returned pointer must stay valid
  // through the later calls.
  const Case cases[] = {
      {GetGeoTIFFAttribsForProjectionVal(-1), 3075, 62, 5},
      {GetGeoTIFFAttribsForProjectionVal(101), 65534, 62, 1},
      {GetGeoTIFFAttribsForProjectionVal(106), 3075, 3, 27},
      {GetGeoTIFFAttribsForProjectionVal(1), 65534, 3, 65535},
      {GetGeoTIFFAttribsForDatumVal(80), 2048, 3, 4269},
      {GetGeoTIFFAttribsForDatumVal(126), 65534, 3, 4267},
      {GetGeoTIFFAttribsForDatumVal(183), 65534, 3, 65535},
      {GetGeoTIFFAttribsForSoundingDatumVal(5000), 65534, 3, 65535},
      {GetGeoTIFFAttribsForUTMGridVal(2), 65534, 3, 20137},
      {GetGeoTIFFAttribsForUTMGridVal(136), 65534, 3, 29221},
      {GetGeoTIFFAttribsForUTMGridVal(448), 65534, 3, 32660},
  };
  for (const auto& c : cases) {
    // The members are read through the pointer, so a null link has to stop the test here. The
    // expected miss is checked separately after the loop.
    ASSERT_NE(c.link, nullptr);
    EXPECT_EQ(c.link->KeyID, c.key);
    EXPECT_EQ(c.link->Type, c.type);
    EXPECT_EQ(c.link->Value, c.value);
    EXPECT_EQ(c.link->Aux, 65535);
    EXPECT_EQ(c.link->Count, 1);
  }
  EXPECT_EQ(GetGeoTIFFAttribsForDatumVal(-2), nullptr);
  EXPECT_STREQ(GetDisplayNameForUTMGridVal(136), "_Sapper_Hill_UTM_21S");
}

// Case and trailing blanks are ignored, but a leading blank is not. The whole text must match:
// NOAA followed by an X, or the first two words of a longer name, falls to 1, the answer for
// unrecognised text. Short forms are entries of their own, which is why R gives 7 and Royal gives
// 18.
TEST(AttributeTables, AgencyFromText) {
  struct Case {
    const char* text;
    int32_t value;
  };
  const Case cases[] = {
      {"noaa", 2},
      {"N", 2},
      {"USA", 2},
      {"USA-D", 3},
      {"NOAA   ", 2},
      {"", 1},
      {"   ", 1},
      {"NOAAX", 1},
      {"usgs", 16},
      {"R", 7},
      {"Royal", 18},
      {"NP", 15},
      {"nautische", 17},
      {"CHS", 5},
      {"Unknown Agency", 1},
      {"nautical data international inc.", 5},
      {"Nautical Data", 1},
      {" NOAA", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(GetAgencyValFromText(c.text), c.value) << '"' << c.text << '"';
  // Null is tested outside the loop because the loop streams the text into its failure message.
  EXPECT_EQ(GetAgencyValFromText(nullptr), 1);
}

}  // namespace
