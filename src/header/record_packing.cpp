// Packing the texts of update records into a header block while a header is built.
#include "header/record_packing.h"

#include <cstring>
#include <string_view>

namespace vl {
namespace {

// Packs the texts of update records into a block one after another, each closed by a NUL and
// padded to an even size. Every packer goes through Put, which writes at the cursor, points the
// record's slot at the copy and moves the cursor on; the record packers decide which text goes to
// which slot and in what order the texts lie. Failure travels in the cursor: once ok is false,
// later texts are skipped, so one test of ok after the last call covers them all. The size
// functions work without a cursor, so CountedTextSize has to keep Put's rounding.
std::size_t TextLength(const char* text, std::size_t limit) {
  if (text == nullptr) return 0;
  const void* nul = std::memchr(text, 0, limit);
  return nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - text) : limit;
}

// Writes n characters, a NUL and the even padding at the cursor and points slot at them.
std::size_t Put(PackCursor& c, void* slot, const char* chars, std::size_t n) {
  // Adding 2 and clearing the low bit makes room for the NUL and rounds up to even: 3 characters
  // take 4 bytes, 4 take 6 and an empty text takes 2.
  const std::size_t padded = (n + 2) & ~std::size_t{1};
  // A failed cursor stays failed, so a shorter text that would still fit is not packed after one
  // that did not; pos and size keep their values.
  if (!c.ok || c.owner.base == nullptr || !c.owner.contains(c.pos, padded)) {
    c.ok = false;
    const VLRef none = 0;
    std::memcpy(slot, &none, sizeof none);
    return c.pos;
  }
  std::byte* at = c.owner.base + c.pos;
  // chars may be null when n is 0, and memcpy must not be given a null source.
  if (n > 0) std::memcpy(at, chars, n);
  std::memset(at + n, 0, padded - n);
  // A slot holds the offset from the owner's base and 0 means none, so packing has to start past
  // byte 0: storeSlot refuses a target at the base itself.
  if (!storeSlot(c.owner, slot, at)) c.ok = false;
  c.pos += padded;
  c.size += static_cast<uint32_t>(padded);
  return c.pos;
}

}  // namespace

std::size_t PackText(PackCursor& cursor, void* slot, const char* text) {
  return Put(cursor, slot, text, text == nullptr ? 0 : std::strlen(text));
}

std::size_t PackCountedText(PackCursor& cursor, void* slot, const char* text, int32_t length) {
  // The search for a NUL stops after length characters, so text needs no terminator within them; a
  // zero or negative length packs an empty text.
  const std::size_t n = length > 0 ? TextLength(text, static_cast<std::size_t>(length)) : 0;
  return Put(cursor, slot, text, n);
}

std::size_t PackDelimitedText(PackCursor& cursor, void* slot, const char* text, const char* delimiters) {
  if (text == nullptr) return Put(cursor, slot, nullptr, 0);
  // Null delimiters take the whole text; with ";" as delimiters, "AB;CD" is packed as "AB".
  const std::size_t n = delimiters != nullptr ? std::strcspn(text, delimiters) : std::strlen(text);
  return Put(cursor, slot, text, n);
}

std::size_t PackAgencyRecord(PackCursor& cursor, ADNRecord& r, const AgencyTexts& t) {
  PackText(cursor, &r.Agency, t.agency);
  PackText(cursor, &r.LastCorrectionDate, t.lastCorrectionDate);
  PackText(cursor, &r.LastCorrectionNotice, t.lastCorrectionNotice);
  PackText(cursor, &r.ClearanceDate, t.clearanceDate);
  return PackText(cursor, &r.ClearanceNotice, t.clearanceNotice);
}

std::size_t PackARERecord(PackCursor& cursor, ARERecord& r, const ARETexts& t, const char* delimiters) {
  // Slots and texts are paired by index, so this order must match that of ARETexts; it is also the
  // order of the texts in the block.
  void* slots[14] = {&r.ID,           &r.Action,    &r.CharLabel,    &r.Name,          &r.CGDistrict,
                     &r.SourceAgency, &r.SourceDoc, &r.SourceDocNum, &r.SourceDocDate, &r.DateAdded,
                     &r.Extra[0],     &r.Extra[1],  &r.Extra[2],     &r.Extra[3]};
  for (int i = 0; i < 14; ++i) PackDelimitedText(cursor, slots[i], t.text[i], delimiters);
  return cursor.pos;
}

std::size_t PackNOTRecord(PackCursor& cursor, NOTRecord& r, const NOTTexts& t) {
  void* slots[9] = {&r.Chart,       &r.CGDistrict, &r.SourceType,      &r.SourceDoc, &r.SourceDate,
                    &r.Transaction, &r.Name,       &r.Characteristics, &r.Problem};
  for (int i = 0; i < 9; ++i) PackText(cursor, slots[i], t.text[i]);
  return cursor.pos;
}

std::size_t PackNoteRecord(PackCursor& cursor, NOTERecord& r, const NoteTexts& t) {
  PackText(cursor, &r.ID, t.id);
  PackCountedText(cursor, &r.QARPName, t.qarpName, t.qarpNameLength);
  // The stored length is the number of characters packed, not the length passed in: "AB" with a
  // length of 10 stores 2, and a null name or a negative length stores 0.
  const int32_t length = static_cast<int32_t>(TextLength(t.qarpName, t.qarpNameLength > 0 ? t.qarpNameLength : 0));
  std::memcpy(&r.QARPNameLen, &length, sizeof length);
  PackText(cursor, &r.QARPFile, t.qarpFile);
  PackText(cursor, &r.Category, t.category);
  return PackText(cursor, &r.Description, t.description);
}

std::size_t PackLinkRecord(PackCursor& cursor, LINKRecord& r, const LinkTexts& t) {
  PackText(cursor, &r.ID, t.id);
  PackCountedText(cursor, &r.QARPName, t.qarpName, t.qarpNameLength);
  const int32_t length = static_cast<int32_t>(TextLength(t.qarpName, t.qarpNameLength > 0 ? t.qarpNameLength : 0));
  std::memcpy(&r.QARPNameLen, &length, sizeof length);
  PackText(cursor, &r.NoteID, t.noteId);
  PackCountedText(cursor, &r.NoteQARPName, t.noteQarpName, t.noteQarpNameLength);
  // The note's QARP name is counted by itself, since its length is independent of the record's own
  // QARP name.
  const int32_t noteLength =
      static_cast<int32_t>(TextLength(t.noteQarpName, t.noteQarpNameLength > 0 ? t.noteQarpNameLength : 0));
  std::memcpy(&r.NoteQARPNameLen, &noteLength, sizeof noteLength);
  PackText(cursor, &r.QARPFile, t.qarpFile);
  return PackText(cursor, &r.Description, t.description);
}

std::size_t PackCacheRecord(PackCursor& cursor, ChartInfoCacheRecord& r, const char* qarpName) {
  return PackText(cursor, &r.QARPName, qarpName);
}

uint32_t CountedTextSize(const char* text, int32_t length) {
  // Cuts the text as PackCountedText does, so "AB" with a length of 5 counts 2 characters and
  // yields 4 bytes.
  const std::size_t n = length > 0 ? TextLength(text, static_cast<std::size_t>(length)) : 0;
  return static_cast<uint32_t>((n + 2) & ~std::size_t{1});
}

uint32_t NoteRecordSize(const NoteTexts& t) {
  return 44 + GetVLStringSize(t.id) + CountedTextSize(t.qarpName, t.qarpNameLength) + GetVLStringSize(t.qarpFile) +
         GetVLStringSize(t.category) + GetVLStringSize(t.description);
}

uint32_t LinkRecordSize(const LinkTexts& t) {
  return 40 + GetVLStringSize(t.id) + CountedTextSize(t.qarpName, t.qarpNameLength) + GetVLStringSize(t.noteId) +
         CountedTextSize(t.noteQarpName, t.noteQarpNameLength) + GetVLStringSize(t.qarpFile) +
         GetVLStringSize(t.description);
}

uint32_t CacheRecordSize(const char* qarpName) {
  return 8 + GetVLStringSize(qarpName);
}

std::string ReduceQarpName(const char* name) {
  if (name == nullptr) return {};
  std::string_view s(name);
  if (s.size() < 6) return {};
  // The length check leaves at least two characters after this cut. The 'N' has to go before the
  // zeros, which it would otherwise hide: "N00123.EXT" becomes "N00123", then "00123", then "123".
  s.remove_suffix(4);
  if (!s.empty() && s.front() == 'N') s.remove_prefix(1);
  while (!s.empty() && s.front() == '0') s.remove_prefix(1);
  return std::string(s);
}

}  // namespace vl
