/* What the tool's info command shows of a chart file, for C++ callers alike: one description, as JSON text or
 * as the lines of text the command prints. */
#ifndef TIFF60VL_APPS_INFO_H
#define TIFF60VL_APPS_INFO_H

#include <tiff60vl/apps_chart.h>
#include <tiff60vl/export.h>

/* C++ only: a C program sees nothing of this family. */
#ifdef __cplusplus
#include <string>

namespace vl {

/// \brief The description of an open chart file (docs/cli.md, "info") as JSON text: an object indented by 2,
/// keys in order of name: "file" (path as given), "image" (size, samples, tiles or strips, compression and
/// photometric codes with names, directory count, a pixels limitation when the file's pixels cannot be
/// re-encoded), "chart_header" when it has one, "geotiff" (tie points, pixel scale, GeoKeys), "corners" (the corner
/// pixels as xy2ll converts them), "crs" and "extent" (through the exact model, else null), "fit" (the
/// header's residuals at its reference points, else null). Bytes that are not UTF-8 become U+FFFD. No final
/// newline.
TIFF60VL_API std::string chartInfoJson(const ChartFile& file, const std::string& path);

/// \brief The same description as lines of text ("File: ...", "Image: ...", ...), each ending in a newline.
TIFF60VL_API std::string chartInfoText(const ChartFile& file, const std::string& path);

}  // namespace vl

#endif
#endif
