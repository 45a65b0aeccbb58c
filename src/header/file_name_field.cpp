// Padded text fields of a header block and the replacement of a header's file name texts.
#include <tiff60vl/header.h>

#include "header/file_name_field.h"

#include <cstring>

namespace vl {

namespace {

constexpr std::string_view kFiller = "VLPad";

size_t BoundedLength(const char* text, size_t room) {
  if (room == kUnknownSize) return std::strlen(text);
  const void* nul = std::memchr(text, 0, room);
  return nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : room;
}

// True when the five bytes at text follow the filler cyclically from any of its characters.
bool FollowsFiller(const char* text, size_t room) {
  if (room < kFiller.size()) return false;
  const size_t start = kFiller.find(text[0]);
  if (start == std::string_view::npos) return false;
  for (size_t i = 1; i < kFiller.size(); ++i)
    if (text[i] != kFiller[(start + i) % kFiller.size()]) return false;
  return true;
}

}  // namespace

int PaddedFieldCapacity(const char* text, size_t room, int& padded) {
  padded = 0;
  if (!text || room == 0) return 0;
  if (text[0] == '\0') {
    if (room < 2 || text[1] == '\0') return 0;
    padded = 1;
    return static_cast<int>(BoundedLength(text + 1, room == kUnknownSize ? room : room - 1) + 1);
  }
  const size_t length = BoundedLength(text, room);
  if (room != kUnknownSize && length + 1 >= room) return static_cast<int>(length);
  const char* behind = text + length + 1;
  const size_t roomBehind = room == kUnknownSize ? kUnknownSize : room - length - 1;
  if (!FollowsFiller(behind, roomBehind == kUnknownSize ? kFiller.size() : roomBehind)) return static_cast<int>(length);
  padded = 1;
  return static_cast<int>(length + 1 + BoundedLength(behind, roomBehind));
}

}  // namespace vl

extern "C" {

int GetASCIIFieldLen(const char* text, int* padded) {
  int flag = 0;
  const int capacity = vl::PaddedFieldCapacity(text, vl::kUnknownSize, flag);
  if (padded) *padded = flag;
  return capacity;
}

}  // extern "C"
