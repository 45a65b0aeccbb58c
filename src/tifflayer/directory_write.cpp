// Writing directories with the chart tags: the final writer, the provisional one, the write offset.
#include <fcntl.h>

#include <tiff60vl/tifflayer.h>

#include "header/header_memory.h"
#include "tifflayer/file_state.h"
#include "tifflayer/layer_errors.h"
#include "tifflayer/layer_seams.h"

namespace vl {
namespace {

// The furthest byte a checkpoint of the current directory would write, found without writing anything.
bool measure_directory(TiffFileState& st, TIFF* file, uint64_t* end) {
  st.measuring = true;
  st.measured_end = 0;
  const int ok = TIFFCheckpointDirectory(file);
  st.measuring = false;
  *end = st.measured_end;
  return ok == 1;
}

// A directory that stood before the image data may be written there again only when it still ends before
// them: the JPEG tables, ReferenceBlackWhite or a ModelTransformation, known only at the end, make it grow.
bool fits_where_provisional_stood(TiffFileState& st, TIFF* file) {
  uint64_t end = 0;
  return measure_directory(st, file, &end) && end <= st.provisional_room_end;
}

void forget_provisional(TiffFileState& st) {
  st.provisional_offset = 0;
  st.provisional_room_end = 0;
}

}  // namespace

namespace {

// Writes the current directory with the marked added tags. A directory that no longer fits where the
// provisional one stood moves to the end of the file, and the header's offset follows it; `relocate_written`
// does the same for a directory already in the file by other means (read for update, a caller's checkpoint).
int write_with_added_tags(TiffFileState& st, TIFF* file, bool relocate_written) {
  void* stored = nullptr;
  if (!push_added_tags(st, false, &stored)) {
    release_chart_block(stored);
    return 0;
  }
  // libtiff frees and defaults the directory when it is written, and the record with it.
  int ok = 0;
  if (st.provisional_offset != 0 ? !fits_where_provisional_stood(st, file) : relocate_written)
    ok = ::TIFFRewriteDirectory(file);
  else
    ok = ::TIFFWriteDirectory(file);
  forget_provisional(st);
  release_chart_block(stored);
  return ok;
}

}  // namespace

int TIFFWriteDirectory(TIFF* file) {
  TiffFileState* st = file_state(file);
  if (st == nullptr) return file != nullptr ? ::TIFFWriteDirectory(file) : 0;
  // A directory read from a file open for update stands before data libtiff would write over (it puts a
  // directory it holds back at its own offset, grown or not): it is rewritten at the end instead.
  return write_with_added_tags(*st, file, st->update && TIFFCurrentDirOffset(file) != 0);
}

uint64_t TIFFSetWriteOffset(TIFF* file, uint64_t offset) {
  TiffFileState* st = file_state(file);
  if (st != nullptr) {
    st->append_set = true;
    st->append_end = offset;
  } else if (file != nullptr) {
    ::TIFFSetWriteOffset(file, offset);
  }
  return offset;
}

void flush_marked_directory(TIFF* file) {
  TiffFileState* st = file_state(file);
  if (st == nullptr || TIFFGetMode(file) == O_RDONLY) return;
  // Copyright goes to libtiff when it is set; every other added tag waits in the record for a directory write.
  if ((st->marks & ~kBitCopyright) == 0 && st->provisional_offset == 0) return;
  // As libtiff's own flush does, a directory the file already holds is not grown in place over what follows.
  if (write_with_added_tags(*st, file, true) != 1)
    layer_error("TIFFClose", "%s: the directory could not be written with its chart and GeoTIFF tags",
                TIFFFileName(file));
}

void close_unfinished(TIFF* file) {
  if (TiffFileState* st = file_state(file)) {
    st->marks = 0;
    forget_provisional(*st);
  }
  vl::TIFFClose(file);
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
  // A second provisional write goes where the first one stood, and only when it still fits there.
  if (st != nullptr && st->provisional_offset != 0 && !vl::fits_where_provisional_stood(*st, file)) {
    vl::layer_error("TIFFWriteDirectory2", "%s: the provisional directory has outgrown its place before the image data",
                    TIFFFileName(file));
    vl::release_chart_block(stored);
    return 0;
  }
  const int ok = TIFFCheckpointDirectory(file);
  if (ok == 1 && st != nullptr && st->provisional_offset == 0) {
    st->provisional_offset = TIFFCurrentDirOffset(file);
    st->provisional_room_end = TIFFGetSeekProc(file)(TIFFClientdata(file), 0, SEEK_END);
  }
  vl::release_chart_block(stored);
  return ok;
}
