// Reads arbitrary text as the georeference description of tiff60vl save.
#include <cstddef>
#include <cstdint>
#include <string>

#include "../tools/tiff60vl/geo_description.cpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  vlcli::GeoDescription description;
  std::string error;
  vlcli::parseGeoDescription(text, description, error);
  return 0;
}
