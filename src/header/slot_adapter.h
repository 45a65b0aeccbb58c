// The one door from field access and dumps to the reference slot helpers of the header model.
#ifndef TIFF60VL_SRC_HEADER_SLOT_ADAPTER_H
#define TIFF60VL_SRC_HEADER_SLOT_ADAPTER_H

#include <cstddef>
#include <cstdint>

namespace vl {

inline constexpr uint32_t kEmptyTextSlotValue = 0xFFFFFFFFu;

// Provisional until the slot helpers land: the shared empty text and base + offset.
inline const uint8_t* SharedEmptyText() {
  static const char empty[1] = {0};
  return reinterpret_cast<const uint8_t*>(empty);
}
inline const uint8_t* SlotTarget(const uint8_t* owner, uint32_t slot) { return owner + slot; }
// The slot value that refers to target from owner; false for a target outside the owning block.
inline bool SlotFor(const uint8_t* owner, size_t ownerSize, const void* target, uint32_t& slot) {
  const auto* t = static_cast<const uint8_t*>(target);
  if (!t) return slot = 0, true;
  if (t == SharedEmptyText()) return slot = kEmptyTextSlotValue, true;
  if (t <= owner) return false;
  const size_t offset = static_cast<size_t>(t - owner);
  if (offset >= kEmptyTextSlotValue || (ownerSize != SIZE_MAX && offset >= ownerSize)) return false;
  slot = static_cast<uint32_t>(offset);
  return true;
}

}  // namespace vl

#endif
