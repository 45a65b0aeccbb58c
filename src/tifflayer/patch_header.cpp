// Changing one value of a file's bytes in place: a directory entry's value or one field of the chart header.
#include <cstring>
#include <vector>

#include <tiff60vl/tifflayer.h>

#include "tifflayer/patch_fields.h"
#include "tifflayer/raw_directory.h"
#include "tifflayer/raw_entries.h"

namespace vl {
namespace {

constexpr int kPatched = VL_PATCH_DONE;
constexpr int kNothing = VL_PATCH_NOTHING;
constexpr int kOutside = VL_PATCH_OUTSIDE;
constexpr int kCannot = VL_PATCH_CANNOT;

struct FileBytes {
  uint8_t* data;
  size_t size;
  bool big_endian;

  bool holds(uint64_t offset, uint64_t n) const { return offset <= size && n <= size - offset; }
  uint16_t u16(uint64_t at) const {
    uint16_t v;
    std::memcpy(&v, data + at, 2);
    return big_endian ? static_cast<uint16_t>((v >> 8) | (v << 8)) : v;
  }
  uint32_t u32(uint64_t at) const {
    uint32_t v;
    std::memcpy(&v, data + at, 4);
    return big_endian ? __builtin_bswap32(v) : v;
  }
};

// Converts the patch value into `width` x count bytes of the entry's type in the file's byte order.
int converted_value(const VLTagPatch& patch, const VLDirEntry& entry, bool big_endian, std::vector<uint8_t>& out) {
  // Never more values than the patch holds, whatever the entry's count.
  const uint32_t count = entry.count < patch.count ? entry.count : patch.count;
  out.assign(static_cast<size_t>(count) * type_width(entry.type) + 8, 0);
  const int rc = convert_values(static_cast<const uint8_t*>(patch.value), out.data(), static_cast<int>(patch.type),
                                entry.type, count);
  if (rc != 0) return rc;
  out.resize(static_cast<size_t>(count) * type_width(entry.type));
  if (big_endian && !out.empty()) swap_values(out.data(), entry.type, count);
  return 0;
}

template <typename T>
T field_of(const uint8_t* record, uint16_t offset) {
  T v;
  std::memcpy(&v, record + offset, sizeof v);
  return v;
}

bool field_is_set(const uint8_t* patch, const PatchField& f) {
  switch (f.kind) {
    case PatchKind::Short:
      return field_of<int16_t>(patch, f.offset) > 0;
    case PatchKind::UShort:
      return field_of<uint16_t>(patch, f.offset) > 0;
    case PatchKind::Long:
      return field_of<int32_t>(patch, f.offset) > 0;
    case PatchKind::ULong:
      return field_of<uint32_t>(patch, f.offset) > 0;
    case PatchKind::Float:
      return field_of<float>(patch, f.offset) > 0.0f;
    case PatchKind::Text:
      return field_of<VLRef>(patch, f.offset) != 0;
  }
  return false;
}

size_t field_width(PatchKind kind) {
  return kind == PatchKind::Short || kind == PatchKind::UShort ? 2 : 4;
}

// The patch record is an in-memory header: its text slots are offsets from its own start, or the empty text.
const char* patch_text(const uint8_t* patch, VLRef ref) {
  return ref == VL_EMPTY_TEXT_REF ? "" : reinterpret_cast<const char*>(patch + ref);
}

// One field of the stored header at `header` (count bytes, inside the file bytes) from the patch record.
// Only the version-2 layout has a table of patchable fields; any other stored header cannot be patched in place.
int patch_chart_header(uint8_t* header, uint32_t count, const uint8_t* patch) {
  if (count < VL_HEADER2_SIZE || field_of<int16_t>(header, 0) != 2) return kCannot;
  for (const PatchField& f : kPatchFields2) {
    if (!field_is_set(patch, f)) continue;
    if (f.kind != PatchKind::Text) {
      std::memcpy(header + f.offset, patch + f.offset, field_width(f.kind));
      return kPatched;
    }
    const char* text = patch_text(patch, field_of<VLRef>(patch, f.offset));
    const size_t length = std::strlen(text);
    const VLRef stored = field_of<VLRef>(header, f.offset);
    const bool stored_empty = stored == 0 || (stored < count && header[stored] == '\0');
    if (stored_empty && length == 0) {
      // An empty text is pointed at two zero bytes in the pad behind the fixed part.
      for (uint32_t at = VL_HEADER2_SIZE; at + 1 < VL_HEADER2_SIZE + 14 && at + 1 < count; ++at) {
        if (header[at] == 0 && header[at + 1] == 0) {
          const VLRef ref = at;
          std::memcpy(header + f.offset, &ref, sizeof ref);
          return VL_PATCH_EMPTY_TEXT;
        }
      }
      return kCannot;  // no two zero bytes to point the empty text at
    }
    if (stored == 0 || stored >= count) return kOutside;
    // The new text must fit the room of the old one: its length with the NUL, padded to an even size.
    const size_t old_length = strnlen(reinterpret_cast<const char*>(header + stored), count - stored);
    if (old_length == count - stored) return kOutside;
    const size_t room = (old_length + 2) & ~size_t{1};
    if (length + 1 > room || stored + room > count) return kOutside;
    std::memset(header + stored, 0, room);
    std::memcpy(header + stored, text, length);
    return kPatched;
  }
  return kNothing;
}

}  // namespace
}  // namespace vl

extern "C" TIFF60VL_API int PatchTifHdr(uint8_t* bytes, size_t size, int dir_index, const VLTagPatch* patch,
                                        int /*order*/) {
  using namespace vl;
  if (bytes == nullptr || patch == nullptr || size < 8) return kOutside;
  // The file's own byte order stands, whatever the caller said.
  FileBytes file{bytes, size, false};
  if (bytes[0] == 'M' && bytes[1] == 'M')
    file.big_endian = true;
  else if (!(bytes[0] == 'I' && bytes[1] == 'I'))
    return kOutside;

  uint64_t dir = file.u32(4);
  for (int i = 0; i < dir_index; ++i) {
    if (!file.holds(dir, 2)) return kOutside;
    const uint64_t next_at = dir + 2 + 12ull * file.u16(dir);
    if (!file.holds(next_at, 4)) return kOutside;
    const uint32_t next = file.u32(next_at);
    if (next == 0) break;  // a chain that ends early patches the last directory reached
    dir = next;
  }
  if (!file.holds(dir, 2)) return kOutside;
  const uint16_t n = file.u16(dir);
  if (!file.holds(dir + 2, 12ull * n)) return kOutside;
  std::vector<VLDirEntry> entries(n);
  if (n > 0) std::memcpy(entries.data(), bytes + dir + 2, 12ull * n);
  if (file.big_endian && n > 0) swap_entry(entries.data(), n, 0x4D4D);

  if (n == 0 || patch->count != entries[0].count) return VL_PATCH_COUNT_MISMATCH;
  int result = kNothing;  // no entry of the tag
  for (uint16_t i = 0; i < n; ++i) {
    const VLDirEntry& e = entries[i];
    if (e.tag != patch->tag) continue;
    const uint64_t value_field = dir + 2 + 12ull * i + 8;
    if (e.tag == TIFFTAG_VL_CHARTHEADER) {
      const uint64_t at = value_size(e) <= 4 ? value_field : e.value;
      if (!file.holds(at, e.count)) return kOutside;
      if (patch->value == nullptr) return kNothing;
      return patch_chart_header(bytes + at, e.count, static_cast<const uint8_t*>(patch->value));
    }
    if (patch->value == nullptr) return kOutside;
    std::vector<uint8_t> value;
    if (const int rc = converted_value(*patch, e, file.big_endian, value); rc != 0) return rc;
    const uint64_t at = value_size(e) <= 4 ? value_field : e.value;
    if (!file.holds(at, value.size())) return kOutside;
    if (value.empty()) continue;
    std::memcpy(bytes + at, value.data(), value.size());
    result = kPatched;
  }
  return result;
}
