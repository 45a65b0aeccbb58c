// The dispatcher, the source-format vocabulary, file-name splitting, the text collector and the two
// builders that live beside the dispatcher.
#include <tiff60vl/georef.h>
#include <tiff60vl/header.h>
#include <tiff60vl/import.h>
#include <tiff60vl/tifflayer.h>
#include <tiff60vl/writer.h>

#include <gtest/gtest.h>

#include <unistd.h>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

TEST(SourceFormats, FileTypeFromName) {
  struct Row {
    const char* name;
    int format;
  };
  // The last dot decides, so "a.b.tif" gives 6. The extension has to match as a whole: "x.tiff"
  // gives 0, as does a name without a dot.
  const Row rows[] = {{"D:\\charts\\x.SPH", 10}, {"a.b.tif", 6}, {"noext", 0}, {"x.tiff", 0},
                      {"/c/y.aer", 11},          {"p.OPH", 8},   {"q.gph", 9}, {"r.thd", 12}};
  for (const Row& r : rows) EXPECT_EQ(GetFileTypeFromName(r.name), r.format) << r.name;
  EXPECT_EQ(GetFileTypeFromName(nullptr), 0);
}

TEST(SourceFormats, NavBoundsAndRefPoints) {
  const int needsNav[] = {1, 3, 4, 5, 10, 11, 13};
  const int needsRef[] = {1, 3, 4, 5, 8, 9, 10, 11, 12, 13};
  // The range runs past the listed formats on both sides, so that unlisted and negative values are
  // shown to need nothing. Formats 8, 9 and 12 need reference points but no navigation bounds.
  for (int f = -2; f <= 20; ++f) {
    const bool nav = std::find(std::begin(needsNav), std::end(needsNav), f) != std::end(needsNav);
    const bool ref = std::find(std::begin(needsRef), std::end(needsRef), f) != std::end(needsRef);
    EXPECT_EQ(TIF_Need_NavBounds(static_cast<SRC_CHRT_HDR_FMT>(f)), nav ? 1 : 0) << f;
    EXPECT_EQ(TIF_Need_RefPts(static_cast<SRC_CHRT_HDR_FMT>(f)), ref ? 1 : 0) << f;
  }
  EXPECT_EQ(TIF_Need_NavBounds(ATTRIBUTE_REQUEST), 0);
}

TEST(SourceFormats, SmallHelpers) {
  EXPECT_EQ(SetupNOAAHeader(), 0);
  EXPECT_DOUBLE_EQ(MidValue(30.0, 40.0), 35.0);
  EXPECT_DOUBLE_EQ(MidValue(40.0, 30.0), 35.0);
  EXPECT_DOUBLE_EQ(MidValue(-10.0, 10.0), 0.0);
}

TEST(FileNameSplit, NameAtFirstDotOfTheFilePart) {
  std::string path = "D:\\d\\a.b.tif", name = "old", ext = "old";
  // The result is the length of the whole file part, "a.b.tif" = 7, not of the name alone.
  EXPECT_EQ(ParseFileName(path, name, ext), 7);
  EXPECT_EQ(name, "a");
  EXPECT_EQ(ext, "b.tif");
  // The dot in the folder "x.y" must not count as the start of an extension.
  path = "/charts/x.y/chart";
  EXPECT_EQ(ParseFileName(path, name, ext), 5);
  EXPECT_EQ(name, "chart");
  EXPECT_EQ(ext, "");
  // An empty path returns 0 and leaves the caller's earlier name in place.
  std::string empty;
  name = "keep";
  EXPECT_EQ(ParseFileName(empty, name, ext), 0);
  EXPECT_EQ(name, "keep");
  char n[16], e[16];
  path = "dir/file.ext";
  EXPECT_EQ(ParseFileName2(path, n, e), 8);
  EXPECT_STREQ(n, "file");
  EXPECT_STREQ(e, "ext");
  path = "dir/file";  // no dot: the extension has nothing to copy from
  EXPECT_EQ(ParseFileName2(path, n, e), 4);
  EXPECT_STREQ(n, "file");
  EXPECT_STREQ(e, "");
}

TEST(HeaderStringSet, SizesAndWriting) {
  HeaderStringSet set;
  EXPECT_EQ(set.TotalSize(), 0u);
  EXPECT_EQ(set.Set(VLS_ChartName, "abc"), 4u);     // 3 + NUL
  EXPECT_EQ(set.Set(VLS_ChartNumber, "abcd"), 6u);  // 4 + NUL, rounded to even
  EXPECT_EQ(set.Set(VLS_Vendor, static_cast<const char*>(nullptr)), 2u);
  // A slot number that carries no text accepts the call but returns 0 and adds nothing to the
  // total.
  EXPECT_EQ(set.Set(VLS_NoSlot22, "x"), 0u);
  EXPECT_EQ(set.Size(VLS_NoSlot31), 0u);
  // A fixed-width field need not end in a NUL. Trailing blanks and NULs are cut here, which leaves
  // "AB" + NUL = 3, rounded to 4.
  const char chars[8] = {'A', 'B', ' ', '\0', ' ', ' ', ' ', ' '};
  EXPECT_EQ(set.SetChars(VLS_FileName, chars, 8), 4u);  // "AB"
  // With nothing but blanks and NULs there is no text end to cut at, so all 5 characters count: 5
  // + NUL = 6.
  const char blanks[5] = {' ', ' ', '\0', ' ', ' '};
  EXPECT_EQ(set.SetChars(VLS_FileExt, blanks, 5), 6u);  // all blank: full width
  EXPECT_EQ(set.TotalSize(), 4u + 6u + 2u + 4u + 6u);

  std::array<char, 16> out;
  // The filler shows how far a write reaches: "abcd", its NUL and one padding NUL, with the '#'
  // behind them untouched.
  out.fill('#');
  // The returned pointer is the place for the next text, so writes can be chained. A slot that was
  // never set gives the pointer back unchanged.
  char* end = set.Write(VLS_ChartNumber, out.data());
  EXPECT_EQ(end, out.data() + 6);
  EXPECT_EQ(std::memcmp(out.data(), "abcd\0\0#", 7), 0);
  EXPECT_EQ(set.Write(VLS_ScanDate, out.data()), out.data());  // never set: nothing copied
  EXPECT_EQ(set.Write(VLS_NoSlot32, out.data()), out.data());

  // Clearing is not the same as a new set: each of the 36 slots now holds an empty text of 2
  // bytes, so the total is 72 and not 0.
  EXPECT_EQ(set.ClearAll(), 36);
  EXPECT_EQ(set.TotalSize(), 36u * 2u);
  std::string object;
  EXPECT_EQ(set.Set(VLS_ChartName, object), 2u);
}

TEST(PadStringField, ShortNameIsPaddedWithFillerCopies) {
  // Both numbers are passed by reference. The size goes in as the wanted field width and comes out
  // as the real one; the flag tells whether the result was allocated and has to be freed.
  int32_t size = 80, allocated = 1;
  char* field = PadStringField("0123456789", -1, size, "VLPad", allocated);
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(allocated, 1);
  EXPECT_EQ(size, 80);
  EXPECT_STREQ(field, "0123456789");
  // 10 characters + NUL = 11, then 13 copies of the 5-byte filler = 76, then "000" = 79, then the
  // closing NUL = 80. A string function still stops at the first NUL and sees just the name.
  std::string expected = std::string("0123456789") + '\0';
  for (int i = 0; i < 13; ++i) expected += "VLPad";
  expected += "000";
  expected += '\0';
  ASSERT_EQ(expected.size(), 80u);
  EXPECT_EQ(std::memcmp(field, expected.data(), 80), 0);
  int padded = 0;
  // The field length looks past the first NUL: it recognises the padding and reports at least 75
  // instead of 10.
  EXPECT_GE(GetASCIIFieldLen(field, &padded), 75);
  EXPECT_EQ(padded, 1);
  FreeVelmoraHeaderMem(field);
}

TEST(PadStringField, LongNameGrowsTheFieldAndPlainTextIsReturnedAsIs) {
  // 100 characters + NUL do not fit in 80 bytes, so the field grows to 101 and gets no filler.
  const std::string longName(100, 'n');
  int32_t size = 80, allocated = 1;
  char* field = PadStringField(longName.c_str(), -1, size, "VLPad", allocated);
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(size, 101);
  EXPECT_EQ(std::string(field), longName);
  FreeVelmoraHeaderMem(field);

  size = 4;
  // With the flag at 0 the caller's own pointer comes back and the size becomes the plain length,
  // 6 without the NUL. That result must not be freed.
  allocated = 0;
  const char* text = "abcdef";
  EXPECT_EQ(PadStringField(text, -1, size, "VLPad", allocated), text);
  EXPECT_EQ(size, 6);
  EXPECT_EQ(allocated, 0);
  EXPECT_EQ(PadStringField(nullptr, -1, size, "VLPad", allocated), nullptr);
}

TEST(SetupVelmoraHeader, FormatsWithoutBuilderGiveNull) {
  // The pattern is compared with a copy after the loop, to show that a format without a builder
  // writes nothing into the source.
  std::array<uint32_t, 8> untouched{};
  untouched.fill(0xA5A5A5A5u);
  const auto copy = untouched;
  for (int format : {0, 2, 6, 11, 12, 13, 14, 15, 16, 0x8001, 0x8003, -2}) {
    EXPECT_EQ(SetupVelmoraHeader(untouched.data(), format), nullptr) << format;
  }
  EXPECT_EQ(untouched, copy);
  VLNvxRequest nvx{};
  nvx.Version = 4;
  EXPECT_EQ(SetupVelmoraHeader(&nvx, SRC_NVX), nullptr);
  // Version 3 with the other fields zero still ends in null, and this failure also leaves a
  // nonzero parsing status.
  nvx.Version = 3;
  EXPECT_EQ(SetupVelmoraHeader(&nvx, SRC_NVX), nullptr) << "a request without its raster record";
  EXPECT_NE(GetQARParsingStatus(), 0);
  EXPECT_EQ(SetupVelmoraHeader(nullptr, SRC_NVX), nullptr);
  EXPECT_EQ(SetupVelmoraHeader(nullptr, SRC_GENERIC_GEOTIFF), nullptr);
}

TEST(SetupVelmoraHeader, HeaderInfoOnlyRequest) {
  // The colours have to lie directly behind the record, because ColorTableOffset is set to the
  // record's size and is counted from its start.
  struct {
    VLBitmapPaletteRecord record;
    uint8_t colours[3][4];
  } source{};
  source.record.ColorTableOffset = sizeof(VLBitmapPaletteRecord);
  source.record.Width = 640;
  source.record.Height = 480;
  source.record.ChartScale = 25000;
  source.record.ColorsUsed = 3;
  const uint8_t colours[3][4] = {{255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}};
  std::memcpy(source.colours, colours, sizeof colours);
  auto* h = static_cast<VelmoraPrivHeaders*>(SetupVelmoraHeader(&source, HDR_INFO_ONLY_REQUEST));
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->V2.Version, 2);
  EXPECT_EQ(h->V2.SrcFmt, 12u);
  EXPECT_EQ(h->V2.ChartType, 7u);
  EXPECT_EQ(h->V2.Width, 640);
  EXPECT_EQ(h->V2.Height, 480);
  EXPECT_EQ(h->V2.ChartScale, 25000);
  EXPECT_EQ(h->V2.MaxColors, 256);
  EXPECT_EQ(h->V2.ActualColors, 3);
  const unsigned char* palette = GetBytePtrVLField(h, VLF_Palette);
  // The palette begins at byte 696 of the header block.
  ASSERT_EQ(palette, reinterpret_cast<unsigned char*>(h) + 696);
  // The palette has the layout of a Windows logical palette: version 0x300 with the low byte
  // first, then the entry count, then 4 bytes for each entry.
  EXPECT_EQ(palette[0] | palette[1] << 8, 0x300);
  EXPECT_EQ(palette[2], 3);
  EXPECT_EQ(std::memcmp(palette + 4, colours, sizeof colours), 0);
  FreeVelmoraHeaderMem(h);

  source.record.ColorsUsed = 100000;  // no bitmap palette is that large
  EXPECT_EQ(SetupVelmoraHeader(&source, HDR_INFO_ONLY_REQUEST), nullptr);
}

// A TIFF file being written, as the chart writer hands it in an attribute request.
class AttributeRequest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/vl_attr_XXXXXX";
    // mkstemp creates the file and opens it. The descriptor is closed at once because TIFFOpen
    // opens the file again by its name.
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    m_path = name;
    m_tif = vl::TIFFOpen(m_path.c_str(), "w");
    ASSERT_NE(m_tif, nullptr);
    // Width and height are given nowhere but in these tags; the attributes do not carry them. The
    // header can take its 1000 x 800 from here alone.
    TIFFSetField(m_tif, TIFFTAG_IMAGEWIDTH, 1000u);
    TIFFSetField(m_tif, TIFFTAG_IMAGELENGTH, 800u);
    TIFFSetField(m_tif, TIFFTAG_COMPRESSION, 1);
    TIFFSetField(m_tif, TIFFTAG_XRESOLUTION, 254.0f);
    TIFFSetField(m_tif, TIFFTAG_YRESOLUTION, 254.0f);
    attributes.SetFileName("/charts/harbour.chart.tif");
    attributes.SetChartTitle("Harbour approaches");
    attributes.SetInsetQARPNumber("12B");
    attributes.chartScale = 20000;
    attributes.pixelsPerInch = 254;
    attributes.projection = 2;
    attributes.SetStdParallel1("30");
    attributes.SetStdParallel2("40");
    // A grey ramp of 256 RGB triplets, 768 bytes in all, which gives the header its 256 colours.
    for (int i = 0; i < 256; ++i) palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = static_cast<uint8_t>(i);
    geo.NumBoundaries = 2;
    geo.NumRefPoints = 3;
    // The block holds pointers to the fixture's arrays. They are members, so they live until the
    // header has been built and compared.
    geo.Boundaries = bounds;
    geo.RefPoints = refs;
    geo.Residuals = residuals;
    // Each array gets one nonzero value, each at another field or index, so that swapped arrays or
    // a shifted copy would be noticed.
    refs[1].Lat = 12.5;
    residuals[2].X = 0.25;
    bounds[1].Lon = -70.0;
    // The builder finds its objects by position: the open TIFF in Aux, then attributes, geographic
    // data and palette in Input 0 to 2.
    wrapper.Aux = m_tif;
    wrapper.Input[0] = &attributes;
    wrapper.Input[1] = &geo;
    wrapper.Input[2] = palette;
  }
  // GoogleTest calls this even when an assertion in SetUp failed, so the file may not have been
  // opened and the handle may still be null.
  void TearDown() override {
    if (m_tif) vl::TIFFClose(m_tif);
    std::remove(m_path.c_str());
  }

  TIFFChartAttributes attributes;
  VLGeoRefBlock geo{};
  RefPoint bounds[2]{}, refs[3]{}, residuals[3]{};
  uint8_t palette[768]{};
  VLHeaderWrapper wrapper{};

 private:
  std::string m_path;
  TIFF* m_tif = nullptr;
};

TEST_F(AttributeRequest, BuildsTheVersion2Header) {
  auto* h = static_cast<VelmoraPrivHeaders*>(SetupVelmoraHeader(&wrapper, ATTRIBUTE_REQUEST));
  ASSERT_NE(h, nullptr);
  // This request reports failure with a pointer of all one bits, not with null, so both values
  // have to be ruled out before the header is read.
  ASSERT_NE(h, reinterpret_cast<VelmoraPrivHeaders*>(~uintptr_t{0}));
  // 696 bytes of header and 256 palette entries of 4 bytes; the texts and points come on top.
  EXPECT_GT(wrapper.Size, 696u + 1024u);
  EXPECT_EQ(h->V2.SrcFmt, 2u);
  EXPECT_EQ(h->V2.Width, 1000);
  EXPECT_EQ(h->V2.Height, 800);
  EXPECT_EQ(h->V2.ChartScale, 20000);
  EXPECT_FLOAT_EQ(h->V2.ResX, 254.0f);
  EXPECT_FLOAT_EQ(h->V2.AreaResX, 2.0f);  // 20000 * 2.54 / 25400
  // TIFF compression 1 means uncompressed, which the header stores as 0.
  EXPECT_EQ(h->V2.Compression, 0u);
  EXPECT_EQ(h->V2.ActualColors, 256);
  EXPECT_EQ(h->V2.Projection, 2u);
  // The inset number keeps the leading digits of "12B".
  EXPECT_EQ(h->V2.InsetNum, 12);
  EXPECT_EQ(h->V2.ChartDataLink, 2u);
  EXPECT_DOUBLE_EQ(h->V2.PrimaryParallel, 30.0);
  EXPECT_DOUBLE_EQ(h->V2.SecondParallel, 40.0);
  // The middle of the two standard parallels: (30 + 40) / 2. No middle latitude was set in the
  // attributes.
  EXPECT_DOUBLE_EQ(h->V2.MidLat, 35.0);
  // -10000 stands for a value that was not given; zero would be a real meridian.
  EXPECT_DOUBLE_EQ(h->V2.CentralMeridian, -10000.0);
  EXPECT_STREQ(GetCharPtrVLField(h, VLF_ChartName), "Harbour approaches");
  // The name is split at the first dot of the file part, so "harbour.chart.tif" leaves "chart.tif"
  // as the extension.
  EXPECT_STREQ(GetCharPtrVLField(h, VLF_FileName), "harbour");
  EXPECT_STREQ(GetCharPtrVLField(h, VLF_FileExt), "chart.tif");
  EXPECT_STREQ(GetCharPtrVLField(h, VLF_Vendor), "VELMORA Inc.");
  int padded = 0;
  EXPECT_GE(GetASCIIFieldLen(GetCharPtrVLField(h, VLF_FileName), &padded), 75);
  EXPECT_EQ(padded, 1);
  ASSERT_EQ(h->V2.NumRefPoints, 3);
  ASSERT_EQ(h->V2.NumNavBoundaries, 2);
  const auto* r = reinterpret_cast<const RefPoint*>(GetBytePtrVLField(h, VLF_RefPoints));
  const auto* e = reinterpret_cast<const RefPoint*>(GetBytePtrVLField(h, VLF_Residuals));
  const auto* b = reinterpret_cast<const RefPoint*>(GetBytePtrVLField(h, VLF_NavBoundaries));
  // The points follow the texts at an even offset: read them as values, not by reference.
  const double lat = r[1].Lat, x = e[2].X, lon = b[1].Lon;
  EXPECT_EQ(lat, 12.5);
  EXPECT_EQ(x, 0.25);
  EXPECT_EQ(lon, -70.0);
  EXPECT_EQ(h->V2.ExtendedInfo, 0u);
  // The built header survives the stored form and its check.
  VLHeaderWrapper w{};
  // The conversion takes the header and its size through a wrapper. It returns a block that is
  // freed separately from the built header, hence the two calls at the end.
  w.Size = wrapper.Size;
  w.Header = h;
  VelmoraPrivHeaders* stored = ConvertVelmoraHeaderReferences(&w, VLCVT_TO_STORED, 0);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(CheckVLFileOffsets(stored, 0, static_cast<int32_t>(w.Size)), 1);
  FreeVelmoraHeaderMem(stored);
  FreeVelmoraHeaderMem(h);
}

TEST_F(AttributeRequest, EmptyParallelsAndMissingObjects) {
  // Without the first parallel there are no two values to average, so the middle latitude falls
  // back to -10000 as well.
  attributes.SetStdParallel1("");
  attributes.SetMidLat("");
  auto* h = static_cast<VelmoraPrivHeaders*>(SetupVelmoraHeader(&wrapper, ATTRIBUTE_REQUEST));
  ASSERT_NE(h, nullptr);
  EXPECT_DOUBLE_EQ(h->V2.PrimaryParallel, -10000.0);
  EXPECT_DOUBLE_EQ(h->V2.MidLat, -10000.0);
  FreeVelmoraHeaderMem(h);

  // 77 is a marker: a request that fails must leave the wrapper's size as it was.
  const uint32_t size = wrapper.Size = 77;
  for (int missing = 0; missing < 4; ++missing) {
    // A fresh copy in each round, so that one object at a time is missing: Aux in round 0, Input 0
    // to 2 in rounds 1 to 3.
    VLHeaderWrapper w = wrapper;
    if (missing == 0)
      w.Aux = nullptr;
    else
      w.Input[missing - 1] = nullptr;
    EXPECT_EQ(SetupVelmoraHeader(&w, ATTRIBUTE_REQUEST), reinterpret_cast<void*>(~uintptr_t{0}));
    EXPECT_EQ(w.Size, size);
  }
  // A null wrapper gives the same all-ones pointer, whereas the other formats tested with a null
  // source return null.
  EXPECT_EQ(SetupVelmoraHeader(nullptr, ATTRIBUTE_REQUEST), reinterpret_cast<void*>(~uintptr_t{0}));
}

}  // namespace
