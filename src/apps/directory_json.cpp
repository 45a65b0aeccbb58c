// The entries of a TIFF directory as JSON, read from the file's bytes as they lie.
#include "apps/tiff_entries.h"

#include <tiff60vl/apps_json.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace vl {

std::string directoryEntriesJson(const uint8_t* bytes, size_t size, int index, int& shown) {
  using json = nlohmann::ordered_json;
  json out = json::array();
  std::vector<TiffEntry> entries;
  std::string error;
  int directories = 0;
  shown = index;
  if (!readTiffEntries(bytes, size, index, entries, error, &directories, true)) {
    if (directories == 0 || !readTiffEntries(bytes, size, directories - 1, entries, error, nullptr, true))
      return out.dump();
    shown = directories - 1;
  }
  constexpr uint32_t kLimit = 1024;
  for (const TiffEntry& e : entries) {
    const char* name = tiffTagName(e.tag);
    json j = {{"tag", e.tag}, {"name", name ? json(name) : json(nullptr)}, {"type", tiffTypeName(e.type)}, {"count", e.count}};
    std::vector<double> values;
    std::string text;
    if (!readTiffValues(bytes, size, e, kLimit, values, text)) {
      j["values"] = nullptr;
    } else if (e.type == 2) {
      j["values"] = text;
    } else {
      json list = json::array();
      const bool real = e.type == 5 || e.type == 10 || e.type == 11 || e.type == 12;
      // A whole number past the signed 64-bit range (an 8-byte unsigned value) stays the number it is.
      for (double v : values)
        list.push_back(real || !(v >= -0x1p63 && v < 0x1p63) ? json(v) : json(static_cast<long long>(v)));
      j["values"] = list;
    }
    j["complete"] = e.type == 2 || e.count <= kLimit;
    out.push_back(j);
  }
  // ASCII values are the file's bytes: those that are not UTF-8 become U+FFFD.
  return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

int tiffDirectoriesBefore(const uint8_t* bytes, size_t size, int index) {
  std::vector<TiffEntry> entries;
  std::string error;
  int directories = 0;
  if (readTiffEntries(bytes, size, index, entries, error, &directories, true)) return 0;
  return directories;
}

}  // namespace vl
