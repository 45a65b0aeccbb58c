#include <tiff60vl/apps.h>

#include <gtest/gtest.h>

#include <string>

// Texts that are JSON to the letter but that the parser cannot represent must be refused with a
// message, not end the process.
TEST(GeoDescription, NumbersBeyondADoubleAreRefusedNotThrown) {
  for (const std::string text : {"1E330", "{\"model\": 1E400}", "[-1e999]"}) {
    vl::GeoDescription g;
    std::string error;
    EXPECT_FALSE(vl::parseGeoDescription(text, g, error)) << text;
    EXPECT_NE(error.find("number overflow"), std::string::npos) << text << ": " << error;
  }
}
