#include <tiff60vl/apps.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// The units a description takes are the EPSG units of the savers' ranges that PROJ's database sizes; the
// codes EPSG never defined or has withdrawn are refused by their code.
TEST(GeoDescription, UnitsAreTheEpsgUnitsPROJSizes) {
  const auto described = [](int unit, bool projected) {
    return std::string(R"({"projection": ")") + (projected ? "Transverse Mercator" : "No Projection") +
           R"(", "datum": "WGS84", "scale": 80000, "unit": )" + std::to_string(unit) +
           R"(, "model": 2, "points": [{"lat": 1, "lon": 1, "x": 0, "y": 0}, {"lat": 0, "lon": 2, "x": 9, "y": 9},
               {"lat": 0, "lon": 1, "x": 0, "y": 9}]})";
  };
  const struct {
    std::vector<int> units;
    bool projected;
    bool accepted;
  } cases[] = {
      {{9001, 9002, 9003, 9005, 9014}, true, true},
      {{9004, 9006, 9007, 9008, 9009, 9010, 9011, 9012, 9013, 9015}, true, false},
      // Degrees, minutes and seconds are degrees to PROJ, as they are to GeoTIFF readers.
      {{9101, 9102, 9103, 9104, 9105, 9106, 9107, 9108}, false, true},
  };
  for (const auto& c : cases)
    for (int unit : c.units) {
      vl::GeoDescription g;
      std::string error;
      EXPECT_EQ(vl::parseGeoDescription(described(unit, c.projected), g, error), c.accepted) << unit << ": " << error;
      if (!c.accepted) {
        EXPECT_NE(error.find("unit " + std::to_string(unit) + " is no"), std::string::npos) << error;
      }
    }
}
