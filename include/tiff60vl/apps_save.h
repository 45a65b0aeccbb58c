/* Saving images as charts and reading QAR text headers, as library calls: a save from a packed bitmap or from a
 * caller's pixel buffer with its layout, the records of a QAR text header as JSON, a chart header built from
 * QAR text headers. Each takes an options struct and answers with a result code and the reason in words. */
#ifndef TIFF60VL_APPS_SAVE_H
#define TIFF60VL_APPS_SAVE_H

#include <tiff60vl/export.h>
#include <tiff60vl/header.h>
#include <tiff60vl/writer.h>

#include <stddef.h>
#include <stdint.h>

/** \brief How a caller's pixels lie in its memory, for TIF_SaveBuffer: samples of a pixel and pixels of a row side
 *  by side in the machine's byte order, rows rowStride bytes apart (0: packed), the top row first unless bottomUp. */
typedef struct VLPixelLayout {
  uint32_t width;
  uint32_t height;
  uint16_t samples;  /**< 1 grey or palette, 2 grey and alpha, 3 RGB, 4 RGB and alpha */
  uint16_t bits;     /**< 8, 16, 32 or 64 */
  uint16_t format;   /**< SAMPLEFORMAT_UINT (1), _INT (2) or _IEEEFP (3) */
  uint16_t bottomUp; /**< 1: the first row in memory is the bottom one */
  int64_t rowStride;
} VLPixelLayout;

TIFF60VL_EXTERN_C_BEGIN

/** \brief Writes a caller's pixels, read in place, placed by an affine transform in a coordinate system: a chart
 *  TIFF for 8-bit palette indices (grey palette) and 8-bit RGB, a GeoTIFF without a chart header otherwise.
 *
 *  pixels holds size bytes laid out as layout says. crs: an EPSG code ("EPSG:32633"), a WKT or a PROJ string;
 *  transform: 6 numbers a, b, c, d, e, f (x = a column + b row + c, y = d column + e row + f); scale: the natural
 *  scale denominator, 0 for the one the pixel size gives at 300 pixels per inch; compression: a TIFF code of none,
 *  LZW, PackBits, Deflate, ZSTD, LZMA or WebP; tileWidth and tileHeight: multiples of 16, 0 and 0 for strips;
 *  nodata: GDAL's no-data value, or null for none. The file takes path's place only when whole.
 *  \return 0; TIF_WRITE_BAD_ARGUMENTS for what was refused before anything was written; else the savers'
 *  result. The reason of a failure is the calling thread's last-error text (RetrieveTIFFErrorString). */
TIFF60VL_API int32_t TIF_SaveBuffer(const char* path, const void* pixels, size_t size, const VLPixelLayout* layout,
                                    const char* crs, const double* transform, int32_t scale, int32_t compression,
                                    int32_t tileWidth, int32_t tileHeight, const double* nodata);

TIFF60VL_EXTERN_C_END

#ifdef __cplusplus
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vl {

struct GeoDescription;
struct SaveOptions;

/// \brief The compression words a save takes ("none", "lzw", "packbits", "deflate", "zstd", "lzma", "webp"), in
/// that order, with their TIFF codes.
struct SaveCompression {
  const char* word;
  int32_t code;
};
TIFF60VL_API const std::vector<SaveCompression>& saveCompressions();

/// \brief The TIFF code of a save's compression word; false with a message listing the words for another.
TIFF60VL_API bool saveCompressionCode(const std::string& word, int32_t& code, std::string& error);

/// \brief What a save from an image writes beside its georeference.
struct ImageSaveOptions {
  int32_t compression = 1;  ///< a TIFF code of saveCompressions()
  int32_t resolution = 300;  ///< pixels per inch, 1 to 32767; with the scale it gives a projected chart's pixel size
  int32_t tileWidth = 0, tileHeight = 0;  ///< multiples of 16 of 16 to 65536; 0 and 0: strips
  std::optional<double> rotation;  ///< degrees, above -360 and below 360, of a rotated (stripped) chart
  /// R, G, B bytes of 1 to 256 entries for 8-bit palette indices; empty: the grey ramp.
  std::vector<uint8_t> palette;
  /// GDAL's no-data value (tag 42113), written as GDAL writes it.
  std::optional<double> nodata;
  /// Called on the calling thread with the percent of tiles or strips written; false stops the save, which then
  /// leaves no file (TIF_WRITE_STOPPED).
  std::function<bool(int32_t percent)> progress;
};

/// \brief What a save wrote.
struct SaveReport {
  uint32_t width = 0, height = 0;
  uint16_t samples = 0, bits = 0, format = 1;
  /// Whether the file carries a chart header: 8-bit palette indices and 8-bit RGB do; other samples are written
  /// as a GeoTIFF without one (the GeoTIFF tags, resolution and no-data value only).
  bool chartHeader = false;
  /// What the user should hear of: a chart header whose polynomial strays from the file's georeference.
  std::vector<std::string> warnings;
  /// On a failure: the description was refused (its points against its model, its crs), `error` saying why.
  bool descriptionRefused = false;
};

/// \brief Checks options against an image of `samples` samples of `bits` bits before anything is written. False
/// with a message naming the value, the limit and what to give instead (in the library's words: "tile size",
/// "compression", "resolution", "rotation", "palette").
TIFF60VL_API bool checkImageSaveOptions(const ImageSaveOptions& options, uint16_t samples, uint16_t bits,
                                        uint16_t format, std::string& error);

/// \brief A description placing an image by an affine transform in a coordinate system: crs an EPSG code
/// ("EPSG:32633"), a WKT or a PROJ string; transform [a, b, c, d, e, f] (x = a column + b row + c,
/// y = d column + e row + f); scale the natural scale denominator, 0 for the one the pixel size gives at
/// `resolution` pixels per inch. False with the reason.
TIFF60VL_API bool placementDescription(const std::string& crs, const std::vector<double>& transform, int32_t scale,
                                       int32_t resolution, GeoDescription& out, std::string& error);

/// \brief Writes the pixels of a caller's buffer, read in place (the image is never copied), as a TIFF with the
/// description's georeference: a chart TIFF for 8-bit palette indices and 8-bit RGB, a GeoTIFF for every
/// other layout the buffer can hold. The file takes path's place only when whole. 0; TIF_WRITE_BAD_ARGUMENTS
/// for a buffer, option or description refused before anything was written; TIF_WRITE_STOPPED when progress
/// asked to stop; else the savers' result. `error` says why on every failure.
TIFF60VL_API int32_t saveBuffer(const std::string& path, const PixelBuffer& pixels, const GeoDescription& description,
                                const ImageSaveOptions& options, SaveReport& report, std::string& error);

/// \brief saveBuffer for a packed bitmap (as TIF_Save takes it: header, palette, bottom-up rows); the palette is
/// the bitmap's, options.palette is not read. An I/O callback installed before the call (SetTIFFIOCallbackRoutine)
/// stays in force when options.progress is empty.
TIFF60VL_API int32_t saveBitmap(const std::string& path, const void* bitmap, size_t bitmapSize,
                                const GeoDescription& description, const ImageSaveOptions& options,
                                SaveReport& report, std::string& error);

/// \brief A packed bitmap as the savers take it (header, palette, bottom-up rows in one block): copied into
/// `bytes`, or the file's own bytes mapped where they already are that block.
struct PackedBitmap {
  std::vector<uint8_t> bytes;
  VLBitmapInfoHeader info{};
  std::shared_ptr<const uint8_t> mapped;  ///< the packed block inside the mapped file
  size_t mapped_size = 0;
  const uint8_t* data() const { return mapped ? mapped.get() : bytes.data(); }
  size_t size() const { return mapped ? mapped_size : bytes.size(); }
};

/// \brief Parses the bytes of a whole uncompressed 1, 4, 8 or 24-bit BMP file (bottom-up or top-down) into a
/// packed bitmap. False with a message quoting the offending value and the limit.
TIFF60VL_API bool parseBmp(const uint8_t* data, size_t size, PackedBitmap& out, std::string& error);

/// \brief Reads a BMP file into a packed bitmap: mapped where the file's bytes already are the packed block,
/// else the headers first and the rows into their place. False with the path and the reason (the system's
/// words for a file that cannot be opened or memory that cannot be had).
TIFF60VL_API bool readBmpFile(const std::string& path, PackedBitmap& out, std::string& error);

/// \brief What the records of a QAR text header hold, as JSON text: {"file", "level", "kind", "records":
/// [{"type", "token", "values" | "count", "elements"}...], "parts"}; or, for a header that cannot be parsed,
/// {"file", "status", "line", "message"}.
struct QarDescription {
  int32_t status = 0;  ///< the parser's status (0: parsed)
  int32_t line = 0;    ///< the line the parser stopped at
  std::string message;  ///< the status text
  std::string json;
};
TIFF60VL_API QarDescription describeQarHeader(const std::string& path);

/// \brief What a QAR import reads: the chart- and raster-level text headers, optionally an update's two.
struct QarImportOptions {
  std::string chart, raster, updateChart, updateRaster;
  bool index = false;  ///< build the row-block or changed-block index and the update records
  int32_t dumpMode = 0;  ///< the mode of the header's text dump, 0 to 2
  /// How messages name the four headers and the index (a face names them as its user gives them).
  std::string chartRole = "CHART", rasterRole = "RASTER", updateChartRole = "the update's chart header",
              updateRasterRole = "the update's raster header", indexRole = "the index";
};

struct TIFF60VL_API QarHeaderFree {
  void operator()(VelmoraPrivHeaders* h) const;
};

/// \brief The chart header a QAR import built.
struct QarImportResult {
  int32_t status = 0;   ///< the parsing status after the build
  std::string message;  ///< its text
  std::unique_ptr<VelmoraPrivHeaders, QarHeaderFree> header;  ///< in memory
  uint32_t size = 0;    ///< bytes of the header
  std::vector<uint8_t> stored;  ///< the header in its stored form
  std::string dump;     ///< the header's text dump
  bool updated = false;  ///< the update was applied
  std::vector<std::string> warnings;
};

/// \brief Builds the chart header of a QAR chart. 0 with the header; TIF_WRITE_BAD_ARGUMENTS when a header is
/// in the wrong place or an update is half given (error says which); -1 when a text header cannot be parsed or
/// the header cannot be built (error says why, with the file, line and status); 1 when the header is built but
/// the update asked for was not applied (error says why).
TIFF60VL_API int32_t importQar(const QarImportOptions& options, QarImportResult& result, std::string& error);

}  // namespace vl

#endif
#endif
