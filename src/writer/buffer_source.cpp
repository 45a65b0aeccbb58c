// Tiles and strips read straight from a caller's pixel buffer, in any row order and stride it has.
#include "writer/buffer_source.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <tiff60vl/frame.h>

#include "frame/error_state.h"
#include "writer/tile_pipeline.h"
#include "writer/writer_internal.h"

namespace vl {
namespace {

// Feeds the tiles or strips of an open TIFF from pixels in a caller's memory. write_from_buffer
// checks the buffer against the output, works out the unit shape and hands write_units a factory
// of BufferUnits readers, which copy rows found through row_at. ScopedBufferWrite publishes a
// write to its own thread, where current_buffer_write finds it until the scope ends.
constexpr const char* kModule = "TIF_WriteFile";

// Only a pointer is kept, so the BufferWrite must outlive the scope that published it.
thread_local const BufferWrite* t_write = nullptr;

// GDAL's no-data tag, which libtiff does not know of itself: an ASCII value, as GDAL declares it.
bool know_nodata_tag(TIFF* out) {
  if (TIFFFindField(out, TIFFTAG_GDAL_NODATA, TIFF_ANY) != nullptr) return true;
  static const TIFFFieldInfo info[] = {
      {TIFFTAG_GDAL_NODATA, -1, -1, TIFF_ASCII, FIELD_CUSTOM, 1, 0, const_cast<char*>("GDALNoDataValue")}};
  // TIFFMergeFieldInfo returns 0 on success, unlike TIFFSetField with its 1.
  return TIFFMergeFieldInfo(out, info, 1) == 0;
}

int32_t failure() {
  const int32_t err = GetStdLibError();
  return err != 0 ? err : TIF_WRITE_FAILED;
}

// A stride of 0 means packed rows. A negative one would be taken the same way here, but
// buffer_problem rejects it before any row is read.
size_t stride_of(const PixelBuffer& p) { return p.rowStride > 0 ? static_cast<size_t>(p.rowStride) : p.rowBytes(); }

// The first byte of image row `row` (0 the top row of the image).
const uint8_t* row_at(const PixelBuffer& p, uint32_t row) {
  const auto* base = static_cast<const uint8_t*>(p.data);
  // In a bottom-up buffer of 100 rows, image row 0 is memory row 99. The row must be below the
  // height, or the subtraction wraps.
  const uint32_t in_memory = p.topDown ? row : p.height - 1 - row;
  return base + static_cast<size_t>(in_memory) * stride_of(p);
}

// Units of the output (tiles, or strips of whole rows) copied from the buffer; a tile beyond the image edge
// shows `fill`.
class BufferUnits final : public UnitReader {
 public:
  // The buffer description is held by reference and must outlive the reader.
  BufferUnits(const PixelBuffer& p, bool tiled, uint32_t unit_width, uint32_t unit_length, size_t unit_row, uint8_t fill)
      : p_(p), tiled_(tiled), unit_width_(unit_width), unit_length_(unit_length), unit_row_(unit_row), fill_(fill) {}
  // Fills pixels in place without resizing it, so it must already have room for a whole unit.
  bool read(uint32_t unit, std::vector<uint8_t>& pixels, std::string&) override {
    const size_t pixel = static_cast<size_t>(p_.samples) * (p_.bits / 8u);
    uint32_t x0 = 0, y0 = 0, w = p_.width;
    if (tiled_) {
      // Rounded up to count a partial last column: 1000 pixels in tiles of 256 make 4 across. Unit
      // 5 then starts at x 256, y 256, and unit 3 at x 768 with only 232 pixels to copy.
      const uint32_t across = (p_.width + unit_width_ - 1) / unit_width_;
      x0 = unit % across * unit_width_;
      y0 = unit / across * unit_length_;
      w = std::min(unit_width_, p_.width - x0);
      // Only tiles crossing the right or bottom edge need the fill; in the others the row copies
      // overwrite every byte.
      if (w < unit_width_ || y0 + unit_length_ > p_.height) std::fill(pixels.begin(), pixels.end(), fill_);
    } else {
      y0 = unit * unit_length_;
    }
    for (uint32_t i = 0; i < unit_length_ && y0 + i < p_.height; ++i)
      std::memcpy(pixels.data() + i * unit_row_, row_at(p_, y0 + i) + x0 * pixel, w * pixel);
    return true;
  }

 private:
  const PixelBuffer& p_;
  bool tiled_;
  uint32_t unit_width_, unit_length_;
  size_t unit_row_;
  uint8_t fill_;
};

}  // namespace

const BufferWrite* current_buffer_write() { return t_write; }

// Remembering the previous write lets scopes nest, provided they end in reverse order.
ScopedBufferWrite::ScopedBufferWrite(const BufferWrite& write) : previous_(t_write) { t_write = &write; }
ScopedBufferWrite::~ScopedBufferWrite() { t_write = previous_; }

// The order of the checks matters: a zero height and a negative stride are turned away before the
// span is computed from them.
std::string buffer_problem(const PixelBuffer& p) {
  if (p.data == nullptr) return "no pixels";
  if (p.width == 0 || p.height == 0 || p.width > 0x7FFFFFFF || p.height > 0x7FFFFFFF)
    return "an image of " + std::to_string(p.width) + " x " + std::to_string(p.height) +
           " pixels (each side 1 to 2147483647)";
  if (p.samples < 1 || p.samples > 4)
    return std::to_string(p.samples) + " samples per pixel (1 grey or palette, 2 grey and alpha, 3 RGB, 4 RGB and alpha)";
  const bool integer = p.format == SAMPLEFORMAT_UINT || p.format == SAMPLEFORMAT_INT;
  const bool bits_ok = integer ? (p.bits == 8 || p.bits == 16 || p.bits == 32 || p.bits == 64)
                               : p.format == SAMPLEFORMAT_IEEEFP && (p.bits == 32 || p.bits == 64);
  if (!bits_ok)
    return std::string(p.format == SAMPLEFORMAT_IEEEFP ? "floating-point" : integer ? "integer" : "unknown-format") +
           " samples of " + std::to_string(p.bits) +
           " bits (integers of 8, 16, 32 or 64 bits, signed or not, and floating point of 32 or 64 bits)";
  if (p.rowStride < 0)
    return "rows " + std::to_string(p.rowStride) + " bytes apart (give the lowest row's address, a positive stride and "
           "the row order)";
  const size_t stride = stride_of(p);
  if (stride < p.rowBytes())
    return "rows " + std::to_string(stride) + " bytes apart, shorter than a row's " + std::to_string(p.rowBytes()) +
           " bytes";
  // The rows span (height - 1) strides and one row from data.
  const unsigned __int128 span = static_cast<unsigned __int128>(stride) * (p.height - 1) + p.rowBytes();
  // The last row needs no padding after it: 100 rows of 1000 bytes at a stride of 1024 span 99 *
  // 1024 + 1000 = 102376 bytes. The 128-bit sum cannot wrap and slip under the size.
  if (span > p.size)
    return "rows reaching " + std::to_string(static_cast<unsigned long long>(span)) + " bytes, beyond the buffer's " +
           std::to_string(p.size);
  return {};
}

uint16_t buffer_photometric(const PixelBuffer& p) { return p.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK; }

bool set_buffer_sample_form(TIFF* out, const PixelBuffer& p) {
  // Unsigned integer is the TIFF default, so the tag is set only for other formats.
  if (p.format != SAMPLEFORMAT_UINT && TIFFSetField(out, TIFFTAG_SAMPLEFORMAT, p.format) != 1) return false;
  // The sample after grey or RGB is an alpha, as GDAL and rasterio write a fourth band of RGBA.
  if (p.samples == 2 || p.samples == 4) {
    const uint16_t alpha = EXTRASAMPLE_UNASSALPHA;
    if (TIFFSetField(out, TIFFTAG_EXTRASAMPLES, 1, &alpha) != 1) return false;
  }
  return true;
}

int32_t write_from_buffer(WriteJob& job, const BufferWrite& write) {
  const PixelBuffer& p = write.pixels;
  TIFF* out = job.out;
  // Must come first, since the row arithmetic below relies on a buffer that passed.
  if (const std::string problem = buffer_problem(p); !problem.empty()) {
    setLastErrorText(kModule, "%s: the pixel buffer holds %s", job.request->path, problem.c_str());
    return TIF_WRITE_FAILED;
  }
  if (p.width != static_cast<uint32_t>(job.request->width) || p.height != static_cast<uint32_t>(job.request->height)) {
    setLastErrorText(kModule, "The pixel buffer is %u x %u, the output %d x %d", p.width, p.height,
                     job.request->width, job.request->height);
    return TIF_WRITE_FAILED;
  }
  if (!write.nodata.empty() && (!know_nodata_tag(out) || TIFFSetField(out, TIFFTAG_GDAL_NODATA, write.nodata.c_str()) != 1))
    return failure();
  uint32_t unit_width = p.width, unit_length = 0;
  tmsize_t unit_row = 0;
  UnitWrite units;
  units.out = out;
  units.tiled = job.tiled;
  if (job.tiled) {
    ::TIFFGetField(out, TIFFTAG_TILEWIDTH, &unit_width);
    ::TIFFGetField(out, TIFFTAG_TILELENGTH, &unit_length);
    unit_row = ::TIFFTileRowSize(out);
    units.units = TIFFNumberOfTiles(out);
  } else {
    ::TIFFGetFieldDefaulted(out, TIFFTAG_ROWSPERSTRIP, &unit_length);
    // RowsPerStrip may exceed the image height, as with libtiff's default of one strip for the
    // whole image.
    unit_length = std::min(unit_length, p.height);
    unit_row = ::TIFFScanlineSize(out);
    units.units = TIFFNumberOfStrips(out);
  }
  const size_t pixel = static_cast<size_t>(p.samples) * (p.bits / 8u);
  // Rows are copied byte for byte without conversion, so both sides must agree exactly: a tile 256
  // wide with 3 samples of 8 bits needs rows of 768 bytes.
  if (unit_length == 0 || unit_row <= 0 || static_cast<size_t>(unit_row) != unit_width * pixel) {
    setLastErrorText(kModule, "Rows of %u samples of %u bits do not fit output rows of %lld bytes", p.samples, p.bits,
                     static_cast<long long>(unit_row));
    return TIF_WRITE_FAILED;
  }
  // Beyond the image edge a chart's tile shows white, as one saved from a bitmap does; other samples show 0.
  const uint8_t fill = p.chartLayout() ? 0xFF : 0x00;
  // The factory captures locals by reference, so it may be called only while this function is
  // running.
  units.make_reader = [&](bool, std::string&) -> std::unique_ptr<UnitReader> {
    return std::make_unique<BufferUnits>(p, job.tiled, unit_width, unit_length, static_cast<size_t>(unit_row), fill);
  };
  if (TIFFIOCallbackRoutine io = io_callback(); io != nullptr) {
    const uint32_t count = units.units;
    // Reports a percentage after counting the unit as done: the first of 8 gives 12, the last 100.
    // The 64-bit product keeps large unit counts from overflowing, and a nonzero answer from the
    // callback makes this return false.
    units.written = [io, count](uint32_t unit, uint8_t* pixels) {
      return io(pixels, static_cast<int32_t>(static_cast<uint64_t>(unit + 1) * 100 / count)) == 0;
    };
  }
  return write_units(units, writer_threads());
}

}  // namespace vl
