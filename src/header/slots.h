// Reference slots: the only code that turns a slot into a pointer or a pointer into a slot.
#pragma once

#include <tiff60vl/header.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <type_traits>

namespace vl {

static_assert(std::endian::native == std::endian::little, "the stored layouts are the in-memory bytes");

/// The library's one static empty text, the target of every VL_EMPTY_TEXT_REF slot.
extern const char kEmptyText[2];

/// A block that owns reference slots: its first byte and how many bytes from there belong to it.
/// For a header that is the rest of its block (an embedded base header reaches to the end of
/// the block that holds it); for an extended information block, likewise.
template <typename Byte>
struct BasicSlotOwner {
  Byte* base = nullptr;
  size_t size = 0;

  bool contains(size_t offset, size_t need) const { return offset <= size && need <= size - offset; }

  operator BasicSlotOwner<const std::byte>() const
    requires(!std::is_const_v<Byte>)
  {
    return {base, size};
  }
};
using SlotOwner = BasicSlotOwner<const std::byte>;
using MutableSlotOwner = BasicSlotOwner<std::byte>;

inline SlotOwner ownerOf(const void* base, size_t size) { return {static_cast<const std::byte*>(base), size}; }
inline MutableSlotOwner ownerOf(void* base, size_t size) { return {static_cast<std::byte*>(base), size}; }

/// The target of a slot, with at least `need` bytes of it inside the owner. Null for a 0 slot and
/// for a target that does not fit; the static empty text for the sentinel (when need <= 1).
template <typename Byte>
Byte* resolveSlot(BasicSlotOwner<Byte> owner, VLRef slot, size_t need) {
  if (slot == 0 || owner.base == nullptr) return nullptr;
  if (slot == VL_EMPTY_TEXT_REF) {
    if (need > 1) return nullptr;
    return reinterpret_cast<Byte*>(const_cast<char*>(kEmptyText));
  }
  if (!owner.contains(slot, need)) return nullptr;
  return owner.base + slot;
}

/// A NUL-terminated text inside the owner, or the static empty text; null otherwise.
inline const char* resolveText(SlotOwner owner, VLRef slot) {
  const std::byte* p = resolveSlot(owner, slot, 1);
  if (p == nullptr) return nullptr;
  if (reinterpret_cast<const char*>(p) == kEmptyText) return kEmptyText;
  size_t room = owner.size - slot;
  if (std::memchr(p, 0, room) == nullptr) return nullptr;
  return reinterpret_cast<const char*>(p);
}

/// The slot value that refers to target: 0 for null, the sentinel for the static empty text, the
/// offset for a target inside the owner (its end included, where an empty array may point).
/// Anything else is refused.
template <typename Byte>
std::optional<VLRef> slotFor(BasicSlotOwner<Byte> owner, const void* target) {
  if (target == nullptr) return VLRef{0};
  if (target == kEmptyText) return VLRef{VL_EMPTY_TEXT_REF};
  auto t = reinterpret_cast<uintptr_t>(target);
  auto b = reinterpret_cast<uintptr_t>(owner.base);
  if (owner.base == nullptr || t <= b || t - b > owner.size || t - b >= VL_EMPTY_TEXT_REF) return std::nullopt;
  return static_cast<VLRef>(t - b);
}

/// Stores a reference to target into the slot at slotAddress (any alignment), when slotFor
/// accepts the target; the slot is left as it was otherwise.
template <typename Byte>
bool storeSlot(BasicSlotOwner<Byte> owner, void* slotAddress, const void* target) {
  std::optional<VLRef> v = slotFor(owner, target);
  if (!v) return false;
  std::memcpy(slotAddress, &*v, sizeof(VLRef));
  return true;
}

/// The value of the slot at slotAddress (any alignment).
inline VLRef loadSlot(const void* slotAddress) {
  VLRef v;
  std::memcpy(&v, slotAddress, sizeof v);
  return v;
}

/// Reads or writes a little-endian value at a byte position of a block; the caller has checked the bounds.
template <typename T>
T loadAt(const std::byte* block, size_t pos) {
  T v;
  std::memcpy(&v, block + pos, sizeof v);
  return v;
}
template <typename T>
void storeAt(std::byte* block, size_t pos, T v) {
  std::memcpy(block + pos, &v, sizeof v);
}

}  // namespace vl
