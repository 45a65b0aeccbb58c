// Converting points through a file's georeference, one at a time or in arrays: the commands that convert or
// draw (xy2ll, ll2xy, preview) and the Python module share it, so that what preview draws is where xy2ll says.
#pragma once

#include "chart_file.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace vlcli {

/// One point converted: the two output numbers, or the reason it could not be.
struct Converted {
  bool ok = false;
  double a = 0, b = 0;
  std::string reason;
};

/// Converts one pair (x, y to lat, lon, or lat, lon to x, y); the streaming loop calls it per line.
using Converter = std::function<Converted(double a, double b)>;

/// The file's conversion: pixel (x, y) to (lat, lon) when toGeographic, else the reverse. A point
/// more than one image size beyond the image, or a latitude or longitude out of range, is refused.
/// Through the file's exact GeoTIFF model where it has one, unless polynomial asks for the chart
/// header's fit (which is used as well for a file without an exact model).
Converter makeConverter(const ChartFile& file, bool toGeographic, bool polynomial = false);

/// Converts count pairs at once (a[k], b[k] to outA[k], outB[k]), each as the Converter of the same file and
/// direction does; a pair it refuses gets NaN in both outputs (the Converter tells why). The exact model
/// converts large arrays on several threads.
using BatchConverter =
    std::function<void(size_t count, const double* a, const double* b, double* outA, double* outB)>;
BatchConverter makeBatchConverter(const ChartFile& file, bool toGeographic, bool polynomial = false);

/// A CRS the exact conversions go to or from instead of the chart's own latitude/longitude: its text as
/// PROJ reads it, and whether it is geographic (its pairs are latitude, longitude in degrees) or not
/// (easting, northing in its unit).
struct TargetCrs {
  std::string text;
  bool geographic = true;
};

/// The CRS a text names, or nothing with PROJ's reason in why.
std::optional<TargetCrs> targetCrs(const std::string& text, std::string& why);

/// makeConverter and makeBatchConverter through the file's exact model to or from crs: pixel (x, y) to
/// the CRS's pair when toGeographic, else the reverse, with the same refusals (a projected pair is only
/// required to be finite).
Converter makeConverter(const ChartFile& file, bool toGeographic, const TargetCrs& crs);
BatchConverter makeBatchConverter(const ChartFile& file, bool toGeographic, const TargetCrs& crs);

/// Why the file (named path) has nothing to convert with, with or without polynomial, as the library
/// said it; nothing when it can convert.
std::optional<std::string> noGeoreference(const ChartFile& file, const std::string& path, bool polynomial);

/// Whether the file has an exact GeoTIFF model (a CRS PROJ resolves and a raster-to-model transformation).
bool hasExactModel(const ChartFile& file);

/// The worst distance, in pixels, between where the chart header's polynomial puts a pixel and where the
/// file's exact model puts it, over a 17 x 17 grid of the image (edges included); nothing when the file
/// has no exact model or the image is empty.
std::optional<double> polynomialDeviation(const ChartFile& file);

/// What a writer or a conversion through the polynomial tells the user when polynomialDeviation passes half a
/// pixel (from there on the polynomial names another pixel than the file's own georeference): "PATH: the
/// chart header's polynomial is up to N px off the file's GeoTIFF georeference"; nothing otherwise.
std::optional<std::string> polynomialWarning(const ChartFile& file, const std::string& path);

/// polynomialWarning of the chart file a writer made at path; nothing when it cannot be opened.
std::optional<std::string> polynomialWarningOf(const std::string& path);

/// The worst distance, in pixels, between each reference point of the chart header and the latitude/longitude
/// its polynomial gives the point's pixel (measured through the polynomial's own scale there); nothing without
/// reference points or where the polynomial converts none of them.
std::optional<double> referenceDeviation(VelmoraPrivHeaders* header);

/// The warning for a header without an exact model beside it (a QAR import) when referenceDeviation passes
/// one pixel: "PATH: the chart header's polynomial is up to N px off its reference points"; nothing
/// otherwise.
std::optional<std::string> referenceWarning(VelmoraPrivHeaders* header, const std::string& path);

}  // namespace vlcli
