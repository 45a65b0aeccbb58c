// The colour-conversion extended information block that aerial photo headers carry.
#include "header/slots.h"

#include <tiff60vl/header.h>

#include <cstring>

namespace {
constexpr int32_t kAerialPhotoSource = 10;
}

extern "C" {

ExtendedInfoHeader* SetupXTendedInfo(const void* source, int32_t sourceKind) {
  if (sourceKind != kAerialPhotoSource) return nullptr;
  // The table file name is laid out like every header text: its characters, then NULs up to
  // an even size (a null name is the empty text).
  const char* name = source != nullptr ? static_cast<const char*>(source) : "";
  size_t length = std::strlen(name);
  size_t padded = (length + 2) & ~size_t{1};
  size_t total = VL_XINFO_COLORCVT_HEAD + padded;
  if (total > 0x7FFFFFFF) return nullptr;
  auto* block = static_cast<ExtendedInfoHeader*>(AllocateVelmoraTmpMem(static_cast<int32_t>(total), 1));
  if (block == nullptr) return nullptr;
  block->Kind = VL_XINFO_COLORCVT;
  auto slot = vl::slotFor(vl::ownerOf(block, total), reinterpret_cast<unsigned char*>(block) + VL_XINFO_COLORCVT_HEAD);
  if (!slot) {
    FreeVelmoraHeaderMem(block);
    return nullptr;
  }
  block->ColorCvtFile = *slot;
  std::memcpy(reinterpret_cast<unsigned char*>(block) + VL_XINFO_COLORCVT_HEAD, name, length);
  block->TotalSize = static_cast<int32_t>(total);
  return block;
}

}  // extern "C"
