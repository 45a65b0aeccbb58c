// Padded text fields of a header block and the replacement of a header's file name texts.
#include <tiff60vl/header.h>

#include "header/file_name_field.h"
#include "header/header_memory.h"

#include <algorithm>
#include <cstring>
#include <string_view>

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
  const size_t capacity = length + 1 + BoundedLength(behind, roomBehind);
  // A field that runs to the end of its block keeps its last byte for the NUL.
  return static_cast<int>(room == kUnknownSize ? capacity : std::min(capacity, room - 1));
}

namespace {

struct FileNameParts {
  std::string_view name;
  std::string_view extension;
};

// The file part follows the last '/' or '\'; the name runs to its first '.', the extension after it.
FileNameParts SplitFileName(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  const std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = file.find('.');
  if (dot == std::string_view::npos) return {file, {}};
  return {file.substr(0, dot), file.substr(dot + 1)};
}

// Bytes of a new padded field for a text of length characters.
size_t PaddedFieldSize(size_t length) {
  return length + 10 + (length % 2);
}

// The padded field layout: the text and its NUL, copies of the filler while a whole copy ends before
// the last byte, '0' filling the rest and a NUL in the last byte.
void LayPaddedField(uint8_t* at, size_t size, std::string_view text) {
  std::memset(at, '0', size);
  std::memcpy(at, text.data(), text.size());
  at[text.size()] = 0;
  at[size - 1] = 0;
  for (size_t p = text.size() + 1; p + kFiller.size() <= size - 1; p += kFiller.size())
    std::memcpy(at + p, kFiller.data(), kFiller.size());
}

struct TextField {
  int field;
  std::string_view replacement;
  uint8_t* text = nullptr;  // null for the shared empty text
  int capacity = 0;
};

// Finds a text field's current text and its capacity; false when the text cannot be used in place.
bool MeasureField(const FieldReader& fields, TextField& f) {
  const TextRead read = fields.Text(f.field);
  if (read.state != TextState::kText) return false;
  const auto* target = reinterpret_cast<const uint8_t*>(read.text.data());
  if (target == SharedEmptyText()) return true;
  const size_t room = RoomBehind(fields.record(), fields.blockSize(), target);
  int padded = 0;
  f.text = const_cast<uint8_t*>(target);
  f.capacity = PaddedFieldCapacity(reinterpret_cast<const char*>(target), room, padded);
  return true;
}

void WriteText(uint8_t* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  at[text.size()] = 0;
}

}  // namespace

int InsertNewFileName(VLHeaderWrapper& wrapper, std::string_view path) {
  auto* record = reinterpret_cast<uint8_t*>(wrapper.Header);
  const int version = RecordVersionOf(record);
  if (!version || path.empty()) return 0;
  // The wrapper's size is all there is to know of a header in memory of the caller's own.
  const size_t blockSize =
      inCallerMemory(record) ? wrapper.Size : std::min<size_t>(wrapper.Size, HeaderBlockSize(record));
  const FieldReader fields(record, blockSize);
  if (blockSize < FixedPartSizeOf(version) || fields.Slot(VLF_FileName) == 0 || fields.Slot(VLF_FileExt) == 0) return 0;

  const FileNameParts parts = SplitFileName(path);
  TextField targets[2] = {{VLF_FileName, parts.name}, {VLF_FileExt, parts.extension}};
  size_t growth = 0;
  for (TextField& t : targets) {
    if (!MeasureField(fields, t)) return 0;
    if (t.replacement.size() > static_cast<size_t>(t.capacity)) growth += PaddedFieldSize(t.replacement.size());
  }

  if (growth > 0) {
    const uint32_t oldEnd = (wrapper.Size + 1u) & ~1u;
    VLHeaderWrapper copy = wrapper;
    auto* moved = reinterpret_cast<uint8_t*>(
        ConvertVelmoraHeaderReferences(&copy, VLCVT_RELOCATE, static_cast<int32_t>(growth + 32)));
    if (!moved) return 0;
    const FieldReader movedFields(moved, HeaderBlockSize(moved));
    uint32_t at = oldEnd;
    for (TextField& t : targets) {
      if (t.replacement.size() <= static_cast<size_t>(t.capacity)) {
        MeasureField(movedFields, t);  // the same text, now inside the copy
        continue;
      }
      const size_t size = PaddedFieldSize(t.replacement.size());
      LayPaddedField(moved + at, size, t.replacement);
      SetCharPtrVLField(reinterpret_cast<VelmoraPrivHeaders*>(moved), static_cast<VLField>(t.field),
                        reinterpret_cast<const char*>(moved + at));
      t.text = moved + at;
      at += static_cast<uint32_t>(size);
    }
    wrapper.Header = reinterpret_cast<VelmoraPrivHeaders*>(moved);
    wrapper.Size = at;
  }
  for (const TextField& t : targets)
    if (t.text) WriteText(t.text, t.replacement);
  return static_cast<int>(parts.name.size() + parts.extension.size());
}

}  // namespace vl

extern "C" {

int GetASCIIFieldLen(const char* text, int* padded) {
  int flag = 0;
  const int capacity = vl::PaddedFieldCapacity(text, vl::kUnknownSize, flag);
  if (padded) *padded = flag;
  return capacity;
}

int TifInsertNewFileName(VLHeaderWrapper* wrapper, const char* path) {
  if (!wrapper || !path) return 0;
  return vl::InsertNewFileName(*wrapper, path);
}

}  // extern "C"
