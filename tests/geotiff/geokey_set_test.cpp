/*
 * Checks the editing of GeoKey sets and the directories written from them. Each test takes an
 * owned set, a template copy or the default one, sets or removes keys, then looks at the value
 * stores and at the directory entries that point into them. A double or text entry holds its
 * position in a store instead of the value, so setting or removing one key can affect where others
 * point. That is why the tests compare positions as well as values.
 */
#include <tiff60vl/geotiff.h>

#include <gtest/gtest.h>

#include "geotiff/geokey_test_support.h"

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using vltest::geokeys::copyTemplate;
using vltest::geokeys::SetPtr;

// The fields stand in the order of the directory's four values, which the brace initialisation in
// directoryOf relies on.
struct Entry {
  uint16_t key, location, count, value;
};

// Flattens the set to a directory and splits it into entries. The array comes from malloc and is
// freed here with std::free; a null result gives an empty list, which the size checks of the
// callers catch.
std::vector<Entry> directoryOf(const GeoTIFFDataDesc* set) {
  std::unique_ptr<uint16_t, decltype(&std::free)> dir(GetGeoKeyDirFromAttribs(set), &std::free);
  std::vector<Entry> entries;
  if (!dir) return entries;
  const uint16_t* a = dir.get();
  EXPECT_EQ(a[0], 1);
  EXPECT_EQ(a[1], 1);
  EXPECT_EQ(a[2], 2);
  // The header fills a[0] to a[3], with the key count last, so entry 0 is a[4] to a[7] and entry 1
  // starts at a[8].
  for (uint16_t i = 0; i < a[3]; ++i) entries.push_back({a[4 + 4 * i], a[5 + 4 * i], a[6 + 4 * i], a[7 + 4 * i]});
  return entries;
}

}  // namespace

TEST(GeoKeySet, TransverseMercatorDirectoryWithAllDoubles) {
  SetPtr set = copyTemplate(3);
  ASSERT_TRUE(set);
  const uint16_t doubles[] = {3081, 3082, 3083, 3088, 3093};
  for (int i = 0; i < 5; ++i) {
    double v = 10.0 + i;
    EXPECT_EQ(SetValForGeoAttribDescriptor(doubles[i], 12, 1, &v, set.get()), 1) << doubles[i];
  }
  EXPECT_EQ(GetNumDoubleParams(set.get()), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(set->pDoubles[i], 10.0 + i);

  std::vector<Entry> dir = directoryOf(set.get());
  ASSERT_EQ(dir.size(), 14u);
  // In this template the keys from 3078 up are the doubles, and their entries must number the
  // store 0 to 4 without gaps in directory order.
  uint16_t nextDouble = 0;
  for (const Entry& e : dir) {
    if (e.key >= 3078) {
      EXPECT_EQ(e.location, 34736) << e.key;
      EXPECT_EQ(e.value, nextDouble++) << e.key;
    } else {
      EXPECT_EQ(e.location, 0) << e.key;
    }
  }
  EXPECT_EQ(dir[7].key, 3075);
  EXPECT_EQ(dir[7].value, 1);  // CT_TransverseMercator
}

TEST(GeoKeySet, RemovedKeyMovesLaterDoublesDown) {
  SetPtr set = copyTemplate(3);
  ASSERT_TRUE(set);
  EXPECT_EQ(RemoveGeoAttribDescriptor(3081, set.get()), 1);
  EXPECT_EQ(RemoveGeoAttribDescriptor(3081, set.get()), 0);
  EXPECT_EQ(set->count, 13);
  // With 3081 gone, 3082 takes slot 0 and 3093 slot 3. Each value equals its expected slot, so a
  // wrong shift shows at once.
  const uint16_t doubles[] = {3082, 3083, 3088, 3093};
  for (int i = 0; i < 4; ++i) {
    double v = i;
    ASSERT_EQ(SetValForGeoAttribDescriptor(doubles[i], 12, 1, &v, set.get()), 1);
  }
  for (int i = 0; i < 4; ++i) EXPECT_EQ(set->pDoubles[i], i);
  std::vector<Entry> dir = directoryOf(set.get());
  ASSERT_EQ(dir.size(), 13u);
  // Nine entries without doubles come first, so the four remaining double keys are entries 9 to
  // 12.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(dir[9 + i].value, i);
  EXPECT_EQ(GetNumDoubleParams(set.get()), 4);
}

TEST(GeoKeySet, RefusedEdits) {
  SetPtr def(GetDefaultGeoTIFFDataDesc());
  ASSERT_TRUE(def);
  double d = 1.0;
  EXPECT_EQ(SetValForGeoAttribDescriptor(3081, 12, 1, &d, def.get()), 0) << "key absent";
  EXPECT_EQ(SetValForGeoAttribDescriptor(3075, 12, 1, &d, def.get()), 0) << "no double store";
  uint16_t two[2] = {7, 8};
  // Two values for a key that holds one are refused, and the 65534 it had must stay.
  EXPECT_EQ(SetValForGeoAttribDescriptor(3075, 3, 2, two, def.get()), 0);
  EXPECT_EQ(def->entries[7].Value, 65534) << "unchanged";
  EXPECT_EQ(SetValForGeoAttribDescriptor(3075, 13, 1, two, def.get()), 0) << "type above 12";
  EXPECT_EQ(SetValForGeoAttribDescriptor(3075, 3, 1, two, def.get()), 1);
  EXPECT_EQ(def->entries[7].Value, 7);

  SetPtr mercator = copyTemplate(6);
  double many[5] = {1, 2, 3, 4, 5};
  EXPECT_EQ(SetValForGeoAttribDescriptor(3088, 12, 2, many, mercator.get()), 0) << "past the double store";
}

TEST(GeoKeySet, AsciiKeysAndTextStore) {
  SetPtr set(GetDefaultGeoTIFFDataDesc());
  EXPECT_EQ(GetTotalASCIIParamLen(set.get()), 0);
  EXPECT_EQ(GetASCIIParamString(set.get()), nullptr);
  // Turn two keys into ASCII keys and set them in list order.
  set->entries[0].Type = 2;
  set->entries[1].Type = 2;
  // The position of a text depends on the lengths of those before it, so 1025 cannot be placed
  // while 1024 has none.
  EXPECT_EQ(SetValForGeoAttribDescriptor(1025, 2, 5, "ABCDE", set.get()), 0)
      << "an earlier ASCII key without text stops the walk";
  EXPECT_EQ(GetASCIIParamString(set.get()), nullptr);
  EXPECT_EQ(SetValForGeoAttribDescriptor(1024, 2, 3, "XYZ", set.get()), 1);
  EXPECT_EQ(SetValForGeoAttribDescriptor(1025, 2, 2, "QR", set.get()), 1);
  EXPECT_STREQ(GetASCIIParamString(set.get()), "XYZ|QR|");
  // Each text gets a closing bar: "XYZ|" takes 4 characters and "QR|" takes 3. The second text
  // therefore starts at 4, the value its directory entry must hold.
  EXPECT_EQ(GetTotalASCIIParamLen(set.get()), 7);
  std::vector<Entry> dir = directoryOf(set.get());
  ASSERT_EQ(dir.size(), 9u);
  EXPECT_EQ(dir[0].location, 34737);
  EXPECT_EQ(dir[1].location, 34737);
  EXPECT_EQ(dir[0].value, 0);
  EXPECT_EQ(dir[1].value, 4);
}

TEST(GeoKeySet, UnitFamiliesAndTemplateLinks) {
  struct Row {
    uint16_t templ;
    int32_t family;
  };
  for (Row r : {Row{0, -1}, Row{1, -1}, Row{2, 100}, Row{3, 100}, Row{4, 2}, Row{5, -1}, Row{6, 100}}) {
    SetPtr set = copyTemplate(r.templ);
    ASSERT_TRUE(set) << r.templ;
    EXPECT_EQ(GetGeoAttribUnitFamily(set.get()), r.family) << r.templ;
  }
  GeoTIFFDataDesc* out = nullptr;
  // Templates 0 to 6 were copied above; 7 names none, so the link fails and out stays null.
  GeoAttribDescriptor seven{3075, 62, 65535, 1, 7};
  EXPECT_EQ(RetrieveValFromGeoTIFFDescriptor(&seven, &out, 4), -1);
  GeoAttribDescriptor three{3075, 62, 65535, 1, 3};
  EXPECT_EQ(RetrieveValFromGeoTIFFDescriptor(&three, &out, 3), -1) << "a template needs outType 4 or 9";
  EXPECT_EQ(out, nullptr);

  // A link of type 3 is no template reference: its value field, 20, is handed back as it is.
  GeoAttribDescriptor shortLink{3075, 3, 65535, 1, 20};
  uint16_t value = 0;
  EXPECT_EQ(RetrieveValFromGeoTIFFDescriptor(&shortLink, &value, 3), 0);
  EXPECT_EQ(value, 20);
  GeoAttribDescriptor doubleLink{3075, 12, 65535, 1, 20};
  EXPECT_EQ(RetrieveValFromGeoTIFFDescriptor(&doubleLink, &value, 3), -1)
      << "a DOUBLE does not fit the 16-bit value field";
}
