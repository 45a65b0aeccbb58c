/* Opening chart files as the command-line tool and the Python module open them, with the library set up
 * as they want it and the library's error text on failure. */
#ifndef TIFF60VL_APPS_CHART_H
#define TIFF60VL_APPS_CHART_H

#include <tiff60vl/export.h>

/* C++ only: a C program sees nothing of this family. */
#ifdef __cplusplus
#include <tiff60vl/chart.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vl {

/// \brief Opens path for reading in TrueColor display mode (files are described and converted as they are),
/// for this thread and this open only: the process-wide display mode is left as it is. A file of any
/// compression scheme libtiff knows opens (its pixels may not decode). On failure returns nothing and sets
/// error to the library's error text.
TIFF60VL_API std::optional<ChartFile> openChart(const std::string& path, std::string& error);

/// \brief Sets the library up as the faces want it, once: the georeference hooks installed and message boxes
/// kept off standard error (their text is kept for lastLibraryError). Safe to call from several threads; call
/// it before each operation: it forgets this thread's messages of the one before.
TIFF60VL_API void prepareLibrary();

/// \brief The library's last-error text; when it is empty, fallback followed by the message boxes this thread
/// saw since prepareLibrary, if any.
TIFF60VL_API std::string lastLibraryError(const std::string& fallback);

/// \brief Whether the file converts at all: through its exact GeoTIFF model, or the chart header's fit.
TIFF60VL_API bool convertible(const ChartFile& file);

/// \brief The file's CRS: "EPSG:n" when its exact model's CRS has a code, else what that CRS was built from
/// (a PROJ string); without an exact model "EPSG:n" from the GeoKeys (projected CRS first, then
/// geographic), or nothing.
TIFF60VL_API std::optional<std::string> crsOf(const ChartFile& file);

/// \brief A text of the exact model's CRS (GEO_CRS_WKT, ...), empty without one.
TIFF60VL_API std::string exactCrsText(TIFF* tif, int32_t what);

/// \brief One GeoKey of a directory with its value: a text (GeoAsciiParams, without its closing '|'), or its
/// numbers (real when stored as GeoDoubleParams).
struct GeoKeyValue {
  uint16_t id = 0;
  const char* name = nullptr;  ///< as GeoTIFF 1.0 names the key ("GTModelTypeGeoKey"); null for another
  std::optional<std::string> text;
  std::vector<double> numbers;
  bool real = false;
};

/// \brief The keys of the directory's GeoKeyDirectory in its order, with their values; a key whose value
/// lies outside the tags that hold it, or in a tag GeoTIFF does not name, is left out. Empty without keys.
TIFF60VL_API std::vector<GeoKeyValue> geoKeyValues(const TIFFChartDirExt* record);

/// \brief The failure text of a file that is a TIFF but neither a chart nor a GeoTIFF.
TIFF60VL_API std::string notAChartText(const std::string& path);

}  // namespace vl

#endif
#endif
