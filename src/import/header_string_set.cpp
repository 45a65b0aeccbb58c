// The collector of a header's texts while it is built, and the padding of reserved text fields.
#include <tiff60vl/import.h>

#include <cstring>

namespace {

// Collects pointers to a header's texts by slot, with the padded size each will take, so a builder
// can total the sizes before allocating and write the texts afterwards. The set copies no
// characters on Set: what was passed in must stay alive and unchanged until Write. Padding rounds
// the length plus one NUL up to an even size, so 4 and 5 characters both take 6 bytes and a length
// of 0 takes 2. PadStringField works apart from the set and stretches one text to a wanted width.
constexpr uint32_t paddedSize(uint32_t length) { return (length + 2u) & ~1u; }

}  // namespace

HeaderStringSet::HeaderStringSet() = default;

int32_t HeaderStringSet::HasSlot(int32_t index) {
  return index >= 0 && index < VLS_Count && index != VLS_NoSlot22 && index != VLS_NoSlot31 &&
                 index != VLS_NoSlot32
             ? 1
             : 0;
}

uint32_t HeaderStringSet::Set(int32_t index, const char* text) {
  if (!HasSlot(index)) return 0;
  if (text == nullptr) text = m_empty;
  HeaderStringSlot& slot = m_slots[static_cast<size_t>(index)];
  slot.text = text;
  slot.length = static_cast<uint32_t>(std::strlen(text));
  slot.padded = paddedSize(slot.length);
  slot.isCharArray = 0;
  return slot.padded;
}

uint32_t HeaderStringSet::Set(int32_t index, const std::string& text) {
  return Set(index, text.empty() ? m_empty : text.c_str());
}

// Takes a fixed-width field that need not end in a NUL and drops its trailing blanks and NULs:
// "AB" followed by two blanks, with count 4, gives length 2 and padded size 4.
uint32_t HeaderStringSet::SetChars(int32_t index, const char* chars, int32_t count) {
  if (!HasSlot(index)) return 0;
  if (chars == nullptr || count <= 0) return Set(index, m_empty);
  uint32_t length = static_cast<uint32_t>(count);
  while (length > 0 && (chars[length - 1] == ' ' || chars[length - 1] == '\0')) --length;
  // A field of nothing but blanks and NULs keeps its full width.
  if (length == 0) length = static_cast<uint32_t>(count);
  HeaderStringSlot& slot = m_slots[static_cast<size_t>(index)];
  slot.text = chars;
  slot.length = length;
  slot.padded = paddedSize(length);
  slot.isCharArray = 1;
  return slot.padded;
}

uint32_t HeaderStringSet::Size(int32_t index) const {
  return HasSlot(index) ? m_slots[static_cast<size_t>(index)].padded : 0;
}

uint32_t HeaderStringSet::TotalSize() const {
  uint32_t total = 0;
  for (const HeaderStringSlot& slot : m_slots) total += slot.padded;
  return total;
}

char* HeaderStringSet::Write(int32_t index, char* destination) const {
  if (!HasSlot(index) || destination == nullptr) return destination;
  const HeaderStringSlot& slot = m_slots[static_cast<size_t>(index)];
  // A slot without a text writes nothing, while one given m_empty by ClearAll still writes its
  // padding.
  if (slot.text == nullptr) return destination;
  std::memcpy(destination, slot.text, slot.length);
  std::memset(destination + slot.length, 0, slot.padded - slot.length);
  return destination + slot.padded;
}

// Overwrites texts set earlier, so it belongs before the Set calls.
int32_t HeaderStringSet::ClearAll() {
  int32_t slots = 0;
  for (int32_t i = 0; i < VLS_Count; ++i) {
    if (!HasSlot(i)) continue;
    Set(i, m_empty);
    ++slots;
  }
  return slots;
}

char* PadStringField(const char* text, int32_t length, int32_t& size, const char* filler, int32_t& allocated) {
  if (text == nullptr) {
    allocated = 0;
    return nullptr;
  }
  if (length < 0) length = static_cast<int32_t>(std::strlen(text));
  // The caller gets a block of its own when the text is shorter than size or allocated was 1 on
  // entry; otherwise text itself comes back.
  if (length < size || allocated == 1) {
    if (size <= length) size = length + 1;
    auto* block = static_cast<char*>(AllocateVelmoraTmpMem(size, 1));
    if (block == nullptr) {
      allocated = 0;
      return nullptr;
    }
    const size_t n = static_cast<size_t>(size);
    std::memset(block, '0', n);
    std::memcpy(block, text, static_cast<size_t>(length));
    block[length] = '\0';
    block[n - 1] = '\0';
    const size_t fill = filler ? std::strlen(filler) : 0;
    // With length 3, size 10 and a 2-character filler, copies go to positions 4 and 6; byte 8
    // keeps its '0' and byte 9 is the closing NUL.
    if (fill > 0) {
      // Whole copies only, and never over the closing NUL.
      for (size_t pos = static_cast<size_t>(length) + 1; pos + fill <= n - 1; pos += fill)
        std::memcpy(block + pos, filler, fill);
    }
    allocated = 1;
    return block;
  }
  // A text of 100 characters with size 80 is not cut: size becomes 100.
  size = length;
  allocated = 0;
  return const_cast<char*>(text);
}
