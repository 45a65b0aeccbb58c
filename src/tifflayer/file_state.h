// What the layer keeps with every file it opened: I/O, the chart record, tag-method state.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include <tiff60vl/tifflayer.h>

namespace vl {

struct ExactModel;

// Field-set bits of the added tags, in the order of the tag table.
enum AddedTagBit : uint8_t {
  kBitCopyright = 1u << 0,
  kBitPixelScale = 1u << 1,
  kBitTiePoint = 1u << 2,
  kBitTransformation = 1u << 3,
  kBitKeyDirectory = 1u << 4,
  kBitDoubleParams = 1u << 5,
  kBitAsciiParams = 1u << 6,
  kBitChartHeader = 1u << 7,
};

struct TiffFileState {
  TIFF* tif = nullptr;
  TIFFChartDirExt ext{};

  // POSIX file behind the handle (fd >= 0), or the caller's client procedures.
  int fd = -1;
  bool owns_fd = false;
  thandle_t client = nullptr;
  TIFFReadWriteProc client_read = nullptr;
  TIFFReadWriteProc client_write = nullptr;
  TIFFSeekProc client_seek = nullptr;
  TIFFCloseProc client_close = nullptr;
  TIFFSizeProc client_size = nullptr;
  TIFFMapFileProc client_map = nullptr;
  TIFFUnmapFileProc client_unmap = nullptr;
  bool skip_client_close = false;
  void* whole_file = nullptr;  // a small file read whole in place of a mapping, freed at unmapping
  uint64_t whole_file_size = 0;

  // Tag methods below ours.
  TIFFVSetMethod parent_set = nullptr;
  TIFFVGetMethod parent_get = nullptr;
  uint8_t marks = 0;
  bool update = false;   // opened "r+": directories read from the file are rewritten in it
  int reading = 0;       // > 0 while libtiff reads a directory of this file
  bool pushing = false;  // the layer itself hands values to libtiff
  bool header_refused = false;
  GeoTIFFRefPtSet synthesis_points{};  // tie points handed to header synthesis

  // Write placement. `position` follows every seek and write of the handle. Once a caller has set a write
  // offset, the end that libtiff appends at is `append_end` (moved on by every write past it), not the end of
  // the file, so that the next strip lands at the offset set and later data follow it.
  uint64_t position = 0;
  bool append_set = false;
  uint64_t append_end = 0;
  // While a directory is only measured, writes are counted (furthest byte in `measured_end`), not made.
  bool measuring = false;
  uint64_t measured_end = 0;
  // A provisional directory stands at `provisional_offset`; image data start at `provisional_room_end`, so
  // that a later directory written at the same place must end there.
  uint64_t provisional_offset = 0;
  uint64_t provisional_room_end = 0;

  // The ModelTransformation read with the directory (the record's own is what a caller sets for writing).
  bool has_read_transformation = false;
  double read_transformation[16]{};
  // GeoDoubleParams and GeoASCIIParams while they are kept from the header builder's view of the record.
  const double* hidden_doubles = nullptr;
  uint32_t hidden_double_count = 0;
  const char* hidden_ascii = nullptr;
  uint32_t hidden_ascii_length = 0;
  // The directory's exact georeference, resolved on first use (or why there is none).
  bool exact_resolved = false;
  std::shared_ptr<const ExactModel> exact;
  std::string exact_why;

  TiffFileState() = default;
  TiffFileState(const TiffFileState&) = delete;
  TiffFileState& operator=(const TiffFileState&) = delete;
  ~TiffFileState() { std::free(whole_file); }  // left only by an open that failed after reading the file
};

// The state of a file this layer opened, or null.
TiffFileState* file_state(TIFF* tif);

// Makes the next directory default of a handle whose client data is `state` attach it.
void expect_file_state(TiffFileState* state);

// Installs the tag extender and the scheme table codecs once per process.
void ensure_layer_ready();

// Releases everything a directory record owns and clears it to its defaults.
void free_chart_dir_ext(TiffFileState& state);
void default_chart_dir_ext(TiffFileState& state);

// Stores the values of an added tag fetched from a directory entry (count values of the tag's type).
int set_var_field(TiffFileState& state, uint32_t tag, uint32_t count, const void* values);

// The seven added tags whose values live in the chart record (all but Copyright).
bool is_added_tag(uint32_t tag);

// The tag methods the layer puts over libtiff's for its files.
int layer_vsetfield(TIFF* tif, uint32_t tag, va_list ap);
int layer_vgetfield(TIFF* tif, uint32_t tag, va_list ap);

// Size of the file behind the handle in bytes.
uint64_t file_size(TiffFileState& state);
// Reads n bytes at offset through the file's own I/O; false when they are not all there.
bool read_at(TiffFileState& state, uint64_t offset, void* buffer, size_t n);

// Completes a directory just read by libtiff: header checks and synthesis, display set-up. 1 or 0.
int finish_directory_read(TiffFileState& state);

// Hands the marked added tags to libtiff before a directory is written. 1 or 0 (nothing written).
int push_added_tags(TiffFileState& state, bool provisional, void** stored_header);

// Before a file open for writing is closed: a directory with marked chart or GeoTIFF tags, or one written
// only provisionally, is written out with them (libtiff's own flush would drop their values).
void flush_marked_directory(TIFF* file);
// Closes a file whose writing failed: the marked tags and a provisional directory are not written out.
void close_unfinished(TIFF* file);

// Runs a libtiff directory read with the layer's read-time handling switched on.
template <typename F>
int with_directory_read(TiffFileState& state, F&& read) {
  ++state.reading;
  state.header_refused = false;
  const int ok = read();
  --state.reading;
  if (!ok) return 0;
  return finish_directory_read(state);
}

}  // namespace vl
