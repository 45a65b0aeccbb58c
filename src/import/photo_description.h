// Photo description files of oblique and ground photos, read from bytes of a known size.
#pragma once

#include <tiff60vl/georef.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vl {

/// One record of a description file: its keyword code, its name (first value) and up to five more values.
struct PhotoRecord {
  int32_t code = -1;
  std::string name;
  std::vector<std::string> texts;
};

struct PhotoDescription {
  std::string featureName, caption, route, photographer, year;
  int32_t filmType = 0;
  std::vector<int32_t> featureTypes;
  std::vector<RefPoint> marks;
  bool hasPosition = false;
  dLatLonPoint position{};
};

inline constexpr size_t kMaxPhotoMarks = 256;
inline constexpr size_t kMaxFeatureTypes = 64;

/// Reads a description; false with the reason (naming the line) when the bytes are not one.
bool readPhotoDescription(const uint8_t* bytes, size_t size, PhotoDescription& out, std::string& reason);

}  // namespace vl
