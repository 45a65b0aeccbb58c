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

// Writes every unit: with one thread each unit is read and encoded into `out` in turn; with more, the first unit
// is encoded into `out` (which makes its codec tables) and the others are read and compressed by a pool of
// workers, each with a libtiff handle of its own in memory that carries the output's coding tags, and appended
// raw in unit order. Both give the same bytes. At most two units per worker are in flight.
// Result: 0, -6463 when `written` asked to stop, else the recorded system error or -1 (last-error text set).
int32_t write_units(const UnitWrite& job, int32_t threads);

}  // namespace vl
