// Bounded lookup of chart header fields by number.
#include "header/field_access.h"

#include "header/header_memory.h"
#include "header/slots.h"

#include <cstdio>

namespace vl {

// Fifteen characters and their NUL fill the sixteen bytes exactly, so a longer text needs a larger
// kUndefinedFieldMarkerSize or it will not compile.
const char kUndefinedFieldMarker[kUndefinedFieldMarkerSize] = "Undefined Field";

namespace {

// Rows of kFieldPlaces whose slots lead to the blocks that hold the fields not based on the fixed
// part.
constexpr int kExtendedInfoField = 163;
constexpr int kPaletteField = 14;

// Unknown stays unknown: subtracting from kUnknownSize would give a huge number that no longer
// compares equal to it. The offset must not exceed blockSize; LocateField's head check sees to
// that.
size_t RoomFrom(size_t blockSize, size_t offset) {
  return blockSize == kUnknownSize ? kUnknownSize : blockSize - offset;
}

}  // namespace

int RecordVersionOf(const uint8_t* record) {
  if (!record) return 0;
  const int16_t version = LoadLE<int16_t>(record);
  return version == 2 || version == 3 ? version : 0;
}

uint32_t FixedPartSizeOf(int version) {
  return version == 2 ? kFixedSizeV2 : version == 3 ? kFixedSizeV3 : 0;
}

size_t HeaderBlockSize(const uint8_t* record) {
  if (!record) return 0;
  // A record in an allocator block too small for its fixed part has only that block's bytes.
  if (const size_t extent = headerBlockExtent(record)) return extent;
  // An unrecognised version gives 0 here, not kUnknownSize, so such a record offers no bytes at
  // all.
  return FixedPartSizeOf(RecordVersionOf(record));
}

const uint8_t* SharedEmptyText() {
  return reinterpret_cast<const uint8_t*>(kEmptyText);
}

const uint8_t* ResolveRef(const uint8_t* owner, size_t ownerSize, uint32_t slot) {
  const std::byte* target = resolveSlot(ownerOf(owner, ownerSize), slot, 1);
  return reinterpret_cast<const uint8_t*>(target);
}

size_t RoomBehind(const uint8_t* owner, size_t ownerSize, const uint8_t* target) {
  // The shared empty text lies outside the owner, so the subtraction below would be meaningless
  // for it. Its one byte is the NUL.
  if (target == SharedEmptyText()) return 1;
  if (ownerSize == kUnknownSize) return kUnknownSize;
  // With an owner of 1020 bytes and a target at offset 1000, 20 bytes remain. The target must come
  // from ResolveRef with the same owner and size.
  return ownerSize - static_cast<size_t>(target - owner);
}

bool SlotFor(const uint8_t* owner, size_t ownerSize, const void* target, uint32_t& slot) {
  const std::optional<VLRef> value = slotFor(ownerOf(owner, ownerSize), target);
  // The caller's slot is written only on success.
  if (value) slot = *value;
  return value.has_value();
}

// The returned view points into the header memory itself, so it lasts only as long as that memory
// stays in place and unchanged.
TextRead ReadTextRef(const uint8_t* owner, size_t ownerSize, uint32_t slot) {
  TextRead read;
  if (slot == 0) return read;
  const uint8_t* target = ResolveRef(owner, ownerSize, slot);
  if (!target) {
    read.state = TextState::kOutside;
    return read;
  }
  const char* text = reinterpret_cast<const char*>(target);
  const size_t room = RoomBehind(owner, ownerSize, target);
  if (room == kUnknownSize) {
    // Without a bound the length comes from the text's own NUL, which must therefore be there.
    read = {TextState::kText, std::string_view(text)};
  } else if (const void* nul = std::memchr(text, 0, room)) {
    read = {TextState::kText, std::string_view(text, static_cast<size_t>(static_cast<const char*>(nul) - text))};
  } else {
    // No NUL before the end of the block: the view covers all the remaining bytes and must not be
    // used as a C string. DumpWriter::Text copies it for that reason.
    read = {TextState::kUnterminated, std::string_view(text, room)};
  }
  return read;
}

// Goes from the version to the table row, then either straight into the fixed part or through one
// reference into the extended or palette block. An empty spot is the answer to every failure,
// including a null record.
FieldSpot LocateField(const uint8_t* record, size_t blockSize, int field) {
  const int version = RecordVersionOf(record);
  if (!version || field < 0 || field >= kFieldCount) return {};
  const uint32_t fixed = FixedPartSizeOf(version);
  // A block shorter than the fixed part yields no field, even one that would fit: 500 bytes of a
  // version 2 record are below 696, so not even offset 0 is given.
  if (blockSize != kUnknownSize && blockSize < fixed) return {};
  const FieldPlace& place = kFieldPlaces[static_cast<size_t>(field)];
  const int offset = version == 2 ? place.offsetV2 : place.offsetV3;
  uint8_t* bytes = const_cast<uint8_t*>(record);

  if (place.base == FieldBase::kFixed) {
    if (offset == kNoOffset) return {};
    // Without a known block size only the fixed part is known to be there.
    const size_t bound = blockSize == kUnknownSize ? fixed : blockSize;
    // The room runs to the end of the block, not of the field. Field 163 of a bare version 3
    // record gets 1020 - 1016 = 4 bytes, just enough for its slot.
    return {bytes + offset, bound - static_cast<size_t>(offset), record, blockSize};
  }

  const bool viaExtended = place.base != FieldBase::kPaletteBlock;
  const int refField = viaExtended ? kExtendedInfoField : kPaletteField;
  const int refOffset = version == 2 ? kFieldPlaces[refField].offsetV2 : kFieldPlaces[refField].offsetV3;
  // This slot lies in the fixed part, whose presence was settled above, so it is read without
  // another check.
  const uint8_t* block = ResolveRef(record, blockSize, LoadLE<uint32_t>(record + refOffset));
  if (!block || block == SharedEmptyText()) return {};
  const size_t room = RoomBehind(record, blockSize, block);

  // The extended block must hold its head and the palette block its 4-byte prefix before any of
  // their words counts as a field.
  const size_t head = place.base == FieldBase::kExtPhoto ? kExtHeadPhoto : viaExtended ? kExtHeadColorCvt : 4;
  if (room < head) return {};
  // The fields behind the common head exist only when the kind word at the start of the block is
  // 1.
  if (place.base == FieldBase::kExtPhoto && LoadLE<int32_t>(block) != 1) return {};
  uint8_t* at = const_cast<uint8_t*>(block) + offset;
  // Slots inside the extended block count from that block, so it becomes the owner. Field 173 at
  // offset 36 of a block with 200 bytes of room gets 164.
  if (viaExtended) return {at, RoomFrom(room, static_cast<size_t>(offset)), block, room};
  // For the palette block the record remains the owner.
  return {at, RoomFrom(room, static_cast<size_t>(offset)), record, blockSize};
}

void TellUnreachableField(const char* module, const uint8_t* record, int field, const FieldSpot& spot) {
  const int version = RecordVersionOf(record);
  if (!version || field < 0 || field >= kFieldCount || !inCallerMemory(record)) return;
  const FieldPlace& place = kFieldPlaces[static_cast<size_t>(field)];
  int slotField = field;
  if (place.base != FieldBase::kFixed) {
    // A field inside another block is unreachable because of that block's reference, so the report
    // names the holder: field 179 is told as field 14.
    slotField = place.base == FieldBase::kPaletteBlock ? kPaletteField : kExtendedInfoField;
  } else if (!spot.address) {
    // A fixed field without a position has no slot to blame.
    return;
  }
  const FieldPlace& slotPlace = kFieldPlaces[static_cast<size_t>(slotField)];
  const int offset = version == 2 ? slotPlace.offsetV2 : slotPlace.offsetV3;
  if (offset == kNoOffset || static_cast<uint32_t>(offset) + 4 > FixedPartSizeOf(version)) return;
  const uint32_t slot = LoadLE<uint32_t>(record + offset);
  if (!behindCallerFixedPart(record, slot)) return;
  char what[32];
  std::snprintf(what, sizeof what, "field %d", slotField);
  tellBehindFixedPart(module, record, what, slot);
}

// Returns null alike for a missing field, an unresolved slot, the shared empty text and a target
// with fewer than the wanted bytes behind it.
const uint8_t* FieldReader::Block(int field, size_t bytes) const {
  const FieldSpot spot = LocateField(record_, blockSize_, field);
  if (!spot.address || spot.room < 4) return nullptr;
  const uint8_t* target = ResolveRef(spot.owner, spot.ownerSize, LoadLE<uint32_t>(spot.address));
  if (!target || target == SharedEmptyText()) return nullptr;
  // kUnknownSize is the largest size_t, so a block of unknown size passes for any count.
  if (RoomBehind(spot.owner, spot.ownerSize, target) < bytes) return nullptr;
  return target;
}

// A field without a position reads as kNone, the same as a zero slot.
TextRead FieldReader::Text(int field) const {
  const FieldSpot spot = LocateField(record_, blockSize_, field);
  if (!spot.address || spot.room < 4) return {};
  return ReadTextRef(spot.owner, spot.ownerSize, LoadLE<uint32_t>(spot.address));
}

}  // namespace vl
