// Opening and closing files through the layer: POSIX or caller I/O under libtiff, the tag extender.
#include <atomic>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include <tiff60vl/tifflayer.h>

#include "tifflayer/compression_tables.h"
#include "tifflayer/file_state.h"
#include "tifflayer/layer_errors.h"
#include "tifflayer/layer_open.h"

namespace vl {
namespace {

// Opens TIFF files through libtiff with the layer's own I/O callbacks and tag methods behind each
// handle. An open fills a TiffFileState with a descriptor or the caller's procedures and hands it
// to libtiff as client data. While libtiff sets up the handle, the extender ties that record to
// it, and later calls find it through client info. The callbacks share the record's position,
// append end and whole-file buffer until io_close deletes it. Closing through the layer first
// writes any directory whose added tags still wait.
constexpr const char* kClientInfoKey = "tiff60vl";
// Names the record whose handle is being opened on this thread: libtiff runs the extender before
// the open returns, when no client info is set yet.
thread_local TiffFileState* t_expected = nullptr;
TIFFExtendProc g_previous_extender = nullptr;
// Zero leaves libtiff's own limit alone. It is read at each open, so a change does not reach
// handles already open.
std::atomic<tmsize_t> g_max_single_alloc{0};

char* field_name(const char* name) {
  return const_cast<char*>(name);
}

// clang-format off
const TIFFFieldInfo kAddedFields[] = {
  {TIFFTAG_VL_COPYRIGHT,           TIFF_VARIABLE,  TIFF_VARIABLE,  TIFF_ASCII,  FIELD_CUSTOM, 1, 0, field_name("Copyright")},
  {TIFFTAG_VL_MODELPIXELSCALE,     3,              3,              TIFF_DOUBLE, FIELD_CUSTOM, 1, 0, field_name("ModelPixelScale")},
  {TIFFTAG_VL_MODELTIEPOINT,       TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, field_name("ModelTiePoint")},
  {TIFFTAG_VL_MODELTRANSFORMATION, 16,             16,             TIFF_DOUBLE, FIELD_CUSTOM, 1, 0, field_name("ModelTransformation")},
  {TIFFTAG_VL_GEOKEYDIRECTORY,     TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_SHORT,  FIELD_CUSTOM, 1, 1, field_name("GeoKeyDir")},
  {TIFFTAG_VL_GEODOUBLEPARAMS,     TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, field_name("GeoDoubleParams")},
  {TIFFTAG_VL_GEOASCIIPARAMS,      TIFF_VARIABLE,  TIFF_VARIABLE,  TIFF_ASCII,  FIELD_CUSTOM, 1, 0, field_name("GeoASCIIParams")},
  {TIFFTAG_VL_CHARTHEADER,         TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_BYTE,   FIELD_CUSTOM, 1, 1, field_name("VELMORA Header")},
};
// clang-format on
static_assert(sizeof kAddedFields / sizeof kAddedFields[0] == 8);

TiffFileState* attach(TIFF* tif) {
  if (auto* st = static_cast<TiffFileState*>(TIFFGetClientInfo(tif, kClientInfoKey))) return st;
  TiffFileState* expected = t_expected;
  // The client data must be the expected record itself, so a handle that other code opens on this
  // thread in the meantime is not mistaken for the layer's.
  if (expected == nullptr || TIFFClientdata(tif) != static_cast<thandle_t>(expected)) return nullptr;
  TIFFSetClientInfo(tif, expected, kClientInfoKey);
  expected->tif = tif;
  // Used up by the first match; later directory defaults of this handle find the record through
  // its client info.
  t_expected = nullptr;
  return expected;
}

// Runs at every directory default of every handle in the process: the place where a directory's record is
// freed and defaulted. Only the layer's own handles get its tag definitions and methods; any other handle
// (GDAL's, a plain libtiff caller's) goes on down the chain untouched, since the first definition merged wins
// and other code reads the GeoTIFF tags by definitions of its own.
void layer_extender(TIFF* tif) {
  TiffFileState* st = attach(tif);
  if (st == nullptr) {
    if (g_previous_extender != nullptr) g_previous_extender(tif);
    return;
  }
  // Merged before the rest of the chain runs, so that these definitions win over those an earlier
  // extender adds for the same tags.
  TIFFMergeFieldInfo(tif, kAddedFields, sizeof kAddedFields / sizeof kAddedFields[0]);
  if (g_previous_extender != nullptr) g_previous_extender(tif);
  free_chart_dir_ext(*st);
  default_chart_dir_ext(*st);
  TIFFTagMethods* methods = TIFFAccessTagMethods(tif);
  // The layer's own method is never saved as its parent, since a call passed on to the parent
  // would then come back to itself without end.
  if (methods->vsetfield != layer_vsetfield) st->parent_set = methods->vsetfield;
  if (methods->vgetfield != layer_vgetfield) st->parent_get = methods->vgetfield;
  methods->vsetfield = layer_vsetfield;
  methods->vgetfield = layer_vgetfield;
}

TiffFileState* as_state(thandle_t h) {
  return static_cast<TiffFileState*>(h);
}

// With a descriptor, reading goes on until the size is met or the file ends, so a short count
// means end of file. A caller's procedure is asked once and its count is passed on.
tmsize_t io_read(thandle_t h, void* buffer, tmsize_t size) {
  TiffFileState* st = as_state(h);
  if (st->fd < 0) {
    const tmsize_t got = st->client_read(st->client, buffer, size);
    if (got > 0) st->position += static_cast<uint64_t>(got);
    return got;
  }
  tmsize_t done = 0;
  auto* p = static_cast<char*>(buffer);
  while (done < size) {
    const ssize_t n = ::read(st->fd, p + done, static_cast<size_t>(size - done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      layer_note_system_error(errno);
      return -1;
    }
    if (n == 0) break;
    done += n;
  }
  st->position += static_cast<uint64_t>(done);
  return done;
}

// The handle's position after n bytes were written; the append end moves on with it.
tmsize_t note_written(TiffFileState* st, tmsize_t n) {
  if (n <= 0) return n;
  st->position += static_cast<uint64_t>(n);
  // The end only moves outward: with append_end at 1000, a write ending at 900 leaves it, and one
  // ending at 1200 makes it 1200.
  if (st->append_set && st->position > st->append_end) st->append_end = st->position;
  return n;
}

tmsize_t io_write(thandle_t h, void* buffer, tmsize_t size) {
  TiffFileState* st = as_state(h);
  // A measuring pass claims success without touching the file. The position still advances, so
  // consecutive writes add up: 100 bytes at position 500 give a measured_end of 600, and a later
  // small write at 8 does not lower it.
  if (st->measuring) {
    if (size > 0 && st->position + static_cast<uint64_t>(size) > st->measured_end)
      st->measured_end = st->position + static_cast<uint64_t>(size);
    st->position += static_cast<uint64_t>(size > 0 ? size : 0);
    return size;
  }
  if (st->fd < 0) return note_written(st, st->client_write(st->client, buffer, size));
  tmsize_t done = 0;
  const auto* p = static_cast<const char*>(buffer);
  while (done < size) {
    const ssize_t n = ::write(st->fd, p + done, static_cast<size_t>(size - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, so it is reported as a full disk; retrying it could
      // loop forever.
      layer_note_system_error(n < 0 ? errno : ENOSPC);
      return -1;
    }
    done += n;
  }
  return note_written(st, done);
}

toff_t io_seek(thandle_t h, toff_t offset, int whence) {
  TiffFileState* st = as_state(h);
  // Once a write offset is set, the end of the file means append_end, not the real end. With
  // append_end at 4096, a seek of 0 from the end becomes a seek to 4096 from the start.
  if (whence == SEEK_END && st->append_set) {
    offset += st->append_end;
    whence = SEEK_SET;
  }
  toff_t at = 0;
  if (st->fd < 0) {
    at = st->client_seek(st->client, offset, whence);
  } else {
    const off_t got = ::lseek(st->fd, static_cast<off_t>(offset), whence);
    if (got < 0) {
      layer_note_system_error(errno);
      return static_cast<toff_t>(-1);
    }
    at = static_cast<toff_t>(got);
  }
  // A failed seek keeps the old position, which the write bookkeeping depends on.
  if (at != static_cast<toff_t>(-1)) st->position = at;
  return at;
}

// A failed fstat gives 0, which io_map treats as nothing to map.
toff_t io_size(thandle_t h) {
  TiffFileState* st = as_state(h);
  if (st->fd < 0) return st->client_size(st->client);
  struct stat sb {};
  return ::fstat(st->fd, &sb) == 0 ? static_cast<toff_t>(sb.st_size) : 0;
}

// Files up to this size are read whole into memory instead of mapped: mapping and unmapping change
// the process's address space, and an unmapping's TLB flush reaches every core that runs one of its
// threads, so a catalogue of many small charts on many threads would spend its time there.
constexpr toff_t kReadWholeUpTo = 256 * 1024;

// The whole file in a buffer of its own, or null when it cannot be read so (libtiff then reads it).
void* read_whole(int fd, size_t n) {
  auto* buffer = static_cast<char*>(std::malloc(n));
  if (buffer == nullptr) return nullptr;
  size_t done = 0;
  while (done < n) {
    // pread leaves the descriptor's own offset alone, so the sequential reads of io_read are not
    // disturbed.
    const ssize_t got = ::pread(fd, buffer + done, n - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {  // shortened meanwhile, or unreadable
      std::free(buffer);
      return nullptr;
    }
    done += static_cast<size_t>(got);
  }
  return buffer;
}

// Returning 0 is no error: libtiff then reads through io_read and io_seek.
int io_map(thandle_t h, void** base, toff_t* size) {
  TiffFileState* st = as_state(h);
  if (st->fd < 0) return st->client_map != nullptr ? st->client_map(st->client, base, size) : 0;
  const toff_t n = io_size(h);
  // mmap refuses a length of zero, and the round trip through size_t catches a file too large for
  // the address space.
  if (n == 0 || static_cast<toff_t>(static_cast<size_t>(n)) != n) return 0;
  if (n <= kReadWholeUpTo) {
    void* buffer = read_whole(st->fd, static_cast<size_t>(n));
    if (buffer == nullptr) return 0;
    // Remembered so that io_unmap can tell this buffer from a mapping, and so that file_size and
    // read_at use the same bytes as libtiff.
    st->whole_file = buffer;
    st->whole_file_size = n;
    *base = buffer;
    *size = n;
    return 1;
  }
  void* p = ::mmap(nullptr, static_cast<size_t>(n), PROT_READ, MAP_SHARED, st->fd, 0);
  if (p == MAP_FAILED) return 0;
  *base = p;
  *size = n;
  return 1;
}

void io_unmap(thandle_t h, void* base, toff_t size) {
  TiffFileState* st = as_state(h);
  if (st->fd < 0) {
    if (st->client_unmap != nullptr) st->client_unmap(st->client, base, size);
    return;
  }
  // This buffer came from malloc and must go to free; munmap is only for real mappings.
  if (base != nullptr && base == st->whole_file) {
    std::free(base);
    st->whole_file = nullptr;
    st->whole_file_size = 0;
    return;
  }
  ::munmap(base, static_cast<size_t>(size));
}

void destroy_state(TiffFileState* st) {
  free_chart_dir_ext(*st);
  delete st;
}

// The record is deleted even when closing fails, so nothing may use it after this call; only the
// result code survives.
int io_close(thandle_t h) {
  TiffFileState* st = as_state(h);
  int rc = 0;
  if (st->fd >= 0) {
    // owns_fd is cleared when an open is refused late, so that the descriptor stays open for the
    // opener to deal with.
    if (st->owns_fd) rc = ::close(st->fd);
  } else if (st->client_close != nullptr && !st->skip_client_close) {
    rc = st->client_close(st->client);
  }
  destroy_state(st);
  return rc;
}

// Lets unique_ptr free the options on every way out of open_with_state.
struct OptionsDeleter {
  void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};

// libtiff's open on our I/O, with the first directory read under the layer. Null on failure; the state is then
// released and its descriptor left open.
TIFF* open_with_state(std::unique_ptr<TiffFileState> state, const char* name, const char* mode) {
  // The codecs and the extender must be in place before libtiff reads the first directory, which
  // happens inside the open call.
  ensure_layer_ready();
  std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
  if (!options) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), layer_error_handler, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), layer_warning_handler, nullptr);
  if (const tmsize_t limit = g_max_single_alloc.load(); limit > 0)
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), limit);

  TiffFileState* st = state.get();
  // Only "r" with "+" counts as update. TIFFWriteDirectory uses this to move a directory read from
  // the file to the end instead of growing it in place.
  st->update = mode[0] == 'r' && std::strchr(mode, '+') != nullptr;
  t_expected = st;
  // The first directory is read inside the open call, so the count is raised around it and lowered
  // before the result is tested, which keeps it balanced on failure too.
  ++st->reading;
  TIFF* tif = TIFFClientOpenExt(name, mode, static_cast<thandle_t>(st), io_read, io_write, io_seek, io_close, io_size,
                                io_map, io_unmap, options.get());
  --st->reading;
  // Cleared here as well as in attach, since an open that fails early may never reach the extender
  // and would leave a pointer to a released record.
  t_expected = nullptr;
  if (tif == nullptr) {  // libtiff never called io_close: what the record took is released here
    free_chart_dir_ext(*st);
    return nullptr;
  }
  state.release();  // from here on io_close owns it
  if (st->fd >= 0) TIFFSetFileno(tif, st->fd);
  // A zero offset means no directory was read, as with an empty file opened for update, so there
  // is nothing to finish.
  const bool read_directory = mode[0] == 'r' && TIFFCurrentDirOffset(tif) != 0;
  // The handle exists by now, so closing it runs io_close and deletes the record. Both flags are
  // set first so that the descriptor or the caller's source stays open, as on the other failure
  // paths.
  if (read_directory && !finish_directory_read(*st)) {
    st->owns_fd = false;
    st->skip_client_close = true;
    ::TIFFClose(tif);
    return nullptr;
  }
  return tif;
}

// What a mode string comes to: flags for open(2), the string libtiff gets, and whether the open
// may create the file, in which case a failed open may remove it.
struct ModePlan {
  int flags = 0;
  char libtiff_mode[16] = {};
  bool can_create = false;
};

// False for a null or empty mode or an unknown first letter. As an example, "ru8" gives O_RDONLY
// and the libtiff mode "r8m": the "u" is dropped and comes back as "m" at the end.
bool plan_mode(const char* mode, ModePlan& plan) {
  if (mode == nullptr || mode[0] == '\0') return false;
  const bool plus = std::strchr(mode, '+') != nullptr;
  size_t out = 0;
  switch (mode[0]) {
    case 'r':
      // Update mode creates a missing file instead of failing.
      plan.flags = plus ? O_RDWR | O_CREAT : O_RDONLY;
      plan.libtiff_mode[out++] = 'r';
      if (plus) plan.libtiff_mode[out++] = '+';
      plan.can_create = plus;
      break;
    case 'w':
    case 'a':  // a new file only: O_EXCL refuses an existing one
      plan.flags = O_RDWR | O_CREAT | (mode[0] == 'w' ? O_TRUNC : O_EXCL);
      plan.libtiff_mode[out++] = 'w';
      plan.can_create = true;
      break;
    default:
      return false;
  }
  // 'u' in second or third place keeps a file read from memory unmapped.
  const size_t n = std::strlen(mode);
  const bool unmapped = (n > 1 && mode[1] == 'u') || (n > 2 && mode[2] == 'u');
  // "+" was placed above, and a caller's own "m" is dropped, so only "u" turns mapping off. The
  // bound keeps two of the 16 bytes free for the final "m" and the terminator.
  for (size_t i = 1; i < n && out + 2 < sizeof plan.libtiff_mode; ++i)
    if (mode[i] != '+' && mode[i] != 'u' && mode[i] != 'm') plan.libtiff_mode[out++] = mode[i];
  if (unmapped) plan.libtiff_mode[out++] = 'm';
  plan.libtiff_mode[out] = '\0';
  return true;
}

bool existed_with_content(const char* name) {
  struct stat sb {};
  return ::stat(name, &sb) == 0 && sb.st_size > 0;
}

TIFF* open_by_name(const char* name, const char* mode, const char* module) {
  ModePlan plan;
  if (name == nullptr || !plan_mode(mode, plan)) {
    layer_error(module, "\"%s\": Bad mode", mode != nullptr ? mode : "");
    return nullptr;
  }
  // Must be asked before the open, which may create the file or cut it to nothing.
  const bool had_content = existed_with_content(name);
  const int fd = ::open(name, plan.flags | O_CLOEXEC, 0666);
  if (fd < 0) {
    layer_note_open_error(errno, name, (plan.flags & O_CREAT) != 0);
    layer_error(module, "%s: Cannot open", name);
    layer_open_error(0);
    return nullptr;
  }
  auto state = std::make_unique<TiffFileState>();
  state->fd = fd;
  state->owns_fd = true;
  TIFF* tif = open_with_state(std::move(state), name, plan.libtiff_mode);
  if (tif == nullptr) {
    ::close(fd);
    // A file that this open created (or found empty) is not left behind half written.
    if (!had_content && plan.can_create) ::unlink(name);
    layer_open_error(3);
  }
  return tif;
}

}  // namespace

// Null for a null handle and for one the layer did not open; the public calls then fall back to
// plain libtiff.
TiffFileState* file_state(TIFF* tif) {
  return tif != nullptr ? static_cast<TiffFileState*>(TIFFGetClientInfo(tif, kClientInfoKey)) : nullptr;
}

// The same hand-over for an open made outside open_with_state. The record must also be that
// handle's client data, or attach ignores it.
void expect_file_state(TiffFileState* state) {
  t_expected = state;
}

void ensure_layer_ready() {
  static std::once_flag once;
  // Once only: a second registration would get layer_extender back as the previous extender, and
  // it would then call itself forever.
  std::call_once(once, [] {
    register_scheme_codecs();
    g_previous_extender = TIFFSetTagExtender(layer_extender);
  });
}

void set_layer_max_single_alloc(tmsize_t bytes) {
  g_max_single_alloc = bytes;
}

uint64_t file_size(TiffFileState& st) {
  if (st.whole_file != nullptr) return st.whole_file_size;
  return io_size(static_cast<thandle_t>(&st));
}

// All or nothing: true only when all n bytes lie inside the file and were read. Zero bytes succeed
// at any offset.
bool read_at(TiffFileState& st, uint64_t offset, void* buffer, size_t n) {
  if (n == 0) return true;
  if (st.whole_file != nullptr) {  // what libtiff reads the file from, so the layer sees the same bytes
    // Compared by subtraction so that offset + n cannot overflow: with 100 bytes, offset 90 and n
    // 20, 20 exceeds the 10 left and the read is refused.
    if (offset > st.whole_file_size || n > st.whole_file_size - offset) return false;
    std::memcpy(buffer, static_cast<const char*>(st.whole_file) + offset, n);
    return true;
  }
  const uint64_t size = file_size(st);
  if (offset > size || n > size - offset) return false;
  if (st.fd >= 0) {
    size_t done = 0;
    while (done < n) {
      const ssize_t got =
          ::pread(st.fd, static_cast<char*>(buffer) + done, n - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      done += static_cast<size_t>(got);
    }
    return true;
  }
  // A caller's source offers no positioned read, so it is moved first, and a short count is a
  // failure.
  if (st.client_seek(st.client, offset, SEEK_SET) != offset) return false;
  return st.client_read(st.client, buffer, static_cast<tmsize_t>(n)) == static_cast<tmsize_t>(n);
}

TIFF* TIFFOpen(const char* name, const char* mode) {
  // Cleared before anything can fail, so that errors found after the call come from this open.
  if (layer_error_reset_mode() == 1) layer_clear_errors();
  return open_by_name(name, mode, "TIFFOpen");
}

TIFF* TIFFFdOpen(int handle, const char* name, const char* mode) {
  if (layer_error_reset_mode() == 1) layer_clear_errors();
  // A handle of -1 means there is no descriptor, and the file is opened by name instead.
  if (handle == -1) return open_by_name(name, mode, "TIFFFdOpen");
  ModePlan plan;
  if (!plan_mode(mode, plan)) {
    layer_error("TIFFFdOpen", "\"%s\": Bad mode", mode != nullptr ? mode : "");
    return nullptr;
  }
  auto state = std::make_unique<TiffFileState>();
  state->fd = handle;
  // Closing the TIFF closes the caller's descriptor too, but after a failed open it is still open
  // and the caller's to close.
  state->owns_fd = true;
  TIFF* tif = open_with_state(std::move(state), name != nullptr ? name : "", plan.libtiff_mode);
  if (tif == nullptr) layer_open_error(3);
  return tif;
}

TIFF* TIFFClientOpen(const char* name, const char* mode, thandle_t client, TIFFReadWriteProc read,
                     TIFFReadWriteProc write, TIFFSeekProc seek, TIFFCloseProc close, TIFFSizeProc size,
                     TIFFMapFileProc map, TIFFUnmapFileProc unmap) {
  if (layer_error_reset_mode() == 1) layer_clear_errors();
  // These four procedures are called without a test. close, map and unmap may be null, because
  // io_close, io_map and io_unmap check for that.
  if (read == nullptr || write == nullptr || seek == nullptr || size == nullptr || mode == nullptr || mode[0] == '\0') {
    layer_error("TIFFClientOpen", "%s: Missing client procedures or mode", name != nullptr ? name : "");
    return nullptr;
  }
  auto state = std::make_unique<TiffFileState>();
  state->client = client;
  state->client_read = read;
  state->client_write = write;
  state->client_seek = seek;
  state->client_close = close;
  state->client_size = size;
  state->client_map = map;
  state->client_unmap = unmap;
  // The mode reaches libtiff as given, without plan_mode, so the layer's "u" is not translated
  // here.
  return open_with_state(std::move(state), name != nullptr ? name : "", mode);
}

void TIFFClose(TIFF* file) {
  const auto bits = reinterpret_cast<uintptr_t>(file);
  // Null, all bits set and one fixed bit pattern are ignored instead of being followed as a
  // handle.
  if (file == nullptr || bits == ~uintptr_t{0} || bits == 0xCDCDCDCDu) return;
  // Must come before libtiff's close, which ends in io_close and deletes the record holding the
  // waiting tags.
  flush_marked_directory(file);
  ::TIFFClose(file);
}

int TIFFReadDirectory(TIFF* file) {
  TiffFileState* st = file_state(file);
  if (st == nullptr) return file != nullptr ? ::TIFFReadDirectory(file) : 0;
  // The read runs inside with_directory_read so that the layer takes part in it; calling libtiff
  // directly on a layer handle would bypass that.
  return with_directory_read(*st, [&] { return ::TIFFReadDirectory(file); });
}

int TIFFSetDirectory(TIFF* file, tdir_t index) {
  TiffFileState* st = file_state(file);
  if (st == nullptr) return file != nullptr ? ::TIFFSetDirectory(file, index) : 0;
  return with_directory_read(*st, [&] { return ::TIFFSetDirectory(file, index); });
}

}  // namespace vl
