// Field values as integers, reals, print modes and printable codes, and the header's small text helpers.
#include <tiff60vl/header.h>

#include "header/field_access.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <optional>

namespace {

using vl::FieldSpot;
using vl::FieldType;
using vl::LoadLE;

const uint8_t* Bytes(VelmoraPrivHeaders* header) {
  return reinterpret_cast<const uint8_t*>(header);
}

// A field of the record with its type code, when its value's whole width can be read.
struct TypedSpot {
  const uint8_t* at = nullptr;
  int type = -1;
};

TypedSpot TypedLookup(VelmoraPrivHeaders* header, VLField field) {
  TypedSpot typed;
  typed.type = GetVLHeaderFieldType(field, header);
  if (typed.type < 1 || typed.type > 15) return typed;
  const uint8_t* record = Bytes(header);
  const FieldSpot spot = vl::LocateField(record, vl::HeaderBlockSize(record), static_cast<int>(field));
  if (!spot.address) vl::TellUnreachableField("GetVLFieldValue", record, static_cast<int>(field), spot);
  if (spot.address && spot.room >= vl::kFieldTypeWidth[static_cast<size_t>(typed.type)]) typed.at = spot.address;
  return typed;
}

// Truncation towards zero as the 32-bit build's conversion did it: out of range and NaN give INT_MIN.
int TruncateToInt(double value) {
  if (!(value > double(INT_MIN) - 1.0 && value < double(INT_MAX) + 1.0)) return INT_MIN;
  return static_cast<int>(value);
}

thread_local char g_charCode[5];
thread_local char g_digestCodes[3][5];

}  // namespace

namespace {

// The value of a field of 8 or 16 bits, signed as its type says; none for wider types.
std::optional<int32_t> SmallIntegerValue(const TypedSpot& f) {
  switch (static_cast<FieldType>(f.type)) {
    case FieldType::kByte:
    case FieldType::kUndefined:
      return LoadLE<uint8_t>(f.at);
    case FieldType::kAscii:
    case FieldType::kSByte:
      return LoadLE<int8_t>(f.at);
    case FieldType::kShort:
      return LoadLE<uint16_t>(f.at);
    case FieldType::kSShort:
      return LoadLE<int16_t>(f.at);
    default:
      return std::nullopt;
  }
}

}  // namespace

int GetIntegerVal(VelmoraPrivHeaders* header, VLField field, int32_t& out) {
  const TypedSpot f = TypedLookup(header, field);
  if (!f.at) return 0;
  if (const auto small = SmallIntegerValue(f)) {
    out = *small;
    return 1;
  }
  int32_t value = 0;
  switch (static_cast<FieldType>(f.type)) {
    case FieldType::kLong:
    case FieldType::kSLong:
    case FieldType::kCharCode:
      value = LoadLE<int32_t>(f.at);
      break;
    case FieldType::kBlockRef:
    case FieldType::kTextRef:
      value = LoadLE<int32_t>(f.at);
      if (value == 0) return 0;
      break;
    default:
      return 0;
  }
  out = value;
  return 1;
}

int GetRealVal(VelmoraPrivHeaders* header, VLField field, double& out) {
  const TypedSpot f = TypedLookup(header, field);
  if (!f.at) return 0;
  if (const auto small = SmallIntegerValue(f)) {
    out = *small;
    return 1;
  }
  double value = 0;
  switch (static_cast<FieldType>(f.type)) {
    case FieldType::kLong:
      value = LoadLE<uint32_t>(f.at);
      break;
    case FieldType::kSLong:
      value = LoadLE<int32_t>(f.at);
      break;
    case FieldType::kRational: {
      const uint32_t denominator = LoadLE<uint32_t>(f.at + 4);
      if (denominator == 0) return 0;
      value = static_cast<double>(LoadLE<uint32_t>(f.at) / denominator);
      break;
    }
    case FieldType::kSRational: {
      // 64-bit so that INT32_MIN / -1 stays defined.
      const int64_t denominator = LoadLE<int32_t>(f.at + 4);
      if (denominator == 0) return 0;
      value = static_cast<double>(int64_t{LoadLE<int32_t>(f.at)} / denominator);
      break;
    }
    case FieldType::kFloat:
      value = LoadLE<float>(f.at);
      break;
    case FieldType::kDouble:
      value = LoadLE<double>(f.at);
      break;
    default:
      return 0;
  }
  out = value;
  return 1;
}

extern "C" {

int DeterminePrintMode(VLField field, int fallback, VelmoraPrivHeaders* header) {
  if (!header) return fallback;
  const TypedSpot f = TypedLookup(header, field);
  // A field without a position has no value to decide by; its marker's bytes are not one.
  if (f.type < 1 || f.type > 14 || !f.at) return fallback;
  switch (static_cast<FieldType>(f.type)) {
    case FieldType::kByte:
    case FieldType::kAscii:
    case FieldType::kSByte:
    case FieldType::kUndefined:
      return LoadLE<uint8_t>(f.at);
    case FieldType::kShort:
    case FieldType::kSShort:
      return LoadLE<uint16_t>(f.at);
    case FieldType::kFloat:
      return TruncateToInt(LoadLE<float>(f.at));
    case FieldType::kDouble:
      return TruncateToInt(LoadLE<double>(f.at));
    default:
      return LoadLE<int32_t>(f.at);  // 32-bit words, the first word of a rational, references
  }
}

int DerivePrintMode(int value, int high) {
  const auto word = static_cast<uint32_t>(value);
  return static_cast<int16_t>(high ? word >> 16 : word & 0xFFFFu);
}

const char* GetCharCodeVLField(VelmoraPrivHeaders* header, VLField field) {
  const uint8_t* record = Bytes(header);
  const FieldSpot spot = vl::LocateField(record, vl::HeaderBlockSize(record), static_cast<int>(field));
  // A field without a position reads the marker's bytes, as every caller of the lookup does.
  const auto* at = spot.address ? spot.address : reinterpret_cast<const uint8_t*>(vl::kUndefinedFieldMarker);
  const size_t room = spot.address ? spot.room : vl::kUndefinedFieldMarkerSize;
  size_t n = 0;
  while (n < 4 && n < room && ((at[n] >= 'A' && at[n] <= 'Z') || (at[n] >= 'a' && at[n] <= 'z'))) {
    g_charCode[n] = static_cast<char>(at[n]);
    ++n;
  }
  g_charCode[n] = '\0';
  return g_charCode;
}

const char* GetPrintableDigestCode(const uint32_t* code, int slot) {
  char* buffer = g_digestCodes[slot >= 0 && slot <= 2 ? slot : 0];
  const uint32_t value = code ? *code : 0;
  for (int i = 0; i < 4; ++i) buffer[i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFFu);
  buffer[4] = '\0';
  return buffer;
}

const char* GetVersionString(int32_t kind) {
  switch (kind) {
    case -1:
      return "Undefined";
    case 0:
      return "Base";
    case 1:
      return "Updated";
    case 2:
      return "StaticUpdate";
    default:
      return "UNKNOWN VAL";
  }
}

uint32_t GetVLStringSize(const char* text) {
  const size_t length = text ? std::strlen(text) : 0;
  return static_cast<uint32_t>((length + 2) & ~size_t{1});
}

}  // extern "C"
