// The TIFF layer's links to the chart header and GeoKey families.
#include "tifflayer/layer_seams.h"

#include <cstring>

#include "tifflayer/layer_memory.h"

extern "C" void* SetupVelmoraHeader(void* source, int format);

namespace vl {
namespace {

const GeoKeySetAccess* g_geokey_access = nullptr;

}  // namespace

// Until the stored-form conversion is linked in, a stored header is carried over byte for byte.
void* chart_header_from_stored(const uint8_t* bytes, uint32_t count, uint64_t /*file_size*/) {
  if (bytes == nullptr || count < 2) return nullptr;
  void* header = layer_alloc(count, 8);
  if (header != nullptr) std::memcpy(header, bytes, count);
  return header;
}

void* chart_header_to_stored(VLChartHeaderSlot& slot, uint32_t* stored_length) {
  if (slot.header == nullptr || slot.stored_length == 0) return nullptr;
  void* stored = layer_alloc(slot.stored_length, 8);
  if (stored != nullptr) std::memcpy(stored, slot.header, slot.stored_length);
  *stored_length = slot.stored_length;
  return stored;
}

void release_chart_block(void* block) { layer_free(block); }

void* synthesize_chart_header(VLChartHeaderSlot& slot) {
  void* header = SetupVelmoraHeader(&slot, VL_HDRSRC_GENERIC_GEO);
  // The dispatcher's -1 marks a malformed request: no header either way.
  if (header == reinterpret_cast<void*>(~uintptr_t{0})) return nullptr;
  return header;
}

void set_geokey_set_access(const GeoKeySetAccess* access) { g_geokey_access = access; }
const GeoKeySetAccess* geokey_set_access() { return g_geokey_access; }

int32_t chart_points_to_tie_points(TIFFChartDirExt& ext, const double* ref_points, int32_t count) {
  if (count <= 0 || ref_points == nullptr) return 0;
  auto* tie = static_cast<double*>(layer_alloc(static_cast<size_t>(count) * 48, 8));
  if (tie == nullptr) return -1;
  for (int32_t i = 0; i < count; ++i) {
    const double* p = ref_points + 4 * i;  // Lat, Lon, Y, X
    double* t = tie + 6 * i;                // I, J, K, X, Y, Z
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
