// Field access by number: positions in both versions, indirect fields, setters, types and conversions.
#include <tiff60vl/header.h>

#include "header_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using vltest::HeaderBlock;
using vltest::Read;

// GetVLField reports a missing field by returning the address of this text, not null. The tests
// compare addresses, so the marker must be the same object on each call.
const unsigned char* Marker() {
  return reinterpret_cast<const unsigned char*>(GetVLUndefinedFieldMarker());
}

TEST(FieldApi, PositionsOfBothVersions) {
  // Some fields share a position: VLF_CentralMeridian and VLF_ProjParam1 are both at 156, for
  // example. Numbers outside the table, such as 180 and -1, must give the marker like fields that
  // the version lacks.
  struct Row {
    int version;
    int field;
    int offset;  // -1: the undefined marker
  };
  // clang-format off
  const Row rows[] = {
      {2, VLF_Palette, 48},         {2, VLF_PaletteDAY, -1},      {3, VLF_PaletteDAY, 52},
      {3, VLF_Compression, 80},     {2, VLF_Compression, 52},     {3, VLF_CentralMeridian, 156},
      {3, VLF_ProjParam1, 156},     {3, VLF_OriginShift, 268},    {3, VLF_OriginShiftX, 268},
      {3, VLF_BaseVersion, 338},    {3, VLF_BaseVersionMajor, 338}, {3, VLF_NOTList, 426},
      {3, VLF_SpareMgr, 430},       {2, VLF_ExtendedInfo, 692},   {3, VLF_ExtendedInfo, 1016},
      {2, VLF_GeoStruct, 296},      {3, VLF_GeoStruct, 532},      {2, VLF_RefPoints, 684},
      {3, VLF_SrcFileVersionMajor, -1}, {3, VLF_UpdateText, -1},  {3, VLF_PhotoPart, -1},
      {3, VLF_StripPatchTable, -1}, {3, VLF_Unplaced160, -1},     {2, VLF_DatumShortName, -1},
      {2, VLF_Edition, -1},         {2, VLF_SrcVersion, -1},      {2, VLF_EditionDate, 240},
      {3, VLF_DatumIndex, 484},     {3, 180, -1},                 {3, -1, -1},
  };
  // clang-format on
  for (const Row& row : rows) {
    HeaderBlock h(row.version);
    const unsigned char* at = GetVLField(h.header(), static_cast<VLField>(row.field));
    if (row.offset < 0)
      EXPECT_EQ(at, Marker()) << "v" << row.version << " field " << row.field;
    else
      EXPECT_EQ(at, h.bytes() + row.offset) << "v" << row.version << " field " << row.field;
  }
  EXPECT_STREQ(GetVLUndefinedFieldMarker(), "Undefined Field");
  EXPECT_EQ(GetVLField(nullptr, VLF_Version), Marker());

  HeaderBlock old(3);
  old.Put<int16_t>(0, 101);
  EXPECT_EQ(GetVLField(old.header(), VLF_Width), Marker()) << "old headers are not read";
  // The typed getters hand out the same marker cast to their own pointer type. A caller has to
  // compare the pointer before reading through it, or it reads the letters of the marker as a
  // number.
  EXPECT_EQ(reinterpret_cast<unsigned char*>(GetLongVLField(old.header(), VLF_Width)), Marker());
}

TEST(FieldApi, ExtendedAndPaletteFieldsGoThroughTheirReferences) {
  HeaderBlock h(3);
  EXPECT_EQ(GetVLField(h.header(), VLF_XKind), Marker()) << "no extended block";
  EXPECT_EQ(GetVLField(h.header(), VLF_PaletteEntryCount), Marker()) << "no default palette";

  // Kind 0 and a length of 60, which is the 15 words of the head. The length already covers the
  // photo part, so below only the change of kind makes the photo fields appear.
  int32_t head[15] = {0, 60};
  const uint32_t xinfo = h.AddBytes(head, sizeof head);
  h.Ref(VLF_ExtendedInfo, xinfo);
  EXPECT_EQ(GetVLField(h.header(), VLF_XKind), h.bytes() + xinfo);
  EXPECT_EQ(GetVLField(h.header(), VLF_XBlock4), h.bytes() + xinfo + 24);
  EXPECT_EQ(GetVLField(h.header(), VLF_XFeatureName), Marker()) << "kind 0 has no photo part";
  h.Put<int32_t>(xinfo, 1);
  EXPECT_EQ(GetVLField(h.header(), VLF_XFeatureName), h.bytes() + xinfo + 28);
  EXPECT_EQ(GetVLField(h.header(), VLF_XPhotoLast), h.bytes() + xinfo + 56);

  h.Ref(VLF_Palette, h.AddPalette(5));
  int16_t count = 0;
  // memcpy reads the count whatever the alignment of its address in the block.
  std::memcpy(&count, GetShortVLField(h.header(), VLF_PaletteEntryCount), sizeof count);
  EXPECT_EQ(count, 5);

  // A reference that leaves the header block reaches nothing.
  h.Ref(VLF_ExtendedInfo, 0x7FFFFFF0u);
  EXPECT_EQ(GetVLField(h.header(), VLF_XKind), Marker());
  // Leaves 20 bytes up to the end of the block, while the head needs 28: its last word,
  // VLF_XBlock4, starts at 24.
  h.Ref(VLF_ExtendedInfo, 16384 - 20);
  EXPECT_EQ(GetVLField(h.header(), VLF_XKind), Marker()) << "a block head that does not fit";
}

TEST(FieldApi, HeaderInCallerMemoryIsItsFixedPartOnly) {
  // This memory does not come from the library's allocator, so the library can count only on the
  // fixed part that the version implies. In a HeaderBlock, by contrast, references may reach data
  // behind the fixed part.
  std::vector<unsigned char> fixed(VL_HEADER3_SIZE);
  auto* h = reinterpret_cast<VelmoraPrivHeaders*>(fixed.data());
  ASSERT_EQ(InitVLHeader(h, 3), 1);
  EXPECT_EQ(GetVLField(h, VLF_ExtendedInfo), fixed.data() + 1016);
  EXPECT_EQ(SetDoubleVLField(h, VLF_ExtendedInfo, 1.0), 0) << "8 bytes at 1016 leave the block";
  // Four bytes at 1016 end at 1020 and still fit, while the double above would end at 1024.
  EXPECT_EQ(SetLongVLField(h, VLF_ExtendedInfo, 0), 1);
  // A plain integer store accepts any value for a reference slot. The check comes when the
  // reference is resolved, which then gives null.
  SetULongVLField(h, VLF_ChartName, 2000);
  EXPECT_EQ(GetCharPtrVLField(h, VLF_ChartName), nullptr) << "text outside the known block";
}

TEST(FieldApi, SettersStoreTheirWidthOrNothing) {
  HeaderBlock h2(2);
  // The copy of the fixed part shows that a refused store leaves the bytes as they were, in
  // addition to returning 0.
  const std::vector<unsigned char> before(h2.bytes(), h2.bytes() + VL_HEADER2_SIZE);
  EXPECT_EQ(SetLongVLField(h2.header(), VLF_PaletteDAY, 7), 0);
  EXPECT_EQ(SetDoubleVLField(h2.header(), VLF_ProjParam5, 7.0), 0);
  EXPECT_EQ(std::vector<unsigned char>(h2.bytes(), h2.bytes() + VL_HEADER2_SIZE), before);

  HeaderBlock h(3);
  EXPECT_EQ(SetShortVLField(h.header(), VLF_MaxColors, -2), 1);
  EXPECT_EQ(h.Get<int16_t>(44), -2);
  // On a little-endian machine the low half, 6, lands at 44 and the high half, 5, at 46. Callers
  // must pick the setter that fits the field's width, since the setter checks only that the field
  // exists and the bytes stay inside the block.
  EXPECT_EQ(SetLongVLField(h.header(), VLF_MaxColors, 0x00050006), 1) << "no type check";
  EXPECT_EQ(h.Get<int16_t>(44), 6);
  EXPECT_EQ(h.Get<int16_t>(46), 5) << "the wider store runs into the next field";
  // Writes one byte of the 16-bit version. The value must remain 3, because the setters below look
  // up their positions by version.
  EXPECT_EQ(SetByteVLField(h.header(), VLF_Version, 3), 1);
  EXPECT_EQ(SetCharVLField(h.header(), VLF_VersionMinor, 'x'), 1);
  EXPECT_EQ(h.Get<char>(2), 'x');
  EXPECT_EQ(SetUShortVLField(h.header(), VLF_EditionNum, 65535), 1);
  EXPECT_EQ(h.Get<uint16_t>(336), 65535);
  EXPECT_EQ(SetFloatVLField(h.header(), VLF_ResX, 2.5f), 1);
  EXPECT_EQ(h.Get<float>(28), 2.5f);
  EXPECT_EQ(SetDoubleVLField(h.header(), VLF_ProjParam2, 30.25), 1);
  EXPECT_EQ(h.Get<double>(164), 30.25);
  EXPECT_EQ(SetULongVLField(h.header(), VLF_EncryptKey, 0xDEADBEEF), 1);
  EXPECT_EQ(h.Get<uint32_t>(404), 0xDEADBEEFu);
}

TEST(FieldApi, ReferencesResolveAndStoreThroughSlots) {
  HeaderBlock h(3);
  const uint32_t name = h.AddText("Chart 1");
  char* text = reinterpret_cast<char*>(h.bytes() + name);
  EXPECT_EQ(SetCharPtrVLField(h.header(), VLF_ChartName, text), 1);
  EXPECT_EQ(h.Get<uint32_t>(276), name) << "the slot holds the offset from the header";
  EXPECT_EQ(GetCharPtrVLField(h.header(), VLF_ChartName), text);
  // Text slots of a fresh header hold a marker in place of an offset, and the getter turns it into
  // a pointer to one shared empty string.
  EXPECT_STREQ(GetCharPtrVLField(h.header(), VLF_DatumName), "") << "the shared empty text";
  EXPECT_EQ(h.Get<uint32_t>(124), VL_EMPTY_TEXT_REF);

  char outside[] = "elsewhere";
  EXPECT_EQ(SetCharPtrVLField(h.header(), VLF_ChartNumber, outside), 0) << "targets outside the block are refused";
  EXPECT_EQ(h.Get<uint32_t>(280), VL_EMPTY_TEXT_REF);
  // The shared empty text is accepted as a target although it is not an offset in the block.
  EXPECT_EQ(SetCharPtrVLField(h.header(), VLF_ChartNumber, GetCharPtrVLField(h.header(), VLF_DatumName)), 1);
  // Null can be stored too and reads back as null. Thus 1 means that the slot was written, not
  // that it refers to something.
  EXPECT_EQ(SetBytePtrVLField(h.header(), VLF_PaletteDAY, nullptr), 1);
  EXPECT_EQ(GetBytePtrVLField(h.header(), VLF_PaletteDAY), nullptr);
  EXPECT_EQ(GetBytePtrVLField(h.header(), VLF_PhotoPart), nullptr) << "no position";
  EXPECT_EQ(SetBytePtrVLField(h.header(), VLF_PhotoPart, h.bytes() + name), 0);

  // References inside the extended block count from the block's own start.
  int32_t head[7] = {0, 40};
  const uint32_t xinfo = h.AddBytes(head, sizeof head);
  const uint32_t file = h.AddText("t.hix");
  h.Ref(VLF_ExtendedInfo, xinfo);
  // text points at offset name, so adding file - name gives the address of "t.hix".
  EXPECT_EQ(SetCharPtrVLField(h.header(), VLF_XColorCvtTableFile, text + (file - name)), 1);
  EXPECT_EQ(h.Get<uint32_t>(xinfo + 8), file - xinfo);
  EXPECT_STREQ(GetCharPtrVLField(h.header(), VLF_XColorCvtTableFile), "t.hix");
}

TEST(FieldApi, TypeTable) {
  HeaderBlock h2(2), h3(3);
  // Without a record the type comes from the field number alone, so VLF_PaletteDAY has type 13
  // there but -1 for version 2. A type does not promise a position: VLF_UpdateText has type 14 in
  // version 3, yet GetVLField returns the marker for it.
  struct Row {
    int field;
    int v2, v3, none;  // type with a version-2 record, a version-3 record and no record
  };
  // clang-format off
  const Row rows[] = {
      {VLF_Version, 8, 8, 8},          {VLF_SrcFmt, 4, 4, 4},           {VLF_ResX, 11, 11, 11},
      {VLF_Palette, 13, 13, 13},       {VLF_PaletteDAY, -1, 13, 13},    {VLF_DatumName, 14, 14, 14},
      {VLF_Datum, 15, 15, 15},         {VLF_ProjParam1, -1, 12, 12},    {VLF_Unplaced158, -1, 12, 12},
      {VLF_UpdateText, -1, 14, 14},    {VLF_GeoStruct, 9, 9, 9},        {VLF_ExtendedInfo, 13, 13, 13},
      {VLF_XFeatureName, 14, 14, 14},  {VLF_PaletteEntryCount, 8, 8, 8}, {180, -1, -1, -1}, {-5, -1, -1, -1},
  };
  // clang-format on
  for (const Row& row : rows) {
    const auto field = static_cast<VLField>(row.field);
    EXPECT_EQ(GetVLHeaderFieldType(field, h2.header()), row.v2) << row.field;
    EXPECT_EQ(GetVLHeaderFieldType(field, h3.header()), row.v3) << row.field;
    EXPECT_EQ(GetVLHeaderFieldType(field, nullptr), row.none) << row.field;
  }
}

TEST(FieldApi, IntegerAndRealValues) {
  HeaderBlock h(3);
  SetFloatVLField(h.header(), VLF_ResX, 2.75f);
  SetShortVLField(h.header(), VLF_MaxColors, -3);
  SetULongVLField(h.header(), VLF_SrcFmt, 0xFFFFFFFFu);
  h.Ref(VLF_ChartName, h.AddText("x"));

  // The 77 is a sentinel that shows whether a failed call wrote to its output.
  int32_t i = 77;
  double d = 0;
  // A real field is refused rather than truncated, while the reverse direction, an integer field
  // read as a real, works.
  EXPECT_EQ(GetIntegerVal(h.header(), VLF_ResX, i), 0);
  EXPECT_EQ(i, 77) << "out unchanged on failure";
  EXPECT_EQ(GetRealVal(h.header(), VLF_ResX, d), 1);
  EXPECT_EQ(d, 2.75);
  EXPECT_EQ(GetIntegerVal(h.header(), VLF_MaxColors, i), 1);
  EXPECT_EQ(i, -3) << "SSHORT sign-extends";
  EXPECT_EQ(GetRealVal(h.header(), VLF_SrcFmt, d), 1);
  EXPECT_EQ(d, 4294967295.0) << "LONG is unsigned";
  // The same bits that gave 4294967295 as a real become -1 in the signed output.
  EXPECT_EQ(GetIntegerVal(h.header(), VLF_SrcFmt, i), 1);
  EXPECT_EQ(i, -1);
  EXPECT_EQ(GetIntegerVal(h.header(), VLF_ChartName, i), 1);
  EXPECT_EQ(static_cast<uint32_t>(i), h.Get<uint32_t>(276)) << "references give their slot value";
  EXPECT_EQ(GetIntegerVal(h.header(), VLF_Palette, i), 0) << "a null reference fails";
  EXPECT_EQ(GetRealVal(h.header(), VLF_Palette, d), 0);
  EXPECT_EQ(GetRealVal(h.header(), VLF_Datum, d), 0) << "codes are not reals";
  EXPECT_EQ(GetIntegerVal(h.header(), VLF_SoundingDatum, i), 1);
  // The code that a fresh header holds here, the bytes of "ZZZ" followed by 0.
  EXPECT_EQ(i, 0x5A5A5A00);
  EXPECT_EQ(GetRealVal(h.header(), VLF_MagVar, d), 1);
  // The value that a fresh header has in this field, so a caller must not take it for a real
  // variation.
  EXPECT_EQ(d, -32767.0);
  EXPECT_EQ(GetIntegerVal(h.header(), VLF_UpdateText, i), 0) << "no position";
}

TEST(FieldApi, PrintModes) {
  HeaderBlock h(3);
  SetFloatVLField(h.header(), VLF_ResX, -2.9f);
  SetDoubleVLField(h.header(), VLF_MagVar, 1e30);
  SetShortVLField(h.header(), VLF_MaxColors, -1);
  EXPECT_EQ(DeterminePrintMode(VLF_ResX, 9, nullptr), 9);
  EXPECT_EQ(DeterminePrintMode(VLF_ResX, 9, h.header()), -2) << "truncated towards zero";
  EXPECT_EQ(DeterminePrintMode(VLF_MagVar, 9, h.header()), INT32_MIN) << "out of range as the 32-bit build";
  // Differs from GetIntegerVal, which gives -3 for a stored -3: here the bits 0xFFFF become 65535.
  EXPECT_EQ(DeterminePrintMode(VLF_MaxColors, 9, h.header()), 65535) << "16-bit values zero-extend";
  EXPECT_EQ(DeterminePrintMode(VLF_Datum, 9, h.header()), 9) << "codes have no print mode";
  EXPECT_EQ(DeterminePrintMode(VLF_UpdateText, 9, h.header()), 9) << "no position";
  // The print mode of a text field is its raw slot value, so the empty text marker reads as -1.
  EXPECT_EQ(DeterminePrintMode(VLF_DatumName, 9, h.header()), -1) << "the slot of the shared empty text";

  EXPECT_EQ(DerivePrintMode(0x00030002, 0), 2);
  EXPECT_EQ(DerivePrintMode(0x00030002, 1), 3);
  // The second argument picks the lower half for 0 and the upper half for 1, and the half is
  // sign-extended: 0xFFFE gives -2 and 0x8001 gives -32767.
  EXPECT_EQ(DerivePrintMode(static_cast<int>(0xFFFE8001u), 1), -2);
  EXPECT_EQ(DerivePrintMode(static_cast<int>(0xFFFE8001u), 0), -32767);
}

TEST(FieldApi, PrintableCodes) {
  const uint32_t msl = 0x4D534C00u;  // "MSL" packed from the most significant byte
  const uint32_t none = 0;
  EXPECT_STREQ(GetPrintableDigestCode(&msl, 0), "MSL");
  EXPECT_STREQ(GetPrintableDigestCode(&none, 1), "");
  // The second argument names the buffer, so up to three codes can be used in one expression. A
  // further call for the same buffer overwrites the earlier text.
  const char* a = GetPrintableDigestCode(&msl, 0);
  const char* b = GetPrintableDigestCode(&msl, 1);
  const char* c = GetPrintableDigestCode(&msl, 2);
  EXPECT_TRUE(a != b && b != c && a != c) << "three buffers for one line";
  EXPECT_EQ(GetPrintableDigestCode(&msl, 7), a) << "other slots use buffer 0";

  HeaderBlock h(3);
  // Reading stops at the first character that is not a letter, so the 1 ends the text after "NY".
  // Four letters fill the field without a 0 byte, and the getter has to end the text itself.
  std::memcpy(h.bytes() + 208, "NY1x", 4);
  EXPECT_STREQ(GetCharCodeVLField(h.header(), VLF_StatePlaneCode), "NY") << "letters in memory order";
  std::memcpy(h.bytes() + 208, "ABCD", 4);
  EXPECT_STREQ(GetCharCodeVLField(h.header(), VLF_StatePlaneCode), "ABCD");
  SetULongVLField(h.header(), VLF_StatePlaneCode, msl);
  EXPECT_STREQ(GetCharCodeVLField(h.header(), VLF_StatePlaneCode), "") << "a packed code starts with its 0 byte";
}

TEST(FieldApi, VersionTextsAndStringSizes) {
  const struct {
    int32_t kind;
    const char* text;
  } kinds[] = {{-1, "Undefined"},   {0, "Base"},        {1, "Updated"},
               {2, "StaticUpdate"}, {3, "UNKNOWN VAL"}, {-2, "UNKNOWN VAL"}};
  for (const auto& k : kinds) EXPECT_STREQ(GetVersionString(k.kind), k.text) << k.kind;

  const struct {
    const char* text;
    uint32_t size;
  } sizes[] = {{"", 2}, {"a", 2}, {"ab", 4}, {"abc", 4}, {"abcde", 6}, {"abcdef", 8}, {nullptr, 2}};
  // The size is the length plus the end byte, rounded up to an even number: "ab" needs 3 and takes
  // 4, "abc" needs exactly 4. Null counts as an empty text and takes 2.
  for (const auto& s : sizes) EXPECT_EQ(GetVLStringSize(s.text), s.size) << (s.text ? s.text : "(null)");
}

}  // namespace

namespace {

TEST(FieldApi, RecordInATooSmallBlockHasOnlyThatBlock) {
  // The library knows the size of blocks from its own allocator, so it can tell that 100 bytes do
  // not hold a version 3 header.
  auto* block = static_cast<unsigned char*>(AllocateVelmoraTmpMem(100, 8));
  ASSERT_NE(block, nullptr);
  block[0] = 3;
  auto* h = reinterpret_cast<VelmoraPrivHeaders*>(block);
  // The version field lies inside the 100 bytes, yet it is refused as well: a block must hold the
  // whole fixed part before a field in it can be reached.
  EXPECT_EQ(GetVLField(h, VLF_Version), reinterpret_cast<const unsigned char*>(GetVLUndefinedFieldMarker()));
  EXPECT_EQ(SetLongVLField(h, VLF_ExtendedInfo, 1), 0);
  EXPECT_EQ(PrintVelMoraHeader(h, 1, 0, -1, nullptr, 0x4949), 0);
  FreeVelmoraHeaderMem(block);
}

}  // namespace
