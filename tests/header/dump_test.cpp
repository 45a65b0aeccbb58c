// The header dump: lines of every mode checked against golden files, the spot checks of single
// lines, the manager dumps and dumps of headers whose references leave their block.
#include <tiff60vl/frame.h>
#include <tiff60vl/header.h>

#include "header/dump_parts.h"
#include "header/dump_tables.h"
#include "header_fixture.h"
#include "test_headers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using vltest::HeaderBlock;

// Dumps a header as it lies in memory. The 0 and -1 stand where the stored-form test passes the
// block's size and 0, so a header with stored references must not go through this helper.
std::string Dump(VelmoraPrivHeaders* header, int mode, VelmoraPrivHeaders* printModes = nullptr,
                 int defaultPrintMode = 1) {
  std::string text;
  vl::DumpHeaderText(header, mode, 0, -1, printModes, defaultPrintMode, text);
  return text;
}

bool Has(const std::string& text, const std::string& piece) {
  return text.find(piece) != std::string::npos;
}

// Matches the layout of a point in the header block, four doubles or 32 bytes, because AddPoints
// copies the array as raw bytes. Changing the order or type of a member changes what the dump
// reads.
struct Point {
  double lat, lon, y, x;
};

// Sets the count and the list reference together, since the dump takes the length of the list from
// the count field. The count is stored in 16 bits, which limits a list to 32767 points.
void AddPoints(HeaderBlock& h, VLField countField, VLField listField, const std::vector<Point>& points) {
  SetShortVLField(h.header(), countField, static_cast<int16_t>(points.size()));
  h.Ref(listField, h.AddBytes(points.data(), points.size() * sizeof(Point)));
}

// Sets what both rich headers share. The setters' results are not checked, so a field that a
// version lacks would be left out without notice, and only the dump would tell.
void FillCommon(HeaderBlock& h) {
  VelmoraPrivHeaders* p = h.header();
  SetULongVLField(p, VLF_SrcFmt, 1);
  SetLongVLField(p, VLF_Width, 2000);
  SetLongVLField(p, VLF_Height, 1500);
  SetLongVLField(p, VLF_TileWidth, 1000);
  SetLongVLField(p, VLF_TileHeight, 1000);
  SetLongVLField(p, VLF_ChartScale, 40000);
  SetFloatVLField(p, VLF_ResX, 254.0f);
  SetFloatVLField(p, VLF_ResY, 254.0f);
  SetFloatVLField(p, VLF_AreaResX, 4.0f);
  SetFloatVLField(p, VLF_AreaResY, 4.5f);
  SetShortVLField(p, VLF_MaxColors, 256);
  SetShortVLField(p, VLF_ActualColors, 5);
  h.Ref(VLF_Palette, h.AddPalette(5));
  SetLongVLField(p, VLF_AltUnit, 2);
  h.SetText(VLF_AltUnitName, "Feet");
  h.SetText(VLF_DepthUnitName, "Fathoms");
  h.SetText(VLF_DatumName, "North American 1983");
  h.SetText(VLF_ProjectionName, "Mercator");
  h.SetText(VLF_StatePlane, "NY East");
  h.SetText(VLF_ChartName, "Harbour Approaches");
  h.SetText(VLF_ChartNumber, "12345");
  h.SetText(VLF_FileName, "12345_1");
  h.SetText(VLF_FileExt, "tif");
  h.SetText(VLF_EditionDate, "2006-11-02");
  SetLongVLField(p, VLF_UTMGrid, 18);
  SetDoubleVLField(p, VLF_PrimaryParallel, 40.5);
  SetDoubleVLField(p, VLF_MagVar, -13.25);
  SetShortVLField(p, VLF_YrEst, 2005);
  SetFloatVLField(p, VLF_LatInterval, 0.5f);
  SetShortVLField(p, VLF_EditionNum, 7);
  AddPoints(h, VLF_NumNavBoundaries, VLF_NavBoundaries, {{40.75, -74.0, 0, 0}, {40.5, -73.5, 1500, 2000}});
  // The third point, zero but for a Y of 5e-31, is the odd one that PalettePointsAndSections
  // expects to be reported as a bad value.
  AddPoints(h, VLF_NumRefPoints, VLF_RefPoints,
            {{41.5, -73.25, 10, 20}, {40.25, -74.125, 1490, 1990}, {0, 0, 5e-31, 0}});
  // The degree is a 32-bit value at offset 0 and the coefficients are doubles from offset 8. In
  // version 3 the structure starts at 532, so the doubles begin at 540, which is no multiple of 8,
  // and memcpy avoids a misaligned store.
  unsigned char* geo = GetVLField(p, VLF_GeoStruct);
  const int32_t degree = 1;
  std::memcpy(geo, &degree, 4);
  // Degree 1 goes with three coefficients. The last one is too small for the seven decimals of the
  // dump and appears there as 0.0000000.
  const double c[3] = {40.75, -0.000125, 1.5e-9};
  std::memcpy(geo + 8, c, sizeof c);
}

std::unique_ptr<HeaderBlock> RichV2() {
  auto h = std::make_unique<HeaderBlock>(2);
  FillCommon(*h);
  SetLongVLField(h->header(), VLF_Datum, 12);
  // Kind 0, then the length of the block: 28 bytes of head plus 12 for the file name, whose 10
  // letters and end byte are rounded up to an even size, make 40.
  int32_t head[7] = {0, 40};
  const uint32_t xinfo = h->AddBytes(head, sizeof head);
  const uint32_t file = h->AddText("colors.hix");
  // References inside the extended block count from its own start, so the header offset of the
  // text is reduced by xinfo. The reference to the block itself, set next, counts from the header.
  h->Put<uint32_t>(xinfo + 8, file - xinfo);
  h->Ref(VLF_ExtendedInfo, xinfo);
  h->Put<int32_t>(280, 75);
  return h;
}

// Builds the version 3 header with one example or more of the record lists. Records are appended
// first and their offsets then stored in the list fields. A text must be in the block before a
// record can refer to it, hence the texts t1 to t3 at the start of the lists.
std::unique_ptr<HeaderBlock> RichV3() {
  auto h = std::make_unique<HeaderBlock>(3);
  HeaderBlock& b = *h;
  FillCommon(b);
  VelmoraPrivHeaders* p = b.header();
  SetULongVLField(p, VLF_Datum, 0x4E413833u);  // "NA83"
  b.SetText(VLF_DatumShortName, "NAD83");
  SetULongVLField(p, VLF_Projection, 0x4D455243u);  // "MERC"
  SetULongVLField(p, VLF_StatePlaneCode, 0x4E594500u);
  b.Ref(VLF_PaletteNGT, b.AddPalette(2));
  b.SetText(VLF_Edition, "7th");
  // The field holds two 16-bit halves. On a little-endian machine the 1 comes first in memory, at
  // the offset that VLF_BaseVersionMajor shares with VLF_BaseVersion, and the 2 follows.
  SetLongVLField(p, VLF_BaseVersion, 0x00020001);
  SetLongVLField(p, VLF_SrcVersion, 1);
  SetLongVLField(p, VLF_SrcFileVersion, 0x00040003);

  // Two agency records, one note, one link, one patch rectangle of two tiles, patched tiles, a cache record.
  const uint32_t t1 = b.AddText("NOAA"), t2 = b.AddText("2006-10-01"), t3 = b.AddText("N-42");
  // Six words make a record: agency, correction date, notice, clearance date, notice and district.
  // The second record has the shared empty text as its correction date, which ManagerDumps expects
  // to print as nothing.
  uint32_t agency[12] = {t1, t2, t3, t2, t3, 5, t1, VL_EMPTY_TEXT_REF, t3, t2, t3, 1};
  SetShortVLField(p, VLF_AgencyCount, 2);
  b.Ref(VLF_AgencyList, b.AddBytes(agency, sizeof agency));
  // The 44 bytes are six words up to 24, the mode up to 28 and eight 16-bit corners.
  unsigned char note[44] = {};
  const uint32_t noteRefs[6] = {t1, t3, 4, t2, t1, t3};
  std::memcpy(note, noteRefs, sizeof noteRefs);
  const int32_t noteMode = 3;
  std::memcpy(note + 24, &noteMode, 4);
  const int16_t corners[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  std::memcpy(note + 28, corners, sizeof corners);
  SetShortVLField(p, VLF_NOTECount, 1);
  b.Ref(VLF_NOTEList, b.AddBytes(note, sizeof note));
  // Eight words fill the first 32 bytes and the mode follows at 32. The last four bytes of the
  // record stay 0.
  unsigned char link[40] = {};
  const uint32_t linkRefs[8] = {t1, t3, 4, t1, t3, 4, t2, t1};
  std::memcpy(link, linkRefs, sizeof linkRefs);
  std::memcpy(link + 32, &noteMode, 4);
  SetShortVLField(p, VLF_LINKCount, 1);
  b.Ref(VLF_LINKList, b.AddBytes(link, sizeof link));
  const int16_t tiles[4] = {1, 0, 1, 1};
  const uint32_t tileList = b.AddBytes(tiles, sizeof tiles);
  // Five 16-bit values take 10 bytes, so the tile list reference lands at offset 10, which is not
  // aligned for 32 bits. With tiles of 1000 pixels, columns 1000 to 1999 and rows 0 to 1499 touch
  // tiles {1,0} and {1,1}, the two listed above.
  unsigned char rect[14] = {};
  const int16_t bounds[5] = {1000, 0, 1999, 1499, 2};
  std::memcpy(rect, bounds, sizeof bounds);
  std::memcpy(rect + 10, &tileList, 4);
  SetShortVLField(p, VLF_PatchRectCount, 1);
  b.Ref(VLF_PatchRectList, b.AddBytes(rect, sizeof rect));
  // An entry is the index of a patched tile record, or -1 for a tile without one. There are 2000 /
  // 1000 + 1 = 3 columns and 1500 / 1000 + 1 = 2 rows, so the second entry, column 1 of row 0,
  // leads to record 0.
  const int16_t map[6] = {-1, 0, -1, -1, 1, -1};  // 3 x 2 tiles: the image width is a multiple of the tile width
  b.Ref(VLF_PatchdTileMap, b.AddBytes(map, sizeof map));
  // A record is column, row, number of used slots and then the slots, so its width depends on
  // VLF_PatchdTileArraySlots: 6 + 2 * 2 = 10 bytes. The second record uses one slot, and its
  // trailing 0 must not be printed.
  const uint16_t records[2][5] = {{1, 0, 2, 7, 9}, {1, 1, 1, 8, 0}};
  SetShortVLField(p, VLF_PatchdTileCount, 2);
  SetShortVLField(p, VLF_PatchdTileArraySlots, 2);
  b.Ref(VLF_PatchdTileList, b.AddBytes(records, sizeof records));
  const uint32_t cache[2] = {t3, 9};
  SetShortVLField(p, VLF_ChartInfoCacheCount, 1);
  b.Ref(VLF_ChartInfoCacheList, b.AddBytes(cache, sizeof cache));

  // A photo block: head, its texts and two feature types, all counted from the block's start.
  int32_t photo[15] = {1, 0};
  const uint32_t xinfo = b.AddBytes(photo, sizeof photo);
  const uint32_t caption = b.AddText("Lighthouse at dawn");
  const int32_t types[2] = {28, 40};
  const uint32_t typeList = b.AddBytes(types, sizeof types);
  // The length can be taken only now that the caption and the type list are in. Anything appended
  // before this line counts as part of the photo block.
  b.Put<uint32_t>(xinfo + 4, b.end() - xinfo);
  b.Put<uint32_t>(xinfo + 36, caption - xinfo);
  // The empty text is a marker and not an offset, so xinfo is not subtracted from it.
  b.Put<uint32_t>(xinfo + 28, VL_EMPTY_TEXT_REF);
  b.Put<int32_t>(xinfo + 48, 2);
  b.Put<uint32_t>(xinfo + 52, typeList - xinfo);
  b.Ref(VLF_ExtendedInfo, xinfo);
  // Must stay the last step, because b.end() grows with whatever is added to the block.
  SetLongVLField(p, VLF_StaticHdSize, static_cast<int32_t>(b.end()));
  return h;
}

std::string ReadFile(const std::string& path) {
  // Binary mode keeps the CR LF pairs of the dump. A file that cannot be opened reads as an empty
  // string, so a missing golden file shows up as a mismatch.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Golden dumps were made once by this code and read line by line against the system's formats.
// TIFF60VL_UPDATE_GOLDEN=1 writes them anew.
void ExpectGolden(const std::string& text, const std::string& name) {
  const std::string path = std::string(TIFF60VL_TEST_DATA) + "/golden/" + name;
  // Only the presence of the variable counts, so even a value of 0 rewrites the files. Such a run
  // compares nothing.
  if (std::getenv("TIFF60VL_UPDATE_GOLDEN")) {
    std::ofstream(path, std::ios::binary) << text;
    return;
  }
  EXPECT_EQ(text, ReadFile(path)) << path;
}

TEST(HeaderDump, GoldenDumpsOfBothVersionsInEveryMode) {
  const auto v2 = RichV2();
  const auto v3 = RichV3();
  for (int mode : {0, 1, 2}) {
    ExpectGolden(Dump(v2->header(), mode), "header_v2_mode" + std::to_string(mode) + ".txt");
    ExpectGolden(Dump(v3->header(), mode), "header_v3_mode" + std::to_string(mode) + ".txt");
  }
}

TEST(HeaderDump, FreshVersion3Overview) {
  HeaderBlock h(3);
  const std::string text = Dump(h.header(), 0);
  EXPECT_TRUE(Has(text, "\r\n Version: 3:0; SrcFmt: 0 (Unspecified Format)"));
  // Codes are printed as letters and as a number. A fresh header holds 0x5A5A5A00 here, which is
  // 1515870720 or "ZZZ", and 0x5A5A0000 below, which is 1515847680 or "ZZ".
  EXPECT_TRUE(Has(text, "/ZZZ(1515870720)/"));
  EXPECT_TRUE(Has(text, "/ZZ(1515847680)/"));
  EXPECT_FALSE(Has(text, "UTM_Grid"));
  EXPECT_FALSE(Has(text, "AltUnit/Name"));
  EXPECT_TRUE(Has(text, "\r\n  DatumIndx/WhiteValIndx/JPEGQuality: -1/-1/0"));
  EXPECT_EQ(text.substr(0, 2), "\r\n");
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");

  HeaderBlock h2(2);
  EXPECT_FALSE(Has(Dump(h2.header(), 1), "AltUnit/Name"));
}

TEST(HeaderDump, PalettePointsAndSections) {
  const auto v2 = RichV2();
  const std::string full = Dump(v2->header(), 1);
  // Four entries go on a line, so the fifth starts a new one.
  EXPECT_TRUE(Has(full,
                  "\r\n  5 PaletteColors (R/G/B/Flag):\r\n"
                  "  0) 0/0/0/0,  1) 1/2/3/0,  2) 2/4/6/0,  3) 3/6/9/0\r\n  4) 4/8/12/0\r\n"));
  EXPECT_TRUE(Has(full, "\r\n  Lat=41.5000, Lon=-73.2500, Y=10.0000, X=20.0000"));
  EXPECT_TRUE(Has(full, "\r\nBad val for RefPt"));
  EXPECT_TRUE(Has(full, "\r\n  Coefficients: Lat Degree = 1\r\n    0) 40.7500000, 1) -0.0001250, 2) 0.0000000\r\n"));
  EXPECT_FALSE(Has(full, "Mgr has"));
  EXPECT_FALSE(Has(Dump(v2->header(), 0), "PaletteColors"));

  // A print-mode record switches parts off: palette slot 0 and coefficients' degree 0.
  HeaderBlock modes(3);
  // The second header serves as a table of print modes: the value in a field's slot is the mode
  // for that part. Zero counts suppress the point lists, while the line with the counts still
  // shows the 2/3 of the dumped header.
  SetShortVLField(modes.header(), VLF_NumNavBoundaries, 0);
  SetShortVLField(modes.header(), VLF_NumRefPoints, 0);
  const std::string quiet = Dump(v2->header(), 1, modes.header(), 1);
  EXPECT_FALSE(Has(quiet, "PaletteColors"));
  EXPECT_FALSE(Has(quiet, "Coefficients"));
  EXPECT_TRUE(Has(quiet, "\r\n  NavBoundaries/RefPts: 2/3"));
  EXPECT_FALSE(Has(quiet, "3 RefPts:"));
  EXPECT_FALSE(Has(Dump(v2->header(), 1, nullptr, 0), "PaletteColors")) << "default print mode 0";
}

TEST(HeaderDump, ExportedEntryPointsAppendToTheCallerBuffer) {
  const auto v3 = RichV3();
  std::vector<char> buffer(200000, '\0');
  std::strcpy(buffer.data(), "before");
  // The text already in the buffer must stay, so the buffer has to hold a terminated string before
  // the call. The result of 3 is no length.
  EXPECT_EQ(PrintVelMoraHeader(v3->header(), 1, 0, -1, buffer.data(), 0x4949), 3);
  EXPECT_EQ(std::string(buffer.data()), "before" + Dump(v3->header(), 1));
  EXPECT_EQ(PrintVLHdrToFile(v3->header(), nullptr, nullptr, 0), 3);
  EXPECT_EQ(PrintVLHdrToFile(v3->header(), nullptr, nullptr, 3), 0) << "no such mode";

  HeaderBlock bad(3);
  // Overwrites the version at offset 0 with one that the dump does not know. Only a line end is
  // written, and the result is 0.
  bad.Put<int16_t>(0, 7);
  std::fill(buffer.begin(), buffer.end(), '\0');
  EXPECT_EQ(PrintVelMoraHeader(bad.header(), 0, 0, -1, buffer.data(), 0x4949), 0);
  EXPECT_STREQ(buffer.data(), "\r\n");

  const std::string whole = Dump(v3->header(), 0);
  char small[16];
  // The result is the length of the whole dump even when the text is cut, as with snprintf. A call
  // with a null buffer and size 0 therefore measures the dump. Here 16 bytes hold 15 characters
  // and the terminator.
  EXPECT_EQ(PrintVLHdrToBuffer(v3->header(), 0, nullptr, 1, small, sizeof small), static_cast<int>(whole.size()));
  EXPECT_EQ(std::string(small), whole.substr(0, 15)) << "cut to the buffer and terminated";
  EXPECT_EQ(PrintVLHdrToBuffer(v3->header(), 0, nullptr, 1, nullptr, 0), static_cast<int>(whole.size()));

  char type[128];
  // The text goes to the caller's buffer or, given null, to a static one that the next such call
  // overwrites. Code 14 is illegal although 16 is valid, so the valid codes are not one unbroken
  // range.
  EXPECT_STREQ(PrintVLType(16, type), "NVX PatchFile Header");
  EXPECT_EQ(PrintVLType(16, type), type);
  EXPECT_STREQ(PrintVLType(14, nullptr), "Illegal Value for Format");
  EXPECT_STREQ(PrintVLType(17, nullptr), "Illegal Value for Format");
  EXPECT_STREQ(PrintVLType(-1, nullptr), "Illegal Value for Format");
  EXPECT_STREQ(PrintVLType(0, nullptr), "Unspecified Format");
  EXPECT_EQ(PrintVLType(0, nullptr), PrintVLType(7, nullptr)) << "one static buffer";

  std::fill(buffer.begin(), buffer.end(), '\0');
  // The function takes the palette itself, so the reference at offset 48 is first resolved against
  // the start of the header. It returns the number of entries.
  EXPECT_EQ(PrintLogicalPalette(v3->bytes() + v3->Get<uint32_t>(48), buffer.data(), nullptr), 5);
  EXPECT_STREQ(buffer.data(), "  0) 0/0/0/0,  1) 1/2/3/0,  2) 2/4/6/0,  3) 3/6/9/0\r\n  4) 4/8/12/0\r\n");
}

TEST(HeaderDump, ManagerDumps) {
  const auto v3 = RichV3();
  std::vector<char> buffer(4096, '\0');
  char* end = nullptr;
  // The result is the number of characters without the terminator, and end is left on the
  // terminator, where a following dump can go on.
  const int written = PrintADNMgr(v3->header3(), buffer.data(), &end);
  const std::string text(buffer.data());
  EXPECT_EQ(written, static_cast<int>(text.size()));
  EXPECT_EQ(end, buffer.data() + written);
  EXPECT_EQ(text.substr(0, 38), "\r\n AgencyMgr has 2 Agency Recs\r\n  Agen");
  EXPECT_TRUE(Has(text,
                  "  Agency REC 2: Agency NOAA: LastCorrectionDate=; & Notice #=N-42\r\n"
                  "   ClearanceDate=2006-10-01; & Notice #=N-42; Coast Guard District=1\r\n"));
  EXPECT_EQ(PrintADNMgr(v3->header3(), nullptr, &end), 0);
  const auto v2 = RichV2();
  // The cast hides a version 2 header behind the version 3 type. The function must look at the
  // version before it touches fields that version 2 does not have.
  EXPECT_EQ(PrintNOTEMgr(reinterpret_cast<PrivateExtendedHeader3*>(v2->header()), buffer.data(), &end), 0);

  std::fill(buffer.begin(), buffer.end(), '\0');
  PrintDisplayTileXRefMgr(v3->header3(), buffer.data(), &end);
  EXPECT_STREQ(buffer.data(),
               "\r\n Display Tile XRef Mgr has 2 updated tiles\r\n  Display Tile Map: 3 X 2 tiles\r\n"
               "-1,0,-1\r\n-1,1,-1\r\n  Display Tile 0 {1,0}: 7,9\r\n  Display Tile 1 {1,1}: 8\r\n");
}

TEST(HeaderDump, ReferencesOutsideTheBlockAreNamedNotRead) {
  const auto v3 = RichV3();
  VelmoraPrivHeaders* p = v3->header();
  // Each reference or count set here makes its data leave the 16384-byte block. The dump must work
  // out the extent before reading and print that in place of the data.
  SetULongVLField(p, VLF_ChartName, 0x7FFFFFF0u);
  // 30000 points of 32 bytes give the 960000 bytes expected below.
  SetShortVLField(p, VLF_NumRefPoints, 30000);
  SetShortVLField(p, VLF_ARECount, 2);
  // 16300 is 0x3fac. Two records take 148 bytes and would end at 16448, past the end of the block.
  SetULongVLField(p, VLF_AREList, 16300);
  // With 30000 slots a record grows to 6 + 60000 bytes, so the two records would need 120012.
  SetShortVLField(p, VLF_PatchdTileArraySlots, 30000);
  const std::string text = Dump(p, 1);
  EXPECT_TRUE(Has(text, "\r\n  ChartName: (outside the header block)"));
  EXPECT_TRUE(Has(text, "\r\n  (RefPts: 960000 bytes at 0X"));
  EXPECT_TRUE(Has(text, "\r\n  (ARE Recs: 148 bytes at 0X3fac not in the 16384-byte header block)"));
  EXPECT_TRUE(Has(text, "(patched tile records: 120012 bytes at 0X"));

  // A stored header shorter than its fixed part prints nothing but the line end.
  std::string stored;
  // Version 3 has a field at offset 1016, so 1000 bytes cannot hold the fixed part.
  EXPECT_EQ(vl::DumpHeaderText(p, 0, 1000, 0, nullptr, 1, stored), 0);
  EXPECT_EQ(stored, "\r\n");
}

}  // namespace

namespace {

// The sample headers of the stored-form tests: every text, record and block kind, a base header.
TEST(HeaderDump, SampleHeadersInMemoryAndStoredDumpAlike) {
  for (int version : {2, 3}) {
    vltest::SampleOptions options;
    options.xinfoKind = VL_XINFO_PHOTO;
    const vltest::HeaderBuilder sample = vltest::sampleHeader(version, options);
    VelmoraPrivHeaders* header = sample.allocate();
    const std::string memory = Dump(header, 1);
    if (version == 3) {
      for (const char* piece :
           {"\r\n  ChartName: outer text 276", "\r\n    Base: Edition Date: base text 312",
            "  Agency REC 2: Agency outer agency 1.0:", "  ARE ", "  NOT ", "  NOTE 2: ID=outer note 1.0;",
            "  LINK 1: ID=outer link 0.0;", "\r\n    KNNRec 0 QARP name/type: outer cache 0.0/",
            " Patch Rect Mgr has 1 patches", " Display Tile XRef Mgr has 1 updated tiles"})
        EXPECT_TRUE(Has(memory, piece)) << piece;
    } else {
      EXPECT_TRUE(Has(memory, "\r\n  ChartName: outer text 208"));
    }

    VLHeaderWrapper wrapper{sample.size(), header, nullptr, {}, nullptr};
    // Converts the references to their stored form in a block of its own. The dump of that block
    // gets the wrapper's size and 0 in place of -1, and has to yield the same text as the header
    // in memory.
    VelmoraPrivHeaders* stored = ConvertVelmoraHeaderReferences(&wrapper, VLCVT_TO_STORED, 0);
    ASSERT_NE(stored, nullptr);
    std::string fromStored;
    vl::DumpHeaderText(stored, 1, static_cast<int>(wrapper.Size), 0, nullptr, 1, fromStored);
    EXPECT_EQ(fromStored, memory) << "version " << version;
    // The conversion leaves the original with the caller, so both blocks have to be freed.
    FreeVelmoraHeaderMem(stored);
    FreeVelmoraHeaderMem(header);
  }
}

}  // namespace

namespace {

// The log routine is a plain function without a context argument, so what it collects has to live
// in globals. The test clears the text before each use.
std::string g_develLog;
int g_develLevel = 0;
void CollectDevelLog(const char* text, int32_t level) {
  g_develLog += text;
  g_develLevel = level;
}

TEST(HeaderDump, DevelopersLogAndLogFileReceiveTheDump) {
  const auto v2 = RichV2();
  g_develLog.clear();
  SetTIFFDevelLogMessageRoutine(CollectDevelLog);
  const std::string text = Dump(v2->header(), 1);
  EXPECT_EQ(g_develLog, text) << "every piece is handed over as it is written";
  EXPECT_EQ(g_develLevel, 12);
  // The routine is global state. Left in place, it would go on collecting the dumps of later
  // tests.
  SetTIFFDevelLogMessageRoutine(nullptr);
  g_develLog.clear();
  Dump(v2->header(), 0);
  EXPECT_TRUE(g_develLog.empty()) << "no routine, nothing emitted";

  const std::string path = ::testing::TempDir() + "header_dump_log.txt";
  std::remove(path.c_str());
  const std::string overview = Dump(v2->header(), 0);
  // With a path the result is the number of characters, unlike the 3 returned above for a null
  // path.
  EXPECT_EQ(PrintVLHdrToFile(v2->header(), nullptr, path.c_str(), 0), static_cast<int>(overview.size()));
  EXPECT_EQ(ReadFile(path), overview) << "the dump's line ends are already CR LF";
  std::remove(path.c_str());
}

}  // namespace

namespace {

TEST(HeaderDump, FeatureTypeNames) {
  // The rows probe both ends of the named range: 8 and 35 have names, 7 and 36 do not. The last
  // code is the smallest 32-bit value, written as a difference because 2147483648 does not fit an
  // int.
  const struct {
    int32_t code;
    const char* name;
  } rows[] = {{7, "UndefinedType"}, {8, "Other"}, {12, "Island"}, {28, "LightHouse"}, {35, "PortPlan"},
              {36, "UndefinedType"}, {-2147483647 - 1, "UndefinedType"}};
  for (const auto& r : rows) EXPECT_EQ(vl::FeatureTypeText(r.code), r.name) << r.code;
}

}  // namespace

namespace {

TEST(HeaderDump, LongTextsAreNotCut) {
  HeaderBlock h(3);
  // At 3000 characters the name would overrun or be cut by a short line buffer. The line end in
  // the expected text proves that nothing is missing at the tail.
  const std::string name(3000, 'n');
  h.SetText(VLF_ChartName, name);
  EXPECT_TRUE(Has(Dump(h.header(), 0), "\r\n  ChartName: " + name + "\r\n"));
}

}  // namespace
