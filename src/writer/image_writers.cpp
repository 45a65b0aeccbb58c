// The image writers: strips and tiles from a bitmap in memory, tiles from a source TIFF decoded or raw.
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <cstring>
#include <vector>

#include <tiff60vl/frame.h>
#include <tiff60vl/tifflayer.h>

#include "frame/error_state.h"
#include "tifflayer/display_view.h"
#include "writer/tile_pipeline.h"
#include "writer/writer_internal.h"

namespace vl {
namespace {

constexpr const char* kModule = "TIF_WriteFile";

int32_t failure() {
  const int32_t err = GetStdLibError();
  return err != 0 ? err : TIF_WRITE_FAILED;
}

// Bytes of one bitmap row: rows are padded to 4 bytes.
size_t bitmap_stride(const VLWriteRequest& r) {
  const size_t bits = static_cast<size_t>(r.width) * static_cast<size_t>(r.samplesPerPixel * r.bitsPerSample);
  return (bits + 31) / 32 * 4;
}

// Copies count pixels of a bitmap row starting at pixel `first` into dst, in the file's sample order.
void copy_pixels(const uint8_t* row, uint32_t first, uint32_t count, int bits_per_pixel, uint8_t* dst) {
  if (bits_per_pixel == 24) {
    const uint8_t* s = row + 3ull * first;
    for (uint32_t i = 0; i < count; ++i, s += 3, dst += 3) dst[0] = s[2], dst[1] = s[1], dst[2] = s[0];
    return;
  }
  // Tile widths are multiples of 16, so a tile's first pixel starts a byte for 1- and 4-bit rows too.
  const size_t start = static_cast<size_t>(first) * static_cast<size_t>(bits_per_pixel) / 8;
  const size_t bytes = (static_cast<size_t>(count) * static_cast<size_t>(bits_per_pixel) + 7) / 8;
  std::memcpy(dst, row + start, bytes);
}

// Strips of a bitmap in memory: bottom-up rows, each padded to 4 bytes.
class BitmapStrips final : public UnitReader {
 public:
  BitmapStrips(const VLWriteRequest& r, uint32_t rows_per_strip, size_t row_size)
      : r_(r), rows_per_strip_(rows_per_strip), row_size_(row_size) {}
  bool read(uint32_t strip, std::vector<uint8_t>& pixels, std::string&) override {
    const auto* bitmap = static_cast<const uint8_t*>(r_.pixels);
    const size_t stride = bitmap_stride(r_);
    const int bpp = r_.samplesPerPixel * r_.bitsPerSample;
    const auto h = static_cast<uint32_t>(r_.height);
    for (uint32_t i = 0, row = strip * rows_per_strip_; i < rows_per_strip_ && row < h; ++i, ++row)
      copy_pixels(bitmap + static_cast<size_t>(h - 1 - row) * stride, 0, static_cast<uint32_t>(r_.width), bpp,
                  pixels.data() + i * row_size_);
    return true;
  }

 private:
  const VLWriteRequest& r_;
  uint32_t rows_per_strip_;
  size_t row_size_;
};

// Tiles of a bitmap in memory; beyond the image edge a tile shows white.
class BitmapTiles final : public UnitReader {
 public:
  explicit BitmapTiles(const VLWriteRequest& r) : r_(r) {}
  bool read(uint32_t tile, std::vector<uint8_t>& pixels, std::string&) override {
    const auto* bitmap = static_cast<const uint8_t*>(r_.pixels);
    const size_t stride = bitmap_stride(r_);
    const int bpp = r_.samplesPerPixel * r_.bitsPerSample;
    const auto tw = static_cast<uint32_t>(r_.tileWidth), tl = static_cast<uint32_t>(r_.tileLength);
    const auto w = static_cast<uint32_t>(r_.width), h = static_cast<uint32_t>(r_.height);
    const uint32_t across = (w + tw - 1) / tw;
    const uint32_t x0 = tile % across * tw, y0 = tile / across * tl, n = std::min(tw, w - x0);
    const size_t tile_row = static_cast<size_t>(tw) * static_cast<size_t>(bpp) / 8;
    std::fill(pixels.begin(), pixels.end(), bpp >= 8 ? 0xFF : 0x00);
    for (uint32_t i = 0; i < tl && y0 + i < h; ++i)
      copy_pixels(bitmap + static_cast<size_t>(h - 1 - (y0 + i)) * stride, x0, n, bpp, pixels.data() + i * tile_row);
    return true;
  }

 private:
  const VLWriteRequest& r_;
};

// Decoded tiles of a source TIFF. The writer's own instance reads the source handle; a worker's reads a handle of
// its own on the same file and directory, so that no handle is shared between threads.
// With a conversion, the tiles are decoded in the file's own 24-bit form and converted to palette indices with the
// tables of the writer's source, as its tile reads do.
class SourceTiles final : public UnitReader {
 public:
  explicit SourceTiles(TIFF* src, const TileConversion* conversion = nullptr) : src_(src), conversion_(conversion) {}
  ~SourceTiles() override {
    if (owned_) ::TIFFClose(src_);
  }
  SourceTiles(const SourceTiles&) = delete;
  SourceTiles& operator=(const SourceTiles&) = delete;

  // Where the writer's source is: what a worker opens again.
  struct Place {
    std::string path;
    tdir_t directory = 0;
    dev_t device = 0;
    ino_t inode = 0;
    bool known = false;
  };
  static Place place_of(TIFF* src) {
    Place place;
    struct stat sb {};
    if (TIFFFileno(src) < 0 || ::fstat(TIFFFileno(src), &sb) != 0) return place;
    place = {TIFFFileName(src), TIFFCurrentDirectory(src), sb.st_dev, sb.st_ino, true};
    return place;
  }

  static std::unique_ptr<UnitReader> reopen(const Place& place, bool rgb_from_jpeg, const TileConversion* conversion,
                                            std::string& error) {
    if (!place.known) return nullptr;
    auto reader = std::make_unique<SourceTiles>(nullptr, conversion);
    const OpenOptions options = private_handle_options(&reader->error_);
    if (!options) return nullptr;
    // Unmapped, as the writer's own source: tiles are read one at a time.
    TIFF* tif = TIFFOpenExt(place.path.c_str(), "rm", options.get());
    struct stat sb {};
    // The same file (not one put in its place since), at the same directory.
    const bool same = tif != nullptr && ::fstat(TIFFFileno(tif), &sb) == 0 && sb.st_dev == place.device &&
                      sb.st_ino == place.inode;
    if (!same || !::TIFFSetDirectory(tif, place.directory)) {
      if (tif != nullptr) ::TIFFClose(tif);
      error = reader->error_;
      return nullptr;
    }
    if (rgb_from_jpeg) TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    reader->src_ = tif;
    reader->owned_ = true;
    return reader;
  }

  bool read(uint32_t tile, std::vector<uint8_t>& pixels, std::string& error) override {
    error_.clear();
    if (!owned_ && conversion_ != nullptr)  // the writer's own source handle converts as it reads
      return vl::TIFFReadEncodedTile(src_, tile, pixels.data(), static_cast<tmsize_t>(pixels.size())) > 0;
    uint8_t* into = pixels.data();
    tmsize_t size = static_cast<tmsize_t>(pixels.size());
    if (conversion_ != nullptr) {
      decoded_.resize(static_cast<size_t>(conversion_->decoded_size));
      into = decoded_.data();
      size = conversion_->decoded_size;
    }
    if (::TIFFReadEncodedTile(src_, tile, into, size) < 0) {
      error = error_;  // empty for the writer's own handle, whose errors are reported already
      return false;
    }
    if (conversion_ != nullptr) convert_tile(*conversion_, decoded_.data(), pixels.data());
    return true;
  }

 private:
  TIFF* src_;
  const TileConversion* conversion_;
  bool owned_ = false;
  std::string error_;
  std::vector<uint8_t> decoded_;
};

// What the writer thread does after each unit is in the file, in unit order: the tile callback of the request
// (tiles from memory), then the I/O callback with the percent of units written (truncated); either one may stop.
std::function<bool(uint32_t, uint8_t*)> after_each_unit(uint32_t units, TIFFTileCallbackRoutine tile_callback) {
  TIFFIOCallbackRoutine io = io_callback();
  if (tile_callback == nullptr && io == nullptr) return {};
  if (tile_callback != nullptr) tile_callback(nullptr, -static_cast<int32_t>(units));
  return [io, tile_callback, units](uint32_t unit, uint8_t* pixels) {
    if (tile_callback != nullptr && tile_callback(pixels, 1) == 1) return true;
    return io != nullptr && io(pixels, static_cast<int32_t>(static_cast<uint64_t>(unit + 1) * 100 / units)) == 0;
  };
}

}  // namespace

int32_t write_strips_from_memory(WriteJob& job) {
  const VLWriteRequest& r = *job.request;
  uint32_t rows_per_strip = 0;
  ::TIFFGetFieldDefaulted(job.out, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
  const tmsize_t line = TIFFScanlineSize(job.out);
  if (line <= 0 || rows_per_strip == 0) return failure();
  UnitWrite write;
  write.out = job.out;
  write.tiled = false;
  write.units = TIFFNumberOfStrips(job.out);
  write.make_reader = [&](bool, std::string&) -> std::unique_ptr<UnitReader> {
    return std::make_unique<BitmapStrips>(r, rows_per_strip, static_cast<size_t>(line));
  };
  write.written = after_each_unit(write.units, nullptr);
  return write_units(write, writer_threads());
}

int32_t write_tiles_from_memory(WriteJob& job) {
  const VLWriteRequest& r = *job.request;
  UnitWrite write;
  write.out = job.out;
  write.units = TIFFNumberOfTiles(job.out);
  write.make_reader = [&](bool, std::string&) -> std::unique_ptr<UnitReader> {
    return std::make_unique<BitmapTiles>(r);
  };
  write.written = after_each_unit(write.units, job.app != nullptr ? job.app->tileCallback : nullptr);
  return write_units(write, writer_threads());
}

int32_t write_tiles_from_source(WriteJob& job) {
  TIFF* src = job.tile_source();
  TIFF* out = job.out;
  uint32_t sw = 0, sl = 0;
  ::TIFFGetField(src, TIFFTAG_IMAGEWIDTH, &sw);
  ::TIFFGetField(src, TIFFTAG_IMAGELENGTH, &sl);
  if (sw != static_cast<uint32_t>(job.request->width) || sl != static_cast<uint32_t>(job.request->height)) {
    setLastErrorText(kModule, "The source image is %u x %u, the output %d x %d", sw, sl, job.request->width,
                     job.request->height);
    return TIF_WRITE_FAILED;
  }
  uint32_t stw = 0, stl = 0, otw = 0, otl = 0;
  if (!TIFFIsTiled(src) || ::TIFFGetField(src, TIFFTAG_TILEWIDTH, &stw) != 1 ||
      ::TIFFGetField(src, TIFFTAG_TILELENGTH, &stl) != 1 || ::TIFFGetField(out, TIFFTAG_TILEWIDTH, &otw) != 1 ||
      ::TIFFGetField(out, TIFFTAG_TILELENGTH, &otl) != 1 || stw != otw || stl != otl) {
    setLastErrorText(kModule, "The source is not tiled like the output (%u x %u, output %u x %u)", stw, stl, otw, otl);
    return TIF_WRITE_FAILED;
  }
  uint16_t src_compression = 0, out_compression = 0, src_photometric = 0;
  ::TIFFGetField(src, TIFFTAG_COMPRESSION, &src_compression);
  ::TIFFGetField(out, TIFFTAG_COMPRESSION, &out_compression);
  ::TIFFGetField(src, TIFFTAG_PHOTOMETRIC, &src_photometric);
  // A palette output of a 24-bit source in a palette display mode takes the converted view of its tiles.
  uint16_t out_samples = 0;
  ::TIFFGetFieldDefaulted(out, TIFFTAG_SAMPLESPERPIXEL, &out_samples);
  TileConversion conversion;
  const bool convert = out_samples == 1 && tile_conversion(src, conversion);
  // A description source's image brings neither its colour form nor its JPEG tables: its tiles are re-encoded.
  const bool raw = !convert && (job.kind == kSourceRawTiles ||
                                (job.kind == kSourceChartFile && stored_tiles_fit(src, out)));
  const uint32_t tiles = TIFFNumberOfTiles(src);
  const auto after_each_tile = after_each_unit(tiles, nullptr);
  if (raw) {
    // Raw tiles are copied, not coded: one thread keeps up with the disk.
    uint64_t* counts = nullptr;
    if (::TIFFGetField(src, TIFFTAG_TILEBYTECOUNTS, &counts) != 1 || counts == nullptr) return TIF_WRITE_FAILED;
    std::vector<uint8_t> buffer;
    for (uint32_t t = 0; t < tiles; ++t) {
      const uint64_t n = counts[t];
      if (n > static_cast<uint64_t>(INT32_MAX)) return TIF_WRITE_FAILED;
      buffer.resize(static_cast<size_t>(n));
      const tmsize_t got = n > 0 ? ::TIFFReadRawTile(src, t, buffer.data(), static_cast<tmsize_t>(n)) : 0;
      if (got < 0 || (got > 0 && TIFFWriteRawTile(out, t, buffer.data(), got) < 0)) return failure();
      if (after_each_tile && after_each_tile(t, buffer.data())) return TIF_WRITE_STOPPED;
    }
    return TIF_WRITE_OK;
  }
  // Decoded tiles of a JPEG source come as RGB, which the encoder of the output takes.
  const bool rgb_from_jpeg = src_compression == COMPRESSION_JPEG && src_photometric == PHOTOMETRIC_YCBCR;
  if (rgb_from_jpeg) TIFFSetField(src, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  const tmsize_t size = convert ? vl::TIFFTileSize(src) : ::TIFFTileSize(src);
  if (size <= 0 || size != ::TIFFTileSize(out)) {
    setLastErrorText(kModule, "Decoded tiles of %lld bytes do not fit output tiles of %lld bytes",
                     static_cast<long long>(size), static_cast<long long>(::TIFFTileSize(out)));
    return TIF_WRITE_FAILED;
  }
  const SourceTiles::Place place = SourceTiles::place_of(src);
  UnitWrite write;
  write.out = out;
  write.units = tiles;
  write.make_reader = [&](bool first, std::string& error) -> std::unique_ptr<UnitReader> {
    if (first) return std::make_unique<SourceTiles>(src, convert ? &conversion : nullptr);
    return SourceTiles::reopen(place, rgb_from_jpeg, convert ? &conversion : nullptr, error);
  };
  write.written = after_each_tile;
  return write_units(write, writer_threads());
}

}  // namespace vl
