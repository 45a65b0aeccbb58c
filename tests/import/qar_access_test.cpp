// Reading parsed QAR records through the accessors; status texts, QAR settings and the block pool.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <tiff60vl/header.h>
#include <tiff60vl/import.h>

#include "companions/qar/qar_record.h"
#include "import/qar_state.h"

namespace {

// Puts a header line before the body, by default that of a raster base record, and parses the two
// together. The check is non-fatal because the fatal macros can't be used in a function that
// returns a value; a failure names the line where parsing stopped.
_QARHeaderRec Parse(const std::string& body, const char* head = "qar-header format=1, level=raster, kind=base\n") {
  _QARHeaderRec rec;
  const std::string text = head + body;
  EXPECT_EQ(QAR_ParseHeaderText(&rec, text.data(), text.size()), 0) << "line " << rec.statusLine;
  return rec;
}

TEST(QarAccess, TextsByTypeAndField) {
  _QARHeaderRec rec = Parse(
      "image name=N0014986.QRF, inset=\"1 Bay\"\n"
      "geometry datum=NAD27, projection=MERCATOR, depth-unit=FATHOMS\n"
      "edition date=01/02/2003, text=7\n"
      "notice kind=link, id=L1, qarp-name=N1.QRF, qarp-file=F, category=C, description=D\n"
      "region name=NE\nregion name=MA\n"
      "last-change date=05/20/2004\n");
  CQarRecParse parse;
  // A field code has no meaning without its type: QAR_F_Number is the inset of an image but the
  // qarp-name of a notice, and QAR_F_Scale is the date of an edition. The index counts repeated
  // records from 0, so region 1 is "MA", while 2 and -1 find nothing.
  struct Case {
    QARRecType type;
    QARFieldType field;
    int32_t index;
    const char* text;  // null: not served
  };
  // clang-format off
  const Case cases[] = {
      {QAR_RT_Image,    QAR_F_Name,           0, "N0014986.QRF"},
      {QAR_RT_Image,    QAR_F_Number,         0, "1 Bay"},
      {QAR_RT_Image,    QAR_F_Resolution,     0, nullptr},
      {QAR_RT_Geometry, QAR_F_ProjParam4,     0, "NAD27"},
      {QAR_RT_Geometry, QAR_F_DatumText,      0, "NAD27"},
      {QAR_RT_Geometry, QAR_F_ProjectionName, 0, "MERCATOR"},
      {QAR_RT_Geometry, QAR_F_ProjParam2,     0, "FATHOMS"},
      {QAR_RT_Edition,  QAR_F_Scale,          0, "01/02/2003"},
      {QAR_RT_Edition,  QAR_F_Edition,        0, "7"},
      {QAR_RT_Notice,   QAR_F_OriginY,        0, "L1"},
      {QAR_RT_Notice,   QAR_F_Number,         0, "N1.QRF"},
      {QAR_RT_Notice,   QAR_F_Number,         1, nullptr},
      {QAR_RT_Region,   QAR_F_Name,           1, "MA"},
      {QAR_RT_Region,   QAR_F_Name,           2, nullptr},
      {QAR_RT_Region,   QAR_F_Name,          -1, nullptr},
      {QAR_RT_LastChange, QAR_F_Lat,          0, "05/20/2004"},
      {QAR_RT_Title,    QAR_F_Name,           0, nullptr},  // section absent
      {QAR_RT_Status,   QAR_F_Name,           0, nullptr},  // type not served
  };
  // clang-format on
  for (const Case& c : cases) {
    // Starting at -5 proves that the call sets the length even when it returns null, where it must
    // be 0.
    int32_t length = -5;
    const char* text = parse.GetASCIIData(&rec, c.type, c.field, length, c.index);
    if (c.text == nullptr) {
      EXPECT_EQ(text, nullptr) << c.type << "/" << c.field;
      EXPECT_EQ(length, 0);
    } else {
      // A fatal check, since the text comparison below needs a real pointer.
      ASSERT_NE(text, nullptr) << c.type << "/" << c.field;
      EXPECT_STREQ(text, c.text);
      EXPECT_EQ(length, static_cast<int32_t>(std::strlen(c.text)));
    }
  }
  // A null record is refused like an absent field, with the length set back to 0.
  int32_t length = 3;
  EXPECT_EQ(parse.GetASCIIData(nullptr, QAR_RT_Image, QAR_F_Name, length, 0), nullptr);
  EXPECT_EQ(length, 0);
}

TEST(QarAccess, BinaryValues) {
  CQarRecParse parse;
  // Result and value are separate answers. "restricted" and the unknown mode "polynomial 3" return
  // 1 with all bits set, while an encryption key of 0 counts as absent and returns 0 with the same
  // bits. Four letters are packed with the first in the highest byte, so NASC is 0x4E415343, and
  // district -3 is kept in two's complement as 0xFFFFFFFD. For insets the value is their number,
  // 2.
  struct Case {
    const char* body;
    QARRecType type;
    QARFieldType field;
    int32_t result;
    uint32_t value;
  };
  // clang-format off
  const Case cases[] = {
      {"projection ref-mode=Inverse\n",      QAR_RT_Projection, QAR_F_Kind, 1, 1},
      {"projection ref-mode=POLYNOMIAL\n",   QAR_RT_Projection, QAR_F_Kind, 1, 0},
      {"projection ref-mode=\"polynomial 3\"\n", QAR_RT_Projection, QAR_F_Kind, 1, 0xFFFFFFFFu},
      {"projection datum-code='NASC'\n",     QAR_RT_Projection, QAR_F_QarFile, 1, 0x4E415343u},
      {"restricted\n",                       QAR_RT_Restricted, QAR_F_Name, 1, 0xFFFFFFFFu},
      {"privileges value=15\n",              QAR_RT_Privileges, QAR_F_Name, 0, 0xFFFFFFFFu},
      {"privileges value=15\n",              QAR_RT_Privileges, QAR_F_Privileges, 1, 15},
      {"image width=10, height=20\n",        QAR_RT_Image, QAR_F_Number, 1, 20},
      {"coast-guard district=-3\n",          QAR_RT_CoastGuard, QAR_F_Name, 1, 0xFFFFFFFDu},
      {"inset name=a\ninset name=b\n",       QAR_RT_Inset, QAR_F_Name, 1, 2},
      {"encryption-key value=0\n",           QAR_RT_EncryptionKey, QAR_F_Name, 0, 0xFFFFFFFFu},
      {"encryption-key value=77\n",          QAR_RT_EncryptionKey, QAR_F_Name, 1, 77},
      {"",                                   QAR_RT_Status, QAR_F_Name, 1, 0},
      {"image width=10\n",                   QAR_RT_Panel, QAR_F_Name, 0, 0xFFFFFFFFu},  // types below 2
  };
  // clang-format on
  for (const Case& c : cases) {
    _QARHeaderRec rec = Parse(c.body);
    // No case expects 12345, so a call that leaves the output alone fails.
    uint32_t value = 12345;
    EXPECT_EQ(parse.GetBinaryVal(&rec, c.type, c.field, value, 0), c.result) << c.body;
    EXPECT_EQ(value, c.value) << c.body;
  }
  // The status type gives 1 for a parsed record even if its body is empty, but a null record still
  // gives 0.
  uint32_t value = 0;
  EXPECT_EQ(parse.GetBinaryVal(nullptr, QAR_RT_Status, QAR_F_Name, value, 0), 0);
}

TEST(QarAccess, RealValues) {
  _QARHeaderRec rec = Parse(
      "magnetic-variation variation=-14.5, annual-change=0.1\n"
      "datum-shift lat=1.5, lon=-2.5\n"
      "boundary-point n=2, lat=41, lon=-70\n"
      "geometry grid-interval=0.5, chart-angle=3\n");
  CQarRecParse parse;
  double v = 0.0;
  // Field 40 has no element in this record type, yet the call returns 1. Only the marker value
  // -1e-48 tells that nothing was read, so callers can't go by the result alone.
  EXPECT_EQ(parse.GetRealVal(&rec, QAR_RT_MagneticVariation, static_cast<QARFieldType>(40), v, 0), 1);
  EXPECT_EQ(v, -1e-48);
  EXPECT_EQ(parse.GetRealVal(&rec, QAR_RT_MagneticVariation, QAR_F_Variation, v, 0), 1);
  EXPECT_EQ(v, -14.5);
  EXPECT_EQ(parse.GetRealVal(&rec, QAR_RT_DatumShift, QAR_F_LonShift, v, 0), 1);
  EXPECT_EQ(v, -2.5);
  // The n of a record counts from 1 and the index from 0: the point with n=2 is in slot 1, and
  // slot 0 stays empty.
  EXPECT_EQ(parse.GetRealVal(&rec, QAR_RT_BoundaryPoint, QAR_F_Lat, v, 0), 0);  // empty slot
  EXPECT_EQ(parse.GetRealVal(&rec, QAR_RT_BoundaryPoint, QAR_F_Lon, v, 1), 1);
  EXPECT_EQ(v, -70.0);
  // The code that gives the projection name as text gives the grid interval as a real number, so
  // the accessor matters as much as the field.
  EXPECT_EQ(parse.GetRealVal(&rec, QAR_RT_Geometry, QAR_F_ProjectionName, v, 0), 1);
  EXPECT_EQ(v, 0.5);
  // For an unserved type the result is 0 and the marker value replaces the 0.5 left from the call
  // before.
  EXPECT_EQ(parse.GetRealVal(&rec, QAR_RT_Compression, QAR_F_Name, v, 0), 0);  // beyond type 28
  EXPECT_EQ(v, -1e-48);

  // Shifts listed as withheld do not read.
  _QARHeaderRec withheld = Parse("datum-shift lat=1.5, lon=-2.5, withheld=1\n");
  EXPECT_EQ(parse.GetRealVal(&withheld, QAR_RT_DatumShift, QAR_F_LatShift, v, 0), 0);
}

TEST(QarAccess, ListCounts) {
  CQarRecParse parse;
  // The last argument returns the highest filled slot, counted from 0. It starts at 7 to show that
  // an empty list sets it to -1.
  int32_t last = 7;
  _QARHeaderRec none = Parse("");
  EXPECT_EQ(parse.GetRecordCount(&none, QAR_RT_PaletteDay, last), 0);
  EXPECT_EQ(last, -1);

  _QARHeaderRec rec = Parse(
      "colour palette=day, index=1, red=1\ncolour palette=day, index=4, red=1\ncolour palette=day, index=9, red=1\n"
      "ref-point n=2, x=1\nref-point n=6, x=2\n"
      "projection datum-code=1\n"
      "inset name=a\ninset name=b\ninset name=c\n"
      "colour-use index=3, pixels=10\ncolour-use index=200, pixels=1\ncolour-use index=201, pixels=0\n");
  EXPECT_EQ(parse.GetRecordCount(&rec, QAR_RT_PaletteDay, last), 4);  // three colours and entry 0
  EXPECT_EQ(last, 9);
  // Count and last slot differ when a list has gaps: n=2 and n=6 fill slots 1 and 5, which makes 2
  // records and a last slot of 5.
  EXPECT_EQ(parse.GetRecordCount(&rec, QAR_RT_RefPoint, last), 2);
  EXPECT_EQ(last, 5);
  // The size covers the filled records only, 2 x 32 = 64 bytes, and not the gaps up to the last
  // slot.
  EXPECT_EQ(parse.GetRecordBytes(&rec, QAR_RT_RefPoint), 64);
  EXPECT_EQ(parse.GetRecordBytes(&rec, QAR_RT_Notice), 0);
  EXPECT_EQ(parse.GetRecordCount(&rec, QAR_RT_Projection, last), 1);
  EXPECT_EQ(last, 0);
  EXPECT_EQ(parse.GetRecordCount(&rec, QAR_RT_Inset, last), 3);
  EXPECT_EQ(parse.GetRecordCount(&rec, QAR_RT_Image, last), 0);
  // The highest index counts even when it has no pixels: 201 wins over 200 although its pixel
  // count is 0. A record without colours gives 0.
  EXPECT_EQ(parse.GetHighestColourIndex(&rec), 201);
  EXPECT_EQ(parse.GetHighestColourIndex(&none), 0);
}

TEST(QarAccess, ResidualsAreCountedOverTheReferencePointList) {
  // In the first case the third residual lies behind the two reference points and isn't counted.
  // In the second, residual 2 counts although there is no reference point 2, while residual 4 lies
  // too far out. Without reference points no residual counts at all.
  const struct {
    const char* text;
    int32_t count, last;
  } cases[] = {
      {"ref-point n=1, x=1\nref-point n=2, x=2\nresidual n=1, x=0.5\nresidual n=2, x=0.5\nresidual n=3, x=0.5\n", 2,
       1},
      {"ref-point n=1, x=1\nref-point n=3, x=3\nresidual n=2, x=0.5\nresidual n=4, x=0.5\n", 1, 1},
      {"residual n=1, x=0.5\n", 0, -1},
  };
  CQarRecParse parse;
  for (const auto& c : cases) {
    _QARHeaderRec rec = Parse(c.text);
    int32_t last = 7;
    EXPECT_EQ(parse.GetRecordCount(&rec, QAR_RT_Residual, last), c.count) << c.text;
    EXPECT_EQ(last, c.last) << c.text;
    EXPECT_EQ(parse.GetRecordBytes(&rec, QAR_RT_Residual), 32 * c.count) << c.text;
  }
}

TEST(QarAccess, PresenceInUpdateParts) {
  // The second argument replaces the default header line, since the record must be an update for
  // the revise, delete and add prefixes to have parts to go into. A deleted type counts as present
  // too.
  _QARHeaderRec update = Parse(
      "changed-block-count value=1\n"
      "revise ref-point n=1, x=1\n"
      "delete magnetic-variation\n"
      "add colour palette=dusk, index=2, red=3\n",
      "qar-header format=1, level=raster, kind=update\n");
  CQarRecParse parse;
  EXPECT_EQ(parse.IsTypeInUpdateParts(&update, QAR_RT_RefPoint), 1);
  EXPECT_EQ(parse.IsTypeInUpdateParts(&update, QAR_RT_MagneticVariation), 1);
  EXPECT_EQ(parse.IsTypeInUpdateParts(&update, QAR_RT_PaletteDusk), 1);
  EXPECT_EQ(parse.IsTypeInUpdateParts(&update, QAR_RT_ChangedBlockCount), 0);  // the update's own, no part
  EXPECT_EQ(parse.IsTypeInUpdateParts(&update, QAR_RT_BoundaryPoint), 0);
  EXPECT_NE(QAR_GetUpdatePart(&update, QAR_PART_REVISE), nullptr);
  EXPECT_EQ(QAR_GetUpdatePart(&update, 3), nullptr);
}

TEST(QarAccess, ChartKinds) {
  struct Case {
    const char* text;
    int32_t kind;
  };
  // Case is ignored but the whole word must match, so "BASE" is 1 and "BASES" is 0. Null and empty
  // text give 0 as well.
  for (Case c : {Case{"inset", 2}, Case{"BASE", 1}, Case{"Graphic", 5}, Case{"extension", 4}, Case{"INDEX", 3},
                 Case{"continuation", 6}, Case{"plan", 7}, Case{"Department", 8}, Case{"compartment", 9},
                 Case{"BASES", 0}, Case{"", 0}}) {
    EXPECT_EQ(CQarRecParse::GetChartKind(c.text), c.kind) << c.text;
  }
  EXPECT_EQ(CQarRecParse::GetChartKind(nullptr), 0);
}

TEST(QarStatus, MessagesOfTheLastStatus) {
  struct Case {
    int32_t status;
    const char* text;
  };
  // Some statuses share a message: -100 and -10 both report a bad parameter, and -9 and -37 both
  // report a patch file that doesn't suit a base chart. The text therefore can't be turned back
  // into the status.
  for (Case c :
       {Case{0, "No Error"}, Case{-100, "User entered param is invalid/NULL"},
        Case{-10, "User entered param is invalid/NULL"}, Case{-9, "Patch file NOT valid for BASE chart"},
        Case{-37, "Patch file NOT valid for BASE chart"}, Case{-4, "Parsing Error: Incorrect Knn Record Sequence"},
        Case{-11, "Too few reference points for a small-scale chart"}}) {
    vl::setQarParsingStatus(c.status);
    EXPECT_EQ(GetQARParsingStatus(), c.status);
    EXPECT_STREQ(GetQARStatusMsg(), c.text);
  }
  // The status stays set between calls, so it is put back to 0 for the tests that follow.
  vl::setQarParsingStatus(0);
}

TEST(QarSettings, TileSizeAndFlagsReturnThePreviousValue) {
  // Each setter returns the value it replaces. The test relies on a tile size of 320 by 240 at the
  // start and restores it at the end, because the settings outlast the test.
  EXPECT_EQ(SetNVXTileWidth(512), 320);
  EXPECT_EQ(GetNVXTileWidth(), 512);
  // Tile addressing without a header or tile size follows the QAR tile size.
  EXPECT_EQ(GetTileAddr(nullptr, -1, -1, 1030, 500), (2u << 16) | 2u);
  EXPECT_EQ(SetNVXTileWidth(320), 512);
  EXPECT_EQ(SetNVXTileHeight(100), 240);
  EXPECT_EQ(SetNVXTileHeight(240), 100);
  EXPECT_EQ(SetQarFlags(5), 0);
  EXPECT_EQ(vl::qarFlags(), 5);
  EXPECT_EQ(SetQarFlags(0), 5);
}

class QarPool : public ::testing::Test {
 protected:
  // The pool outlives the test object. Releasing all six cells, whose codes are powers of two,
  // keeps a cell that one test left in use from looking taken to the next.
  void TearDown() override {
    for (int32_t code : {1, 2, 4, 8, 16, 32}) SDKN_Release_QAR_HeaderMem(code);
  }
};

TEST_F(QarPool, CellsHandOutOnceUntilCleared) {
  // The code is both input and output: it names the wanted cell and returns unchanged if that
  // cell's block was handed out. If the cell is taken, the caller gets a loose block and the code
  // becomes -1, which must be passed along when the block is given back.
  int32_t code = 2;
  _QARHeaderRec* first = SDKN_Get_QAR_HeaderMem(code);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(code, 2);
  int32_t again = 2;
  _QARHeaderRec* second = SDKN_Get_QAR_HeaderMem(again);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(again, -1);
  EXPECT_EQ(SDKN_Clear_QAR_HeaderMem(again, second), 1);  // freed: it is no cell's

  const std::string text = "qar-header format=1, level=chart, kind=base\ntitle name=x\n";
  ASSERT_EQ(QAR_ParseHeaderText(first, text.data(), text.size()), 0);
  EXPECT_EQ(SDKN_Clear_QAR_HeaderMem(2, first), 1);  // closed, emptied, reusable
  // The record may still be read after clearing because the cell keeps its memory, and the next
  // request for cell 2 returns the same pointer.
  EXPECT_EQ(first->title.present, 0);
  EXPECT_EQ(first->source, 0u);
  int32_t reuse = 2;
  EXPECT_EQ(SDKN_Get_QAR_HeaderMem(reuse), first);
  EXPECT_EQ(reuse, 2);

  // 3 is no cell code, so there is no loose block either: the result is null, the code becomes -1,
  // and clearing under such a code returns 0.
  int32_t bad = 3;
  EXPECT_EQ(SDKN_Get_QAR_HeaderMem(bad), nullptr);
  EXPECT_EQ(bad, -1);
  EXPECT_EQ(SDKN_Clear_QAR_HeaderMem(3, first), 0);
  EXPECT_EQ(SDKN_Clear_QAR_HeaderMem(2, nullptr), 1);
  // A pointer with all bits set gets the same answer as a null one: 1, with nothing to clear.
  EXPECT_EQ(SDKN_Clear_QAR_HeaderMem(2, reinterpret_cast<_QARHeaderRec*>(~uintptr_t{0})), 1);
}

TEST_F(QarPool, ReassignSwapAndBailOut) {
  int32_t code = 16;
  _QARHeaderRec* temp = SDKN_Get_QAR_HeaderMem(code);
  _QARHeaderRec* moved = QAR_NewRecord();
  // The first call makes cell 16 hold the new record and reports a change. Repeating it with the
  // same record changes nothing and returns 0, as does 5, which is no cell code.
  EXPECT_EQ(SDKN_CheckReassigned_QAR_HeaderMem(16, moved), 1);
  EXPECT_EQ(SDKN_CheckReassigned_QAR_HeaderMem(16, moved), 0);
  EXPECT_EQ(SDKN_CheckReassigned_QAR_HeaderMem(5, moved), 0);
  QAR_FreeRecord(temp);  // no longer the cell's

  int32_t one = 1;
  _QARHeaderRec* held = SDKN_Get_QAR_HeaderMem(one);
  const std::string text = "qar-header format=1, level=chart, kind=base\ntitle name=x\n";
  ASSERT_EQ(QAR_ParseHeaderText(moved, text.data(), text.size()), 0);
  // Cell 1 and the temporary cell 16 exchange their blocks, so a record parsed on the side takes
  // the place of the old one.
  EXPECT_EQ(SDKN_Swap_QAR_TmpHeaderMem(1), 1);
  // Cell 1 now holds the parsed block; the temporary cell got the old one, cleared.
  int32_t again = 1;
  _QARHeaderRec* other = SDKN_Get_QAR_HeaderMem(again);
  EXPECT_EQ(again, -1);  // cell 1 is still in use
  QAR_FreeRecord(other);
  EXPECT_EQ(moved->title.present, 1);
  int32_t tempCode = 16;
  // The old block of cell 1 is handed out from cell 16, so the swap also left the temporary cell
  // free for use.
  EXPECT_EQ(SDKN_Get_QAR_HeaderMem(tempCode), held);
  // The temporary cell can't be swapped with itself.
  EXPECT_EQ(SDKN_Swap_QAR_TmpHeaderMem(16), 0);

  // Closing returns 1 only while there is something to close, so the second call gives 0.
  EXPECT_EQ(SDKN_QAR_Close(moved), 1);
  EXPECT_EQ(SDKN_QAR_Close(moved), 0);
  _QARHeaderRec* loose = QAR_NewRecord();
  // The arguments are pairs of record and cell code, and null records are allowed. The loose block
  // goes in with -1 and must not be touched afterwards.
  EXPECT_EQ(SDKN_QAR_BailOut(moved, 1, loose, -1, nullptr, 2, nullptr, 4), 1);
  EXPECT_EQ(moved->title.present, 0);  // held by cell 1: emptied, not freed
}

// A version-3 header block holding an embedded base header, a row-block table and a palette.
class QarHeaders : public ::testing::Test {
 protected:
  static constexpr int32_t kSize = 4096;
  void SetUp() override {
    // Both headers live in one allocation because the links between them are offsets and not
    // pointers. Freeing the block at the end therefore covers them both.
    block_ = static_cast<unsigned char*>(AllocateVelmoraTmpMem(kSize, 8));
    ASSERT_NE(block_, nullptr);
    header_ = reinterpret_cast<VelmoraPrivHeaders*>(block_);
    base_ = reinterpret_cast<VelmoraPrivHeaders*>(block_ + kBaseAt);
    InitVLHeader(header_, 3);
    InitVLHeader(base_, 3);
    uint32_t rows[2] = {11, 22};
    std::memcpy(block_ + kTableAt, rows, sizeof rows);
    VLPaletteHead head{VL_PALETTE_VERSION, 3};
    std::memcpy(block_ + kPaletteAt, &head, sizeof head);
  }
  void TearDown() override { FreeVelmoraHeaderMem(block_); }
  // Kept out of SetUp so that tests can first check a header without a base.
  void LinkBase() { header_->V3.BaseHeader = kBaseAt; }

  // Offsets from the start of the block. 1200 is a multiple of 8, which keeps the doubles of the
  // base header aligned, and the table ends at 2408, before the palette at 2500.
  static constexpr uint32_t kBaseAt = 1200;
  static constexpr uint32_t kTableAt = 2400;
  static constexpr uint32_t kPaletteAt = 2500;
  unsigned char* block_ = nullptr;
  VelmoraPrivHeaders* header_ = nullptr;
  VelmoraPrivHeaders* base_ = nullptr;
};

TEST_F(QarHeaders, BaseAndAppropriateHeader) {
  // A version-3 header without a linked base counts as its own base.
  EXPECT_EQ(SDKN_GetBaseHdr(header_), header_);
  LinkBase();
  // Display version 0 selects the base header, while 2 selects the header itself.
  header_->V3.DisplayVersion = 0;
  EXPECT_EQ(SDKN_GetBaseHdr(header_), base_);
  EXPECT_EQ(SDKN_GetAppropriateHdr(header_), base_);
  header_->V3.DisplayVersion = 2;
  EXPECT_EQ(SDKN_GetAppropriateHdr(header_), header_);
  header_->V3.BaseHeader = kSize - 10;  // the base would not fit in the block
  EXPECT_EQ(SDKN_GetBaseHdr(header_), header_);

  // A version-2 header gives null here and not itself, so callers must check the result.
  VelmoraPrivHeaders v2{};
  InitVLHeader(&v2, 2);
  EXPECT_EQ(SDKN_GetBaseHdr(&v2), nullptr);
  EXPECT_EQ(SDKN_GetAppropriateHdr(nullptr), nullptr);
}

TEST_F(QarHeaders, IndexTablesOfBaseAndUpdate) {
  EXPECT_EQ(SDKN_GetStripPtrs(header_), nullptr);
  header_->V3.StripPatchTable = kTableAt;
  EXPECT_EQ(SDKN_GetStripPtrs(header_), reinterpret_cast<uint32_t*>(block_ + kTableAt));
  EXPECT_EQ(SDKN_GetPatchPtrs(header_), nullptr);  // no base header of its own
  LinkBase();
  // 2400 - 1200 + 4 = 1204 from the base is 2404 in the block, the second table entry. The 4 keeps
  // the two tables apart, so the checks below can tell which header was used.
  base_->V3.StripPatchTable = kTableAt - kBaseAt + 4;  // the base's own offsets count from the base
  EXPECT_EQ(SDKN_GetStripPtrs(header_), reinterpret_cast<uint32_t*>(block_ + kTableAt + 4));
  EXPECT_EQ(SDKN_GetPatchPtrs(header_), reinterpret_cast<uint32_t*>(block_ + kTableAt));
}

TEST_F(QarHeaders, PalettesAndPixelSizes) {
  int32_t count = -1;
  header_->V3.DisplayVersion = 0;
  EXPECT_EQ(SDKN_GetPalette(header_, 4, count), nullptr);
  EXPECT_EQ(count, 0);
  header_->V3.DisplayVersion = 1;
  header_->V3.PalettePRG = kPaletteAt;  // "which" 4 is field 19
  // The pointer leads to the palette's head and not to its first colour; the count of 3 comes from
  // that head.
  EXPECT_EQ(SDKN_GetPalette(header_, 4, count), block_ + kPaletteAt);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(SDKN_GetPalette(header_, 8, count), nullptr);

  LinkBase();
  // One call sets the pixel size in both the header and its linked base and returns the size. A
  // size of 0 or a null header gives -1.
  EXPECT_EQ(TIF_SetPixelSizes(header_, 8), 8);
  EXPECT_EQ(header_->V3.DIBbits, 8);
  EXPECT_EQ(base_->V3.DIBbits, 8);
  EXPECT_EQ(TIF_SetPixelSizes(header_, 0), -1);
  EXPECT_EQ(TIF_SetPixelSizes(nullptr, 8), -1);
}

}  // namespace
