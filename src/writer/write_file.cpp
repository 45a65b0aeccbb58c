// The chart writer's entry points: a whole file from a write request, the header writer, the I/O callback.
#include <cerrno>
#include <unistd.h>

#include <tiff60vl/frame.h>
#include <tiff60vl/tifflayer.h>
#include <tiff60vl/writer.h>

#include "frame/error_state.h"
#include "tifflayer/file_state.h"
#include "platform/atomic_file.h"
#include "writer/buffer_source.h"
#include "writer/write_layout.h"
#include "writer/writer_internal.h"

namespace vl {
namespace {

// Both are handed from one call of the caller to its next write: each thread hands its own, so that
// writes on two threads never take each other's callback or rotation.
thread_local TIFFIOCallbackRoutine t_io_callback = nullptr;
thread_local Rotation t_rotation;

// Falls back to TIF_WRITE_FAILED, so a failure that recorded no system error is still not returned
// as 0.
int32_t recorded_failure() {
  const int32_t err = GetStdLibError();
  return err != 0 ? err : TIF_WRITE_FAILED;
}

int32_t write_pixels(WriteJob& job) {
  const VLWriteRequest& r = *job.request;
  if (const BufferWrite* buffer = current_buffer_write(); buffer != nullptr && job.kind == kSourceAppGeoref)
    return write_from_buffer(job, *buffer);
  if (r.pixels != nullptr) return job.tiled ? write_tiles_from_memory(job) : write_strips_from_memory(job);
  if (job.tile_source() != nullptr) return write_from_source(job);
  setLastErrorText("TIF_WriteFile", "%s: no pixels to write (layout %d, source kind %d)", r.path, r.layout, job.kind);
  return TIF_WRITE_FAILED;
}

int32_t write_file(VLWriteRequest* request, int32_t mode) {
  if (request == nullptr || request->path == nullptr || *request->path == '\0') return TIF_WRITE_FAILED;
  // WebP holds 8-bit RGB pixels; a palette or grey image would only fail inside the encoder, half written.
  if (request->compression == COMPRESSION_WEBP && (request->samplesPerPixel != 3 || request->bitsPerSample != 8)) {
    setLastErrorText("TIF_WriteFile",
                     "%s: WebP compression takes 8-bit RGB images only, not %d sample(s) of %d bits; choose deflate, "
                     "zstd, lzma, lzw or packbits",
                     request->path, request->samplesPerPixel, request->bitsPerSample);
    return TIF_WRITE_FAILED;
  }
  // What the layout cannot hold is refused before the file is made.
  if (!check_layout(*request, tiled_layout(request->layout) && request->tileWidth > 0 && request->tileLength > 0))
    return TIF_WRITE_BAD_ARGUMENTS;
  name_description_output(*request);
  AtomicFile file;
  if (!file.create(request->path)) {
    recordOpenError(errno, request->path, true);
    setLastErrorText("TIFFOpen", "%s: Cannot open", request->path);
    return TIF_WRITE_FAILED;
  }
  // libtiff closes its own descriptor; the file's stays open, without which an unnamed file would be gone.
  const int fd = file.share_fd();
  if (fd < 0) {
    recordSystemError(errno);
    setLastErrorText("TIFFOpen", "%s: Cannot open", request->path);
    return TIF_WRITE_FAILED;
  }
  TIFF* out = vl::TIFFFdOpen(fd, request->path, wants_bigtiff(*request) ? "w8" : "w");
  if (out == nullptr) {
    ::close(fd);
    return TIF_WRITE_FAILED;
  }
  WriteJob job;
  job.request = request;
  job.out = out;
  if (!setup_output(job)) {
    close_unfinished(out);
    return TIF_WRITE_FAILED;
  }
  if (mode == 1 && TIFFWriteDirectory2(out, 0, 0) != 1) {
    close_unfinished(out);
    return TIF_WRITE_FAILED;
  }
  int32_t result = write_pixels(job);
  if (result == TIF_WRITE_OK) {
    TIFFFlushData(out);
    const int ok = mode == 1 ? TIFFWriteDirectory2(out, 0, 1) : vl::TIFFWriteDirectory(out);
    if (ok != 1) result = recorded_failure();
  }
  if (result == TIF_WRITE_OK)
    vl::TIFFClose(out);
  else
    close_unfinished(out);
  // The overviews and the layout are made in the new file before it replaces anything.
  if (result == TIF_WRITE_OK) {
    result = finish_layout(file, *request, job.tile_source());
    if (result == TIF_WRITE_FAILED) result = recorded_failure();
  }
  return result;
}

}  // namespace

TIFF* WriteJob::tile_source() const {
  if (chart != nullptr) return chart->file;
  if (description != nullptr) return description->image;
  return nullptr;
}

TIFFIOCallbackRoutine io_callback() { return t_io_callback; }
Rotation& rotation_settings() { return t_rotation; }

}  // namespace vl

extern "C" TIFF60VL_API TIFFIOCallbackRoutine SetTIFFIOCallbackRoutine(TIFFIOCallbackRoutine routine) {
  vl::t_io_callback = routine;
  return routine;
}

extern "C" TIFF60VL_API int32_t TIF_WriteFile(VLWriteRequest* request, int32_t mode) {
  const int32_t result = vl::write_file(request, mode);
  // Cleared after success and failure alike: a routine serves one write and has to be set again
  // for the next.
  SetTIFFIOCallbackRoutine(nullptr);
  return result;
}

extern "C" TIFF60VL_API TIFF* WriteTIFHdr(VLWriteRequest* request) {
  if (request == nullptr || request->path == nullptr) return nullptr;
  vl::name_description_output(*request);
  TIFF* out = vl::TIFFOpen(request->path, vl::wants_bigtiff(*request) ? "w8" : "w");
  if (out == nullptr) return nullptr;
  vl::WriteJob job;
  job.request = request;
  job.out = out;
  if (!vl::setup_output(job)) {
    vl::close_unfinished(out);
    return nullptr;
  }
  return out;
}
