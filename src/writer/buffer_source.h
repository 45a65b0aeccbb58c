// Pixels written straight from a caller's buffer: the write in force on this thread and its unit reader.
#pragma once

#include <cstdint>
#include <string>

#include <tiffio.h>

#include <tiff60vl/writer.h>

namespace vl {

struct WriteJob;

// What a save from a buffer hands the writer beside the savers' arguments.
struct BufferWrite {
  PixelBuffer pixels;
  // GDAL's no-data text (tag 42113), empty for none.
  std::string nodata;
};

// The buffer write in force on this thread, null outside one. While one is, the savers take a bitmap of a
// header (and palette) only, and the writer reads the pixels from the buffer.
const BufferWrite* current_buffer_write();

class ScopedBufferWrite {
 public:
  explicit ScopedBufferWrite(const BufferWrite& write);
  ~ScopedBufferWrite();
  ScopedBufferWrite(const ScopedBufferWrite&) = delete;
  ScopedBufferWrite& operator=(const ScopedBufferWrite&) = delete;

 private:
  const BufferWrite* previous_;
};

// Why the writer cannot take the buffer (dimensions, samples, bits and format, rows outside its size); empty
// when it can.
std::string buffer_problem(const PixelBuffer& pixels);

// The photometric of an output of samples no chart header describes: grey (with alpha) or RGB (with alpha).
uint16_t buffer_photometric(const PixelBuffer& pixels);

// The sample format and extra samples of the buffer's output. False when libtiff refuses one.
bool set_buffer_sample_form(TIFF* out, const PixelBuffer& pixels);

// Writes every tile or strip of the job's output from the buffer. Results as the other image writers'.
int32_t write_from_buffer(WriteJob& job, const BufferWrite& write);

}  // namespace vl
