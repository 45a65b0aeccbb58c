// The image writers: strips and tiles from a bitmap in memory, tiles from a source TIFF decoded or raw.
#include <algorithm>
#include <cstring>
#include <vector>

#include <tiff60vl/frame.h>
#include <tiff60vl/tifflayer.h>

#include "frame/error_state.h"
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

}  // namespace

int32_t write_strips_from_memory(WriteJob& job) {
  const VLWriteRequest& r = *job.request;
  const int bpp = r.samplesPerPixel * r.bitsPerSample;
  const auto* pixels = static_cast<const uint8_t*>(r.pixels);
  const size_t stride = bitmap_stride(r);
  const tmsize_t line = TIFFScanlineSize(job.out);
  if (line <= 0) return failure();
  std::vector<uint8_t> buffer(static_cast<size_t>(line), 0);
  for (uint32_t row = 0; row < static_cast<uint32_t>(r.height); ++row) {
    const uint8_t* src = pixels + static_cast<size_t>(r.height - 1 - static_cast<int32_t>(row)) * stride;
    copy_pixels(src, 0, static_cast<uint32_t>(r.width), bpp, buffer.data());
    if (TIFFWriteScanline(job.out, buffer.data(), row, 0) < 0) return failure();
  }
  return TIF_WRITE_OK;
}

int32_t write_tiles_from_memory(WriteJob& job) {
  const VLWriteRequest& r = *job.request;
  const int bpp = r.samplesPerPixel * r.bitsPerSample;
  const auto* pixels = static_cast<const uint8_t*>(r.pixels);
  const size_t stride = bitmap_stride(r);
  const auto tw = static_cast<uint32_t>(r.tileWidth), tl = static_cast<uint32_t>(r.tileLength);
  const auto w = static_cast<uint32_t>(r.width), h = static_cast<uint32_t>(r.height);
  const tmsize_t size = ::TIFFTileSize(job.out);
  if (size <= 0) return failure();
  const size_t tile_row = static_cast<size_t>(tw) * static_cast<size_t>(bpp) / 8;
  std::vector<uint8_t> tile(static_cast<size_t>(size));
  const uint32_t across = (w + tw - 1) / tw, down = (h + tl - 1) / tl;
  TIFFTileCallbackRoutine callback = job.app != nullptr ? job.app->tileCallback : nullptr;
  if (callback != nullptr) callback(nullptr, -static_cast<int32_t>(across * down));
  for (uint32_t ty = 0; ty < down; ++ty) {
    for (uint32_t tx = 0; tx < across; ++tx) {
      // Beyond the image edge the tile shows white.
      std::fill(tile.begin(), tile.end(), bpp >= 8 ? 0xFF : 0x00);
      const uint32_t x0 = tx * tw, n = std::min(tw, w - x0);
      for (uint32_t i = 0; i < tl && ty * tl + i < h; ++i) {
        const uint32_t row = ty * tl + i;
        copy_pixels(pixels + static_cast<size_t>(h - 1 - row) * stride, x0, n, bpp, tile.data() + i * tile_row);
      }
      if (TIFFWriteEncodedTile(job.out, TIFFComputeTile(job.out, x0, ty * tl, 0, 0), tile.data(), size) < 0)
        return failure();
      if (callback != nullptr && callback(tile.data(), 1) == 1) return TIF_WRITE_STOPPED;
    }
  }
  return TIF_WRITE_OK;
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
  // A description source's image brings neither its colour form nor its JPEG tables: its tiles are re-encoded.
  const bool raw = job.kind == kSourceRawTiles || (job.kind == kSourceChartFile && src_compression == out_compression);
  const uint32_t tiles = TIFFNumberOfTiles(src);
  TIFFIOCallbackRoutine callback = io_callback();
  std::vector<uint8_t> buffer;
  uint64_t* counts = nullptr;
  if (raw) {
    if (::TIFFGetField(src, TIFFTAG_TILEBYTECOUNTS, &counts) != 1 || counts == nullptr) return TIF_WRITE_FAILED;
  } else {
    // Decoded tiles of a JPEG source come as RGB, which the encoder of the output takes.
    if (src_compression == COMPRESSION_JPEG && src_photometric == PHOTOMETRIC_YCBCR)
      TIFFSetField(src, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    const tmsize_t size = ::TIFFTileSize(src);
    if (size <= 0 || size != ::TIFFTileSize(out)) {
      setLastErrorText(kModule, "Decoded tiles of %lld bytes do not fit output tiles of %lld bytes",
                       static_cast<long long>(size), static_cast<long long>(::TIFFTileSize(out)));
      return TIF_WRITE_FAILED;
    }
    buffer.resize(static_cast<size_t>(size));
  }
  for (uint32_t t = 0; t < tiles; ++t) {
    if (raw) {
      const uint64_t n = counts[t];
      if (n > static_cast<uint64_t>(INT32_MAX)) return TIF_WRITE_FAILED;
      buffer.resize(static_cast<size_t>(n));
      const tmsize_t got = n > 0 ? ::TIFFReadRawTile(src, t, buffer.data(), static_cast<tmsize_t>(n)) : 0;
      if (got < 0 || (got > 0 && TIFFWriteRawTile(out, t, buffer.data(), got) < 0)) return failure();
    } else {
      const auto size = static_cast<tmsize_t>(buffer.size());
      if (::TIFFReadEncodedTile(src, t, buffer.data(), size) < 0) return failure();
      if (TIFFWriteEncodedTile(out, t, buffer.data(), size) < 0) return failure();
    }
    if (callback != nullptr &&
        callback(buffer.data(), static_cast<int32_t>(static_cast<uint64_t>(t + 1) * 100 / tiles)) == 0)
      return TIF_WRITE_STOPPED;
  }
  return TIF_WRITE_OK;
}

}  // namespace vl
