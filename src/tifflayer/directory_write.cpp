// Writing directories with the chart tags: the final writer, the provisional one, the write offset.
#include <fcntl.h>

#include <tiff60vl/tifflayer.h>

#include "header/header_memory.h"
#include "tifflayer/file_state.h"
#include "tifflayer/layer_seams.h"

namespace vl {

int TIFFWriteDirectory(TIFF* file) {
  TiffFileState* st = file_state(file);
  if (st == nullptr) return file != nullptr ? ::TIFFWriteDirectory(file) : 0;
  void* stored = nullptr;
  if (!push_added_tags(*st, false, &stored)) {
    release_chart_block(stored);
    return 0;
  }
  // libtiff frees and defaults the directory when it is written, and the record with it.
  const int ok = ::TIFFWriteDirectory(file);
  release_chart_block(stored);
  return ok;
}

uint64_t TIFFSetWriteOffset(TIFF* file, uint64_t offset) {
  if (file != nullptr) ::TIFFSetWriteOffset(file, offset);
  return offset;
}

}  // namespace vl

extern "C" TIFF60VL_API int TIF_ReplaceVLHeader(TIFFChartDirExt* dir, VelmoraPrivHeaders* /*old_header*/,
                                                VelmoraPrivHeaders* new_header) {
  using namespace vl;
  if (dir == nullptr) return 1;
  // The conversion tables belong to the directory record, not to a header: they stay where they are.
  // The new header always becomes the directory's, and the directory releases the header it held; an
  // old header that was not the directory's is not the directory's to free and stays the caller's.
  VelmoraPrivHeaders* const replaced = dir->Header.Header;
  dir->Header.Header = new_header;
  // The stored length follows the new header: its block from the header allocator.
  const size_t extent = new_header != nullptr ? headerBlockExtent(new_header) : 0;
  dir->Header.Size = static_cast<uint32_t>(extent <= 0xFFFFFFFFu ? extent : 0);
  if (replaced != nullptr && replaced != new_header) release_chart_block(replaced);
  return 1;
}

extern "C" TIFF60VL_API int TIFFWriteDirectory2(TIFF* file, int /*unused*/, int final_write) {
  if (file == nullptr) return 0;
  if (TIFFGetMode(file) == O_RDONLY) return 1;
  vl::TiffFileState* st = vl::file_state(file);
  if (final_write) return vl::TIFFWriteDirectory(file);
  // The strile arrays are laid out now so that the directory can be placed before the image data; a stripped
  // image draws libtiff's complaint about tiles but is written all the same.
  TIFFWriteCheck(file, 1, "TIFFWriteDirectory2");
  void* stored = nullptr;
  if (st != nullptr && !vl::push_added_tags(*st, true, &stored)) {
    vl::release_chart_block(stored);
    return 0;
  }
  const int ok = TIFFCheckpointDirectory(file);
  vl::release_chart_block(stored);
  return ok;
}
