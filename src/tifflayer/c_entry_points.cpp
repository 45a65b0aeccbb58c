// The C names of the calls that extend libtiff's: each hands over to the vl:: call of the same name.
#include <tiff60vl/tifflayer.h>

#include <cstdarg>

extern "C" {

// Gives C linkage to calls of the vl namespace, whose C++ names a C caller could not link to.
// Arguments and results pass through unchanged, so null handling, errors and ownership are
// whatever the vl:: call defines. The variadic field getter has no twin to hand over to and joins
// the va_list form instead.
TIFF* VL_TIFFOpen(const char* name, const char* mode) {
  return vl::TIFFOpen(name, mode);
}

TIFF* VL_TIFFFdOpen(int handle, const char* name, const char* mode) {
  return vl::TIFFFdOpen(handle, name, mode);
}

TIFF* VL_TIFFClientOpen(const char* name, const char* mode, thandle_t client, TIFFReadWriteProc read,
                        TIFFReadWriteProc write, TIFFSeekProc seek, TIFFCloseProc close, TIFFSizeProc size,
                        TIFFMapFileProc map, TIFFUnmapFileProc unmap) {
  return vl::TIFFClientOpen(name, mode, client, read, write, seek, close, size, map, unmap);
}

void VL_TIFFClose(TIFF* file) {
  vl::TIFFClose(file);
}

int VL_TIFFReadDirectory(TIFF* file) {
  return vl::TIFFReadDirectory(file);
}

int VL_TIFFSetDirectory(TIFF* file, tdir_t index) {
  return vl::TIFFSetDirectory(file, index);
}

int VL_TIFFWriteDirectory(TIFF* file) {
  return vl::TIFFWriteDirectory(file);
}

int VL_TIFFVGetField(TIFF* file, uint32_t tag, va_list ap) {
  return vl::TIFFVGetField(file, tag, ap);
}

int VL_TIFFGetField(TIFF* file, uint32_t tag, ...) {
  va_list ap;
  va_start(ap, tag);
  // C has no way to pass "..." on to another variadic call. The result is held so that va_end runs
  // before the return.
  const int result = vl::TIFFVGetField(file, tag, ap);
  va_end(ap);
  return result;
}

tmsize_t VL_TIFFReadTile(TIFF* file, void* buffer, uint32_t x, uint32_t y, uint32_t z, uint16_t sample) {
  return vl::TIFFReadTile(file, buffer, x, y, z, sample);
}

}  // extern "C"
