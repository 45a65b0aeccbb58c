// The GeoKeys of a directory with their values, read from the key directory and the tags it points into.
#include "diag/geokey_names.h"

#include <tiff60vl/apps_chart.h>
#include <tiff60vl/tiff60vl.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vl {

std::vector<GeoKeyValue> geoKeyValues(const TIFFChartDirExt* ext) {
  std::vector<GeoKeyValue> keys;
  if (!ext || !ext->GeoKeyDirectory || ext->GeoKeyDirectoryLength < 4) return keys;
  const uint16_t* d = ext->GeoKeyDirectory;
  const size_t words = ext->GeoKeyDirectoryLength;
  // The header's key count is believed only as far as the directory's words reach.
  const size_t count = std::min<size_t>(d[3], (words - 4) / 4);
  for (size_t i = 0; i < count; ++i) {
    const uint16_t* e = d + 4 + 4 * i;
    GeoKeyValue k;
    k.id = e[0];
    const uint16_t location = e[1], n = e[2], value = e[3];
    if (location == 0) {
      k.numbers.push_back(value);
    } else if (location == 34736) {
      k.real = true;
      for (size_t j = value; j < size_t{value} + n && j < ext->NumGeoDoubleParams; ++j)
        k.numbers.push_back(ext->GeoDoubleParams[j]);
    } else if (location == 34737 && ext->GeoASCIIParams && value < ext->GeoASCIIParamsLength) {
      std::string text(ext->GeoASCIIParams + value, std::min<size_t>(n, ext->GeoASCIIParamsLength - value));
      while (!text.empty() && (text.back() == '|' || text.back() == '\0')) text.pop_back();
      k.text = text;
    } else if (location == 34735) {
      for (size_t j = value; j < size_t{value} + n && j < words; ++j) k.numbers.push_back(d[j]);
    } else {
      continue;
    }
    for (const auto& name : diag::kGeoKeyNames)
      if (name.key == k.id) k.name = name.name;
    keys.push_back(std::move(k));
  }
  return keys;
}

}  // namespace vl
