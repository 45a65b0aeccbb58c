// Removing a double key from a set whose later doubles are already set keeps every value with its key.
#include <tiff60vl/geotiff.h>

#include <gtest/gtest.h>

#include "geotiff/geokey_test_support.h"

#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace {

using vltest::geokeys::copyTemplate;
using vltest::geokeys::SetPtr;

// The double each double key of the set is written with, in directory order.
std::vector<std::pair<uint16_t, double>> doublesOf(const GeoTIFFDataDesc* set) {
  std::vector<std::pair<uint16_t, double>> out;
  std::unique_ptr<uint16_t, decltype(&std::free)> dir(GetGeoKeyDirFromAttribs(set), &std::free);
  if (!dir) return out;
  const uint16_t* a = dir.get();
  for (uint16_t i = 0; i < a[3]; ++i)
    if (a[5 + 4 * i] == 34736) out.emplace_back(a[4 + 4 * i], set->pDoubles[a[7 + 4 * i]]);
  return out;
}

TEST(GeoKeySetRemoval, KeysSetBeforeARemovalKeepTheirValues) {
  // Transverse Mercator keys in template order: 3081, 3082, 3083, 3088, 3093.
  struct Case {
    const char* what;
    std::vector<uint16_t> set_first;
    std::vector<uint16_t> removed;
    std::vector<uint16_t> set_after;
    std::vector<std::pair<uint16_t, double>> written;
  };
  const Case cases[] = {
      {"both neighbours set, middle removed", {3081, 3088}, {3082, 3083, 3093}, {}, {{3081, 3081.0}, {3088, 3088.0}}},
      {"first removed after all set",
       {3081, 3082, 3083, 3088, 3093},
       {3081},
       {},
       {{3082, 3082.0}, {3083, 3083.0}, {3088, 3088.0}, {3093, 3093.0}}},
      {"set again after a removal", {3088}, {3082}, {3083, 3093}, {{3083, 3083.0}, {3088, 3088.0}, {3093, 3093.0}}},
  };
  for (const Case& c : cases) {
    SetPtr set = copyTemplate(3);
    ASSERT_TRUE(set);
    for (uint16_t key : c.set_first) {
      const double v = key;
      ASSERT_EQ(SetValForGeoAttribDescriptor(key, 12, 1, &v, set.get()), 1) << c.what;
    }
    for (uint16_t key : c.removed) EXPECT_EQ(RemoveGeoAttribDescriptor(key, set.get()), 1) << c.what;
    for (uint16_t key : c.set_after) {
      const double v = key;
      ASSERT_EQ(SetValForGeoAttribDescriptor(key, 12, 1, &v, set.get()), 1) << c.what;
    }
    // Keys never set are written with the template's zero.
    auto written = doublesOf(set.get());
    std::erase_if(written, [](const auto& kv) { return kv.second == 0.0; });
    EXPECT_EQ(written, c.written) << c.what;
    EXPECT_EQ(GetNumDoubleParams(set.get()), static_cast<int32_t>(5 - c.removed.size())) << c.what;
  }
}

}  // namespace
