// Which reduced-resolution image a resampled read takes its pixels from.
#include <tiff60vl/apps.h>

#include <algorithm>
#include <cmath>

#include <tiffio.h>

#include "writer/tile_pipeline.h"

namespace vl {

std::vector<ReducedImage> reducedImages(const std::string& path) {
  std::vector<ReducedImage> images;
  std::string errors;
  const OpenOptions options = private_handle_options(&errors);
  if (!options) return images;
  TIFF* tif = TIFFOpenExt(path.c_str(), "r", options.get());
  if (tif == nullptr) return images;
  for (tdir_t d = 1; TIFFReadDirectory(tif) == 1; ++d) {
    uint32_t type = 0;
    ReducedImage image;
    image.directory = d;
    if (TIFFGetField(tif, TIFFTAG_SUBFILETYPE, &type) == 1 && (type & FILETYPE_REDUCEDIMAGE) != 0 &&
        (type & FILETYPE_MASK) == 0 && TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &image.width) == 1 &&
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &image.height) == 1 && image.width > 0 && image.height > 0)
      images.push_back(image);
  }
  TIFFClose(tif);
  return images;
}

std::optional<ReducedImage> overviewFor(const std::vector<ReducedImage>& images, uint32_t fullWidth,
                                        uint32_t fullHeight, const PixelWindow& window, uint32_t outRows,
                                        uint32_t outCols) {
  if (fullWidth == 0 || fullHeight == 0 || outRows == 0 || outCols == 0 || window.rows() == 0 || window.cols() == 0)
    return std::nullopt;
  // The output's decimation: the finer of the two directions decides, so that neither is enlarged.
  const double wanted = std::min(static_cast<double>(window.cols()) / outCols, static_cast<double>(window.rows()) / outRows);
  std::optional<ReducedImage> best;
  double best_factor = 1.0;
  for (const ReducedImage& image : images) {
    const double factor = std::min(static_cast<double>(fullWidth) / image.width,
                                   static_cast<double>(fullHeight) / image.height);
    // A level's size is rounded up, so its factor is a little under the nominal one: allow for that.
    if (factor <= wanted * (1 + 1e-6) && factor > best_factor) {
      best = image;
      best_factor = factor;
    }
  }
  return best;
}

PixelWindow windowIn(const ReducedImage& image, uint32_t fullWidth, uint32_t fullHeight, const PixelWindow& window) {
  const auto scale = [](uint32_t v, uint32_t to, uint32_t from, bool up) {
    const double x = static_cast<double>(v) * to / from;
    return static_cast<uint32_t>(std::clamp(up ? std::ceil(x - 1e-9) : std::floor(x + 1e-9), 0.0, static_cast<double>(to)));
  };
  PixelWindow w;
  w.row0 = std::min(scale(window.row0, image.height, fullHeight, false), image.height - 1);
  w.row1 = std::max(w.row0 + 1, scale(window.row1, image.height, fullHeight, true));
  w.col0 = std::min(scale(window.col0, image.width, fullWidth, false), image.width - 1);
  w.col1 = std::max(w.col0 + 1, scale(window.col1, image.width, fullWidth, true));
  return w;
}

}  // namespace vl
