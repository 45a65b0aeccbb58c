// Reads arbitrary text as the georeference description of tiff60vl save, and checks what it accepts against
// its model as a save does.
#include <cstddef>
#include <cstdint>
#include <string>

#include <tiff60vl/apps.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  vl::GeoDescription description;
  std::string error;
  if (vl::parseGeoDescription(text, description, error)) vl::checkDescriptionPoints(description, 300, error);
  return 0;
}
