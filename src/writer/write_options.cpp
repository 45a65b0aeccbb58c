// The file form and encoder settings of a thread's writes: BigTIFF, JPEG quality, codec level, predictor.
#include <cstdio>
#include <string>

#include <tiff60vl/tifflayer.h>
#include <tiff60vl/writer.h>

#include "frame/error_state.h"
#include "writer/write_layout.h"
#include "writer/writer_internal.h"

namespace vl {
namespace {

constexpr const char* kModule = "TIF_SetWriteOptions";

// Each thread has its own copy, so one thread's settings do not affect writes on another. A zero
// JPEG quality, level or predictor means unset. TIF_SetWriteOptions checks only broad ranges here,
// because the compression is known only once a write request reaches apply_encoder_settings.
thread_local VLWriteOptions t_options{};

// The ull suffix keeps the arithmetic in 64 bits; 4 * kGiB, the reach of classic TIFF's 32-bit
// offsets, would wrap to 0 in 32.
constexpr uint64_t kGiB = 1024ull * 1024 * 1024;
// Room for the directories, the chart header and the codec's own overhead beside the pixels of an
// uncompressed image.
constexpr uint64_t kUncompressedLimit = 4 * kGiB - 32 * 1024 * 1024;
// A codec can make data it cannot compress larger than it was (LZW up to about half as much again).
constexpr uint64_t kCompressedLimit = 2 * kGiB;

// The codec's own level tag and the range it takes.
struct LevelTag {
  // Tag 0 marks a codec without a level setting.
  uint32_t tag = 0;
  int low = 0, high = 0;
};

LevelTag level_tag(int32_t compression) {
  switch (compression) {
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: return {TIFFTAG_ZIPQUALITY, 1, 12};
    case COMPRESSION_ZSTD: return {TIFFTAG_ZSTD_LEVEL, 1, 22};
    case COMPRESSION_LZMA: return {TIFFTAG_LZMAPRESET, 1, 9};
    default: return {};
  }
}

bool takes_predictor(int32_t compression) {
  return compression == COMPRESSION_LZW || compression == COMPRESSION_ADOBE_DEFLATE ||
         compression == COMPRESSION_DEFLATE || compression == COMPRESSION_ZSTD;
}

}  // namespace

const VLWriteOptions& write_options() { return t_options; }

// A predictor of 1 (none) counts as explicit here although apply_encoder_settings sets no tag for
// it. The BigTIFF choice is left out, since it changes the file form and not how pixels are coded.
bool explicit_coding() {
  return t_options.jpegQuality != 0 || t_options.level != 0 || t_options.predictor != 0;
}

// An explicit yes or no wins. Otherwise the uncompressed size decides, even for compressed output,
// whose real size is unknown before encoding. Sizes of zero or less return early, as a negative
// one would become huge in the unsigned casts below.
bool wants_bigtiff(const VLWriteRequest& r) {
  if (t_options.bigTIFF == VL_BIGTIFF_YES) return true;
  if (t_options.bigTIFF == VL_BIGTIFF_NO || r.width <= 0 || r.height <= 0) return false;
  // Tiles are whole at the right and bottom edges too.
  uint64_t width = static_cast<uint64_t>(r.width), height = static_cast<uint64_t>(r.height);
  if (tiled_layout(r.layout) && r.tileWidth > 0 && r.tileLength > 0) {
    const auto tw = static_cast<uint64_t>(r.tileWidth), tl = static_cast<uint64_t>(r.tileLength);
    // Rounds up to whole tiles: a width of 1000 with tiles of 256 gives 4 tiles, so 1024.
    width = (width + tw - 1) / tw * tw;
    height = (height + tl - 1) / tl * tl;
  }
  const uint64_t bits = static_cast<uint64_t>(r.samplesPerPixel > 0 ? r.samplesPerPixel : 1) *
                        static_cast<uint64_t>(r.bitsPerSample > 0 ? r.bitsPerSample : 8);
  // Rows are padded to whole bytes before multiplying: 1001 pixels of 1 bit take 126 bytes.
  uint64_t bytes = (width * bits + 7) / 8 * height;
  // Overviews made into the same file add up to a third of the image again (a quarter, a sixteenth, ...).
  if (layout_adds_overviews()) bytes += bytes / 3;
  // A 30000 x 40000 RGB image in strips has 3.6 billion bytes: classic when uncompressed, BigTIFF
  // when compressed. With overviews it reaches 4.8 billion and is BigTIFF either way.
  return bytes > (r.compression == COMPRESSION_NONE ? kUncompressedLimit : kCompressedLimit);
}

// Must run after the compression tag is set, because libtiff knows a codec's own tags only once
// that codec is selected. The JPEG quality is only checked here; setup_output sets its tag.
bool apply_encoder_settings(TIFF* out, const VLWriteRequest& r) {
  const VLWriteOptions& o = t_options;
  const int32_t c = r.compression;
  if (o.jpegQuality != 0 && c != COMPRESSION_JPEG) {
    setLastErrorText("WriteTIFHdr", "%s: a JPEG quality (%d) is for JPEG compression only, not compression %d",
                     r.path, o.jpegQuality, c);
    return false;
  }
  if (o.level != 0) {
    const LevelTag level = level_tag(c);
    if (level.tag == 0) {
      setLastErrorText("WriteTIFHdr", "%s: a compression level (%d) is for Deflate, ZSTD and LZMA only, not compression %d",
                       r.path, o.level, c);
      return false;
    }
    // The setter accepts 0 to 22 for any codec, so a level of 15 gets this far and is refused for
    // Deflate but taken for ZSTD.
    if (o.level < level.low || o.level > level.high) {
      setLastErrorText("WriteTIFHdr", "%s: compression level %d is outside %d to %d of compression %d", r.path, o.level,
                       level.low, level.high, c);
      return false;
    }
    if (TIFFSetField(out, level.tag, o.level) != 1) return false;
  }
  // Both 0 (unset) and 1 (none) skip this block and leave libtiff's default of no predictor.
  if (o.predictor > PREDICTOR_NONE) {
    if (!takes_predictor(c)) {
      setLastErrorText("WriteTIFHdr", "%s: a predictor (%d) is for LZW, Deflate and ZSTD only, not compression %d", r.path,
                       o.predictor, c);
      return false;
    }
    // Differencing works on whole samples of 8, 16, 32 or 64 bits; the floating-point predictor on floats, which
    // charts do not hold.
    if (o.predictor == PREDICTOR_FLOATINGPOINT || r.bitsPerSample < 8) {
      setLastErrorText("WriteTIFHdr", "%s: predictor %d cannot code samples of %d bits", r.path, o.predictor,
                       r.bitsPerSample);
      return false;
    }
    if (TIFFSetField(out, TIFFTAG_PREDICTOR, o.predictor) != 1) return false;
  }
  return true;
}

// Returns an empty string when no limitation is found, else the reason for the first one met.
std::string reencode_limitation(TIFF* tif) {
  uint16_t compression = COMPRESSION_NONE, photometric = PHOTOMETRIC_MINISBLACK, samples = 1, bits = 1;
  ::TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  ::TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  ::TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  ::TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  char text[256];
  if (!TIFFIsCODECConfigured(compression)) {
    // The lookup gives null for a compression number libtiff does not know, so the name is
    // optional in the text.
    const TIFFCodec* codec = TIFFFindCODEC(compression);
    std::snprintf(text, sizeof text, "compression %u%s%s: libtiff was built without its codec, so the pixels cannot be decoded",
                  compression, codec != nullptr ? ", " : "", codec != nullptr ? codec->name : "");
    return text;
  }
  if (compression == COMPRESSION_OJPEG)
    return "old-style JPEG (compression 6): libtiff decodes such pixels only as RGBA images, so they are not re-encoded";
  if (photometric == PHOTOMETRIC_LOGL || photometric == PHOTOMETRIC_LOGLUV) {
    std::snprintf(text, sizeof text, "LogLuv (photometric %u): the pixels are encoded luminance, not samples a re-encode keeps",
                  photometric);
    return text;
  }
  if (photometric == PHOTOMETRIC_YCBCR && compression != COMPRESSION_JPEG)
    return "YCbCr samples without JPEG compression are not re-encoded";
  // One 4-bit sample or three 16-bit samples pass; three 4-bit samples or one of 12 bits do not.
  if ((bits > 8 && bits % 8 != 0) || (bits < 8 && samples > 1) || bits == 0 || bits > 64) {
    std::snprintf(text, sizeof text, "%u sample(s) of %u bits are not re-encoded (samples of whole bytes, or one sample narrower than a byte)",
                  samples, bits);
    return text;
  }
  return {};
}

}  // namespace vl

extern "C" TIFF60VL_API const char* TIF_ReencodeLimitation(TIFF* tif) {
  // Keeps the returned pointer valid after the call, until this thread's next call with a non-null
  // file replaces the text.
  thread_local std::string text;
  if (tif == nullptr) return nullptr;
  text = vl::reencode_limitation(tif);
  return text.empty() ? nullptr : text.c_str();
}

// Null restores the defaults. Everything is checked before the assignment, so a refused call
// leaves the previous settings in force.
extern "C" TIFF60VL_API int32_t TIF_SetWriteOptions(const VLWriteOptions* options) {
  if (options == nullptr) {
    vl::t_options = VLWriteOptions{};
    return TIF_WRITE_OK;
  }
  const VLWriteOptions& o = *options;
  const char* problem = nullptr;
  int32_t value = 0;
  // The first field out of range is the one reported. The level's upper bound of 22 is the highest
  // any codec in level_tag takes.
  if (o.bigTIFF < VL_BIGTIFF_IF_NEEDED || o.bigTIFF > VL_BIGTIFF_NO) problem = "BigTIFF choice", value = o.bigTIFF;
  else if (o.jpegQuality < 0 || o.jpegQuality > 100) problem = "JPEG quality", value = o.jpegQuality;
  else if (o.level < 0 || o.level > 22) problem = "compression level", value = o.level;
  else if (o.predictor < 0 || o.predictor > PREDICTOR_FLOATINGPOINT) problem = "predictor", value = o.predictor;
  if (problem != nullptr) {
    vl::setLastErrorText(vl::kModule, "%s %d is out of range", problem, value);
    return TIF_WRITE_BAD_ARGUMENTS;
  }
  vl::t_options = o;
  return TIF_WRITE_OK;
}

extern "C" TIFF60VL_API void TIF_GetWriteOptions(VLWriteOptions* options) {
  if (options != nullptr) *options = vl::t_options;
}
