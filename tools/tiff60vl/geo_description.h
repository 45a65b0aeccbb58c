// The georeference description that tiff60vl save reads (docs/formats/geo-json.md), checked key by key.
#pragma once

#include <tiff60vl/writer.h>

#include <string>
#include <vector>

namespace vlcli {

struct GeoDescription {
  int projection = 0;  // application projection index
  int datum = 0;       // application datum index
  std::vector<double> parameters;
  int scale = 0;
  int unit = 0;
  int model = 1;
  std::vector<TAPPL_REFPOINT> points;
};

/// Reads a description from JSON text. False with a message naming the key, the value, the limit and
/// what to give instead; nothing in the message is the JSON library's own wording.
bool parseGeoDescription(const std::string& text, GeoDescription& out, std::string& error);

}  // namespace vlcli
