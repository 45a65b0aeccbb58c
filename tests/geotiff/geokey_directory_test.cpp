/*
 * Checks the reading and building of GeoKey directories, flat arrays of 16-bit values with a
 * four-value header followed by four values for each key. Tables of codes and small directories go
 * through the decoder and the parser, and the result code is compared together with the fields
 * filled in. The last test builds a fixed directory, then changes its datum in place, so its steps
 * depend on their order.
 */
#include <tiff60vl/geotiff.h>

#include <gtest/gtest.h>

#include <vector>

TEST(GeoKeyDirectory, DecodeProjectedCsType) {
  struct Row {
    int32_t code, result, geographic, zone;
  };
  // A negative zone is south: 32733 gives 4326 and -33. Results 2 and 3 leave both outputs at -1,
  // and so do 26700 and 32600, which have zone 0 but still return 0.
  const Row rows[] = {
      {32633, 0, 4326, 33}, {32733, 0, 4326, -33}, {32333, 0, 4322, -33}, {32233, 0, 4322, 33},
      {26915, 0, 4269, 15}, {26718, 0, 4267, 18},  {2000, 2, -1, -1},     {32761, 2, -1, -1},
      {26750, 3, -1, -1},   {20137, 3, -1, -1},    {28992, 3, -1, -1},    {32450, 3, -1, -1},
      {26700, 0, -1, -1},   {32600, 0, -1, -1},
  };
  for (const Row& r : rows) {
    // Starting from 0 shows that the -1 of an undecoded code is written by the call.
    int32_t geographic = 0, zone = 0;
    EXPECT_EQ(DecodeProjectedCSType(r.code, &geographic, &zone), r.result) << r.code;
    EXPECT_EQ(geographic, r.geographic) << r.code;
    EXPECT_EQ(zone, r.zone) << r.code;
  }
}

TEST(GeoKeyDirectory, ParseResults) {
  auto dir = [](std::vector<std::vector<uint16_t>> keys) {
    std::vector<uint16_t> a = {1, 1, 2, static_cast<uint16_t>(keys.size())};
    for (auto& k : keys) a.insert(a.end(), k.begin(), k.end());
    return a;
  };
  struct Row {
    const char* what;
    std::vector<uint16_t> array;
    int32_t result, zone, geographic, units;
  };
  // The unit 9001 in the first row has no key of its own; it comes with the recognised UTM code,
  // and key 3076 overrides it in the second. A projected model without a CS code returns 0 too,
  // but its units stay -1.
  const Row rows[] = {
      {"utm south", dir({{1024, 0, 1, 1}, {1025, 0, 1, 1}, {3072, 0, 1, 32733}}), 0, -33, 4326, 9001},
      {"utm feet", dir({{1024, 0, 1, 1}, {1025, 0, 1, 1}, {3072, 0, 1, 26915}, {3076, 0, 1, 9002}}), 0, 15, 4269,
       9002},
      {"geographic", dir({{1024, 0, 1, 2}, {1025, 0, 1, 1}, {2048, 0, 1, 4326}}), 0, -1, -1, -1},
      {"no model", dir({{1025, 0, 1, 1}}), 1, -1, -1, -1},
      {"model in another tag", dir({{1024, 34737, 1, 0}, {1025, 0, 1, 1}}), 1, -1, -1, -1},
      {"geocentric", dir({{1024, 0, 1, 3}, {1025, 0, 1, 1}}), 3, -1, -1, -1},
      {"odd model", dir({{1024, 0, 1, 9}, {1025, 0, 1, 1}}), 2, -1, -1, -1},
      {"pixel is point", dir({{1024, 0, 1, 1}, {1025, 0, 1, 2}}), 3, -1, -1, -1},
      {"state plane", dir({{1024, 0, 1, 1}, {1025, 0, 1, 1}, {3072, 0, 1, 26750}}), 3, -1, -1, -1},
      {"projected without cs", dir({{1024, 0, 1, 1}, {1025, 0, 1, 1}}), 0, -1, -1, -1},
  };
  for (const Row& r : rows) {
    GeoKeyDirInfo info;
    EXPECT_EQ(ParseGeoKeyDirectorySized(&info, r.array.data(), r.array.size()), r.result) << r.what;
    EXPECT_EQ(info.utmZone, r.zone) << r.what;
    EXPECT_EQ(info.geographicType, r.geographic) << r.what;
    EXPECT_EQ(info.linearUnits, r.units) << r.what;
    // No row holds a prime meridian key, so this default must survive even when parsing ends with
    // an error result.
    EXPECT_EQ(info.primeMeridian, 8901);
  }
  GeoKeyDirInfo none;
  EXPECT_EQ(ParseGeoKeyDirectory(&none, nullptr), 0);
  EXPECT_EQ(none.NumberOfKeys, 0);
  EXPECT_EQ(none.MinorRevision, 2);
}

TEST(GeoKeyDirectory, ClaimedKeysBeyondTheArrayAreNotRead) {
  // Claims 200 keys but holds two; the projected CS type entry lies outside the array.
  std::vector<uint16_t> a = {1, 1, 2, 200, 1024, 0, 1, 1, 1025, 0, 1, 1};
  GeoKeyDirInfo info;
  EXPECT_EQ(ParseGeoKeyDirectorySized(&info, a.data(), a.size()), 0);
  // The count is cut to what fits: (12 - 4) / 4 = 2 keys.
  EXPECT_EQ(info.NumberOfKeys, 2);
  EXPECT_EQ(info.projectedCSType, -1);
  EXPECT_EQ(ParseGeoKeyDirectorySized(&info, a.data(), 3), 0) << "shorter than its header";
}

TEST(GeoKeyDirectory, FixedDirectoryDatumAndAttributes) {
  uint16_t a[16];
  EXPECT_EQ(SetupGeoTIFFKeyDirectory(a), a);
  const uint16_t expected[16] = {1, 1, 2, 3, 1024, 0, 1, 2, 1025, 0, 1, 1, 2048, 0, 1, 65535};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(a[i], expected[i]) << i;
  // The datum goes into the value of the third key, a[15], replacing the 65535 set above.
  EXPECT_EQ(SetGeoKeyDirDatum(a), 1);
  EXPECT_EQ(a[15], 4326);

  // Here key 2048 is fourth, not third, so the call must refuse and leave 4267 alone.
  uint16_t fourth[20] = {1, 1, 2, 4, 1024, 0, 1, 2, 1025, 0, 1, 1, 2051, 0, 1, 8901, 2048, 0, 1, 4267};
  EXPECT_EQ(SetGeoKeyDirDatum(fourth), -1);
  EXPECT_EQ(fourth[19], 4267);

  GeoTIFFAttribBlock block;
  const double p[3] = {1.5, 2.5, 3.5};
  SetupGeoTIFFAttributes(&block, 3, 8, 3, p);
  EXPECT_EQ(block.projection, 3);
  EXPECT_EQ(block.datum, 8);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(block.params[i], i < 3 ? p[i] : -1.0) << i;
  // Reusing the filled block shows that old parameters are cleared: the 1.5 in params[0] becomes
  // -1.
  SetupGeoTIFFAttributes(&block, -1, -1, 0, nullptr);
  EXPECT_EQ(block.projection, -1);
  EXPECT_EQ(block.params[0], -1.0);
}
