// Writing an image unit by unit (tiles, or strips) with the units made and compressed on worker threads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <tiffio.h>

namespace vl {

// The number of threads a write uses: the count set through TIF_SetWriterThreads, else TIFF60VL_THREADS, else the
// value Threads of section TIFF60VL in the settings file, else every hardware thread. Always at least 1.
int32_t writer_threads();

struct OpenOptionsDeleter {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};
using OpenOptions = std::unique_ptr<TIFFOpenOptions, OpenOptionsDeleter>;
// Open options for a handle private to one worker: its first error goes to `errors` (which must outlive the
// handle), never to the process-wide state other threads see; warnings are dropped. Null when out of memory.
OpenOptions private_handle_options(std::string* errors);

// Makes the uncompressed bytes of one unit of the output. Each instance is used by one thread only, so it may
// own a libtiff handle of its own.
class UnitReader {
 public:
  virtual ~UnitReader() = default;
  // Fills `pixels` (already sized to the unit) for unit `unit`. False on failure, with the reason in `error`.
  virtual bool read(uint32_t unit, std::vector<uint8_t>& pixels, std::string& error) = 0;
};

struct UnitWrite {
  TIFF* out = nullptr;         // every tag set; written to on the calling thread only
  bool tiled = true;           // tiles, else strips
  uint32_t units = 0;          // tiles or strips, in the order they are written
  // A reader for the calling thread (first = true), or for one worker, called on that worker's thread (so it
  // must not touch handles of the calling thread). Null when none can be had (the reason in `error`): the write
  // goes on with the workers that have one, or on the calling thread alone.
  std::function<std::unique_ptr<UnitReader>(bool first, std::string& error)> make_reader;
  // Called on the calling thread after each unit is in the file, in unit order, with its uncompressed bytes;
  // true asks the write to stop.
  std::function<bool(uint32_t unit, uint8_t* pixels)> written;
};

// Resident bytes one libtiff encoder of `compression` takes at its peak while it encodes units of `unit_bytes`
// bytes: its context (hash and match tables, window) and its working memory. `level` is the codec's own level
// tag (ZSTD level, LZMA preset, Deflate quality), 0 or less for the codec's default.
uint64_t encoder_bytes(uint16_t compression, int level, uint64_t unit_bytes);

// How many of `workers` may compress at once so that a write stays within 64 MiB and 4 MiB per worker: all of
// them when an encoder is small, fewer (never none) when its context is larger than a worker's share.
uint32_t concurrent_encoders(uint64_t encoder_bytes, uint64_t unit_bytes, uint32_t workers);

// Starts the writing back to disk of what the output holds so far, every 8 MiB it grows: the file is made durable
// when it is committed, and that wait then covers the last few MiB instead of the whole image. Nothing for an
// output that is not a regular file (or off Linux).
class OutputWriteback {
 public:
  explicit OutputWriteback(TIFF* out);
  void wrote(uint64_t bytes);

 private:
  int fd_ = -1;
  uint64_t pending_ = 0;
};

// Writes every unit: with one thread each unit is read and encoded into `out` in turn; with more, a pool of
// workers reads and compresses them, each through a libtiff handle in memory that carries the output's coding
// tags, and the calling thread appends them raw in unit order. Both give the same bytes. A JPEG output encodes
// its first unit itself (which makes its tables) before the pool starts. At most two units per worker are in
// flight, and no more encoders than `concurrent_encoders` allows exist at once.
// Result: 0, -6463 when `written` asked to stop, else the recorded system error or -1 (last-error text set).
int32_t write_units(const UnitWrite& job, int32_t threads);

}  // namespace vl
