// Dumps of the update-record managers of a version-3 chart header.
#include "header/dump_parts.h"
#include "header/tile_defaults.h"

#include <algorithm>
#include <cstddef>

namespace vl {

namespace {

// Record sizes of the manager lists.
constexpr size_t kAgencyRecSize = sizeof(ADNRecord);
// The dump functions step through a list by these sizes, so each struct has to match the stored
// record byte for byte, including any padding.
constexpr size_t kARERecSize = sizeof(ARERecord);
constexpr size_t kNOTRecSize = sizeof(NOTRecord);
constexpr size_t kNoteRecSize = sizeof(NOTERecord);
constexpr size_t kLinkRecSize = sizeof(LINKRecord);
// DumpPatchRectMgr reads this record by plain byte offsets up to byte 14, so a change to the
// layout of PatchRectRecord needs the same change there.
constexpr size_t kPatchRectRecSize = sizeof(PatchRectRecord);
// This is only the fixed head of a patched tile record. A run of 2-byte slots follows it, and
// their number comes from the header, so the full record size is worked out at run time in
// DumpDisplayTileXRefMgr.
constexpr size_t kPatchedTileHeadSize = sizeof(PatchdTileRecord);

// One record of a manager's list, its texts read against the header block.
class Rec {
 public:
  // Keeps a reference to fields, so a Rec must not outlive the reader it was made from. The loads
  // below check no bounds; they rely on RecordList having confirmed that the whole list lies in
  // the block.
  Rec(const FieldReader& fields, const uint8_t* at) : fields_(fields), at_(at) {}
  int32_t I32(size_t offset) const { return LoadLE<int32_t>(at_ + offset); }
  int16_t I16(size_t offset) const { return LoadLE<int16_t>(at_ + offset); }
  double F64(size_t offset) const { return LoadLE<double>(at_ + offset); }
  uint32_t Slot(size_t offset) const { return LoadLE<uint32_t>(at_ + offset); }
  // The slot sits in the list record but is resolved against the start of the header record, not
  // against at_.
  TextRead Text(size_t offset) const { return ReadTextRef(fields_.record(), fields_.blockSize(), Slot(offset)); }

 private:
  const FieldReader& fields_;
  const uint8_t* at_;
};

// The record list of a manager when its count is above 0 and all records lie in the block.
const uint8_t* RecordList(const FieldReader& fields, int countField, int listField, size_t recordSize, const char* what,
                          DumpWriter& out) {
  // I16 gives 0 for a field that has no position, so such a header ends here as an empty list.
  const int count = fields.I16(countField);
  if (count <= 0) return nullptr;
  // The sign test has to come before this cast, since a count of -1 would turn into a huge size_t.
  const size_t bytes = recordSize * static_cast<size_t>(count);
  // Block gives null for an empty slot, a target outside the block, the shared empty text or too
  // few bytes behind the target. With a count above 0, each of these prints the message below.
  const uint8_t* list = fields.Block(listField, bytes);
  if (!list) DumpNotInBlock(fields, what, bytes, fields.Slot(listField), out);
  // Null can mean an empty list or one outside the block. The callers need not tell them apart,
  // because their loops test the pointer before each record.
  return list;
}

// Tests the two whole values first and only then the low two bits, with bit 0 for a note and bit 1
// for a link.
const char* RefModeText(int32_t mode) {
  switch (mode) {
    // This case has to precede the mask: -1 has all bits set, so -1 & 3 is 3 and would print as
    // "NOTE Here/LINK Here".
    case -1:
      return "Note/Link Ref Undefined";
    case 0:
      return "No Note/Link Ref's";
    default:
      break;
  }
  // Higher bits are ignored: 5 gives 1 and prints "NOTE Here", while 4 gives 0 and prints an empty
  // text, unlike a plain 0.
  switch (mode & 3) {
    case 1:
      return "NOTE Here";
    case 2:
      return "LINK Here";
    case 3:
      return "NOTE Here/LINK Here";
    default:
      return "";
  }
}

// 16-bit values of a row, "%d," each and the last "%d" with the line end.
void DumpValueRow(const uint8_t* values, size_t count, bool isSigned, DumpWriter& out) {
  // With count 0 nothing is printed, not even the line end, so a caller that wants one must print
  // it itself.
  for (size_t i = 0; i < count; ++i) {
    // The same two bytes FF FF print as -1 when signed and as 65535 when unsigned. The display
    // tile map is read as signed, the slots of a patched tile as unsigned.
    const int value = isSigned ? int{LoadLE<int16_t>(values + 2 * i)} : int{LoadLE<uint16_t>(values + 2 * i)};
    // Written as i + 1 < count because count - 1 would wrap for an unsigned 0. Values 4, 5 and 6
    // come out as "4,5,6" and a line end.
    if (i + 1 < count)
      out.Put("%d,", value);
    else
      out.Put("%d%s", value, kLineEnd);
  }
}

}  // namespace

void DumpNotInBlock(const FieldReader& fields, const char* what, size_t bytes, uint32_t slot, DumpWriter& out) {
  // kUnknownSize is SIZE_MAX, which would print as a meaningless huge number, so that case leaves
  // the block size out.
  if (fields.blockSize() == kUnknownSize)
    out.Put("%s  (%s: %zu bytes at 0X%x not in the header block)", kLineEnd, what, bytes, slot);
  else
    out.Put("%s  (%s: %zu bytes at 0X%x not in the %zu-byte header block)", kLineEnd, what, bytes, slot,
            fields.blockSize());
}

void DumpAgencyMgr(const FieldReader& fields, DumpWriter& out) {
  if (fields.version() != 3) return;
  const int count = fields.I16(VLF_AgencyCount);
  // The count is printed as stored, before the list is checked, so a negative count or an
  // unreachable list still shows here.
  out.Put("%s AgencyMgr has %d Agency Recs%s", kLineEnd, count, kLineEnd);
  const uint8_t* list = RecordList(fields, VLF_AgencyCount, VLF_AgencyList, kAgencyRecSize, "Agency Recs", out);
  // The null list has to be tested in the loop, because count can be above 0 when RecordList has
  // failed.
  for (int i = 0; list && i < count; ++i) {
    const Rec r(fields, list + kAgencyRecSize * static_cast<size_t>(i));
    // Each Text result points into its own entry of the writer's ring of 16 strings. The five
    // texts here can thus be live together, and the order in which the compiler evaluates the
    // arguments does not matter. A line with more than 16 texts would overwrite its first ones.
    out.Put(
        "  Agency REC %d: Agency %s: LastCorrectionDate=%s; & Notice #=%s%s   ClearanceDate=%s; & Notice #=%s; Coast "
        "Guard District=%d%s",
        i + 1, out.Text(r.Text(offsetof(ADNRecord, Agency))), out.Text(r.Text(offsetof(ADNRecord, LastCorrectionDate))),
        out.Text(r.Text(offsetof(ADNRecord, LastCorrectionNotice))), kLineEnd,
        out.Text(r.Text(offsetof(ADNRecord, ClearanceDate))), out.Text(r.Text(offsetof(ADNRecord, ClearanceNotice))),
        r.I32(offsetof(ADNRecord, CGDistrict)), kLineEnd);
  }
}

void DumpAREMgr(const FieldReader& fields, DumpWriter& out) {
  if (fields.version() != 3) return;
  const int count = fields.I16(VLF_ARECount);
  out.Put("%s AREMgr has %d ARE Recs%s", kLineEnd, count, kLineEnd);
  const uint8_t* list = RecordList(fields, VLF_ARECount, VLF_AREList, kARERecSize, "ARE Recs", out);
  for (int i = 0; list && i < count; ++i) {
    const Rec r(fields, list + kARERecSize * static_cast<size_t>(i));
    // The number printed is the record's own RecordNum, not its place in the list, so gaps and
    // duplicates appear as stored. CGDistrict is a text here, whereas the agency record holds it
    // as a 32-bit number. Ten ring entries are in use at once.
    out.Put(
        "  ARE %d: ID %s; Action=%s; CharLabel=%s; Name=%s%s   CGDistrict=%s; SrcAgency=%s; SrcDoc=%s; SrcDoc#=%s%s"
        "   SrcDocDate=%s; AddDate=%s; Lat/Lon = %f/%f%s",
        r.I16(offsetof(ARERecord, RecordNum)), out.Text(r.Text(offsetof(ARERecord, ID))),
        out.Text(r.Text(offsetof(ARERecord, Action))), out.Text(r.Text(offsetof(ARERecord, CharLabel))),
        out.Text(r.Text(offsetof(ARERecord, Name))), kLineEnd, out.Text(r.Text(offsetof(ARERecord, CGDistrict))),
        out.Text(r.Text(offsetof(ARERecord, SourceAgency))), out.Text(r.Text(offsetof(ARERecord, SourceDoc))),
        out.Text(r.Text(offsetof(ARERecord, SourceDocNum))), kLineEnd,
        out.Text(r.Text(offsetof(ARERecord, SourceDocDate))), out.Text(r.Text(offsetof(ARERecord, DateAdded))),
        r.F64(offsetof(ARERecord, Lat)), r.F64(offsetof(ARERecord, Lon)), kLineEnd);
  }
}

void DumpNOTMgr(const FieldReader& fields, DumpWriter& out) {
  if (fields.version() != 3) return;
  const int count = fields.I16(VLF_NOTCount);
  out.Put("%s NOT RecMgr has %d NOT Recs%s", kLineEnd, count, kLineEnd);
  const uint8_t* list = RecordList(fields, VLF_NOTCount, VLF_NOTList, kNOTRecSize, "NOT Recs", out);
  for (int i = 0; list && i < count; ++i) {
    const Rec r(fields, list + kNOTRecSize * static_cast<size_t>(i));
    // Numbered by the stored RecordNum, like the ARE records. The arguments must stay in step with
    // the format over three printed lines, where kLineEnd also takes up a %s.
    out.Put(
        "  NOT %d: Chart=%s; CGDistrict=%s; SourceType=%s; SourceDoc=%s%s   SourceDate=%s; Transaction=%s; Name=%s; "
        "Characteristics=%s%s   Problem=%s; Lat/Lon = %f/%f%s",
        r.I16(offsetof(NOTRecord, RecordNum)), out.Text(r.Text(offsetof(NOTRecord, Chart))),
        out.Text(r.Text(offsetof(NOTRecord, CGDistrict))), out.Text(r.Text(offsetof(NOTRecord, SourceType))),
        out.Text(r.Text(offsetof(NOTRecord, SourceDoc))), kLineEnd, out.Text(r.Text(offsetof(NOTRecord, SourceDate))),
        out.Text(r.Text(offsetof(NOTRecord, Transaction))), out.Text(r.Text(offsetof(NOTRecord, Name))),
        out.Text(r.Text(offsetof(NOTRecord, Characteristics))), kLineEnd,
        out.Text(r.Text(offsetof(NOTRecord, Problem))), r.F64(offsetof(NOTRecord, Lat)),
        r.F64(offsetof(NOTRecord, Lon)), kLineEnd);
  }
}

void DumpNoteMgr(const FieldReader& fields, DumpWriter& out) {
  if (fields.version() != 3) return;
  const int count = fields.I16(VLF_NOTECount);
  out.Put("%s NoteMgr has %d notes%s", kLineEnd, count, kLineEnd);
  const uint8_t* list = RecordList(fields, VLF_NOTECount, VLF_NOTEList, kNoteRecSize, "notes", out);
  for (int i = 0; list && i < count; ++i) {
    const Rec r(fields, list + kNoteRecSize * static_cast<size_t>(i));
    // Read once because it is printed twice, as hexadecimal and as words. The cast to unsigned
    // fits %x, so -1 shows as 0Xffffffff.
    const int32_t mode = r.I32(offsetof(NOTERecord, RefMode));
    // Corners holds eight 16-bit values as x/y pairs: corner 1 is entries 0 and 1, corner 3 is
    // entries 4 and 5. The length is the stored number and is not compared with the text printed
    // beside it.
    out.Put(
        "  NOTE %d: ID=%s; QARP=%s; NoteQARPLen=%d%s   QARPFile=%s; Category=%s%s   Description=%s%s   "
        "NoteRefMode=0X%x(%s)%s   Corner1 (x/y)=(%d/%d); Corner2 (x/y)=(%d/%d)%s   Corner3 (x/y)=(%d/%d); Corner4 "
        "(x/y)=(%d/%d)%s",
        i + 1, out.Text(r.Text(offsetof(NOTERecord, ID))), out.Text(r.Text(offsetof(NOTERecord, QARPName))),
        r.I32(offsetof(NOTERecord, QARPNameLen)), kLineEnd, out.Text(r.Text(offsetof(NOTERecord, QARPFile))),
        out.Text(r.Text(offsetof(NOTERecord, Category))), kLineEnd, out.Text(r.Text(offsetof(NOTERecord, Description))),
        kLineEnd, static_cast<unsigned>(mode), RefModeText(mode), kLineEnd, r.I16(offsetof(NOTERecord, Corners[0])),
        r.I16(offsetof(NOTERecord, Corners[1])), r.I16(offsetof(NOTERecord, Corners[2])),
        r.I16(offsetof(NOTERecord, Corners[3])), kLineEnd, r.I16(offsetof(NOTERecord, Corners[4])),
        r.I16(offsetof(NOTERecord, Corners[5])), r.I16(offsetof(NOTERecord, Corners[6])),
        r.I16(offsetof(NOTERecord, Corners[7])), kLineEnd);
  }
}

void DumpLinkMgr(const FieldReader& fields, DumpWriter& out) {
  if (fields.version() != 3) return;
  const int count = fields.I16(VLF_LINKCount);
  out.Put("%s LinkMgr has %d links%s", kLineEnd, count, kLineEnd);
  const uint8_t* list = RecordList(fields, VLF_LINKCount, VLF_LINKList, kLinkRecSize, "links", out);
  for (int i = 0; list && i < count; ++i) {
    const Rec r(fields, list + kLinkRecSize * static_cast<size_t>(i));
    // Decoded by RefModeText in the same way as the mode of a note record.
    const int32_t mode = r.I32(offsetof(LINKRecord, RefMode));
    out.Put(
        "  LINK %d: ID=%s; QARP=%s; LinkQARPLen=%d%s   NoteID=%s; NoteQARP=%s; NoteQARPLen=%d; QARPFile=%s%s   "
        "Description=%s%s   LinkRefMode=0X%x(%s); LinkPosition (x/y)=(%d/%d)%s",
        i + 1, out.Text(r.Text(offsetof(LINKRecord, ID))), out.Text(r.Text(offsetof(LINKRecord, QARPName))),
        r.I32(offsetof(LINKRecord, QARPNameLen)), kLineEnd, out.Text(r.Text(offsetof(LINKRecord, NoteID))),
        out.Text(r.Text(offsetof(LINKRecord, NoteQARPName))), r.I32(offsetof(LINKRecord, NoteQARPNameLen)),
        out.Text(r.Text(offsetof(LINKRecord, QARPFile))), kLineEnd, out.Text(r.Text(offsetof(LINKRecord, Description))),
        kLineEnd, static_cast<unsigned>(mode), RefModeText(mode), r.I16(offsetof(LINKRecord, PosX)),
        r.I16(offsetof(LINKRecord, PosY)), kLineEnd);
  }
}

void DumpPatchRectMgr(const FieldReader& fields, DumpWriter& out) {
  if (fields.version() != 3) return;
  const int count = fields.I16(VLF_PatchRectCount);
  out.Put("%s Patch Rect Mgr has %d patches%s", kLineEnd, count, kLineEnd);
  const uint8_t* list =
      RecordList(fields, VLF_PatchRectCount, VLF_PatchRectList, kPatchRectRecSize, "patch rectangles", out);
  for (int i = 0; list && i < count; ++i) {
    // The record is four 16-bit rectangle values at 0 to 7, a 16-bit tile count at 8 and a 32-bit
    // slot at 10. The slot is not on a 4-byte boundary, which LoadLE copes with by copying bytes.
    const uint8_t* rect = list + kPatchRectRecSize * static_cast<size_t>(i);
    const int tiles = LoadLE<int16_t>(rect + 8);
    const uint32_t tileSlot = LoadLE<uint32_t>(rect + 10);
    // The index printed here starts at 0, while agencies, notes and links are numbered from 1.
    out.Put("  Rect %d (%d,%d,%d,%d) %d Tiles (0x%x): ", i, LoadLE<int16_t>(rect), LoadLE<int16_t>(rect + 2),
            LoadLE<int16_t>(rect + 4), LoadLE<int16_t>(rect + 6), tiles, tileSlot);
    // A rectangle with a zero or negative tile count prints only its head and the line end.
    if (tiles > 0) {
      // A tile is a pair of 16-bit values, 4 bytes in all, so 3 tiles need 12 bytes.
      const size_t bytes = 4 * static_cast<size_t>(tiles);
      // This list hides the outer one inside the if block. The loop condition still tests the
      // outer list of rectangles.
      const uint8_t* list = ResolveRef(fields.record(), fields.blockSize(), tileSlot);
      // The null test has to come first, because RoomBehind subtracts the record's address from
      // the target. A failure affects this rectangle alone, and the loop goes on with the next.
      if (list && list != SharedEmptyText() && RoomBehind(fields.record(), fields.blockSize(), list) >= bytes) {
        for (int t = 0; t < tiles; ++t)
          out.Put("(%d,%d)", LoadLE<int16_t>(list + 4 * t), LoadLE<int16_t>(list + 4 * t + 2));
      } else {
        out.Put("(%zu bytes at 0x%x not in the header block)", bytes, tileSlot);
      }
    }
    out.Put("%s", kLineEnd);
  }
}

void DumpDisplayTileXRefMgr(const FieldReader& fields, DumpWriter& out) {
  if (fields.version() != 3) return;
  const int count = fields.I16(VLF_PatchdTileCount);
  // TileGridOf takes the header struct rather than a FieldReader, hence the cast of the raw
  // record.
  const auto* header = reinterpret_cast<const VelmoraPrivHeaders*>(fields.record());
  const TileGrid grid = TileGridOf(header);
  out.Put("%s Display Tile XRef Mgr has %d updated tiles%s  Display Tile Map: %d X %d tiles%s", kLineEnd, count,
          kLineEnd, static_cast<int>(grid.across), static_cast<int>(grid.down), kLineEnd);
  const size_t across = static_cast<size_t>(grid.across);
  // Two bytes for each tile of the grid: 10 across and 8 down need 160 bytes, and each printed row
  // covers 20 of them.
  const size_t mapBytes = 2 * across * static_cast<size_t>(grid.down);
  // The map does not depend on count, so it is printed even when no tile has been updated. A slot
  // of 0 means there is no map and passes without a message.
  if (const uint8_t* map = fields.Block(VLF_PatchdTileMap, mapBytes)) {
    for (int64_t row = 0; row < grid.down; ++row)
      DumpValueRow(map + 2 * across * static_cast<size_t>(row), across, true, out);
  } else if (fields.Slot(VLF_PatchdTileMap) != 0) {
    DumpNotInBlock(fields, "display tile map", mapBytes, fields.Slot(VLF_PatchdTileMap), out);
  }
  if (count <= 0) return;
  // A negative slot number is raised to 0 before the cast, which would otherwise make an enormous
  // record size. Records then consist of the head alone.
  const size_t slots = static_cast<size_t>(std::max<int>(fields.I16(VLF_PatchdTileArraySlots), 0));
  // With 5 slots, records lie 10 bytes plus the head apart. This varying size is why RecordList,
  // which takes a fixed one, is called with none of it and Block is used directly.
  const size_t recordSize = kPatchedTileHeadSize + 2 * slots;
  const size_t bytes = recordSize * static_cast<size_t>(count);
  const uint8_t* records = fields.Block(VLF_PatchdTileList, bytes);
  if (!records) {
    DumpNotInBlock(fields, "patched tile records", bytes, fields.Slot(VLF_PatchdTileList), out);
    return;
  }
  for (int i = 0; i < count; ++i) {
    const uint8_t* record = records + recordSize * static_cast<size_t>(i);
    out.Put("  Display Tile %d {%d,%d}: ", i, LoadLE<uint16_t>(record), LoadLE<uint16_t>(record + 2));
    // Only the record's own slots exist, whatever its used count says.
    const size_t used = std::min<size_t>(LoadLE<uint16_t>(record + 4), slots);
    // DumpValueRow prints nothing for an empty row, so the line begun above has to be closed here.
    if (used == 0)
      out.Put("%s", kLineEnd);
    else
      DumpValueRow(record + kPatchedTileHeadSize, used, false, out);
  }
}

}  // namespace vl
