// GeoKey sets in tests: owned copies of the description templates.
#pragma once

#include <tiff60vl/geotiff.h>

#include <gtest/gtest.h>

#include <memory>

namespace vltest::geokeys {

struct SetDeleter {
  void operator()(GeoTIFFDataDesc* set) const { FreeGeoTIFFDataDesc(set); }
};
using SetPtr = std::unique_ptr<GeoTIFFDataDesc, SetDeleter>;

inline SetPtr copyTemplate(uint16_t n) {
  GeoAttribDescriptor link{3075, 62, 65535, 1, n};
  GeoTIFFDataDesc* set = nullptr;
  EXPECT_EQ(RetrieveValFromGeoTIFFDescriptor(&link, &set, 4), 0);
  return SetPtr(set);
}

}  // namespace vltest::geokeys
