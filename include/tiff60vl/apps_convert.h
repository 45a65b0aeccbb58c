/* Converting points through a file's georeference, one at a time or in arrays: the commands that convert or
 * draw (xy2ll, ll2xy, preview) and the Python module share it, so that what preview draws is where xy2ll
 * says. */
#ifndef TIFF60VL_APPS_CONVERT_H
#define TIFF60VL_APPS_CONVERT_H

#include <tiff60vl/export.h>

/* C++ only: a C program sees nothing of this family. */
#ifdef __cplusplus
#include <tiff60vl/chart.hpp>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace vl {

/// \brief One point converted: the two output numbers, or the reason it could not be.
struct Converted {
  bool ok = false;
  double a = 0, b = 0;
  std::string reason;
};

/// \brief Converts one pair (x, y to lat, lon, or lat, lon to x, y); the streaming loop calls it per line.
using Converter = std::function<Converted(double a, double b)>;

/// \brief The file's conversion: pixel (x, y) to (lat, lon) when toGeographic, else the reverse. A point
/// more than one image size beyond the image, or a latitude or longitude out of range, is refused.
/// Through the file's exact GeoTIFF model where it has one, unless polynomial asks for the chart
/// header's fit (which is used as well for a file without an exact model).
TIFF60VL_API Converter makeConverter(const ChartFile& file, bool toGeographic, bool polynomial = false);

/// \brief Converts count pairs at once (a[k], b[k] to outA[k], outB[k]), each as the Converter of the same file and
/// direction does; a pair it refuses gets NaN in both outputs (the Converter tells why). The exact model
/// converts large arrays on several threads.
using BatchConverter =
    std::function<void(size_t count, const double* a, const double* b, double* outA, double* outB)>;
TIFF60VL_API BatchConverter makeBatchConverter(const ChartFile& file, bool toGeographic, bool polynomial = false);

/// \brief A CRS the exact conversions go to or from instead of the chart's own latitude/longitude: its text as
/// PROJ reads it, and whether it is geographic (its pairs are latitude, longitude in degrees) or not
/// (easting, northing in its unit).
struct TargetCrs {
  std::string text;
  bool geographic = true;
};

/// \brief The CRS a text names, or nothing with PROJ's reason in why.
TIFF60VL_API std::optional<TargetCrs> targetCrs(const std::string& text, std::string& why);

/// \brief makeConverter and makeBatchConverter through the file's exact model (else its header's fit, on the
/// header's datum) to or from crs: pixel (x, y) to
/// the CRS's pair when toGeographic, else the reverse, with the same refusals (a projected pair is only
/// required to be finite).
TIFF60VL_API Converter makeConverter(const ChartFile& file, bool toGeographic, const TargetCrs& crs);
TIFF60VL_API BatchConverter makeBatchConverter(const ChartFile& file, bool toGeographic, const TargetCrs& crs);

/// \brief Why the file (named path) has nothing to convert with, with or without polynomial, as the library
/// said it; nothing when it can convert.
TIFF60VL_API std::optional<std::string> noGeoreference(const ChartFile& file, const std::string& path, bool polynomial);

/// \brief Whether the file has an exact GeoTIFF model (a CRS PROJ resolves and a raster-to-model transformation).
TIFF60VL_API bool hasExactModel(const ChartFile& file);

/// \brief The worst distance, in pixels, between where the chart header's polynomial puts a pixel and where the
/// file's exact model puts it, over a 17 x 17 grid of the image (edges included); nothing when the file
/// has no exact model or the image is empty.
TIFF60VL_API std::optional<double> polynomialDeviation(const ChartFile& file);

/// \brief What a writer or a conversion through the polynomial tells the user when polynomialDeviation passes half a
/// pixel (from there on the polynomial names another pixel than the file's own georeference): "PATH: the
/// chart header's polynomial is up to N px off the file's GeoTIFF georeference"; nothing otherwise.
TIFF60VL_API std::optional<std::string> polynomialWarning(const ChartFile& file, const std::string& path);

/// \brief polynomialWarning of the chart file a writer made at path; nothing when it cannot be opened.
TIFF60VL_API std::optional<std::string> polynomialWarningOf(const std::string& path);

/// \brief The worst distance, in pixels, between each reference point of the chart header and the latitude/longitude
/// its polynomial gives the point's pixel (measured through the polynomial's own scale there); nothing without
/// reference points or where the polynomial converts none of them.
TIFF60VL_API std::optional<double> referenceDeviation(VelmoraPrivHeaders* header);

/// \brief The warning for a header without an exact model beside it (a QAR import) when referenceDeviation passes
/// one pixel: "PATH: the chart header's polynomial is up to N px off its reference points"; nothing
/// otherwise.
TIFF60VL_API std::optional<std::string> referenceWarning(VelmoraPrivHeaders* header, const std::string& path);

}  // namespace vl

#endif
#endif
