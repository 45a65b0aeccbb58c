// Packing the texts of update records into a header block while a header is built.
#pragma once

#include <tiff60vl/header.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "header/slots.h"

namespace vl {

/// Where the texts go: the block that owns the record slots, the next write position in it
/// and the running size of what was packed. A text that does not fit before the block's end
/// is not written, its slot is set to none and ok turns false.
struct PackCursor {
  MutableSlotOwner owner;
  std::size_t pos = 0;
  uint32_t size = 0;
  bool ok = true;
};

/// One text (null or empty: a real empty text of 2 bytes); returns the next write position.
std::size_t PackText(PackCursor& cursor, void* slot, const char* text);
/// The first length characters of text (fewer when its NUL comes first) and a NUL, padded to even.
std::size_t PackCountedText(PackCursor& cursor, void* slot, const char* text, int32_t length);
/// The characters of text before the first one of delimiters (or its end) and a NUL.
std::size_t PackDelimitedText(PackCursor& cursor, void* slot, const char* text, const char* delimiters);

struct AgencyTexts {
  const char* agency;
  const char* lastCorrectionDate;
  const char* lastCorrectionNotice;
  const char* clearanceDate;
  const char* clearanceNotice;
};
/// The fourteen texts of an ARE record, in the record's order (ID to the four further texts).
struct ARETexts {
  const char* text[14];
};
/// The nine texts of a NOT record, in the record's order (chart to problem).
struct NOTTexts {
  const char* text[9];
};
struct NoteTexts {
  const char* id;
  const char* qarpName;
  int32_t qarpNameLength;
  const char* qarpFile;
  const char* category;
  const char* description;
};
struct LinkTexts {
  const char* id;
  const char* qarpName;
  int32_t qarpNameLength;
  const char* noteId;
  const char* noteQarpName;
  int32_t noteQarpNameLength;
  const char* qarpFile;
  const char* description;
};

std::size_t PackAgencyRecord(PackCursor& cursor, ADNRecord& record, const AgencyTexts& texts);
/// Each ARE text is cut at the first of delimiters.
std::size_t PackARERecord(PackCursor& cursor, ARERecord& record, const ARETexts& texts, const char* delimiters);
std::size_t PackNOTRecord(PackCursor& cursor, NOTRecord& record, const NOTTexts& texts);
/// Also stores the QARP name length into the record.
std::size_t PackNoteRecord(PackCursor& cursor, NOTERecord& record, const NoteTexts& texts);
std::size_t PackLinkRecord(PackCursor& cursor, LINKRecord& record, const LinkTexts& texts);
std::size_t PackCacheRecord(PackCursor& cursor, ChartInfoCacheRecord& record, const char* qarpName);

/// Bytes of a note record with its texts: 44 + the five texts' sizes.
uint32_t NoteRecordSize(const NoteTexts& texts);
/// Bytes of a link record with its texts: 40 + the six texts' sizes.
uint32_t LinkRecordSize(const LinkTexts& texts);
/// Bytes of a cache record with its text: 8 + the QARP name's size.
uint32_t CacheRecordSize(const char* qarpName);
/// Padded size of a counted text: its characters (at most length) and a NUL, rounded up to even.
uint32_t CountedTextSize(const char* text, int32_t length);

/// A QARP name reduced for lookups: at least 6 characters, a leading 'N' and then leading
/// zeros skipped, the last four characters (the extension) dropped. Empty for no result
/// (too short, or an all-zero number).
std::string ReduceQarpName(const char* name);

}  // namespace vl
