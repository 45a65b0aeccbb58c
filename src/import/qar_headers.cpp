// Header helpers of the QAR import: base and appropriate headers, index tables, palettes, pixel sizes.
#include <tiff60vl/import.h>

#include <cstring>

#include "header/header_memory.h"
#include "header/slots.h"

namespace {

// Finds parts of a version 3 header through the references kept in its fixed part. A null header
// or one of another version gives null, or -1 from the pixel size setter. Resolve turns a
// reference into a pointer, BaseOf uses it to reach the embedded base header, and the exported
// functions choose between a header and its base. The pointers handed out lie in the caller's
// header block and last no longer than it does.
bool IsVersion3(const VelmoraPrivHeaders* header) {
  return header != nullptr && GetVLHeaderVersion(header).Version == 3;
}

// A reference of the fixed part resolved inside the header's own block, with need bytes there.
unsigned char* Resolve(VelmoraPrivHeaders* header, VLRef slot, size_t need) {
  auto* p = vl::resolveSlot(vl::headerOwner(header), slot, need);
  // The shared empty text lies outside the block, so it counts as nothing found here.
  if (reinterpret_cast<const char*>(p) == vl::kEmptyText) return nullptr;
  return reinterpret_cast<unsigned char*>(p);
}

VelmoraPrivHeaders* BaseOf(VelmoraPrivHeaders* header) {
  auto* base = Resolve(header, header->V3.BaseHeader, VL_HEADER3_SIZE);
  return reinterpret_cast<VelmoraPrivHeaders*>(base);
}

}  // namespace

extern "C" {

int32_t TIF_SetPixelSizes(VelmoraPrivHeaders* header, int32_t size) {
  if (!IsVersion3(header) || size < 1) return -1;
  header->V3.DIBbits = size;
  // An update header carries its base inside it, and both must agree on the pixel size.
  if (VelmoraPrivHeaders* base = BaseOf(header)) base->V3.DIBbits = size;
  return size;
}

VelmoraPrivHeaders* SDKN_GetBaseHdr(VelmoraPrivHeaders* header) {
  if (!IsVersion3(header)) return nullptr;
  VelmoraPrivHeaders* base = BaseOf(header);
  return base != nullptr ? base : header;
}

VelmoraPrivHeaders* SDKN_GetAppropriateHdr(VelmoraPrivHeaders* header) {
  // With DisplayVersion 0 the base is shown, so its palettes are the ones wanted.
  if (IsVersion3(header) && header->V3.DisplayVersion != 0) return header;
  return SDKN_GetBaseHdr(header);
}

uint32_t* SDKN_GetStripPtrs(VelmoraPrivHeaders* header) {
  VelmoraPrivHeaders* base = SDKN_GetBaseHdr(header);
  if (base == nullptr) return nullptr;
  return reinterpret_cast<uint32_t*>(Resolve(base, base->V3.StripPatchTable, sizeof(uint32_t)));
}

uint32_t* SDKN_GetPatchPtrs(VelmoraPrivHeaders* header) {
  if (!IsVersion3(header)) return nullptr;
  VelmoraPrivHeaders* base = BaseOf(header);
  // A header without a separate base holds strip pointers in this table, not patch pointers.
  if (base == nullptr || base == header) return nullptr;
  return reinterpret_cast<uint32_t*>(Resolve(header, header->V3.StripPatchTable, sizeof(uint32_t)));
}

}  // extern "C"

unsigned char* SDKN_GetPalette(VelmoraPrivHeaders* header, int32_t which, int32_t& count) {
  count = 0;
  VelmoraPrivHeaders* h = SDKN_GetAppropriateHdr(header);
  if (h == nullptr || which < 0 || which > 7) return nullptr;
  const ImageHeader3& r = h->V3;
  // The day, dusk, night, night-red, the two print and the grey palettes, in that field order.
  const VLRef slots[8] = {r.Palette,    r.PaletteDAY, r.PaletteDSK, r.PaletteNGT,
                          r.PalettePRG, r.PalettePRC, r.PaletteNGR, r.PaletteGRY};
  unsigned char* block = Resolve(h, slots[which], sizeof(VLPaletteHead));
  if (block == nullptr) return nullptr;
  int16_t entries = 0;
  std::memcpy(&entries, block + 2, sizeof entries);
  count = entries;
  return block;
}
