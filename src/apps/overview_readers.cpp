// Resampled reads of a chart served by its reduced-resolution images: each level gets a handle and a reader of
// its own at its first use, so that a face reading many small pictures opens a level once.
#include <tiff60vl/apps.h>

#include <cstdarg>
#include <memory>
#include <string>
#include <vector>

#include <tiffio.h>

namespace vl {
namespace {

template <typename T>
T tag_or(TIFF* tif, uint32_t tag, T fallback) {
  T value{};
  return TIFFGetField(tif, tag, &value) == 1 ? value : fallback;
}

}  // namespace

struct OverviewReaders::State {
  struct Level {
    ReducedImage image;
    std::unique_ptr<TIFF, void (*)(TIFF*)> tif{nullptr, [](TIFF* t) { TIFFClose(t); }};
    std::unique_ptr<PixelReader> reader;
  };
  std::string path;
  uint32_t width = 0, height = 0;
  uint16_t samples = 1, bits = 1, format = SAMPLEFORMAT_UINT;
  size_t cacheBytes = 0;
  bool listed = false;
  std::vector<Level> levels;
};

OverviewReaders::OverviewReaders(const std::string& path, uint32_t width, uint32_t height, uint16_t samples,
                                 uint16_t bits, uint16_t format, size_t cacheBytes)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.path = path;
  s.width = width;
  s.height = height;
  s.samples = samples;
  s.bits = bits;
  s.format = format;
  s.cacheBytes = cacheBytes;
}

OverviewReaders::~OverviewReaders() = default;

PixelReader* OverviewReaders::readerFor(const PixelWindow& window, uint32_t outRows, uint32_t outCols,
                                        PixelWindow& inLevel) {
  State& s = *state_;
  if (!s.listed) {
    s.listed = true;
    for (const ReducedImage& image : reducedImages(s.path)) {
      s.levels.emplace_back();
      s.levels.back().image = image;
    }
  }
  std::vector<ReducedImage> images;
  for (const State::Level& l : s.levels) images.push_back(l.image);
  const std::optional<ReducedImage> best = overviewFor(images, s.width, s.height, window, outRows, outCols);
  if (!best) return nullptr;
  for (State::Level& l : s.levels) {
    if (l.image.directory != best->directory) continue;
    if (!l.reader) {
      TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
      auto quiet = [](TIFF*, void*, const char*, const char*, va_list) { return 1; };
      TIFFOpenOptionsSetErrorHandlerExtR(options, quiet, nullptr);
      TIFFOpenOptionsSetWarningHandlerExtR(options, quiet, nullptr);
      l.tif.reset(TIFFOpenExt(s.path.c_str(), "r", options));
      TIFFOpenOptionsFree(options);
      // A level whose samples are not the full image's would hand back other values than a read of it.
      if (!l.tif || !TIFFSetDirectory(l.tif.get(), l.image.directory) ||
          tag_or<uint16_t>(l.tif.get(), TIFFTAG_SAMPLESPERPIXEL, 1) != s.samples ||
          tag_or<uint16_t>(l.tif.get(), TIFFTAG_BITSPERSAMPLE, 1) != s.bits ||
          tag_or<uint16_t>(l.tif.get(), TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT) != s.format) {
        l.tif.reset();
        return nullptr;
      }
      // JPEG's YCbCr is handed out as the RGB it shows, as the full image's is.
      if (tag_or<uint16_t>(l.tif.get(), TIFFTAG_COMPRESSION, 1) == COMPRESSION_JPEG &&
          tag_or<uint16_t>(l.tif.get(), TIFFTAG_PHOTOMETRIC, 1) == PHOTOMETRIC_YCBCR)
        TIFFSetField(l.tif.get(), TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
      l.reader = std::make_unique<PixelReader>(l.tif.get(), s.cacheBytes, s.path.c_str());
      if (l.reader->layout().bits == 0) {
        l.reader.reset();
        l.tif.reset();
        return nullptr;
      }
    }
    inLevel = windowIn(l.image, s.width, s.height, window);
    return l.reader.get();
  }
  return nullptr;
}

}  // namespace vl
