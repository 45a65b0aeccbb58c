// The unit pipeline of the image writers: readers and libtiff encoders on worker threads, one writer in order.
#include "writer/tile_pipeline.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

#include <tiff60vl/frame.h>
#include <tiff60vl/writer.h>

#include "frame/error_state.h"
#include "platform/platform.h"
#include "writer/lzw_encoder.h"

namespace vl {
namespace {

constexpr const char* kModule = "TIF_WriteFile";
constexpr int32_t kMaxThreads = 256;

std::atomic<int32_t> g_threads{0};  // 0: not fixed by the caller

int32_t parse_threads(const char* text) {
  if (text == nullptr || *text == '\0') return 0;
  char* end = nullptr;
  const long n = std::strtol(text, &end, 10);
  while (end != nullptr && (*end == ' ' || *end == '\t')) ++end;
  if (end == nullptr || *end != '\0' || n < 1) return 0;
  return static_cast<int32_t>(std::min<long>(n, kMaxThreads));
}

int32_t failure() {
  const int32_t err = GetStdLibError();
  return err != 0 ? err : TIF_WRITE_FAILED;
}

// --- an in-memory libtiff file that keeps only the bytes of the unit being encoded ------------------------------

// libtiff appends every new tile or strip at the end of the file; the encoder needs those bytes only, so the file
// has a length but keeps no contents, and what is written while `capturing` is collected.
struct CaptureFile {
  uint64_t size = 0;
  uint64_t pos = 0;
  bool capturing = false;
  bool broken = false;  // a captured write was not contiguous
  uint64_t start = 0;
  std::vector<uint8_t> bytes;
  std::string error;  // libtiff's messages about this handle
};

CaptureFile& capture(thandle_t h) { return *static_cast<CaptureFile*>(h); }

tmsize_t capture_read(thandle_t, void*, tmsize_t) { return 0; }

tmsize_t capture_write(thandle_t h, void* data, tmsize_t n) {
  CaptureFile& f = capture(h);
  if (n < 0) return -1;
  if (f.capturing) {
    if (f.bytes.empty()) {
      f.start = f.pos;
    } else if (f.pos != f.start + f.bytes.size()) {
      f.broken = true;
      return -1;
    }
    const auto* p = static_cast<const uint8_t*>(data);
    f.bytes.insert(f.bytes.end(), p, p + n);
  }
  f.pos += static_cast<uint64_t>(n);
  f.size = std::max(f.size, f.pos);
  return n;
}

toff_t capture_seek(thandle_t h, toff_t offset, int whence) {
  CaptureFile& f = capture(h);
  switch (whence) {
    case SEEK_SET: f.pos = offset; break;
    case SEEK_CUR: f.pos += offset; break;
    case SEEK_END: f.pos = f.size + offset; break;
    default: return static_cast<toff_t>(-1);
  }
  return f.pos;
}

int capture_close(thandle_t) { return 0; }
toff_t capture_size(thandle_t h) { return capture(h).size; }
int capture_map(thandle_t, void**, toff_t*) { return 0; }
void capture_unmap(thandle_t, void*, toff_t) {}

int note_error(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
  auto* text = static_cast<std::string*>(user);
  char line[512];
  std::vsnprintf(line, sizeof line, fmt, ap);
  if (text->empty()) *text = std::string(module != nullptr ? module : "libtiff") + ": " + line;
  return 1;
}

int ignore_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// The integer pseudo tags of libtiff's codecs; each is copied when the output's codec knows it.
constexpr uint32_t kCodecSettings[] = {TIFFTAG_JPEGQUALITY,  TIFFTAG_JPEGCOLORMODE,  TIFFTAG_JPEGTABLESMODE,
                                       TIFFTAG_ZIPQUALITY,   TIFFTAG_ZSTD_LEVEL,     TIFFTAG_LZMAPRESET,
                                       TIFFTAG_WEBP_LEVEL,   TIFFTAG_WEBP_LOSSLESS,  TIFFTAG_DEFLATE_SUBCODEC,
                                       TIFFTAG_PIXARLOGQUALITY};

// Encodes units of the output as libtiff encodes them into the output itself: a handle in memory with the
// output's coding tags, an image one unit wide, units written each to a new place so that libtiff appends.
// LZW, the codec that takes longest of the usual ones in libtiff, is coded by our own encoder to the same bytes.
class UnitEncoder {
 public:
  // Strips: `rows` is the row count of the strips to encode, at most the output's rows per strip (a shorter
  // last strip gets an encoder of its own).
  // `own_lzw`: lzw_encodes_alike of the output, asked on the calling thread (it reads the output handle's
  // flags, which that thread changes as it writes).
  UnitEncoder(TIFF* out, bool tiled, uint32_t rows, const std::vector<uint8_t>* jpeg_tables, bool own_lzw)
      : out_(out), tiled_(tiled), rows_(rows), jpeg_tables_(jpeg_tables) {
    if (own_lzw) lzw_ = std::make_unique<LzwEncoder>();
  }
  UnitEncoder(const UnitEncoder&) = delete;
  UnitEncoder& operator=(const UnitEncoder&) = delete;
  ~UnitEncoder() { close(); }

  // Compresses `size` bytes of `pixels` into `encoded`.
  bool encode(uint8_t* pixels, tmsize_t size, std::vector<uint8_t>& encoded, std::string& error) {
    if (lzw_) {
      lzw_->encode(pixels, static_cast<size_t>(size), encoded);
      return true;
    }
    if (tif_ == nullptr || next_ == kUnitsPerHandle) {
      close();
      if (!open()) {
        error = file_.error.empty() ? "cannot make an encoder in memory" : file_.error;
        return false;
      }
    }
    const uint32_t unit = next_++;
    file_.bytes.clear();
    file_.capturing = true;
    const tmsize_t n = tiled_ ? ::TIFFWriteEncodedTile(tif_, unit, pixels, size)
                              : ::TIFFWriteEncodedStrip(tif_, unit, pixels, size);
    file_.capturing = false;
    if (n < 0 || file_.broken) {
      error = file_.error.empty() ? "the encoder in memory failed" : file_.error;
      return false;
    }
    const uint64_t count = TIFFGetStrileByteCount(tif_, unit);
    if (count != file_.bytes.size() || (count > 0 && TIFFGetStrileOffset(tif_, unit) != file_.start)) {
      error = "the encoder in memory did not write one unit in one place";
      return false;
    }
    if (!tables_checked_ && !check_jpeg_tables(error)) return false;
    encoded.swap(file_.bytes);
    return true;
  }

 private:
  static constexpr uint32_t kUnitsPerHandle = 1024;

  bool open() {
    file_ = CaptureFile{};
    next_ = 0;
    const OpenOptions options = private_handle_options(&file_.error);
    if (!options) return false;
    // BigTIFF whatever the output is: the scratch file grows by a unit per encode, past 4 GiB for large strips,
    // and its form does not change a unit's bytes.
    const char* mode = TIFFIsBigEndian(out_) ? "wb8" : "wl8";
    tif_ = TIFFClientOpenExt("tile encoder", mode, static_cast<thandle_t>(&file_), capture_read, capture_write,
                             capture_seek, capture_close, capture_size, capture_map, capture_unmap, options.get());
    return tif_ != nullptr && copy_coding_tags();
  }

  void close() {
    // Cleanup, not close: the directory of this scratch file is never written.
    if (tif_ != nullptr) TIFFCleanup(tif_);
    tif_ = nullptr;
  }

  template <typename T>
  bool copy_field(uint32_t tag) {
    T value{};
    if (::TIFFGetField(out_, tag, &value) != 1) return true;
    return TIFFSetField(tif_, tag, value) == 1;
  }

  bool copy_coding_tags() {
    uint32_t width = 0;
    ::TIFFGetField(out_, TIFFTAG_IMAGEWIDTH, &width);
    bool ok = copy_field<uint16_t>(TIFFTAG_COMPRESSION) && copy_field<uint16_t>(TIFFTAG_BITSPERSAMPLE) &&
              copy_field<uint16_t>(TIFFTAG_SAMPLESPERPIXEL) && copy_field<uint16_t>(TIFFTAG_PLANARCONFIG) &&
              copy_field<uint16_t>(TIFFTAG_PHOTOMETRIC) && copy_field<uint16_t>(TIFFTAG_FILLORDER) &&
              copy_field<uint16_t>(TIFFTAG_SAMPLEFORMAT) && copy_field<uint16_t>(TIFFTAG_PREDICTOR);
    uint16_t h = 0, v = 0;
    if (ok && ::TIFFGetField(out_, TIFFTAG_YCBCRSUBSAMPLING, &h, &v) == 1)
      ok = TIFFSetField(tif_, TIFFTAG_YCBCRSUBSAMPLING, h, v) == 1;
    if (tiled_) {
      uint32_t tw = 0, tl = 0;
      ::TIFFGetField(out_, TIFFTAG_TILEWIDTH, &tw);
      ::TIFFGetField(out_, TIFFTAG_TILELENGTH, &tl);
      ok = ok && TIFFSetField(tif_, TIFFTAG_IMAGEWIDTH, tw) == 1 &&
           TIFFSetField(tif_, TIFFTAG_IMAGELENGTH, tl * kUnitsPerHandle) == 1 &&
           TIFFSetField(tif_, TIFFTAG_TILEWIDTH, tw) == 1 && TIFFSetField(tif_, TIFFTAG_TILELENGTH, tl) == 1;
    } else {
      // The output's rows per strip (codecs check them); an image of whole strips, or of the short last one.
      uint32_t rows_per_strip = 0;
      ::TIFFGetFieldDefaulted(out_, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
      const uint32_t length = rows_ == rows_per_strip ? rows_ * kUnitsPerHandle : rows_;
      ok = ok && TIFFSetField(tif_, TIFFTAG_IMAGEWIDTH, width) == 1 &&
           TIFFSetField(tif_, TIFFTAG_IMAGELENGTH, length) == 1 &&
           TIFFSetField(tif_, TIFFTAG_ROWSPERSTRIP, rows_per_strip) == 1;
    }
    for (const uint32_t tag : kCodecSettings)
      if (ok && TIFFFindField(out_, tag, TIFF_ANY) != nullptr) ok = copy_field<int>(tag);
    return ok;
  }

  // The output's JPEGTables were made by its own encoder from the same settings; units made here are only
  // usable beside them if this handle made the same tables.
  bool check_jpeg_tables(std::string& error) {
    tables_checked_ = true;
    if (jpeg_tables_ == nullptr || jpeg_tables_->empty()) return true;
    uint32_t count = 0;
    void* tables = nullptr;
    if (::TIFFGetField(tif_, TIFFTAG_JPEGTABLES, &count, &tables) == 1 && count == jpeg_tables_->size() &&
        std::memcmp(tables, jpeg_tables_->data(), count) == 0)
      return true;
    error = "the JPEG tables of a worker differ from the output's";
    return false;
  }

  TIFF* out_;
  bool tiled_;
  uint32_t rows_;
  const std::vector<uint8_t>* jpeg_tables_;
  CaptureFile file_;
  TIFF* tif_ = nullptr;
  uint32_t next_ = 0;
  bool tables_checked_ = false;
  std::unique_ptr<LzwEncoder> lzw_;
};

// --- what encoders cost ------------------------------------------------------------------------------------

constexpr uint64_t kMiB = 1024 * 1024;

// Resident MiB of one encoder besides what grows with its unit, by level, as measured for libtiff's codecs on
// 256 x 256 RGB tiles (zstd 1.5, liblzma 5.4). The window and tables follow from the level alone: libtiff does
// not tell the codec how long a unit is, and telling it would change the bytes.
constexpr uint16_t kZstdMiB[22] = {1, 1, 1, 3, 4, 4, 7, 7, 13, 25, 25, 49, 33, 49, 65, 33, 49, 49, 81, 161, 321, 649};
constexpr uint16_t kLzmaMiB[10] = {2, 3, 5, 9, 9, 17, 17, 33, 65, 65};
constexpr int kZstdDefault = 9, kLzmaDefault = 6, kDeflateDefault = 6;  // libtiff's
// Below this an encoder is its unit's buffers more than a context: such codecs compress on every worker.
constexpr uint64_t kSmallContext = kMiB;
// Of the 64 MiB and 4 MiB per worker a write may take, the program, its libraries and handles keep about 24 MiB
// and each worker's units in flight about 1 MiB; the rest is for the encoders' contexts.
constexpr uint64_t kContextShare = 40 * kMiB, kContextSharePerWorker = 3 * kMiB;

// The fixed part of an encoder, in MiB, and how many times its unit it adds to that.
struct EncoderCost {
  uint64_t context_mib = 0;
  uint64_t per_unit = 3;
};

EncoderCost encoder_cost(uint16_t compression, int level) {
  switch (compression) {
    case COMPRESSION_ZSTD:
      return {kZstdMiB[std::clamp(level <= 0 ? kZstdDefault : level, 1, 22) - 1], 3};
    case COMPRESSION_LZMA:
      // The match finder keeps a tree of two links per byte beside the window.
      return {kLzmaMiB[std::clamp(level < 0 ? kLzmaDefault : level, 0, 9)], 10};
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
      // The slowest levels search binary trees of their own.
      return {(level <= 0 ? kDeflateDefault : level) >= 9 ? 3u : 0u, 3};
    case COMPRESSION_WEBP: return {10, 3};
    case COMPRESSION_LZW: return {LzwEncoder::kTableBytes / kMiB, 3};
    default: return {};
  }
}

// The codec's level tag of the output, or -1 (the codec's default) when it has none.
int output_level(TIFF* out, uint16_t compression) {
  uint32_t tag = 0;
  switch (compression) {
    case COMPRESSION_ZSTD: tag = TIFFTAG_ZSTD_LEVEL; break;
    case COMPRESSION_LZMA: tag = TIFFTAG_LZMAPRESET; break;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: tag = TIFFTAG_ZIPQUALITY; break;
    default: return -1;
  }
  int level = -1;
  if (TIFFFindField(out, tag, TIFF_ANY) == nullptr || ::TIFFGetField(out, tag, &level) != 1) return -1;
  return level;
}

// Codecs whose encoder sets no tag of the output: any handle may encode the first unit.
bool encoder_sets_no_tags(uint16_t compression) {
  switch (compression) {
    case COMPRESSION_NONE:
    case COMPRESSION_LZW:
    case COMPRESSION_PACKBITS:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_ZSTD:
    case COMPRESSION_LZMA:
    case COMPRESSION_WEBP: return true;
    default: return false;
  }
}

// --- the layout of the units -----------------------------------------------------------------------------------

struct UnitLayout {
  bool tiled = true;
  tmsize_t tile_size = 0;
  uint32_t rows_per_strip = 0, height = 0;
  tmsize_t row_size = 0;

  uint32_t rows(uint32_t unit) const {
    if (tiled) return 0;
    const uint64_t first = static_cast<uint64_t>(unit) * rows_per_strip;
    return static_cast<uint32_t>(std::min<uint64_t>(rows_per_strip, height - first));
  }
  tmsize_t size(uint32_t unit) const { return tiled ? tile_size : row_size * static_cast<tmsize_t>(rows(unit)); }
  bool last_strip(uint32_t unit) const { return !tiled && rows(unit) != rows_per_strip; }
};

bool unit_layout(TIFF* out, bool tiled, UnitLayout& layout) {
  layout.tiled = tiled;
  if (tiled) {
    layout.tile_size = ::TIFFTileSize(out);
    if (layout.tile_size <= 0) return false;
    // Each tile in flight is a buffer of the tile's full size, whatever part of it the image covers: a
    // tile claimed far larger than its image (65536 x 65536 pixels on a chart of 64) would take gigabytes
    // for a few kilobytes of pixels. A tile may cover the image to whole blocks of 16 pixels, or be as
    // large as 1024 x 1024 pixels.
    uint32_t width = 0, height = 0, tile_width = 0, tile_length = 0;
    ::TIFFGetField(out, TIFFTAG_IMAGEWIDTH, &width);
    ::TIFFGetField(out, TIFFTAG_IMAGELENGTH, &height);
    ::TIFFGetField(out, TIFFTAG_TILEWIDTH, &tile_width);
    ::TIFFGetField(out, TIFFTAG_TILELENGTH, &tile_length);
    const auto blocks = [](uint32_t n) { return (static_cast<uint64_t>(n) + 15) / 16 * 16; };
    const uint64_t most = std::max<uint64_t>(blocks(width) * blocks(height), uint64_t{1024} * 1024);
    if (static_cast<uint64_t>(tile_width) * tile_length > most) {
      setLastErrorText(kModule,
                       "tiles of %u x %u pixels (%lld bytes each) for an image of %u x %u pixels: a tile may be at "
                       "most the image's size, to whole blocks of 16 pixels, or 1024 x 1024 pixels",
                       tile_width, tile_length, static_cast<long long>(layout.tile_size), width, height);
      return false;
    }
    return true;
  }
  ::TIFFGetField(out, TIFFTAG_IMAGELENGTH, &layout.height);
  ::TIFFGetFieldDefaulted(out, TIFFTAG_ROWSPERSTRIP, &layout.rows_per_strip);
  layout.rows_per_strip = std::min(layout.rows_per_strip, layout.height);
  layout.row_size = ::TIFFScanlineSize(out);
  return layout.row_size > 0 && layout.rows_per_strip > 0;
}

tmsize_t write_encoded(TIFF* out, bool tiled, uint32_t unit, uint8_t* pixels, tmsize_t size) {
  return tiled ? ::TIFFWriteEncodedTile(out, unit, pixels, size) : ::TIFFWriteEncodedStrip(out, unit, pixels, size);
}

// The unit failed: its reason goes to the last-error text unless libtiff has put one there already.
int32_t unit_failure(const std::string& error) {
  if (!error.empty()) setLastErrorText(kModule, "%s", error.c_str());
  return failure();
}

// A unit whose memory could not be had: the reason names the unit and the size it needed. Told without
// allocating, since there is nothing to allocate with.
int32_t no_memory(const UnitLayout& layout, uint32_t unit) {
  setLastErrorText(kModule, "cannot allocate the memory for %s %u (%lld bytes of pixels, and as much again to encode them)",
                   layout.tiled ? "tile" : "strip", unit, static_cast<long long>(layout.size(unit)));
  return TIF_WRITE_FAILED;
}

// Sizes a unit's pixel buffer and reads the unit into it; false with the reason in error, or with
// out_of_memory set.
bool read_unit(const UnitLayout& layout, UnitReader& reader, uint32_t unit, std::vector<uint8_t>& pixels,
               std::string& error, bool& out_of_memory) {
  try {
    pixels.resize(static_cast<size_t>(layout.size(unit)));
    return reader.read(unit, pixels, error);
  } catch (const std::bad_alloc&) {
    out_of_memory = true;
    return false;
  }
}

// Reads and encodes units [first, end) on the calling thread.
int32_t write_in_turn(const UnitWrite& job, const UnitLayout& layout, UnitReader& reader, uint32_t first,
                      uint32_t end) {
  std::vector<uint8_t> pixels, encoded;
  std::string error;
  std::unique_ptr<LzwEncoder> lzw;
  if (lzw_encodes_alike(job.out)) lzw = std::make_unique<LzwEncoder>();
  OutputWriteback writeback(job.out);
  for (uint32_t u = first; u < end; ++u) {
    bool out_of_memory = false;
    if (!read_unit(layout, reader, u, pixels, error, out_of_memory))
      return out_of_memory ? no_memory(layout, u) : unit_failure(error);
    if (lzw) {
      lzw->encode(pixels.data(), static_cast<size_t>(layout.size(u)), encoded);
      const auto n = static_cast<tmsize_t>(encoded.size());
      const tmsize_t put = job.tiled ? TIFFWriteRawTile(job.out, u, encoded.data(), n)
                                     : TIFFWriteRawStrip(job.out, u, encoded.data(), n);
      if (put != n) return failure();
    } else if (write_encoded(job.out, job.tiled, u, pixels.data(), layout.size(u)) < 0) {
      return failure();
    }
    writeback.wrote(TIFFGetStrileByteCount(job.out, u));
    if (job.written && job.written(u, pixels.data())) return TIF_WRITE_STOPPED;
  }
  return TIF_WRITE_OK;
}

// --- the pool -------------------------------------------------------------------------------------------------

struct Slot {
  bool ready = false;
  bool ok = false;
  bool out_of_memory = false;
  std::vector<uint8_t> pixels, encoded;
  std::string error;
};

class Pool {
 public:
  // At most `encoders` of the workers compress: when that is fewer than the workers, the others only read,
  // and each unit they have read waits for one of the compressing workers, the lowest unit first. A worker
  // keeps its encoders, so the codecs' memory (contexts, and what they allocate as they code) stays with
  // that many threads.
  Pool(const UnitWrite& job, const UnitLayout& layout, const std::vector<uint8_t>& jpeg_tables, uint32_t workers,
       uint32_t encoders)
      : job_(job),
        own_lzw_(lzw_encodes_alike(job.out)),
        layout_(layout),
        jpeg_tables_(jpeg_tables),
        slots_(2 * static_cast<size_t>(workers)),
        encoders_(std::max<uint32_t>(1, encoders)),
        shared_(encoders < workers) {}
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;
  ~Pool() { finish(); }

  // Writes units [first, end) with `workers` threads; `own` is the calling thread's reader, which takes over
  // when no worker could get a reader of its own (a source that cannot be opened again, say).
  int32_t run(uint32_t first, uint32_t workers, UnitReader& own) {
    next_claim_ = next_write_ = first;
    live_ = workers;
    threads_.reserve(workers);
    for (uint32_t i = 0; i < workers; ++i) {
      try {
        threads_.emplace_back([this] { work(); });
      } catch (const std::exception&) {
        // The system gives no more threads (a memory or process limit): the ones it gave do the work, and
        // with none the calling thread does it in turn below.
        std::lock_guard lock(mutex_);
        live_ -= workers - i;
        break;
      }
    }
    OutputWriteback writeback(job_.out);
    for (uint32_t u = first; u < job_.units; ++u) {
      Slot& slot = slots_[u % slots_.size()];
      {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return slot.ready || live_ == 0; });
        if (!slot.ready) {
          // Every worker ended without claiming a unit: the rest is written in turn.
          lock.unlock();
          finish();
          return write_in_turn(job_, layout_, own, u, job_.units);
        }
      }
      int32_t result = TIF_WRITE_OK;
      if (!slot.ok) {
        result = slot.out_of_memory ? no_memory(layout_, u) : unit_failure(slot.error);
      } else if (!slot.encoded.empty()) {
        const auto n = static_cast<tmsize_t>(slot.encoded.size());
        const tmsize_t put = job_.tiled ? TIFFWriteRawTile(job_.out, u, slot.encoded.data(), n)
                                        : TIFFWriteRawStrip(job_.out, u, slot.encoded.data(), n);
        if (put != n) result = failure();
        writeback.wrote(slot.encoded.size());
      }
      if (result == TIF_WRITE_OK && job_.written && job_.written(u, slot.pixels.data())) result = TIF_WRITE_STOPPED;
      if (result != TIF_WRITE_OK) {
        finish();
        return result;
      }
      {
        std::lock_guard lock(mutex_);
        slot.ready = false;
        next_write_ = u + 1;
      }
      // One slot came free: one more unit may be claimed.
      wake();
    }
    finish();
    return TIF_WRITE_OK;
  }

 private:
  // A worker's encoders: one for whole units, one for a short last strip.
  struct Encoders {
    std::unique_ptr<UnitEncoder> full, last;
  };

  void work() {
    // Each worker opens what it reads itself, so that the opens overlap.
    std::string error;
    std::unique_ptr<UnitReader> reader;
    try {
      reader = job_.make_reader(false, error);
    } catch (const std::bad_alloc&) {
      // Without memory for a reader of its own this worker does nothing; the others, or the caller, go on.
    }
    if (!reader) {
      {
        std::lock_guard lock(mutex_);
        --live_;
      }
      done_.notify_one();
      return;
    }
    bool encodes = false;  // the first workers with a reader compress; the rest only read
    {
      std::lock_guard lock(mutex_);
      encodes = encoding_ < encoders_;
      if (encodes) ++encoding_;
    }
    Encoders own;
    for (;;) {
      uint32_t u = 0;
      bool claimed = false;
      {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] {
          if (stop_ || (encodes && !queued_.empty())) return true;
          if (next_claim_ < job_.units) return next_claim_ < next_write_ + slots_.size();
          return !encodes || reading_ == 0;  // a compressing worker waits for the units still being read
        });
        if (stop_) return;
        if (encodes && !queued_.empty()) {
          u = *queued_.begin();
          queued_.erase(queued_.begin());
        } else if (next_claim_ < job_.units) {
          u = next_claim_++;
          claimed = true;
          if (!encodes) ++reading_;
        } else {
          return;
        }
      }
      // The slot of u was given back by the writer before u could be claimed.
      Slot& slot = slots_[u % slots_.size()];
      bool ok = true;
      if (claimed) {
        slot.error.clear();
        slot.out_of_memory = false;
        ok = read_unit(layout_, *reader, u, slot.pixels, slot.error, slot.out_of_memory);
        if (!encodes) {
          {
            std::lock_guard lock(mutex_);
            --reading_;
            if (ok) {
              try {
                queued_.insert(u);
              } catch (const std::bad_alloc&) {
                slot.out_of_memory = true;
                ok = false;
              }
            }
            slot.ok = ok;
            slot.ready = !ok;
          }
          room_.notify_all();  // a compressing worker takes it
          if (!ok) done_.notify_one();
          continue;
        }
      }
      if (ok) {
        try {
          ok = encode(u, slot, own);
        } catch (const std::bad_alloc&) {
          slot.out_of_memory = true;
          ok = false;
        }
      }
      {
        std::lock_guard lock(mutex_);
        slot.ok = ok;
        slot.ready = true;
      }
      done_.notify_one();  // the writer is the only one waiting
    }
  }

  bool encode(uint32_t u, Slot& slot, Encoders& own) const {
    const bool last_strip = layout_.last_strip(u);
    std::unique_ptr<UnitEncoder>& encoder = last_strip ? own.last : own.full;
    if (!encoder)
      encoder = std::make_unique<UnitEncoder>(job_.out, job_.tiled, job_.tiled ? 0 : layout_.rows(u), &jpeg_tables_,
                                              own_lzw_);
    const bool ok = encoder->encode(slot.pixels.data(), layout_.size(u), slot.encoded, slot.error);
    // Only one unit is the short last strip: its encoder need not stay beside the others.
    if (last_strip) encoder.reset();
    return ok;
  }

  // A slot came free: with only some workers compressing, every waiting worker looks again.
  void wake() {
    if (shared_) {
      room_.notify_all();
    } else {
      room_.notify_one();
    }
  }

  void finish() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    room_.notify_all();
    for (auto& t : threads_) t.join();
    threads_.clear();
  }

  const UnitWrite& job_;
  const bool own_lzw_;
  const UnitLayout& layout_;
  const std::vector<uint8_t>& jpeg_tables_;
  std::vector<Slot> slots_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable room_, done_;
  uint32_t next_claim_ = 0, next_write_ = 0, live_ = 0;
  bool stop_ = false;
  const uint32_t encoders_;
  const bool shared_;
  uint32_t encoding_ = 0;      // workers that compress
  uint32_t reading_ = 0;       // units being read by workers that do not compress
  std::set<uint32_t> queued_;  // units read and waiting to be compressed
};

std::vector<uint8_t> output_jpeg_tables(TIFF* out) {
  uint16_t compression = 0;
  ::TIFFGetField(out, TIFFTAG_COMPRESSION, &compression);
  uint32_t count = 0;
  void* tables = nullptr;
  if (compression != COMPRESSION_JPEG || ::TIFFGetField(out, TIFFTAG_JPEGTABLES, &count, &tables) != 1 ||
      tables == nullptr)
    return {};
  const auto* p = static_cast<const uint8_t*>(tables);
  return {p, p + count};
}

}  // namespace

OpenOptions private_handle_options(std::string* errors) {
  OpenOptions options(TIFFOpenOptionsAlloc());
  if (options) {
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), note_error, errors);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), ignore_warning, nullptr);
  }
  return options;
}

OutputWriteback::OutputWriteback(TIFF* out) {
#if defined(__linux__)
  const int fd = TIFFFileno(out);
  struct stat sb {};
  if (fd >= 0 && ::fstat(fd, &sb) == 0 && S_ISREG(sb.st_mode)) fd_ = fd;
#else
  static_cast<void>(out);
#endif
}

void OutputWriteback::wrote(uint64_t bytes) {
  constexpr uint64_t kStep = uint64_t{8} << 20;
  pending_ += bytes;
  if (fd_ < 0 || pending_ < kStep) return;
  pending_ = 0;
#if defined(__linux__)
  // Only started here, not waited for; a failure shows when the file is committed.
  static_cast<void>(::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE));
#endif
}

int32_t writer_threads() {
  if (const int32_t fixed = g_threads.load(std::memory_order_relaxed); fixed > 0) return fixed;
  if (const int32_t env = parse_threads(std::getenv("TIFF60VL_THREADS")); env > 0) return env;
  if (const auto value = settingsGet("TIFF60VL", "Threads")) {
    if (const int32_t set = parse_threads(value->c_str()); set > 0) return set;
  }
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? static_cast<int32_t>(std::min<unsigned>(hardware, kMaxThreads)) : 1;
}

uint64_t encoder_bytes(uint16_t compression, int level, uint64_t unit_bytes) {
  const EncoderCost cost = encoder_cost(compression, level);
  return cost.context_mib * kMiB + cost.per_unit * unit_bytes;
}

uint32_t concurrent_encoders(uint64_t bytes, uint64_t unit_bytes, uint32_t workers) {
  if (workers <= 1) return 1;
  // An encoder that is mostly its unit's buffers costs what the tiles in flight cost: it never waits.
  if (bytes <= kSmallContext + 3 * unit_bytes) return workers;
  const uint64_t share = kContextShare + kContextSharePerWorker * workers;
  return static_cast<uint32_t>(std::clamp<uint64_t>(share / bytes, 1, workers));
}

namespace {

int32_t write_units_or_throw(const UnitWrite& job, int32_t threads) {
  UnitLayout layout;
  if (!unit_layout(job.out, job.tiled, layout)) return failure();
  std::string error;
  std::unique_ptr<UnitReader> reader = job.make_reader(true, error);
  if (!reader) return unit_failure(error);
  if (threads <= 1 || job.units <= 2) return write_in_turn(job, layout, *reader, 0, job.units);
  uint16_t compression = COMPRESSION_NONE;
  ::TIFFGetFieldDefaulted(job.out, TIFFTAG_COMPRESSION, &compression);
  // A codec that sets tags of the output (JPEG tables, reference black and white) encodes the first unit
  // through the output's own encoder, exactly as a write in turn does. Others leave it to the pool, so the
  // output never holds a context of its own beside the workers'.
  uint32_t first = 0;
  if (!encoder_sets_no_tags(compression)) {
    if (const int32_t put = write_in_turn(job, layout, *reader, 0, 1); put != TIF_WRITE_OK) return put;
    first = 1;
  }
  const std::vector<uint8_t> tables = output_jpeg_tables(job.out);
  const auto workers =
      static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(threads), job.units - first));
  const uint64_t unit_bytes = static_cast<uint64_t>(layout.size(0));
  const uint32_t encoders =
      concurrent_encoders(encoder_bytes(compression, output_level(job.out, compression), unit_bytes), unit_bytes,
                          workers);
  Pool pool(job, layout, tables, workers, encoders);
  return pool.run(first, workers, *reader);
}

}  // namespace

int32_t write_units(const UnitWrite& job, int32_t threads) {
  try {
    return write_units_or_throw(job, threads);
  } catch (const std::bad_alloc&) {
    // What the pool itself needs (its slots, the JPEG tables) could not be had.
    setLastErrorText(kModule, "cannot allocate the memory to write the image's tiles or strips");
    return TIF_WRITE_FAILED;
  }
}

}  // namespace vl

extern "C" TIFF60VL_API int32_t TIF_SetWriterThreads(int32_t threads) {
  vl::g_threads.store(threads > 0 ? std::min(threads, vl::kMaxThreads) : 0, std::memory_order_relaxed);
  return vl::writer_threads();
}

extern "C" TIFF60VL_API int32_t TIF_GetWriterThreads(void) { return vl::writer_threads(); }
