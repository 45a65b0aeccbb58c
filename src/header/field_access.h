// Bounded lookup of chart header fields by number, shared by the field API and the header dump.
#ifndef TIFF60VL_SRC_HEADER_FIELD_ACCESS_H
#define TIFF60VL_SRC_HEADER_FIELD_ACCESS_H

#include "header/field_table.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace vl {

// A block whose size nobody told us: trusted as far as its references go (headers built in memory).
inline constexpr size_t kUnknownSize = SIZE_MAX;

inline constexpr size_t kUndefinedFieldMarkerSize = 16;
extern const char kUndefinedFieldMarker[kUndefinedFieldMarkerSize];  // "Undefined Field"

// 2 or 3 from the version word, 0 for a null record or any other version.
int RecordVersionOf(const uint8_t* record);
uint32_t FixedPartSizeOf(int version);

// The bytes of a record's block that the header allocator vouches for: the rest of its allocator
// block, or the fixed part alone for a record in memory of the caller's own.
size_t HeaderBlockSize(const uint8_t* record);

// The library's shared empty text, target of the empty-text sentinel slot.
const uint8_t* SharedEmptyText();

// A contiguous run of bytes inside a header block and the block whose reference slots are counted
// from its owner (the record, or the extended information block for the fields inside it).
struct FieldSpot {
  uint8_t* address = nullptr;  // null: the field has no position
  size_t room = 0;             // bytes readable from address, kUnknownSize when not known
  const uint8_t* owner = nullptr;
  size_t ownerSize = kUnknownSize;
};

// Where a field lies in a record whose block is blockSize bytes (kUnknownSize: the fixed part is all
// that is known to exist). Fields inside the extended information and default palette blocks are
// reached through their references and must lie inside the block.
FieldSpot LocateField(const uint8_t* record, size_t blockSize, int field);

// For a header in memory of the caller's own: tells under module (the last-error text) when field, which the
// lookup gave as spot, could not be reached because its reference, or the reference of the block that holds
// it, points behind the fixed part. Nothing for any other header or reason.
void TellUnreachableField(const char* module, const uint8_t* record, int field, const FieldSpot& spot);

// The target of a reference slot of a block: null for none or for a target outside a block of known
// size; the library's static empty text for the shared-empty sentinel.
const uint8_t* ResolveRef(const uint8_t* owner, size_t ownerSize, uint32_t slot);

// The slot value that refers to target from owner; false for a target outside the owning block.
bool SlotFor(const uint8_t* owner, size_t ownerSize, const void* target, uint32_t& slot);

// Bytes from a resolved target to the end of its owning block (kUnknownSize when not known).
size_t RoomBehind(const uint8_t* owner, size_t ownerSize, const uint8_t* target);

// The status of a text read through a reference.
enum class TextState { kNone, kText, kOutside, kUnterminated };
struct TextRead {
  TextState state = TextState::kNone;
  std::string_view text;
};
TextRead ReadTextRef(const uint8_t* owner, size_t ownerSize, uint32_t slot);

template <typename T>
T LoadLE(const uint8_t* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// Typed reads of fields through LocateField; every read checks that the value's width is there.
class FieldReader {
 public:
  FieldReader(const uint8_t* record, size_t blockSize) : record_(record), blockSize_(blockSize) {}

  const uint8_t* record() const { return record_; }
  size_t blockSize() const { return blockSize_; }
  int version() const { return RecordVersionOf(record_); }

  bool Has(int field) const { return LocateField(record_, blockSize_, field).address != nullptr; }
  int32_t I32(int field) const { return Load<int32_t>(field); }
  uint32_t U32(int field) const { return Load<uint32_t>(field); }
  int16_t I16(int field) const { return Load<int16_t>(field); }
  uint16_t U16(int field) const { return Load<uint16_t>(field); }
  float F32(int field) const { return Load<float>(field); }
  double F64(int field) const { return Load<double>(field); }

  // The raw slot value of a reference field (0 when the field has no position).
  uint32_t Slot(int field) const { return Load<uint32_t>(field); }
  // The block a reference field refers to, when bytes of it lie inside the header block.
  const uint8_t* Block(int field, size_t bytes) const;
  TextRead Text(int field) const;

 private:
  template <typename T>
  T Load(int field) const {
    const FieldSpot spot = LocateField(record_, blockSize_, field);
    if (!spot.address || spot.room < sizeof(T)) return T{};
    return LoadLE<T>(spot.address);
  }

  const uint8_t* record_;
  size_t blockSize_;
};

}  // namespace vl

#endif
