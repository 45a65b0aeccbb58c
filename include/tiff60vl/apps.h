/* The work the command-line tool and the Python module offer, as library calls: the georeference
 * description that a save reads (docs/formats/geo-json.md), checked key by key; pixel windows of any
 * sample layout libtiff decodes, with a cache of decoded blocks; with the headers it includes, header and
 * directory JSON, the catalogue and in-place patches. Opening charts as the faces do, converting their
 * points and describing them as info does (apps_chart.h, apps_convert.h, apps_info.h) stand on chart.hpp and
 * are included on their own. */
#ifndef TIFF60VL_APPS_H
#define TIFF60VL_APPS_H

#include <tiff60vl/export.h>
#include <tiff60vl/georef.h>
#include <tiff60vl/writer.h>

#include <tiff60vl/apps_catalog.h>
#include <tiff60vl/apps_json.h>
#include <tiff60vl/apps_patch.h>

/* C++ only: a C program sees nothing of this family. */
#ifdef __cplusplus
#include <tiffio.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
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
  std::vector<RefPoint> points;  // fractional pixels: (0, 0) is the outer corner of the first pixel
  // A coordinate system by EPSG code, WKT or PROJ string in place of projection, datum, parameters and unit.
  std::string crs;
  // Pixel to model coordinates, [a, b, c, d, e, f]: x = a column + b row + c, y = d column + e row + f.
  std::vector<double> transform;
};

/// \brief Reads a description from JSON text. False with a message naming the key, the value, the limit and
/// what to give instead; nothing in the message is the JSON library's own wording.
TIFF60VL_API bool parseGeoDescription(const std::string& text, GeoDescription& out, std::string& error);

/// \brief How a description save writes its bitmap.
struct SaveOptions {
  int32_t compression = 1;  // TIFF compression code the savers take
  int32_t resolution = 300;  // pixels per inch; with the scale it gives a projected chart's pixel size
  int32_t tileWidth = 0, tileHeight = 0;  // 0: strips
  bool rotate = false;
  double rotation = 0.0;  // degrees, for a rotated (stripped) chart
};

/// \brief Checks the description's points against its model before anything is written: model 1 with a
/// linear unit places the chart by the first point and the pixel size of `resolution`, so every further
/// point must lie within half a pixel of where that puts it. False with a message naming the point.
TIFF60VL_API bool checkDescriptionPoints(const GeoDescription& description, int32_t resolution, std::string& error);

/// \brief Writes a packed bitmap (as TIF_Save takes it) as a chart TIFF with the description's georeference:
/// GeoTIFF tags, and the chart header a reader builds from them with the description's scale and datum, so
/// that they read back as given. 0, or the savers' result (-1000 with `error` set for points the model
/// contradicts; the last-error text otherwise).
TIFF60VL_API int32_t saveWithDescription(const char* path, const void* bitmap, size_t bitmapSize,
                                         const GeoDescription& description, const SaveOptions& options,
                                         std::string& error);

/// \brief The candidate nearest to word, when it is near enough to be a slip of the keyboard ("did you mean").
TIFF60VL_API std::optional<std::string> nearestWord(const std::string& word, const std::vector<std::string>& candidates);

/// \brief The word a compression scheme goes by (TIFF's Compression value): "none", "lzw", "deflate", "jpeg",
/// "packbits", "zstd", "lzma", "webp", "ccittfax4", ... as GDAL's COMPRESS values spell them, lower case;
/// null for a code it does not know.
TIFF60VL_API const char* compressionWord(uint16_t code);

/// How a directory's samples are laid out, as far as reading them needs.
struct PixelLayout {
  uint32_t width = 0, height = 0;
  uint16_t samples = 1;
  uint16_t bits = 1;          ///< bits per sample in the file
  uint16_t format = 1;        ///< SAMPLEFORMAT_UINT, _INT or _IEEEFP
  bool separatePlanes = false;
  bool tiled = false;
  uint32_t blockWidth = 0, blockHeight = 0;  ///< tile size, or image width and rows per strip
  /// Bytes one sample takes in what read() writes: 1 for 1-, 2- and 4-bit samples (unpacked), else bits / 8.
  size_t sampleBytes() const { return bits < 8 ? 1 : bits / 8u; }
};

/// Rows [row0, row1) and columns [col0, col1) of the image.
struct PixelWindow {
  uint32_t row0 = 0, row1 = 0, col0 = 0, col1 = 0;
  uint32_t rows() const { return row1 - row0; }
  uint32_t cols() const { return col1 - col0; }
};

/// Reads windows of the current directory of an open TIFF handle into caller memory: rows top to bottom,
/// pixels left to right, the chosen samples of a pixel side by side, each in the machine's byte order.
/// Decoded strips and tiles a window uses only in part are kept (least recently used first out, up to the
/// cache size), so neighbouring windows decode each block once; blocks a read covers whole are not kept,
/// so a whole-image read needs no memory beyond its result and one block. The handle stays the caller's
/// and must outlive the reader; like the handle, a reader is used by one thread at a time.
class TIFF60VL_API PixelReader {
 public:
  /// The layout is read from tif's current directory; layout().bits is 0 when its samples cannot be
  /// read (error() says why: 12-bit or complex samples, for instance). With the file's path, a read of many
  /// whole blocks decodes them on up to `threads` threads (0: as many as TIF_GetWriterThreads gives), each
  /// through a read-only handle of its own on the same directory; without it, or when those handles do
  /// not show the same image, on the caller's thread through tif.
  PixelReader(TIFF* tif, size_t cacheBytes, const char* path = nullptr, int32_t threads = 0);
  ~PixelReader();
  PixelReader(const PixelReader&) = delete;
  PixelReader& operator=(const PixelReader&) = delete;

  const PixelLayout& layout() const;
  /// Why the last call failed (or why the layout cannot be read).
  const std::string& error() const;

  /// Reads window into dest, which holds window.rows() * window.cols() * count * sampleBytes() bytes;
  /// samples lists count 0-based sample numbers (null: all samples in order, count ignored).
  bool read(const PixelWindow& window, const uint16_t* samples, size_t count, void* dest);

  /// Reads window resampled to outRows x outCols by nearest neighbour (the source pixel under each output
  /// pixel's centre), into dest as read() lays it out.
  bool readResampled(const PixelWindow& window, uint32_t outRows, uint32_t outCols, const uint16_t* samples,
                     size_t count, void* dest);

  /// Bytes the decoded blocks kept take now.
  size_t cachedBytes() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// \brief A reduced-resolution image of a file: its directory (0-based) and size.
struct ReducedImage {
  tdir_t directory = 0;
  uint32_t width = 0, height = 0;
};

/// \brief The reduced-resolution images (NewSubfileType 1, masks left out) after the first directory of the
/// file at path, in file order, read through a handle of its own. Empty when there are none or the file cannot
/// be read.
TIFF60VL_API std::vector<ReducedImage> reducedImages(const std::string& path);

/// \brief Of `images`, the one a window of the full image (fullWidth x fullHeight pixels) shown at outCols x
/// outRows is best read from, as GDAL chooses: the smallest still at least as fine as the output (its
/// decimation no more than the window's), so that it is reduced further, never enlarged. None when the full
/// image is the one (the output is as fine as the image or finer, or no image is coarse enough).
TIFF60VL_API std::optional<ReducedImage> overviewFor(const std::vector<ReducedImage>& images, uint32_t fullWidth,
                                                     uint32_t fullHeight, const PixelWindow& window,
                                                     uint32_t outRows, uint32_t outCols);

/// \brief window of the full image (fullWidth x fullHeight) in the pixels of `image`: its edges scaled and
/// widened to whole pixels, never empty.
TIFF60VL_API PixelWindow windowIn(const ReducedImage& image, uint32_t fullWidth, uint32_t fullHeight,
                                  const PixelWindow& window);

/// \brief The reduced-resolution images of the file at path, each read through a handle and a PixelReader of its
/// own opened at its first use and kept, for reads of the first image resampled to a smaller size: a smaller
/// output is read from the image overviewFor chooses, as GDAL reads. The first image is width x height pixels of
/// `samples` samples of `bits` bits in `format` (SAMPLEFORMAT_*); a level whose samples differ is never chosen.
/// Like a PixelReader, used by one thread at a time.
class TIFF60VL_API OverviewReaders {
 public:
  /// Each level's reader keeps up to cacheBytes of decoded blocks. Nothing is read before the first readerFor.
  OverviewReaders(const std::string& path, uint32_t width, uint32_t height, uint16_t samples, uint16_t bits,
                  uint16_t format, size_t cacheBytes);
  ~OverviewReaders();
  OverviewReaders(const OverviewReaders&) = delete;
  OverviewReaders& operator=(const OverviewReaders&) = delete;

  /// The reader of the level that window of the first image, shown at outRows x outCols, is read from, with
  /// window in that level's pixels in inLevel (windowIn); null when the first image is the one to read (no level
  /// is coarse enough, or the chosen one's samples are not the first image's or cannot be read).
  PixelReader* readerFor(const PixelWindow& window, uint32_t outRows, uint32_t outCols, PixelWindow& inLevel);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// \brief How previewPixels reads.
struct PreviewOptions {
  int32_t threads = 0;  ///< 0: as many as TIF_GetWriterThreads gives
  /// Called on the calling thread with the percent of the image read; false stops the read.
  std::function<bool(int32_t percent)> progress;
};

/// \brief What previewPixels read.
struct PreviewReport {
  uint32_t cols = 0, rows = 0;  ///< the picture's size
  tdir_t directory = 0;          ///< the image its pixels come from: 0 the full image, else a reduced one
  uint32_t width = 0, height = 0;  ///< that image's size
  bool stopped = false;            ///< progress asked to stop
};

/// \brief The first image of the TIFF file at path as a picture of cols x rows pixels (each at least 1 and at
/// most the image's size), 8-bit RGB, rows top to bottom: each picture pixel the mean (truncated) of the image
/// pixels whose column and row fall on it (column x on x * cols / width). The pixels come from the reduced-
/// resolution image overviewFor chooses when the file has one, decoded through libtiff's RGBA reading (every
/// photometric, layout and codec it shows), in bands of blocks on worker threads; the picture does not depend on
/// the thread count. Memory follows the picture and the workers, not the image; an image one block of which
/// decodes to more than 512 MB is refused. False with the reason in `error`.
TIFF60VL_API bool previewPixels(const std::string& path, uint32_t cols, uint32_t rows, const PreviewOptions& options,
                                std::vector<uint8_t>& rgb, PreviewReport& report, std::string& error);

/// How the pixels of a reduced-resolution image are made from the image one level up.
enum class Resampling {
  Default,  ///< nearest for a palette chart, average for grey and RGB
  Nearest,  ///< the pixel under the centre, as gdaladdo -r nearest picks it
  Average,  ///< the mean of the pixels the output pixel covers, weighted by how much of each it covers
  /// the most frequent value among the covered pixels, sample by sample; of values seen equally often, the one
  /// that reached that count first, row by row
  Mode,
};

/// \brief What buildOverviews adds.
struct OverviewOptions {
  /// Decimation factors, each at least 2, in increasing order. Empty: 2, 4, 8, ... until a level fits in
  /// one of its tiles.
  std::vector<uint32_t> levels;
  Resampling resampling = Resampling::Default;
  int32_t threads = 0;  ///< 0: as many as TIF_GetWriterThreads gives
  /// Called on the calling thread with the percent of every level's tiles written; false stops the build.
  std::function<bool(int32_t percent)> progress;
};

/// \brief What buildOverviews did.
struct OverviewReport {
  struct Level {
    uint32_t factor = 0, width = 0, height = 0;
  };
  std::vector<Level> levels;
  Resampling resampling = Resampling::Default;  ///< the one used
  uint32_t replaced = 0;  ///< reduced-resolution images the file held before, now left out
};

/// \brief Adds reduced-resolution images (NewSubfileType 1, the codec, sample layout and palette of the full
/// image, in its tiles or, for an image in strips, in tiles of 128 x 128 as GDAL makes them) after the other
/// images of the TIFF at path, each made from the one before it on every worker thread; the bytes do not depend
/// on the thread count. Samples in separate planes stay in separate planes. The reduced-resolution images the
/// file held are replaced, and everything else (the full-resolution directory with its chart header and GeoTIFF
/// tags, other images) is kept byte for byte. The new file takes path's place only when whole: on any failure
/// path is as it was. 0; TIF_WRITE_BAD_ARGUMENTS (nothing written) for what the file cannot hold (a level below
/// 2, out of order or larger than the image, averaged palette indices, samples not unsigned of 8 or 16 bits);
/// TIF_WRITE_STOPPED when progress asked to stop; else -1 or the system error. `error` says why.
TIFF60VL_API int32_t buildOverviews(const std::string& path, const OverviewOptions& options,
                                    OverviewReport& report, std::string& error);

/// \brief Reads the value of an `--overviews` option: "auto" (automatic set, levels left empty) or decimation
/// factors separated by commas ("2,4,8"). False with a message quoting the text.
TIFF60VL_API bool parseOverviewLevels(const std::string& text, bool& automatic, std::vector<uint32_t>& levels,
                                      std::string& error);

/// \brief Whether levels suit an image of width x height pixels; false with what is wrong in `problem` (a level
/// below 2, out of order, larger than the image).
TIFF60VL_API bool overviewLevelsFit(uint32_t width, uint32_t height, const std::vector<uint32_t>& levels,
                                    std::string& problem);

/// \brief The decimation factors of the reduced-resolution images of the file at path (its width over
/// theirs, rounded), in file order; empty when it has none.
TIFF60VL_API std::vector<uint32_t> overviewFactors(const std::string& path);

/// \brief The word for a resampling ("nearest", "average", "mode"), and back; false for a word it does not know.
TIFF60VL_API const char* resamplingWord(Resampling resampling);
TIFF60VL_API bool parseResampling(const std::string& word, Resampling& out);

}  // namespace vl

#include <tiff60vl/apps_save.h>
#endif
#endif
