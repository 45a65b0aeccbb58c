// Field access by number: lookup, typed getters and setters, and the field type table.
#include <tiff60vl/header.h>

#include "header/field_access.h"
#include "header/header_memory.h"

#include <cstdio>
#include <cstring>

namespace {

using vl::FieldSpot;

uint8_t* Bytes(VelmoraPrivHeaders* header) {
  return reinterpret_cast<uint8_t*>(header);
}

// Lookup against the block size that the record itself declares, if any.
FieldSpot Spot(VelmoraPrivHeaders* header, VLField field) {
  // The size is worked out anew on each call. A null header gets size 0 and an empty spot, so the
  // functions built on this need no null check of their own.
  const uint8_t* record = Bytes(header);
  return vl::LocateField(record, vl::HeaderBlockSize(record), static_cast<int>(field));
}

// The cast only fits the getters' return type. The array is const, so callers may compare or read
// this pointer but not write through it.
unsigned char* Marker() {
  return reinterpret_cast<unsigned char*>(const_cast<char*>(vl::kUndefinedFieldMarker));
}

void TellIfBehindFixedPart(const char* module, VelmoraPrivHeaders* header, VLField field, const FieldSpot& spot) {
  vl::TellUnreachableField(module, Bytes(header), static_cast<int>(field), spot);
}

// The type of the value, not the field's type code, sets how many bytes are written, so the caller
// has to pick the setter that matches the field. Returns 1 when stored; on 0 the header is
// unchanged.
template <typename T>
int Store(VelmoraPrivHeaders* header, VLField field, T value) {
  const FieldSpot spot = Spot(header, field);
  if (!spot.address) TellIfBehindFixedPart("SetVLField", header, field, spot);
  if (!spot.address || spot.room < sizeof(T)) return 0;
  // Copied bytewise because fields are only sure of an even offset: the four-byte field 83 lies at
  // 338 in version 3.
  std::memcpy(spot.address, &value, sizeof value);
  return 1;
}

// Follows the field's slot from the owner that the lookup named. Failure is null here, not the
// marker that GetVLField returns, and a shared-empty slot gives the library's own empty text,
// which must not be written to.
uint8_t* ReferenceTarget(VelmoraPrivHeaders* header, VLField field, const char* module) {
  const FieldSpot spot = Spot(header, field);
  if (!spot.address || spot.room < 4) {
    TellIfBehindFixedPart(module, header, field, spot);
    return nullptr;
  }
  const uint8_t* target = vl::ResolveRef(spot.owner, spot.ownerSize, vl::LoadLE<uint32_t>(spot.address));
  if (!target) TellIfBehindFixedPart(module, header, field, spot);
  return const_cast<uint8_t*>(target);
}

// The reverse of ReferenceTarget: turns a pointer into a slot value counted from the field's owner
// and stores that. The target's bytes are not copied.
int StoreReference(VelmoraPrivHeaders* header, VLField field, const void* target, const char* module) {
  const FieldSpot spot = Spot(header, field);
  if (!spot.address || spot.room < 4) {
    TellIfBehindFixedPart(module, header, field, spot);
    return 0;
  }
  uint32_t slot = 0;
  if (!vl::SlotFor(spot.owner, spot.ownerSize, target, slot)) {
    // A target behind the fixed part of a header in the caller's memory: the library cannot know it is
    // inside the header, so it is refused, and said why.
    const auto* record = Bytes(header);
    // Compared as integers, since the target may belong to an unrelated object and ordering such
    // pointers is not defined by the language.
    const auto t = reinterpret_cast<uintptr_t>(target), b = reinterpret_cast<uintptr_t>(record);
    // The order matters: t > b comes first because the unsigned difference would wrap for a target
    // before the record. The upper limit keeps the distance from being taken for the empty-text
    // sentinel. A target 700 bytes into a version 2 record passes, four bytes beyond its 696-byte
    // fixed part.
    const bool inside = target != nullptr && t > b && t - b < VL_EMPTY_TEXT_REF;
    if (inside && vl::behindCallerFixedPart(record, static_cast<uint32_t>(t - b)))
      vl::tellBehindFixedPart(module, record, "the new target", static_cast<uint32_t>(t - b));
    // A refused target leaves the old slot in place.
    return 0;
  }
  std::memcpy(spot.address, &slot, sizeof slot);
  return 1;
}

}  // namespace

extern "C" {

// Callers recognise a missing field by comparing a getter's result with this address.
const char* GetVLUndefinedFieldMarker(void) {
  return vl::kUndefinedFieldMarker;
}

// Returns the field's place inside the header, so writing through the pointer changes the header.
// A field without a position gives the marker, never null.
unsigned char* GetVLField(VelmoraPrivHeaders* header, VLField field) {
  const FieldSpot spot = Spot(header, field);
  if (!spot.address) TellIfBehindFixedPart("GetVLField", header, field, spot);
  return spot.address ? spot.address : Marker();
}

// This and the typed getters below only recast GetVLField's pointer, marker included. Compare it
// with the marker before reading a value, or the marker's letters are taken for a number.
int32_t* GetLongVLField(VelmoraPrivHeaders* header, VLField field) {
  return reinterpret_cast<int32_t*>(GetVLField(header, field));
}
int16_t* GetShortVLField(VelmoraPrivHeaders* header, VLField field) {
  return reinterpret_cast<int16_t*>(GetVLField(header, field));
}
float* GetFloatVLField(VelmoraPrivHeaders* header, VLField field) {
  return reinterpret_cast<float*>(GetVLField(header, field));
}
double* GetDoubleVLField(VelmoraPrivHeaders* header, VLField field) {
  return reinterpret_cast<double*>(GetVLField(header, field));
}
MVersionInfo* GetVersionVLField(VelmoraPrivHeaders* header, VLField field) {
  return reinterpret_cast<MVersionInfo*>(GetVLField(header, field));
}

// Gives the block the field refers to, whereas GetVLField gives the address of the slot itself.
unsigned char* GetBytePtrVLField(VelmoraPrivHeaders* header, VLField field) {
  return ReferenceTarget(header, field, "GetBytePtrVLField");
}
char* GetCharPtrVLField(VelmoraPrivHeaders* header, VLField field) {
  return reinterpret_cast<char*>(ReferenceTarget(header, field, "GetCharPtrVLField"));
}

// Each setter from here to SetDoubleVLField differs only in the width it hands to Store: one byte
// here, eight for a double.
int SetCharVLField(VelmoraPrivHeaders* header, VLField field, char value) {
  return Store(header, field, value);
}
int SetByteVLField(VelmoraPrivHeaders* header, VLField field, unsigned char value) {
  return Store(header, field, value);
}
int SetShortVLField(VelmoraPrivHeaders* header, VLField field, int16_t value) {
  return Store(header, field, value);
}
int SetUShortVLField(VelmoraPrivHeaders* header, VLField field, uint16_t value) {
  return Store(header, field, value);
}
int SetLongVLField(VelmoraPrivHeaders* header, VLField field, int32_t value) {
  return Store(header, field, value);
}
int SetULongVLField(VelmoraPrivHeaders* header, VLField field, uint32_t value) {
  return Store(header, field, value);
}
int SetFloatVLField(VelmoraPrivHeaders* header, VLField field, float value) {
  return Store(header, field, value);
}
int SetDoubleVLField(VelmoraPrivHeaders* header, VLField field, double value) {
  return Store(header, field, value);
}

// The text must already lie in the block that owns the field, as only a reference to it is stored.
int SetCharPtrVLField(VelmoraPrivHeaders* header, VLField field, const char* text) {
  return StoreReference(header, field, text, "SetCharPtrVLField");
}
int SetBytePtrVLField(VelmoraPrivHeaders* header, VLField field, const unsigned char* block) {
  return StoreReference(header, field, block, "SetBytePtrVLField");
}

// Without a header the answer comes from the table alone. Field 35 gives 14 for a null header or a
// version 3 record, but -1 for version 2, which has no place for it.
int GetVLHeaderFieldType(VLField field, VelmoraPrivHeaders* header) {
  // The comparison is unsigned, as callers pass raw numbers: negative numbers are out of range too.
  const auto number = static_cast<uint32_t>(field);
  if (number >= static_cast<uint32_t>(vl::kFieldCount)) return -1;
  const vl::FieldPlace& place = vl::kFieldPlaces[number];
  // The type table does not depend on positions, so version 3 reports codes for its unplaced fields.
  if (header && vl::LoadLE<int16_t>(Bytes(header)) == 2 && place.base == vl::FieldBase::kFixed &&
      place.offsetV2 == vl::kNoOffset)
    return -1;
  // Fields inside the extended and palette blocks get their code whether or not the header has
  // such a block.
  return place.type;
}

}  // extern "C"
