// The image writers: strips and tiles from a bitmap in memory, tiles from a source TIFF decoded or raw.
#include <sys/stat.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <functional>
#include <condition_variable>
#include <list>
#include <mutex>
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

// Blue, green, red of a bitmap's 24-bit pixels as red, green, blue.
void swap_to_rgb_scalar(const uint8_t* s, uint32_t count, uint8_t* dst) {
  for (uint32_t i = 0; i < count; ++i, s += 3, dst += 3) dst[0] = s[2], dst[1] = s[1], dst[2] = s[0];
}

#if defined(__x86_64__)
// Five pixels a step with one byte shuffle. Each step loads and stores 16 bytes, the 16th being the next step's
// first, so a step is taken only while a sixth pixel is left; the rest goes byte by byte.
__attribute__((target("ssse3"))) void swap_to_rgb_ssse3(const uint8_t* s, uint32_t count, uint8_t* dst) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
  uint32_t i = 0;
  for (; i + 6 <= count; i += 5, s += 15, dst += 15)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst),
                     _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)), order));
  swap_to_rgb_scalar(s, count - i, dst);
}
#endif

void swap_to_rgb(const uint8_t* s, uint32_t count, uint8_t* dst) {
#if defined(__x86_64__)
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
  if (ssse3) return swap_to_rgb_ssse3(s, count, dst);
#endif
  swap_to_rgb_scalar(s, count, dst);
}

// Copies count pixels of a bitmap row starting at pixel `first` into dst, in the file's sample order.
void copy_pixels(const uint8_t* row, uint32_t first, uint32_t count, int bits_per_pixel, uint8_t* dst) {
  if (bits_per_pixel == 24) return swap_to_rgb(row + 3ull * first, count, dst);
  // Tile widths are multiples of 16, so a tile's first pixel starts a byte for 1- and 4-bit rows too.
  const size_t start = static_cast<size_t>(first) * static_cast<size_t>(bits_per_pixel) / 8;
  const size_t bytes = (static_cast<size_t>(count) * static_cast<size_t>(bits_per_pixel) + 7) / 8;
  std::memcpy(dst, row + start, bytes);
}

// Asks for the bytes of a row's part before they are copied: the rows of a tile lie a whole bitmap row apart,
// each in pages of its own, where the processor's own prefetching does not look ahead.
void prefetch(const uint8_t* p, size_t bytes) {
  for (size_t at = 0; at < bytes; at += 64) __builtin_prefetch(p + at);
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
    const uint32_t rows = std::min(tl, h - y0);
    // Only a tile that reaches past the image has pixels the bitmap does not give.
    if (n < tw || rows < tl) std::fill(pixels.begin(), pixels.end(), bpp >= 8 ? 0xFF : 0x00);
    const size_t part = (static_cast<size_t>(n) * static_cast<size_t>(bpp) + 7) / 8;
    const size_t skip = static_cast<size_t>(x0) * static_cast<size_t>(bpp) / 8;
    auto row_at = [&](uint32_t i) { return bitmap + static_cast<size_t>(h - 1 - (y0 + i)) * stride; };
    for (uint32_t i = 0; i < rows; ++i) {
      if (i + 2 < rows) prefetch(row_at(i + 2) + skip, part);
      copy_pixels(row_at(i), x0, n, bpp, pixels.data() + i * tile_row);
    }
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

  // The writer's source opened again for a worker, its errors going to `errors` (which outlives the handle).
  static TIFF* reopen_handle(const Place& place, bool rgb_from_jpeg, std::string* errors) {
    if (!place.known) return nullptr;
    const OpenOptions options = private_handle_options(errors);
    if (!options) return nullptr;
    // Unmapped, as the writer's own source: blocks are read one at a time.
    TIFF* tif = TIFFOpenExt(place.path.c_str(), "rm", options.get());
    struct stat sb {};
    // The same file (not one put in its place since), at the same directory.
    const bool same = tif != nullptr && ::fstat(TIFFFileno(tif), &sb) == 0 && sb.st_dev == place.device &&
                      sb.st_ino == place.inode;
    if (!same || !::TIFFSetDirectory(tif, place.directory)) {
      if (tif != nullptr) ::TIFFClose(tif);
      return nullptr;
    }
    if (rgb_from_jpeg) TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    return tif;
  }

  static std::unique_ptr<UnitReader> reopen(const Place& place, bool rgb_from_jpeg, const TileConversion* conversion,
                                            std::string& error) {
    auto reader = std::make_unique<SourceTiles>(nullptr, conversion);
    TIFF* tif = reopen_handle(place, rgb_from_jpeg, &reader->error_);
    if (tif == nullptr) {
      error = reader->error_;
      return nullptr;
    }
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

// How a source lays out its decoded blocks (tiles or strips, one plane per sample or all together), for
// assembling units of an output laid out otherwise.
struct SourceForm {
  bool tiled = false;
  bool separate = false;  // one plane per sample
  uint32_t width = 0, height = 0;
  uint32_t block_width = 0, block_length = 0;  // a tile, or the image width and the rows per strip
  uint16_t samples = 1, bits = 8;
  tmsize_t block_size = 0;  // bytes of one decoded block of one plane
  tmsize_t block_row = 0;   // bytes of one row of such a block

  bool read(TIFF* src) {
    tiled = TIFFIsTiled(src) != 0;
    uint16_t planar = PLANARCONFIG_CONTIG;
    ::TIFFGetFieldDefaulted(src, TIFFTAG_PLANARCONFIG, &planar);
    ::TIFFGetFieldDefaulted(src, TIFFTAG_SAMPLESPERPIXEL, &samples);
    ::TIFFGetFieldDefaulted(src, TIFFTAG_BITSPERSAMPLE, &bits);
    separate = planar == PLANARCONFIG_SEPARATE && samples > 1;
    ::TIFFGetField(src, TIFFTAG_IMAGEWIDTH, &width);
    ::TIFFGetField(src, TIFFTAG_IMAGELENGTH, &height);
    if (tiled) {
      ::TIFFGetField(src, TIFFTAG_TILEWIDTH, &block_width);
      ::TIFFGetField(src, TIFFTAG_TILELENGTH, &block_length);
      block_size = ::TIFFTileSize(src);
      block_row = ::TIFFTileRowSize(src);
    } else {
      block_width = width;
      ::TIFFGetFieldDefaulted(src, TIFFTAG_ROWSPERSTRIP, &block_length);
      block_length = std::min(block_length, height);
      block_size = ::TIFFStripSize(src);
      block_row = ::TIFFScanlineSize(src);
    }
    // Samples narrower than a byte are packed rows of one sample; blocks start on whole bytes (tile widths are
    // multiples of 16).
    const bool packed_ok = bits >= 8 ? bits % 8 == 0 : samples == 1;
    return packed_ok && width > 0 && height > 0 && block_width > 0 && block_length > 0 && block_size > 0 &&
           block_row > 0;
  }
  uint32_t pixel_bits() const { return static_cast<uint32_t>(samples) * bits; }
};

// The output's units: tiles of unit_width x unit_length, or strips of unit_length rows.
struct OutputUnits {
  bool tiled = true;
  uint32_t unit_width = 0, unit_length = 0;
  tmsize_t row_bytes = 0;  // bytes of one row of a unit
};

// Source strips that are the output's strips (the same rows, samples interleaved): no block goes into two units.
bool blocks_are_units(const SourceForm& form, const OutputUnits& units) {
  return !form.tiled && !units.tiled && !form.separate && form.block_length == units.unit_length &&
         form.block_row == units.row_bytes;
}

// The part of the image output unit `unit` covers: its first column and row, and its width and height
// inside the image (edge units are cut where the image ends).
struct UnitArea {
  uint32_t x0 = 0, y0 = 0, w = 0, h = 0;
};

UnitArea area_of_unit(const SourceForm& form, const OutputUnits& units, uint32_t unit) {
  UnitArea a;
  a.w = form.width;
  if (units.tiled) {
    const uint32_t across = (form.width + units.unit_width - 1) / units.unit_width;
    a.x0 = unit % across * units.unit_width;
    a.y0 = unit / across * units.unit_length;
    a.w = std::min(units.unit_width, form.width - a.x0);
  } else {
    a.y0 = unit * units.unit_length;
  }
  a.h = std::min(units.unit_length, form.height - a.y0);
  return a;
}

// Calls `each(index)` for every source block (of every plane) that output unit `unit` takes pixels from.
template <typename Each>
void for_blocks_of_unit(TIFF* src, const SourceForm& form, const OutputUnits& units, uint32_t unit, Each&& each) {
  const auto [x0, y0, w, h] = area_of_unit(form, units, unit);
  const uint32_t planes = form.separate ? form.samples : 1;
  for (uint32_t by = y0 / form.block_length * form.block_length; by < y0 + h; by += form.block_length)
    for (uint32_t bx = x0 / form.block_width * form.block_width; bx < x0 + w; bx += form.block_width)
      for (uint32_t p = 0; p < planes; ++p)
        each(form.tiled ? TIFFComputeTile(src, bx, by, 0, static_cast<uint16_t>(p))
                        : TIFFComputeStrip(src, by, static_cast<uint16_t>(p)));
}

// The decoded blocks of a source, shared by the readers of every thread of one write. A block is decoded once,
// by the first reader that needs it (through that reader's own handle), and freed when the last output unit
// that takes pixels from it has been read. A strip spans every tile of its row of tiles, and those tiles go to
// different workers: each decoding it for itself made the work (and the memory) grow with the tiles across.
// Units are claimed in order with a bounded number in flight, so what is held is about the blocks of the rows
// of units being read.
class SharedBlocks {
 public:
  SharedBlocks(TIFF* src, const SourceForm& form, const OutputUnits& units, uint32_t unit_count)
      : form_(form),
        entries_(blocks_are_units(form, units)
                     ? 0
                     : static_cast<size_t>(form.tiled ? TIFFNumberOfTiles(src) : TIFFNumberOfStrips(src))) {
    if (entries_.empty()) return;
    for (uint32_t u = 0; u < unit_count; ++u)
      for_blocks_of_unit(src, form, units, u, [&](uint32_t index) {
        if (index < entries_.size()) ++entries_[index].uses;
      });
  }
  SharedBlocks(const SharedBlocks&) = delete;
  SharedBlocks& operator=(const SharedBlocks&) = delete;

  // Decoded blocks `indices` (one unit's), into `pixels` in the same order, each held until `release`. Blocks no
  // reader has yet are decoded through `src`; those another reader is decoding are waited for only once this
  // one has none left to decode, so readers of neighbouring units decode different blocks instead of queuing
  // behind one. False on failure, with the reason in `error` (`errors` holds what `src` reported, null for the
  // writer's own handle, whose errors are reported already); what was taken is in `pixels` then too.
  bool acquire(const std::vector<uint32_t>& indices, std::vector<const std::vector<uint8_t>*>& pixels, TIFF* src,
               const std::string* errors, std::string& error) {
    pixels.assign(indices.size(), nullptr);
    size_t have = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
      bool waiting = false;
      size_t decode = indices.size();
      for (size_t i = 0; i < indices.size(); ++i) {
        if (pixels[i] != nullptr) continue;
        if (indices[i] >= entries_.size()) {
          error = "a block of the source lies outside it";
          return false;
        }
        Entry& e = entries_[indices[i]];
        if (e.state == State::ready) {
          ++e.holders;
          pixels[i] = &e.pixels;
          ++have;
        } else if (e.state == State::failed) {
          error = e.error;
          return false;
        } else if (e.state == State::decoding) {
          waiting = true;
        } else if (decode == indices.size()) {
          decode = i;
        }
      }
      if (have == indices.size()) return true;
      if (decode == indices.size()) {
        if (waiting) decoded_.wait(lock);
        continue;
      }
      Entry& e = entries_[indices[decode]];
      e.state = State::decoding;
      lock.unlock();
      const bool ok = decode_into(e, indices[decode], src, errors, lock);
      if (ok) {
        ++e.holders;
        pixels[decode] = &e.pixels;
        ++have;
      } else {
        error = e.error;
      }
      lock.unlock();
      decoded_.notify_all();
      if (!ok) return false;
      lock.lock();
    }
  }

  // One unit is done with block `index`: after the last, its memory goes.
  void release(uint32_t index) {
    Entry& e = entries_[index];
    std::lock_guard lock(mutex_);
    if (e.holders > 0) --e.holders;
    if (e.uses > 0) --e.uses;
    // Decoded again should a reader still want it; never freed under one that holds it.
    if (e.uses == 0 && e.holders == 0 && e.state == State::ready) {
      std::vector<uint8_t>().swap(e.pixels);
      e.state = State::empty;
    }
  }

 private:
  enum class State : uint8_t { empty, decoding, ready, failed };
  struct Entry {
    std::vector<uint8_t> pixels;
    uint32_t uses = 0;     // units still to read it
    uint32_t holders = 0;  // readers using it now
    State state = State::empty;
    std::string error;
  };

  // Decodes block `index` into `e` (which this reader marked as decoding) with the lock released, and returns
  // with `lock` held and the state of `e` set: ready, or failed with its reason.
  bool decode_into(Entry& e, uint32_t index, TIFF* src, const std::string* errors, std::unique_lock<std::mutex>& lock) {
    bool ok = false;
    std::string why;
    try {
      e.pixels.resize(static_cast<size_t>(form_.block_size));
      const tmsize_t got = form_.tiled ? ::TIFFReadEncodedTile(src, index, e.pixels.data(), form_.block_size)
                                       : ::TIFFReadEncodedStrip(src, index, e.pixels.data(), form_.block_size);
      ok = got >= 0;
      if (!ok && errors != nullptr) why = *errors;
    } catch (const std::bad_alloc&) {
      lock.lock();
      std::vector<uint8_t>().swap(e.pixels);
      e.state = State::empty;  // another reader may find the memory
      lock.unlock();
      decoded_.notify_all();
      throw;
    }
    lock.lock();
    if (ok) {
      e.state = State::ready;
    } else {
      std::vector<uint8_t>().swap(e.pixels);
      e.state = State::failed;
      e.error = why;
    }
    return ok;
  }
  const SourceForm& form_;
  std::vector<Entry> entries_;
  std::mutex mutex_;
  std::condition_variable decoded_;
};

// The output's units (tiles or strips) assembled from the blocks of a source laid out otherwise: strips, tiles of
// another size, one plane per sample. The blocks come from the write's SharedBlocks; each reader decodes through
// a handle of its own (a worker's reopened, as SourceTiles does), so no handle is shared between threads.
class SourceRegions final : public UnitReader {
 public:
  using Units = OutputUnits;
  SourceRegions(TIFF* src, const SourceForm& form, const Units& units, SharedBlocks& blocks)
      : src_(src), form_(form), units_(units), blocks_(blocks) {}
  ~SourceRegions() override {
    release_held();
    if (owned_) ::TIFFClose(src_);
  }
  SourceRegions(const SourceRegions&) = delete;
  SourceRegions& operator=(const SourceRegions&) = delete;

  static std::unique_ptr<UnitReader> reopen(const SourceTiles::Place& place, bool rgb_from_jpeg,
                                            const SourceForm& form, const Units& units, SharedBlocks& blocks,
                                            std::string& error) {
    auto reader = std::make_unique<SourceRegions>(nullptr, form, units, blocks);
    TIFF* tif = SourceTiles::reopen_handle(place, rgb_from_jpeg, &reader->own_errors_);
    if (tif == nullptr) {
      error = reader->own_errors_;
      return nullptr;
    }
    reader->src_ = tif;
    reader->owned_ = true;
    reader->errors_ = &reader->own_errors_;
    return reader;
  }

  bool read(uint32_t unit, std::vector<uint8_t>& pixels, std::string& error) override {
    if (errors_ != nullptr) errors_->clear();
    if (blocks_are_units(form_, units_)) {
      // Strips of the output's rows: each one is decoded straight into its unit, shared with no other.
      std::fill(pixels.begin(), pixels.end(), 0);
      if (::TIFFReadEncodedStrip(src_, unit, pixels.data(), static_cast<tmsize_t>(pixels.size())) >= 0) return true;
      if (errors_ != nullptr) error = *errors_;  // the writer's own handle has reported its error already
      return false;
    }
    indices_.clear();
    for_blocks_of_unit(src_, form_, units_, unit, [&](uint32_t index) { indices_.push_back(index); });
    const bool ok = blocks_.acquire(indices_, held_, src_, errors_, error) && assemble(unit, pixels);
    release_held();
    return ok;
  }

 private:
  // Unit `unit` from the blocks in held_, which come in the order for_blocks_of_unit gives: by row of blocks,
  // then across, then plane.
  bool assemble(uint32_t unit, std::vector<uint8_t>& pixels) {
    const auto [x0, y0, w, h] = area_of_unit(form_, units_, unit);
    std::fill(pixels.begin(), pixels.end(), 0);
    const uint32_t planes = form_.separate ? form_.samples : 1;
    const uint32_t sample_bytes = form_.bits / 8;
    const uint32_t first_bx = x0 / form_.block_width * form_.block_width;
    const size_t blocks_across = (x0 + w - first_bx + form_.block_width - 1) / form_.block_width;
    const uint32_t first_row = y0 / form_.block_length;
    for (uint32_t y = y0; y < y0 + h; ++y) {
      uint8_t* out_row = pixels.data() + static_cast<size_t>(y - y0) * static_cast<size_t>(units_.row_bytes);
      const size_t row_at = static_cast<size_t>(y / form_.block_length - first_row) * blocks_across * planes;
      size_t column = 0;
      for (uint32_t bx = first_bx; bx < x0 + w; bx += form_.block_width, ++column) {
        const uint32_t xa = std::max(bx, x0), xb = std::min({bx + form_.block_width, x0 + w, form_.width});
        for (uint32_t p = 0; p < planes; ++p) {
          const size_t at = row_at + column * planes + p;
          if (at >= held_.size() || held_[at] == nullptr) return false;
          const std::vector<uint8_t>& block = *held_[at];
          const uint32_t row_in_block = y % form_.block_length;
          const uint8_t* in_row = block.data() + static_cast<size_t>(row_in_block) * static_cast<size_t>(form_.block_row);
          if (!form_.separate) {
            const size_t from = static_cast<size_t>(xa - bx) * form_.pixel_bits() / 8;
            const size_t to = static_cast<size_t>(xa - x0) * form_.pixel_bits() / 8;
            const size_t n = (static_cast<size_t>(xb - xa) * form_.pixel_bits() + 7) / 8;
            std::memcpy(out_row + to, in_row + from, n);
          } else {
            for (uint32_t x = xa; x < xb; ++x)
              std::memcpy(out_row + (static_cast<size_t>(x - x0) * form_.samples + p) * sample_bytes,
                          in_row + static_cast<size_t>(x - bx) * sample_bytes, sample_bytes);
          }
        }
      }
    }
    return true;
  }

  void release_held() {
    for (size_t i = 0; i < held_.size(); ++i)
      if (held_[i] != nullptr) blocks_.release(indices_[i]);
    held_.clear();
  }

  TIFF* src_;
  bool owned_ = false;
  const SourceForm& form_;
  const Units& units_;
  SharedBlocks& blocks_;
  std::string own_errors_;
  std::string* errors_ = nullptr;  // a worker's handle's messages; none for the writer's own handle
  std::vector<uint32_t> indices_;                 // the blocks of the unit being read
  std::vector<const std::vector<uint8_t>*> held_;  // and their pixels, as they are taken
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

int32_t write_from_source(WriteJob& job) {
  TIFF* src = job.tile_source();
  TIFF* out = job.out;
  SourceForm form;
  if (!form.read(src)) {
    setLastErrorText(kModule, "The source's layout (%u samples of %u bits) cannot be read block by block",
                     form.samples, form.bits);
    return TIF_WRITE_FAILED;
  }
  if (form.width != static_cast<uint32_t>(job.request->width) || form.height != static_cast<uint32_t>(job.request->height)) {
    setLastErrorText(kModule, "The source image is %u x %u, the output %d x %d", form.width, form.height,
                     job.request->width, job.request->height);
    return TIF_WRITE_FAILED;
  }
  SourceRegions::Units units;
  units.tiled = job.tiled;
  if (units.tiled) {
    ::TIFFGetField(out, TIFFTAG_TILEWIDTH, &units.unit_width);
    ::TIFFGetField(out, TIFFTAG_TILELENGTH, &units.unit_length);
    units.row_bytes = ::TIFFTileRowSize(out);
  } else {
    units.unit_width = form.width;
    ::TIFFGetFieldDefaulted(out, TIFFTAG_ROWSPERSTRIP, &units.unit_length);
    units.unit_length = std::min(units.unit_length, form.height);
    units.row_bytes = ::TIFFScanlineSize(out);
  }
  // Blocks of the source that are the output's units, one for one.
  const bool same_units = form.tiled == units.tiled && form.block_width == units.unit_width &&
                          form.block_length == units.unit_length && !form.separate;
  uint16_t src_compression = 0, src_photometric = 0;
  ::TIFFGetField(src, TIFFTAG_COMPRESSION, &src_compression);
  ::TIFFGetField(src, TIFFTAG_PHOTOMETRIC, &src_photometric);
  // A palette output of a 24-bit source in a palette display mode takes the converted view of its tiles.
  uint16_t out_samples = 0;
  ::TIFFGetFieldDefaulted(out, TIFFTAG_SAMPLESPERPIXEL, &out_samples);
  TileConversion conversion;
  const bool convert = out_samples == 1 && form.samples > 1 && tile_conversion(src, conversion);
  if (convert && !(same_units && units.tiled)) {
    setLastErrorText(kModule, "Palette indices are made tile by tile of a tiled source; this source is %s",
                     form.tiled ? "tiled otherwise" : "in strips");
    return TIF_WRITE_FAILED;
  }
  // A description source's image brings neither its colour form nor its JPEG tables: its tiles are re-encoded.
  const bool raw = same_units && !convert &&
                   (job.kind == kSourceRawTiles || (job.kind == kSourceChartFile && stored_tiles_fit(src, out)));
  const uint32_t count = units.tiled ? TIFFNumberOfTiles(out) : TIFFNumberOfStrips(out);
  const auto after_each = after_each_unit(count, nullptr);
  if (raw) {
    // Raw blocks are copied, not coded: one thread keeps up with the disk.
    std::vector<uint8_t> buffer;
    OutputWriteback writeback(out);
    for (uint32_t u = 0; u < count; ++u) {
      const uint64_t n = TIFFGetStrileByteCount(src, u);
      if (n > static_cast<uint64_t>(INT32_MAX)) return TIF_WRITE_FAILED;
      buffer.resize(static_cast<size_t>(n));
      const auto size = static_cast<tmsize_t>(n);
      const tmsize_t got = n == 0 ? 0 : units.tiled ? ::TIFFReadRawTile(src, u, buffer.data(), size)
                                                    : ::TIFFReadRawStrip(src, u, buffer.data(), size);
      if (got < 0) return failure();
      if (got > 0 && (units.tiled ? TIFFWriteRawTile(out, u, buffer.data(), got)
                                  : TIFFWriteRawStrip(out, u, buffer.data(), got)) < 0)
        return failure();
      writeback.wrote(static_cast<uint64_t>(got));
      if (after_each && after_each(u, buffer.data())) return TIF_WRITE_STOPPED;
    }
    return TIF_WRITE_OK;
  }
  // Decoded blocks of a JPEG source come as RGB, which the encoder of the output takes.
  const bool rgb_from_jpeg = src_compression == COMPRESSION_JPEG && src_photometric == PHOTOMETRIC_YCBCR;
  if (rgb_from_jpeg) {
    TIFFSetField(src, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    form.read(src);  // the decoded sizes are those of RGB now
  }
  const SourceTiles::Place place = SourceTiles::place_of(src);
  UnitWrite write;
  write.out = out;
  write.tiled = units.tiled;
  write.units = count;
  write.written = after_each;
  if (same_units && units.tiled) {
    const tmsize_t size = convert ? vl::TIFFTileSize(src) : ::TIFFTileSize(src);
    if (size <= 0 || size != ::TIFFTileSize(out)) {
      setLastErrorText(kModule, "Decoded tiles of %lld bytes do not fit output tiles of %lld bytes",
                       static_cast<long long>(size), static_cast<long long>(::TIFFTileSize(out)));
      return TIF_WRITE_FAILED;
    }
    write.make_reader = [&](bool first, std::string& error) -> std::unique_ptr<UnitReader> {
      if (first) return std::make_unique<SourceTiles>(src, convert ? &conversion : nullptr);
      return SourceTiles::reopen(place, rgb_from_jpeg, convert ? &conversion : nullptr, error);
    };
    return write_units(write, writer_threads());
  }
  // Samples of the output are the source's, in one plane.
  const tmsize_t out_pixel_row = static_cast<tmsize_t>((static_cast<uint64_t>(units.unit_width) * form.pixel_bits() + 7) / 8);
  if (units.row_bytes != out_pixel_row) {
    setLastErrorText(kModule, "Rows of %u source samples of %u bits do not fit output rows of %lld bytes",
                     form.samples, form.bits, static_cast<long long>(units.row_bytes));
    return TIF_WRITE_FAILED;
  }
  SharedBlocks blocks(src, form, units, count);
  write.make_reader = [&](bool first, std::string& error) -> std::unique_ptr<UnitReader> {
    if (first) return std::make_unique<SourceRegions>(src, form, units, blocks);
    return SourceRegions::reopen(place, rgb_from_jpeg, form, units, blocks, error);
  };
  return write_units(write, writer_threads());
}

}  // namespace vl
