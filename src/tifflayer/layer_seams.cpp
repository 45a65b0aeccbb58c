// The TIFF layer's links to the chart header and GeoKey families.
#include "tifflayer/layer_seams.h"

#include <cstring>
#include <limits>

#include <tiff60vl/header.h>

#include "tifflayer/layer_memory.h"

extern "C" void* SetupVelmoraHeader(void* source, int format);

namespace vl {

void* chart_header_from_stored(const uint8_t* bytes, uint32_t count, uint64_t file_size) {
  if (bytes == nullptr || count > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) return nullptr;
  const uint32_t size_word = file_size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(file_size);
  if (CheckVLFileOffsets(bytes, size_word, static_cast<int32_t>(count)) == 0) return nullptr;
  VLHeaderWrapper wrapper{};
  wrapper.Size = count;
  wrapper.Header = reinterpret_cast<VelmoraPrivHeaders*>(const_cast<uint8_t*>(bytes));
  return ConvertVelmoraHeaderReferences(&wrapper, VLCVT_COPY_TO_MEMORY, 0);
}

void* chart_header_to_stored(VLHeaderWrapper& slot, uint32_t* stored_length) {
  if (slot.Header == nullptr || slot.Size == 0) return nullptr;
  // The conversion may grow word 0 when it attaches a block; the directory's own slot stays as it is.
  VLHeaderWrapper wrapper{};
  wrapper.Size = slot.Size;
  wrapper.Header = slot.Header;
  VelmoraPrivHeaders* stored = ConvertVelmoraHeaderReferences(&wrapper, VLCVT_TO_STORED, 0);
  if (stored != nullptr) *stored_length = wrapper.Size;
  return stored;
}

void release_chart_block(void* block) {
  FreeVelmoraHeaderMem(block);
}

void* synthesize_chart_header(VLHeaderWrapper& slot) {
  void* header = SetupVelmoraHeader(&slot, VL_HDRSRC_GENERIC_GEO);
  // The dispatcher's -1 marks a malformed request: no header either way.
  if (header == reinterpret_cast<void*>(~uintptr_t{0})) return nullptr;
  return header;
}

int32_t chart_points_to_tie_points(TIFFChartDirExt& ext, const double* ref_points, int32_t count) {
  if (count <= 0 || ref_points == nullptr) return 0;
  auto* tie = static_cast<double*>(layer_alloc(static_cast<size_t>(count) * 48, 8));
  if (tie == nullptr) return -1;
  for (int32_t i = 0; i < count; ++i) {
    const double* p = ref_points + 4 * i;  // RefPoint: Lat, Lon, Y, X
    double* t = tie + 6 * i;               // I, J, K, X, Y, Z
    t[0] = p[3];
    t[1] = p[2];
    t[2] = 0.0;
    t[3] = p[1];
    t[4] = p[0];
    t[5] = 0.0;
  }
  layer_free(ext.TiePoints);
  ext.TiePoints = tie;
  ext.NumTiePoints = count;
  return count;
}

}  // namespace vl
