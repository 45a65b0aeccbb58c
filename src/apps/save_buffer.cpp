// Saves from an image in memory (a caller's pixel buffer or a packed bitmap): the options checked in the
// library's words, the buffer handed to the writer in place, progress and the failure's reason.
#include <tiff60vl/apps.h>
#include <tiff60vl/apps_chart.h>
#include <tiff60vl/apps_convert.h>
#include <tiff60vl/frame.h>
#include <tiff60vl/writer.h>

#include <proj.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frame/error_state.h"
#include "writer/buffer_source.h"

namespace vl {
namespace {

// Saves pixels held in memory as a georeferenced TIFF. The C entry TIF_SaveBuffer packs its plain
// arguments into a pixel buffer, options and a GeoDescription made by placementDescription, then
// calls saveBuffer. saveBuffer and saveBitmap both run checkImageSaveOptions before runSave, which
// clears old errors, installs the progress callback and calls the writer. A bitmap is passed to
// the writer whole, whereas a buffer is announced through a scoped BufferWrite and accompanied by
// a bitmap holding just header and palette. Size and warnings enter the report only after a
// successful write.
constexpr double kMetresPerDegree = 111319.49079327357;  // of the equator, on the WGS 84 ellipsoid
constexpr double kMetresPerInch = 0.0254;

// For messages only: up to ten significant digits without trailing zeros, so 400.5 reads "400.5"
// where std::to_string would give "400.500000".
std::string shown(double v) {
  char text[48];
  std::snprintf(text, sizeof text, "%.10g", v);
  return text;
}

// The calling thread's progress routine while a save runs: the writer's callback is a plain function.
thread_local const std::function<bool(int32_t)>* t_progress = nullptr;

// Returns 0 to stop the save when the routine answers false, and 1 to go on. The pointer is
// thread-local, so a call arriving on another thread finds no routine there and goes on.
int32_t progressTrampoline(void*, int32_t percent) { return t_progress != nullptr && !(*t_progress)(percent) ? 0 : 1; }

// Ties the progress routine to one scope. It keeps a pointer to the caller's function, not a copy,
// so that function must outlive the object.
class ScopedProgress {
 public:
  explicit ScopedProgress(const std::function<bool(int32_t)>& progress) : previous_(t_progress) {
    // An empty std::function would throw when called, so it is treated as no routine and no
    // callback is installed.
    t_progress = progress ? &progress : nullptr;
    if (t_progress != nullptr) SetTIFFIOCallbackRoutine(progressTrampoline);
  }
  // A save refused before it wrote leaves the callback installed.
  ~ScopedProgress() {
    // The test must see this scope's own pointer, so it comes before the previous one is restored.
    if (t_progress != nullptr) SetTIFFIOCallbackRoutine(nullptr);
    t_progress = previous_;
  }
  // A copy would run the destructor a second time, removing the callback and resetting the pointer
  // while the first object still needs them.
  ScopedProgress(const ScopedProgress&) = delete;
  ScopedProgress& operator=(const ScopedProgress&) = delete;

 private:
  const std::function<bool(int32_t)>* previous_;
};

// GDAL's no-data text: the shortest decimal that reads back as the value, "nan", "inf" or "-inf".
std::string nodataText(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  char text[40];
  // Whole numbers below 1e15 are printed in full without an exponent: -9999 gives "-9999". Larger
  // ones fall to the loop, where 1e20 gives "1e+20".
  if (v == std::trunc(v) && std::fabs(v) < 1e15) {
    std::snprintf(text, sizeof text, "%.0f", v);
    return text;
  }
  // Tries one digit more each time until the text reads back equal: 0.25 fails as "0.2" and ends
  // as "0.25". Seventeen digits are enough for any finite double, so the last try succeeds at the
  // latest.
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, v);
    if (std::strtod(text, nullptr) == v) break;
  }
  return text;
}

// Whether a sample format holds the no-data value exactly (a value it cannot hold marks no pixel).
bool holds(uint16_t bits, uint16_t format, double v) {
  // A float no-data value is stored as text and taken to the nearest sample value, as GDAL takes it.
  if (format == SAMPLEFORMAT_IEEEFP) return bits == 64 || !std::isfinite(v) || std::fabs(v) <= 3.4028234663852886e38;
  // From here on the format is an integer one, which can hold neither NaN, infinities nor
  // fractions.
  if (!std::isfinite(v) || v != std::trunc(v)) return false;
  // The upper limits are 2^64 and 2^63 with a strict comparison, because the largest 64-bit
  // integers have no exact double and would round up to these very values.
  if (bits >= 64) return format == SAMPLEFORMAT_UINT ? v >= 0 && v < 18446744073709551616.0
                                                     : v >= -9223372036854775808.0 && v < 9223372036854775808.0;
  // For 8 bits the span is 256, which allows 0 to 255 unsigned and -128 to 127 signed.
  const double span = std::ldexp(1.0, bits);
  return format == SAMPLEFORMAT_UINT ? v >= 0 && v < span : v >= -span / 2 && v < span / 2;
}

// Any format other than floating-point and signed integer is worded as "unsigned".
const char* formatWord(uint16_t format) {
  return format == SAMPLEFORMAT_IEEEFP ? "floating-point" : format == SAMPLEFORMAT_INT ? "signed" : "unsigned";
}

// The packed bitmap the savers take for a buffer write: a header and a palette of 256 entries (B, G, R, pad);
// the rows stay the buffer's.
std::vector<uint8_t> headerBitmap(const PixelBuffer& p, const std::vector<uint8_t>& rgb) {
  // Zero-filled, so palette entries beyond those given are black and each pad byte is 0.
  std::vector<uint8_t> block(sizeof(VLBitmapInfoHeader) + 4 * 256, 0);
  VLBitmapInfoHeader h{};
  h.biSize = sizeof h;
  h.biWidth = static_cast<int32_t>(p.width);
  h.biHeight = static_cast<int32_t>(p.height);
  h.biPlanes = 1;
  // Only a chart layout of three samples is announced as 24 bits; every other buffer is announced
  // as 8, whatever its real sample size.
  h.biBitCount = static_cast<uint16_t>(p.chartLayout() && p.samples == 3 ? 24 : 8);
  h.biClrUsed = 256;
  std::memcpy(block.data(), &h, sizeof h);
  uint8_t* palette = block.data() + sizeof h;
  // Relies on checkImageSaveOptions having limited the palette to 768 bytes; more than 256 entries
  // would be written past the end of the block.
  const size_t entries = rgb.empty() ? 256 : rgb.size() / 3;
  for (size_t i = 0; i < entries; ++i) {
    // Without a palette the entries form a grey ramp: entry 100 becomes 100, 100, 100.
    const uint8_t r = rgb.empty() ? static_cast<uint8_t>(i) : rgb[3 * i], g = rgb.empty() ? r : rgb[3 * i + 1],
                  b = rgb.empty() ? r : rgb[3 * i + 2];
    palette[4 * i] = b, palette[4 * i + 1] = g, palette[4 * i + 2] = r;
  }
  return block;
}

// Palette, no-data value and progress routine are not carried here; they have their own routes to
// the writer.
SaveOptions saverOptions(const ImageSaveOptions& o) {
  SaveOptions s;
  s.compression = o.compression;
  s.resolution = o.resolution;
  s.tileWidth = o.tileWidth;
  s.tileHeight = o.tileHeight;
  // The flag keeps a requested rotation of 0 degrees apart from no rotation, since both give the
  // number 0.
  s.rotate = o.rotation.has_value();
  s.rotation = o.rotation.value_or(0.0);
  return s;
}

// Shared by both savers. It returns the writer's code and makes sure that error has text for a
// failure.
int32_t runSave(const std::string& path, const void* bitmap, size_t size, const GeoDescription& g,
                const ImageSaveOptions& o, SaveReport& report, std::string& error) {
  // Clears what an earlier call left, so that the library error picked up below belongs to this
  // save.
  Reset_TIFFErrorString();
  ResetStdLibError();
  int32_t rc;
  {
    const ScopedProgress progress(o.progress);
    // Emptiness is the signal used below: text present after the call came from
    // saveWithDescription itself.
    error.clear();
    rc = saveWithDescription(path.c_str(), bitmap, size, g, saverOptions(o), error);
  }
  if (rc == TIF_WRITE_STOPPED) {
    error = "stopped: " + path + " was not written";
    return TIF_WRITE_STOPPED;
  }
  // Has to be worked out before the next lines fill in an empty error, or every bad-argument
  // result would count as a refused description.
  report.descriptionRefused = rc == TIF_WRITE_BAD_ARGUMENTS && !error.empty();
  if (rc == TIF_WRITE_BAD_ARGUMENTS && error.empty())
    error = lastLibraryError(path + ": the image or georeference was refused (-1000)");
  else if (rc != 0 && error.empty())
    error = lastLibraryError(path + ": write failed (" + std::to_string(rc) + ")");
  return rc;
}

// Past half a pixel the stored polynomial names another pixel than the file's own georeference.
void addWarnings(const std::string& path, SaveReport& report) {
  // Called only after a successful write, since the polynomial check is given the path of the
  // finished file. Files without a chart header skip that check.
  if (std::string note = lastLayoutNote(); !note.empty()) report.warnings.push_back(std::move(note));
  if (!report.chartHeader) return;
  if (const std::optional<std::string> deviation = polynomialWarningOf(path)) report.warnings.push_back(*deviation);
}

}  // namespace

// The one list behind both the word lookup and the code check, so a row added here is accepted by
// both. Its order is the order shown in the error message.
const std::vector<SaveCompression>& saveCompressions() {
  // clang-format off
  static const std::vector<SaveCompression> words = {
      {"none",     COMPRESSION_NONE},
      {"lzw",      COMPRESSION_LZW},
      {"packbits", COMPRESSION_PACKBITS},
      {"deflate",  COMPRESSION_ADOBE_DEFLATE},
      {"zstd",     COMPRESSION_ZSTD},
      {"lzma",     COMPRESSION_LZMA},
      {"webp",     COMPRESSION_WEBP},
  };
  // clang-format on
  return words;
}

// The match is exact and case-sensitive: "LZW" is refused. On failure code keeps its old value.
bool saveCompressionCode(const std::string& word, int32_t& code, std::string& error) {
  std::string list;
  for (const SaveCompression& c : saveCompressions()) {
    if (word == c.word) {
      code = c.code;
      return true;
    }
    // Collected while searching; it is complete by the time it is needed, because a match returns
    // early.
    list += std::string(list.empty() ? "" : ", ") + "\"" + c.word + "\"";
  }
  std::vector<std::string> words;
  for (const SaveCompression& c : saveCompressions()) words.emplace_back(c.word);
  const std::optional<std::string> near = nearestWord(word, words);
  error = "compression \"" + word + "\" is not one a save writes (" + list + ")" +
          (near ? "; did you mean \"" + *near + "\"?" : std::string());
  return false;
}

// Stops at the first problem and puts it in error. The samples, bits and format are those of the
// image to be written, as several options depend on them.
bool checkImageSaveOptions(const ImageSaveOptions& o, uint16_t samples, uint16_t bits, uint16_t format,
                           std::string& error) {
  const SaveCompression* compression = nullptr;
  for (const SaveCompression& c : saveCompressions())
    if (c.code == o.compression) compression = &c;
  if (compression == nullptr) {
    error = "compression code " + std::to_string(o.compression) + " is not one a save writes";
    return false;
  }
  if (o.compression == COMPRESSION_WEBP && !(samples == 3 && bits == 8 && format == SAMPLEFORMAT_UINT)) {
    error = "compression \"webp\" takes 8-bit RGB images only, not " + std::to_string(samples) + " " +
            formatWord(format) + " sample(s) of " + std::to_string(bits) + " bits; choose deflate, zstd, lzma, lzw or packbits";
    return false;
  }
  // One nonzero side is enough to ask for tiles, so 256 x 0 is refused below and not quietly
  // written as strips.
  const bool tiled = o.tileWidth != 0 || o.tileHeight != 0;
  // The sign tests are needed beside the remainder: 0 and -16 are also divisible by 16.
  if (tiled && (o.tileWidth <= 0 || o.tileHeight <= 0 || o.tileWidth % 16 != 0 || o.tileHeight % 16 != 0 ||
                o.tileWidth > 65536 || o.tileHeight > 65536)) {
    error = "tile size " + std::to_string(o.tileWidth) + " x " + std::to_string(o.tileHeight) +
            ": tile width and height must be multiples of 16 of 16..65536 (256 x 256, say)";
    return false;
  }
  if (o.resolution < 1 || o.resolution > 32767) {
    error = "resolution " + std::to_string(o.resolution) + " is outside 1..32767 pixels per inch (300 for a typical scan)";
    return false;
  }
  if (o.rotation) {
    if (tiled) {
      error = "a rotation writes a stripped file; it cannot be combined with a tile size";
      return false;
    }
    // Written as a negated range so that NaN, for which both comparisons are false, is refused
    // too.
    if (!(*o.rotation > -360.0 && *o.rotation < 360.0)) {
      error = "rotation " + shown(*o.rotation) + " is outside -360..360 degrees";
      return false;
    }
  }
  if (o.nodata && !holds(bits, format, *o.nodata)) {
    error = "no-data value " + nodataText(*o.nodata) + " is not a value of the image's " + formatWord(format) +
            " samples of " + std::to_string(bits) + " bits";
    return false;
  }
  if (!o.palette.empty()) {
    if (!(samples == 1 && bits == 8 && format == SAMPLEFORMAT_UINT)) {
      error = "a palette goes with 8-bit palette indices (one unsigned sample of 8 bits), not " +
              std::to_string(samples) + " " + formatWord(format) + " sample(s) of " + std::to_string(bits) + " bits";
      return false;
    }
    // Three bytes per entry, at most 768 in all; headerBitmap depends on this limit.
    if (o.palette.size() % 3 != 0 || o.palette.size() > 3 * 256) {
      error = "a palette of " + std::to_string(o.palette.size()) + " bytes: it holds 1 to 256 entries of R, G, B";
      return false;
    }
  }
  return true;
}

// Checks the placement and fills in a missing scale. On failure out is left as it was.
bool placementDescription(const std::string& crs, const std::vector<double>& transform, int32_t scale,
                          int32_t resolution, GeoDescription& out, std::string& error) {
  if (crs.empty()) {
    error = "a transform places the image in a coordinate system: give its crs (an EPSG code, a WKT or a PROJ string)";
    return false;
  }
  if (transform.size() != 6) {
    error = "a transform holds 6 numbers, not " + std::to_string(transform.size());
    return false;
  }
  // Must precede the determinant test: a NaN determinant is not equal to 0 and would pass it.
  for (double v : transform)
    if (!std::isfinite(v)) {
      error = "the transform holds " + shown(v) + ", not a finite number";
      return false;
    }
  // With the order a, b, c, d, e, f this is a e - b d. Its sign only tells orientation: a north-up
  // image with 10-unit pixels has a = 10, e = -10 and gives -100.
  const double det = transform[0] * transform[4] - transform[1] * transform[3];
  if (det == 0.0) {
    error = "the transform maps the image onto a line or a point (a e - b d is 0)";
    return false;
  }
  if (scale < 0 || scale > 1000000000) {
    error = "scale " + std::to_string(scale) + " is outside 1..1000000000 (0: the one the pixel size gives)";
    return false;
  }
  if (resolution < 1 || resolution > 32767) {
    error = "resolution " + std::to_string(resolution) + " is outside 1..32767 pixels per inch (300 for a typical scan)";
    return false;
  }
  if (scale == 0) {
    // The scale a printed chart of this pixel size has at the resolution: a pixel of degrees is taken at the
    // equator.
    struct ContextFree {
      void operator()(PJ_CONTEXT* c) const { proj_context_destroy(c); }
    };
    // The context has to outlive every PJ made from it; the objects below are destroyed inside
    // this block, before the context goes.
    std::unique_ptr<PJ_CONTEXT, ContextFree> ctx(proj_context_create());
    std::string definition = crs;
    // Without +type=crs PROJ reads a "+proj=" string as a coordinate operation, and the type test
    // below would not recognise longlat as geographic.
    if (definition.find("+proj=") != std::string::npos && definition.find("+type=crs") == std::string::npos)
      definition += " +type=crs";
    PJ* system = proj_create(ctx.get(), definition.c_str());
    bool degrees = false;
    // A definition PROJ cannot read is not refused here; the pixel size is then taken as metres.
    if (system != nullptr) {
      PJ_TYPE type = proj_get_type(system);
      // A bound CRS wraps another one together with a datum transformation, so the type that tells
      // degrees is that of its source.
      if (type == PJ_TYPE_BOUND_CRS) {
        PJ* source = proj_get_source_crs(ctx.get(), system);
        type = source != nullptr ? proj_get_type(source) : type;
        proj_destroy(source);
      }
      degrees = type == PJ_TYPE_GEOGRAPHIC_2D_CRS || type == PJ_TYPE_GEOGRAPHIC_3D_CRS;
      proj_destroy(system);
    }
    // The root of the area factor is the side of a square pixel of equal area, which also serves
    // rotated or oblong pixels.
    const double metres = std::sqrt(std::fabs(det)) * (degrees ? kMetresPerDegree : 1.0);
    // A pixel of 2.54 m at 300 pixels per inch gives 2.54 * 300 / 0.0254 = 30000, a scale of
    // 1:30000.
    const double denominator = std::round(metres * resolution / kMetresPerInch);
    // Limited while still a double, since converting a value outside the int32_t range is
    // undefined.
    scale = static_cast<int32_t>(std::fmin(std::fmax(denominator, 1.0), 1000000000.0));
  }
  out = GeoDescription{};
  out.crs = crs;
  out.transform = transform;
  out.scale = scale;
  return true;
}

// Holds a view of the caller's pixels, not a copy, so that memory must stay valid and unchanged
// until the call returns.
int32_t saveBuffer(const std::string& path, const PixelBuffer& pixels, const GeoDescription& g,
                   const ImageSaveOptions& o, SaveReport& report, std::string& error) {
  report = SaveReport{};
  if (const std::string problem = buffer_problem(pixels); !problem.empty()) {
    error = "the image holds " + problem;
    return TIF_WRITE_BAD_ARGUMENTS;
  }
  if (!checkImageSaveOptions(o, pixels.samples, pixels.bits, pixels.format, error)) return TIF_WRITE_BAD_ARGUMENTS;
  BufferWrite write;
  write.pixels = pixels;
  if (o.nodata) write.nodata = nodataText(*o.nodata);
  // Built after the option check, on which its palette copy relies.
  const std::vector<uint8_t> bitmap = headerBitmap(pixels, o.palette);
  int32_t rc;
  {
    // The BufferWrite is in force just for the call to runSave; the block ends it before the
    // report is filled.
    const ScopedBufferWrite scoped(write);
    rc = runSave(path, bitmap.data(), bitmap.size(), g, o, report, error);
  }
  if (rc == 0) {
    report.width = pixels.width, report.height = pixels.height;
    report.samples = pixels.samples, report.bits = pixels.bits, report.format = pixels.format;
    report.chartHeader = pixels.chartLayout();
    addWarnings(path, report);
  }
  return rc;
}

int32_t saveBitmap(const std::string& path, const void* bitmap, size_t bitmapSize, const GeoDescription& g,
                   const ImageSaveOptions& o, SaveReport& report, std::string& error) {
  report = SaveReport{};
  VLBitmapInfoHeader h{};
  // Guards the copy below, which reads a full header from the pointer.
  if (bitmap == nullptr || bitmapSize < sizeof h) {
    error = "a bitmap of " + std::to_string(bitmapSize) + " bytes is shorter than its 40-byte header";
    return TIF_WRITE_BAD_ARGUMENTS;
  }
  // Copied out because the caller's pointer need not be aligned for the structure.
  std::memcpy(&h, bitmap, sizeof h);
  // 24 bits mean three samples of 8; any other depth is one sample of that many bits.
  const uint16_t samples = h.biBitCount == 24 ? 3 : 1;
  if (!checkImageSaveOptions(o, samples, h.biBitCount == 24 ? 8 : h.biBitCount, SAMPLEFORMAT_UINT, error))
    return TIF_WRITE_BAD_ARGUMENTS;
  const int32_t rc = runSave(path, bitmap, bitmapSize, g, o, report, error);
  if (rc == 0) {
    report.width = static_cast<uint32_t>(h.biWidth);
    // A negative height marks a top-down bitmap, so -600 is reported as 600 rows.
    report.height = static_cast<uint32_t>(h.biHeight < 0 ? -h.biHeight : h.biHeight);
    report.samples = samples, report.bits = static_cast<uint16_t>(h.biBitCount == 24 ? 8 : h.biBitCount);
    report.chartHeader = true;
    addWarnings(path, report);
  }
  return rc;
}

}  // namespace vl

extern "C" TIFF60VL_API int32_t TIF_SaveBuffer(const char* path, const void* pixels, size_t size,
                                              const VLPixelLayout* layout, const char* crs, const double* transform,
                                              int32_t scale, int32_t compression, int32_t tileWidth,
                                              int32_t tileHeight, const double* nodata) {
  constexpr const char* kModule = "TIF_SaveBuffer";
  // No exception crosses the plain interface: each becomes the result and the last-error text.
  try {
    Reset_TIFFErrorString();
    // Only null is tested for crs; an empty one is refused by placementDescription with its own
    // message.
    if (path == nullptr || *path == '\0' || layout == nullptr || crs == nullptr || transform == nullptr) {
      vl::setLastErrorText(kModule, "%s", "a path, a pixel layout, a crs and a transform are needed");
      return TIF_WRITE_BAD_ARGUMENTS;
    }
    vl::PixelBuffer p;
    p.data = pixels, p.size = size, p.width = layout->width, p.height = layout->height;
    p.samples = layout->samples, p.bits = layout->bits, p.format = layout->format;
    p.rowStride = static_cast<ptrdiff_t>(layout->rowStride), p.topDown = layout->bottomUp == 0;
    // Members not set from the arguments keep their defaults, among them the resolution, which
    // placementDescription is given as well.
    vl::ImageSaveOptions o;
    o.compression = compression, o.tileWidth = tileWidth, o.tileHeight = tileHeight;
    // A null pointer means no no-data value, which leaves 0 free to be a real one.
    if (nodata != nullptr) o.nodata = *nodata;
    vl::GeoDescription g;
    std::string error;
    int32_t rc = TIF_WRITE_BAD_ARGUMENTS;
    // Six doubles are read from the transform pointer, so the caller must supply that many.
    if (vl::placementDescription(crs, std::vector<double>(transform, transform + 6), scale, o.resolution, g, error)) {
      vl::SaveReport report;
      rc = vl::saveBuffer(path, p, g, o, report, error);
    }
    // Passed through "%s" so that a percent sign in a path or crs is not taken as a format
    // directive.
    if (rc != 0) vl::setLastErrorText(kModule, "%s", error.c_str());
    return rc;
  } catch (const std::bad_alloc&) {
    vl::setLastErrorText(kModule, "%s", "out of memory");
  } catch (const std::exception& e) {
    vl::setLastErrorText(kModule, "%s", e.what());
  }
  return TIF_WRITE_FAILED;
}
