/* A chart's preview: its picture at a chosen size with its georeference drawn on it (graticule with labels,
 * reference points with their residuals, the navigation boundary), to check the georeference by eye, and
 * the PNG of it. */
#ifndef TIFF60VL_APPS_PREVIEW_H
#define TIFF60VL_APPS_PREVIEW_H

#include <tiff60vl/export.h>

/* C++ only: a C program sees nothing of this family. */
#ifdef __cplusplus
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vl {

/// \brief How renderPreview draws.
struct PreviewRenderOptions {
  int32_t size = 1024;  ///< the largest side of the preview in pixels; the chart is never enlarged
  /// Called on the calling thread with the percent of the image read, for images of more than progressPixels
  /// pixels (smaller ones are read too fast for it to matter); false stops the read.
  std::function<bool(int32_t percent)> progress;
  uint64_t progressPixels = uint64_t{16} << 20;
};

/// \brief A drawn preview.
struct PreviewDrawing {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;  ///< 8-bit RGB, rows top to bottom
  /// What was drawn, as a JSON object on one line: "file", "width", "height", "scale", "georeferenced",
  /// "graticule" (null, or its intervals in degrees, the meridians' and parallels' values and the labels
  /// placed), "reference_points", "residual_exaggeration" (how much the residual vectors are lengthened, null
  /// without points), "navigation_boundary_points".
  std::string summary;
};

/// \brief Draws the chart at path at most options.size pixels on its longer side: the picture from the
/// overview nearest above that size (previewPixels), and through the chart's georeference, where it has one,
/// the navigation boundary, each reference point with the vector from where it is to where the georeference
/// puts it (lengthened so that the largest is a twentieth of the preview), and the graticule with its
/// labels. False with error ("PATH: reason") when the file cannot be opened or read.
TIFF60VL_API bool renderPreview(const std::string& path, const PreviewRenderOptions& options, PreviewDrawing& out,
                                std::string& error);

/// \brief An 8-bit RGB picture of width x height pixels, rows top to bottom, as PNG bytes, made for a look: zlib
/// level 3 with the Up filter on every row. False with libpng's reason (or "out of memory") in error.
TIFF60VL_API bool encodePreviewPng(const uint8_t* rgb, uint32_t width, uint32_t height, std::vector<uint8_t>& png,
                                   std::string& error);

}  // namespace vl

#endif
#endif
