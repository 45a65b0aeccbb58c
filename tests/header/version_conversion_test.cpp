// Version-2 headers laid out anew as version 3; version-3 headers copied; the old-version query.
#include <tiff60vl/frame.h>
#include <tiff60vl/header.h>
#include <tiff60vl/import.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds small version-2 headers in allocator memory, converts them to version 3 and reads the
// result back through the field getters. makeVersion2 lays out a fresh source header, and a test
// may overwrite single fields before it converts. Expected codes are written as short texts and
// packed by code, to be compared with the 32-bit fields of the new header. Source and result are
// separate blocks, and the tests release each of them.
constexpr uint32_t code(const char* t) {
  uint32_t c = 0;
  // The first character lands in the top byte and a shorter text leaves zero bytes below it: MC
  // gives 0x4D430000.
  for (int i = 0; i < 4 && t[i]; ++i) c |= static_cast<uint32_t>(static_cast<uint8_t>(t[i])) << (24 - 8 * i);
  return c;
}

// A small version-2 header as a builder lays one out: palette, texts, points.
VelmoraPrivHeaders* makeVersion2(uint32_t format, int16_t edition, uint32_t projection, uint32_t sounding,
                                 size_t blockSize = 2048) {
  HeaderStringSet texts;
  texts.Set(VLS_ChartName, "Test chart");
  texts.Set(VLS_FileName, "chart");
  auto* h = static_cast<VelmoraPrivHeaders*>(AllocateVelmoraTmpMem(blockSize, 8));
  InitVLHeader(h, 2);
  ImageHeader2& v2 = h->V2;
  v2.SrcFmt = format;
  v2.Width = 100;
  v2.Height = 50;
  v2.ChartScale = 80000;
  v2.EditionNum = edition;
  v2.Projection = projection;
  v2.SoundingDatum = sounding;
  v2.Datum = 0;
  v2.PrimaryParallel = 30.0;
  v2.SecondParallel = 40.0;
  v2.GeoStruct.Lat.Degree = 1;
  v2.GeoStruct.Lat.Coefficients[0] = 45.0;
  v2.GeoStruct.Lon.Coefficients[1] = 0.01;
  auto* bytes = reinterpret_cast<unsigned char*>(h);
  size_t at = 696;
  const VLPaletteHead head{VL_PALETTE_VERSION, 2};
  std::memcpy(bytes + at, &head, 4);
  bytes[at + 4] = 200;
  SetBytePtrVLField(h, VLF_Palette, bytes + at);
  // A four-byte head and two entries of four bytes make 12, so the texts start at 708.
  at += 12;
  char* p = reinterpret_cast<char*>(bytes + at);
  // The field is set before Write is called, because Write returns the place for the next text.
  SetCharPtrVLField(h, VLF_ChartName, p);
  p = texts.Write(VLS_ChartName, p);
  SetCharPtrVLField(h, VLF_FileName, p);
  p = texts.Write(VLS_FileName, p);
  // Rounded up to a multiple of eight, since RefPoint holds doubles: an offset of 725 becomes 728.
  at = (static_cast<size_t>(reinterpret_cast<unsigned char*>(p) - bytes) + 7) / 8 * 8;
  auto* points = reinterpret_cast<RefPoint*>(bytes + at);
  for (int i = 0; i < 3; ++i) points[i] = RefPoint{10.0 + i, 20.0 + i, 1.0 * i, 2.0 * i};
  SetBytePtrVLField(h, VLF_RefPoints, reinterpret_cast<unsigned char*>(points));
  // The three lists share one array: reference points from element 0, residuals from 3, boundaries
  // from 6. The counts below have to fit these starts, or one list would run into the next.
  SetBytePtrVLField(h, VLF_Residuals, reinterpret_cast<unsigned char*>(points + 3));
  SetBytePtrVLField(h, VLF_NavBoundaries, reinterpret_cast<unsigned char*>(points + 6));
  v2.NumRefPoints = v2.NumResiduals = 3;
  v2.NumNavBoundaries = 2;
  return h;
}

TEST(ConvertVLHeaderVersion, Version2BecomesVersion3) {
  VelmoraPrivHeaders* v2 = makeVersion2(1, 12, 2, 5000);
  VelmoraPrivHeaders* v3 = ConvertVLHeaderVersion(v2, 0, 3, nullptr);
  ASSERT_NE(v3, nullptr);
  EXPECT_EQ(v3->V3.Version, 3);
  EXPECT_EQ(v3->V3.SrcFmt, 1u);
  EXPECT_EQ(v3->V3.Width, 100);
  EXPECT_EQ(v3->V3.ChartScale, 80000);
  // The edition is a number in version 2 and a text in version 3, so 12 has to turn up both as
  // text and as major version.
  EXPECT_STREQ(GetCharPtrVLField(v3, VLF_Edition), "12");
  EXPECT_EQ(v3->V3.BaseVersionMajor, 12);
  EXPECT_EQ(v3->V3.Projection, code("MC"));
  EXPECT_EQ(v3->V3.SoundingDatum, code("MSL"));
  EXPECT_STREQ(GetCharPtrVLField(v3, VLF_ChartName), "Test chart");
  EXPECT_STREQ(GetCharPtrVLField(v3, VLF_FileName), "chart");
  EXPECT_STREQ(GetCharPtrVLField(v3, VLF_PatchInstaller), "");
  // Slot 0 means no reference, so a nonzero slot shows that the field refers to something.
  EXPECT_NE(v3->V3.UpdateText, 0u);
  EXPECT_DOUBLE_EQ(v3->V3.GeoStruct.Lat.Coefficients[0], 45.0);
  EXPECT_DOUBLE_EQ(v3->V3.GeoStruct.Lon.Coefficients[1], 0.01);
  EXPECT_DOUBLE_EQ(v3->V3.PrimaryParallel, -32767.0);  // format 1 carries no parallels
  ASSERT_EQ(v3->V3.NumRefPoints, 3);
  const auto* refs = reinterpret_cast<const RefPoint*>(GetBytePtrVLField(v3, VLF_RefPoints));
  ASSERT_NE(refs, nullptr);
  EXPECT_EQ(refs[2].Lat, 12.0);
  const unsigned char* palette = GetBytePtrVLField(v3, VLF_Palette);
  ASSERT_NE(palette, nullptr);
  EXPECT_EQ(palette[4], 200);
  EXPECT_GE(v3->V3.StaticHdSize, 1024);
  // The new header survives its stored form and the check of stored headers.
  VLHeaderWrapper w{};
  w.Size = static_cast<uint32_t>(v3->V3.StaticHdSize);
  w.Header = v3;
  VelmoraPrivHeaders* stored = ConvertVelmoraHeaderReferences(&w, VLCVT_TO_STORED, 0);
  ASSERT_NE(stored, nullptr);
  // w.Size is read after the conversion, so the check gets the size that belongs to the stored
  // block.
  EXPECT_EQ(CheckVLFileOffsets(stored, 0, static_cast<int32_t>(w.Size)), 1);
  FreeVelmoraHeaderMem(stored);

  VelmoraPrivHeaders* copy = ConvertVLHeaderVersion(v3, 0, 3, nullptr);
  ASSERT_NE(copy, nullptr);
  // References are offsets from the header and not addresses, so a copy in another block can match
  // byte for byte.
  EXPECT_EQ(std::memcmp(copy, v3, static_cast<size_t>(v3->V3.StaticHdSize)), 0);
  EXPECT_STREQ(GetCharPtrVLField(copy, VLF_ChartName), "Test chart");
  FreeVelmoraHeaderMem(copy);
  FreeVelmoraHeaderMem(v3);
  FreeVelmoraHeaderMem(v2);
}

// A datum number the library knows brings the library's name with it, and the text in the source
// header gives way. For an unknown number the source's own text has to survive.
TEST(ConvertVLHeaderVersion, DatumNameOfTheLibraryOrTheHeadersOwn) {
  const struct {
    uint32_t number;
    uint32_t code;
    bool keepsOwnName;
  } cases[] = {
      {5000, code("UND"), true},  // a number the datum table does not know
      {80, code("NARC"), false},  // NAD83: the library's name
  };
  for (const auto& c : cases) {
    VelmoraPrivHeaders* v2 = makeVersion2(1, 1, 2, 0);
    v2->V2.Datum = c.number;
    // Offset 1900 lies behind everything makeVersion2 wrote, and the 20 bytes of the text end at
    // 1920, inside the block of 2048.
    char* text = reinterpret_cast<char*>(v2) + 1900;
    std::strcpy(text, "Harbour local datum");
    SetCharPtrVLField(v2, VLF_DatumName, text);
    VelmoraPrivHeaders* v3 = ConvertVLHeaderVersion(v2, 0, 3, nullptr);
    ASSERT_NE(v3, nullptr) << c.number;
    EXPECT_EQ(v3->V3.Datum, c.code) << c.number;
    const char* name = GetCharPtrVLField(v3, VLF_DatumName);
    ASSERT_NE(name, nullptr) << c.number;
    EXPECT_EQ(std::string(name) == "Harbour local datum", c.keepsOwnName) << c.number << ": " << name;
    EXPECT_STRNE(name, "") << c.number;
    FreeVelmoraHeaderMem(v3);
    FreeVelmoraHeaderMem(v2);
  }
}

// The NAD27 filter weighs the chart's whole boundary: here the points that decide its extent come last.
TEST(ConvertVLHeaderVersion, Nad27RegionFromEveryBoundaryPoint) {
  struct Row {
    const char* what;
    double firstLat, firstLon;  // the first 64 points, all on one interior pixel
    uint32_t expected;
  };
  // Both rows expect the same code though their first points differ. A filter that stopped after
  // 64 points would see one interior pixel and miss the corners that follow.
  const Row rows[] = {
      {"first points in the central region", 35.0, -95.0, code("NASH")},
      {"first points outside every region", 10.0, 10.0, code("NASH")},
  };
  constexpr int kPoints = 70;
  for (const Row& row : rows) {
    // Seventy points of four doubles take 2240 bytes and end at 3264, which is why the block is
    // larger than the default 2048.
    VelmoraPrivHeaders* v2 = makeVersion2(1, 1, 2, 0, 4096);
    v2->V2.Datum = 184;  // NAD27
    auto* bounds = reinterpret_cast<RefPoint*>(reinterpret_cast<unsigned char*>(v2) + 1024);
    // Row 25 and column 50 are the middle of the 50 by 100 image, so these points say nothing
    // about its edges.
    for (int i = 0; i < 64; ++i) bounds[i] = RefPoint{row.firstLat, row.firstLon, 25.0, 50.0};
    // The corners of the image, in the Hudson Bay region.
    const RefPoint corners[] = {{58.0, -100.0, 0.0, 0.0},   {58.0, -85.0, 0.0, 99.0}, {50.0, -85.0, 49.0, 99.0},
                                {50.0, -100.0, 49.0, 0.0},  {54.0, -92.0, 25.0, 0.0}, {54.0, -92.0, 25.0, 99.0}};
    for (int i = 64; i < kPoints; ++i) bounds[i] = corners[i - 64];
    SetBytePtrVLField(v2, VLF_NavBoundaries, reinterpret_cast<unsigned char*>(bounds));
    v2->V2.NumNavBoundaries = kPoints;
    VelmoraPrivHeaders* v3 = ConvertVLHeaderVersion(v2, 0, 3, nullptr);
    ASSERT_NE(v3, nullptr) << row.what;
    EXPECT_EQ(v3->V3.Datum, row.expected) << row.what;
    EXPECT_EQ(v3->V3.NumNavBoundaries, kPoints) << row.what;
    FreeVelmoraHeaderMem(v3);
    FreeVelmoraHeaderMem(v2);
  }
}

TEST(ConvertVLHeaderVersion, CodeTablesAndParameters) {
  struct Row {
    uint32_t format;
    uint32_t projection;
    uint32_t sounding;
    uint32_t projectionCode;
    uint32_t soundingCode;
    bool parallels;
    const char* edition;
  };
  // The source format matters as well as the number: projection 18 gives LE for formats 4 and 11,
  // but only format 11 brings its parallels along. Each source has edition 3, and format 6 alone
  // loses it.
  const Row rows[] = {
      {4, 0, 0, code("UND"), code("ZZZ"), false, "3"}, {4, 18, 5002, code("LE"), code("MLW"), false, "3"},
      {11, 18, 7, code("LE"), code("ZYX"), true, "3"}, {7, 101, 0xFFFFFFFF, code("*U"), code("ZZZ"), false, "3"},
      {6, 501, 0, code("ZY"), code("ZZZ"), false, ""}, {12, 107, 0, code("UND"), code("ZZZ"), false, "3"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.format * 1000 + r.projection);
    VelmoraPrivHeaders* v2 = makeVersion2(r.format, 3, r.projection, r.sounding);
    VelmoraPrivHeaders* v3 = ConvertVLHeaderVersion(v2, 0, 3, nullptr);
    ASSERT_NE(v3, nullptr);
    EXPECT_EQ(v3->V3.Projection, r.projectionCode);
    EXPECT_EQ(v3->V3.SoundingDatum, r.soundingCode);
    EXPECT_STREQ(GetCharPtrVLField(v3, VLF_Edition), r.edition);
    EXPECT_DOUBLE_EQ(v3->V3.PrimaryParallel, r.parallels ? 30.0 : -32767.0);
    EXPECT_DOUBLE_EQ(v3->V3.SecondParallel, r.parallels ? 40.0 : -32767.0);
    // With parallels 30 and 40 the middle latitude is their mean, 35. In the other rows all three
    // fields hold -32767.
    EXPECT_DOUBLE_EQ(v3->V3.MidLat, r.parallels ? 35.0 : -32767.0);
    FreeVelmoraHeaderMem(v3);
    FreeVelmoraHeaderMem(v2);
  }
}

TEST(ConvertVLHeaderVersion, DestinationMustHoldTheHeader) {
  VelmoraPrivHeaders* v2 = makeVersion2(1, 1, 2, 0);
  auto* small = static_cast<VelmoraPrivHeaders*>(AllocateVelmoraTmpMem(1100, 8));
  EXPECT_EQ(ConvertVLHeaderVersion(v2, 0, 3, small), nullptr);
  VelmoraPrivHeaders* v3 = ConvertVLHeaderVersion(v2, 0, 3, nullptr);
  ASSERT_NE(v3, nullptr);
  EXPECT_EQ(ConvertVLHeaderVersion(v3, 0, 3, small), nullptr);
  // A block of exactly StaticHdSize bytes is enough. Success returns the destination itself, so
  // room is released just once below.
  auto* room = static_cast<VelmoraPrivHeaders*>(AllocateVelmoraTmpMem(v3->V3.StaticHdSize, 8));
  EXPECT_EQ(ConvertVLHeaderVersion(v3, 0, 3, room), room);
  EXPECT_STREQ(GetCharPtrVLField(room, VLF_ChartName), "Test chart");
  for (VelmoraPrivHeaders* h : {small, v3, room, v2}) FreeVelmoraHeaderMem(h);
}

TEST(ConvertVLHeaderVersion, CallersOwnMemoryIsRefusedUntouched) {
  VelmoraPrivHeaders* v2 = makeVersion2(1, 1, 2, 0);
  VelmoraPrivHeaders* v3 = ConvertVLHeaderVersion(v2, 0, 3, nullptr);
  ASSERT_NE(v3, nullptr);
  // Room for either result, but not header memory: its texts and points could not be read back.
  std::vector<uint64_t> own(static_cast<size_t>(v3->V3.StaticHdSize) / 8 + 512, 0xABABABABABABABABull);
  // The snapshot catches a refusal that comes only after some bytes were written, and the 0xAB
  // filling makes written zeroes show up too.
  const std::vector<uint64_t> before = own;
  auto* destination = reinterpret_cast<VelmoraPrivHeaders*>(own.data());
  // A version-2 source is laid out anew and a version-3 source is copied, so the refusal has to
  // hold on both routes.
  for (VelmoraPrivHeaders* source : {v2, v3}) {
    EXPECT_EQ(ConvertVLHeaderVersion(source, 0, 3, destination), nullptr) << source->VersionInfo.Version;
    EXPECT_EQ(own, before) << source->VersionInfo.Version;
  }
  FreeVelmoraHeaderMem(v3);
  FreeVelmoraHeaderMem(v2);
}

TEST(ConvertVLHeaderVersion, RefusedInputs) {
  VelmoraPrivHeaders* v2 = makeVersion2(1, 1, 2, 0);
  EXPECT_EQ(ConvertVLHeaderVersion(v2, 0, 2, nullptr), nullptr);
  EXPECT_EQ(ConvertVLHeaderVersion(nullptr, 0, 3, nullptr), nullptr);
  v2->V2.Version = 101;
  EXPECT_EQ(ConvertVLHeaderVersion(v2, 0, 3, nullptr), nullptr);
  EXPECT_EQ(IsOldHeaderVersion(v2), 1);
  // V2 and V3 view the same memory, so the block now passes for version 3. Its claimed 1048576
  // bytes go far beyond the 2048 it has, and a copy of that size would read past the block.
  v2->V2.Version = 3;
  v2->V3.StaticHdSize = 1 << 20;  // claims more than its block
  EXPECT_EQ(ConvertVLHeaderVersion(v2, 0, 3, nullptr), nullptr);
  EXPECT_EQ(IsOldHeaderVersion(v2), 0);
  FreeVelmoraHeaderMem(v2);
  // Without a header the answer follows the library's version setting, so the expected value is
  // worked out from that.
  EXPECT_EQ(IsOldHeaderVersion(nullptr), GetVelmoraHeaderVersion() == 100 || GetVelmoraHeaderVersion() == 101);
}

}  // namespace
