// Reads arbitrary text as the georeference description of tiff60vl save.
#include <cstddef>
#include <cstdint>
#include <string>

#include <tiff60vl/apps.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  vl::GeoDescription description;
  std::string error;
  vl::parseGeoDescription(text, description, error);
  return 0;
}
