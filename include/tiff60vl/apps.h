/* The work the command-line tool and the Python module offer, as library calls: the georeference
 * description that a save reads (docs/formats/geo-json.md), checked key by key. */
#ifndef TIFF60VL_APPS_H
#define TIFF60VL_APPS_H

#include <tiff60vl/export.h>
#include <tiff60vl/writer.h>

/* C++ only: a C program sees nothing of this family. */
#ifdef __cplusplus
#include <optional>
#include <string>
#include <vector>

namespace vl {

/// \brief A georeference description as the savers take it.
struct GeoDescription {
  int projection = 0;  // application projection index
  int datum = 0;       // application datum index
  std::vector<double> parameters;
  int scale = 0;
  int unit = 0;
  int model = 1;
  std::vector<TAPPL_REFPOINT> points;
};

/// \brief Reads a description from JSON text. False with a message naming the key, the value, the limit and
/// what to give instead; nothing in the message is the JSON library's own wording.
TIFF60VL_API bool parseGeoDescription(const std::string& text, GeoDescription& out, std::string& error);

/// \brief The candidate nearest to word, when it is near enough to be a slip of the keyboard ("did you mean").
TIFF60VL_API std::optional<std::string> nearestWord(const std::string& word, const std::vector<std::string>& candidates);

}  // namespace vl

#endif
#endif
