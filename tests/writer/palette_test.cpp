// Palette layout conversion between the five entry layouts and from TIFF ColorMaps.
#include <tiff60vl/writer.h>

#include <gtest/gtest.h>

#include "platform/scoped_files.h"
#include "support/interop_dir.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The colour 0x11, 0x22, 0x33 in each layout; 0xEE marks the pad byte of a source entry.
struct LayoutRow {
  int32_t layout;
  std::vector<uint8_t> bytes;   // as written (pad 0)
  std::vector<uint8_t> source;  // as a caller may hand it in (pad not 0)
};

// Each row serves as source and as destination, so five rows make 25 conversions. Sources carry
// 0xEE in the pad and expected bytes carry 0, so a converter that merely copied the pad byte would
// fail.
const std::array<LayoutRow, 5> kRows{{
    {TIFFPaletteRGBPad, {0x11, 0x22, 0x33, 0x00}, {0x11, 0x22, 0x33, 0xEE}},
    {TIFFPaletteBGRPad, {0x33, 0x22, 0x11, 0x00}, {0x33, 0x22, 0x11, 0xEE}},
    {TIFFPaletteRGB, {0x11, 0x22, 0x33}, {0x11, 0x22, 0x33}},
    {TIFFPaletteBGR, {0x33, 0x22, 0x11}, {0x33, 0x22, 0x11}},
    {TIFFPalettePadRGB, {0x00, 0x11, 0x22, 0x33}, {0xEE, 0x11, 0x22, 0x33}},
}};

TEST(Palette, ConvertsBetweenEveryPairOfLayouts) {
  for (const LayoutRow& from : kRows) {
    for (const LayoutRow& to : kRows) {
      // Eight bytes is more than the widest entry (four), so the byte just after the entry is
      // still inside the buffer and can be used as a guard.
      std::vector<uint8_t> dst(8, 0x77);
      EXPECT_EQ(Convert_8Bit_Palettes(from.layout, from.source.data(), to.layout, dst.data(), 1), 1);
      EXPECT_TRUE(std::equal(to.bytes.begin(), to.bytes.end(), dst.begin()))
          << "layout " << from.layout << " -> " << to.layout;
      // The guard is byte 3 for the three-byte layouts and byte 4 for the padded ones. It must
      // keep the 0x77 fill.
      EXPECT_EQ(dst[to.bytes.size()], 0x77) << "wrote past one entry, layout " << to.layout;
    }
  }
}

TEST(Palette, FourEntryRgbPadToBgrSwapsRedAndBlue) {
  // The fourth byte of each entry is a pad of 9. The third entry also has blue 9, so dropping the
  // wrong byte would go unnoticed there but not in the other entries.
  const uint8_t src[16] = {1, 2, 3, 9, 4, 5, 6, 9, 7, 8, 9, 9, 10, 11, 12, 9};
  uint8_t dst[12] = {};
  // The return value is the used length, not simply the count passed in. It is 4 here because the
  // last entry differs from the one before it.
  EXPECT_EQ(Convert_8Bit_Palettes(TIFFPaletteRGBPad, src, TIFFPaletteBGR, dst, 4), 4);
  const uint8_t want[12] = {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10};
  EXPECT_EQ(std::memcmp(dst, want, sizeof want), 0);
}

TEST(Palette, UsedLengthIgnoresTrailingRepeats) {
  struct Case {
    const char* what;
    int32_t count;
    // Zero-based index, so the wanted length is this plus one: 55 gives 56, 0 gives 1.
    int32_t lastDistinct;  // entries after this one repeat it
    int32_t want;
  };
  const Case cases[] = {
      {"last 200 of 256 repeat entry 55", 256, 55, 56},
      {"one colour throughout", 256, 0, 1},
      {"all different", 256, 255, 256},
      {"single entry", 1, 0, 1},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> src(static_cast<size_t>(c.count) * 3);
    // Only the first byte of an entry varies, the other two stay 0. For the first case entries 0
    // to 55 hold 0 to 55 and entries 56 to 255 hold 55 again, so the last change is at index 55
    // and the used length is 56.
    for (int32_t i = 0; i < c.count; ++i) {
      const int32_t v = i <= c.lastDistinct ? i : c.lastDistinct;
      src[static_cast<size_t>(i) * 3] = static_cast<uint8_t>(v);
    }
    // Three source bytes become four, so the buffer holds the full count even though the returned
    // length may be shorter.
    std::vector<uint8_t> dst(src.size() / 3 * 4);
    EXPECT_EQ(Convert_8Bit_Palettes(TIFFPaletteRGB, src.data(), TIFFPaletteRGBPad, dst.data(), c.count), c.want)
        << c.what;
  }
}

TEST(Palette, RefusesBadLayoutsAndCounts) {
  uint8_t buf[256 * 4] = {};
  // Codes 0 and 6 are refused, one as source and one as destination, so both arguments are
  // checked.
  EXPECT_EQ(Convert_8Bit_Palettes(0, buf, 1, buf, 4), -1);
  EXPECT_EQ(Convert_8Bit_Palettes(1, buf, 6, buf, 4), -1);
  // An 8-bit index reaches 256 entries at most. At four bytes each, 257 entries would need 1028
  // bytes against the 1024 of buf, so the refusal has to come before the copying.
  EXPECT_EQ(Convert_8Bit_Palettes(1, buf, 1, buf, 257), -1);
  EXPECT_EQ(Convert_8Bit_Palettes(1, buf, 1, buf, -1), -1);
  // A count of zero is no error and gives the same length as a single entry, 1. Callers must not
  // read that as proof that an entry was converted.
  EXPECT_EQ(Convert_8Bit_Palettes(1, buf, 1, buf, 0), 1);
  EXPECT_EQ(Convert_8Bit_Palettes(1, nullptr, 1, buf, 4), -1);
  EXPECT_EQ(Convert_8Bit_Palettes(1, buf, 1, nullptr, 4), -1);
}

// The foreign sample files; a checkout without them skips the tests that read them.
std::string interopFile(const char* name) { return vltest::interopFile(name); }

// A small palette image written with libtiff, with the ColorMap a test gives.
class ColorMapFile : public ::testing::Test {
 protected:
  // Removing a path that does not exist only returns false, so this also holds when write could
  // not create the file.
  void TearDown() override { std::filesystem::remove(path_); }

  // Returns the file reopened for reading, or null when either open fails. The caller closes it.
  // Each vector needs 1 << bits entries, since libtiff reads that many from each pointer.
  TIFF* write(uint16_t bits, const std::vector<uint16_t>& r, const std::vector<uint16_t>& g,
              const std::vector<uint16_t>& b) {
    // In a folder of this run's own: suites run side by side must not share the file.
    path_ = scratch_.path() / (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".tif");
    TIFF* out = TIFFOpen(path_.c_str(), "w");
    if (!out) return nullptr;
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, 2);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, 1);
    // This has to come before the ColorMap is set: libtiff works out the length of the three
    // arrays from the bits per sample known at that moment.
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
    TIFFSetField(out, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    // Two pixels take two bytes at 8 bits and one byte at 4 bits, so this row is long enough for
    // both depths used here.
    uint8_t row[2] = {0, 0};
    TIFFWriteScanline(out, row, 0, 0);
    TIFFClose(out);
    // Reading through a fresh handle makes the tests see the ColorMap as stored in the file, not
    // the values still held by the writing handle.
    return TIFFOpen(path_.c_str(), "r");
  }

  vltest::scoped::TempFolder scratch_;
  std::filesystem::path path_;
};

TEST_F(ColorMapFile, IdenticalEntriesGiveNoDistinctColoursAndLengthOne) {
  std::vector<uint16_t> same(256, 0x1234);
  TIFF* tif = write(8, same, same, same);
  ASSERT_NE(tif, nullptr);
  std::vector<uint8_t> out(256 * 3);
  // Neither a length nor a likely default, so a result that was never stored shows up.
  int32_t used = -5;
  // The return value counts colours not seen earlier, leaving out entry 0. With one colour
  // throughout it is 0, which is a success, as failure is -1.
  EXPECT_EQ(Convert_TIFF_Palette(tif, TIFFPaletteRGB, out.data(), &used), 0);
  EXPECT_EQ(used, 1);
  // ColorMap values have 16 bits and the palette keeps the high byte: 0x1234 becomes 0x12.
  EXPECT_EQ(out[0], 0x12);
  TIFFClose(tif);
}

TEST_F(ColorMapFile, CountsColoursNotSeenBefore) {
  // Entries: A B A C C C ... : B and C are new, the second A is not; entry 0 never counts.
  std::vector<uint16_t> r(256, 0x3000), g(256, 0), b(256, 0);
  r[0] = 0x1000;
  r[1] = 0x2000;
  r[2] = 0x1000;
  TIFF* tif = write(8, r, g, b);
  ASSERT_NE(tif, nullptr);
  std::vector<uint8_t> out(256 * 4, 0xAA);
  int32_t used = 0;
  // The two results follow different rules. B at index 1 and C at index 3 are new colours, which
  // gives 2. The last entry that differs from its predecessor is index 3, which gives a used
  // length of 4.
  EXPECT_EQ(Convert_TIFF_Palette(tif, TIFFPalettePadRGB, out.data(), &used), 2);
  EXPECT_EQ(used, 4);
  const uint8_t want[8] = {0, 0x10, 0, 0, 0, 0x20, 0, 0};
  EXPECT_EQ(std::memcmp(out.data(), want, sizeof want), 0);
  EXPECT_EQ(Convert_TIFF_Palette(tif, 6, out.data(), &used), -1);
  TIFFClose(tif);
}

TEST_F(ColorMapFile, FourBitMapFillsOnlyItsSixteenEntries) {
  std::vector<uint16_t> r(16), g(16, 0xFFFF), b(16, 0);
  // The index goes into the high byte, so entry 15 is 0x0F00 and comes out as 15.
  for (size_t i = 0; i < 16; ++i) r[i] = static_cast<uint16_t>(i << 8);
  TIFF* tif = write(4, r, g, b);
  ASSERT_NE(tif, nullptr);
  std::vector<uint8_t> out(256 * 3, 0xAA);
  int32_t used = 0;
  // Sixteen different colours less entry 0 give 15, while the used length counts all sixteen.
  EXPECT_EQ(Convert_TIFF_Palette(tif, TIFFPaletteRGB, out.data(), &used), 15);
  EXPECT_EQ(used, 16);
  EXPECT_EQ(out[15 * 3], 15);
  // Green is 0xFFFF in all sixteen map entries and the buffer was filled with 0xAA, so a 0 here
  // can come neither from the map nor from an untouched buffer.
  EXPECT_EQ(out[16 * 3 + 1], 0) << "entries past the map are cleared";
  EXPECT_EQ(out[255 * 3 + 2], 0);
  TIFFClose(tif);
}

TEST(Palette, TiffPaletteRefusesNonPaletteImages) {
  const std::string path = interopFile("utmsmall.tif");
  if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " not found";
  TIFFSetWarningHandler(nullptr);
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  ASSERT_NE(tif, nullptr);
  std::vector<uint8_t> out(256 * 4);
  EXPECT_EQ(Convert_TIFF_Palette(tif, TIFFPaletteRGBPad, out.data(), nullptr), -1);
  TIFFClose(tif);
}

// The ColorMap as tiffinfo prints it, beside what the converter reads from the same file.
TEST(Palette, TiffPaletteMatchesTiffinfoOnForeignFile) {
  const std::string path = interopFile("test_color_table.tif");
  if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " not found";
  FILE* pipe = popen(("tiffinfo -c '" + path + "' 2>/dev/null").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<std::array<unsigned, 3>> listed;
  char line[256];
  while (std::fgets(line, sizeof line, pipe)) {
    unsigned index = 0, r = 0, g = 0, b = 0;
    // A line counts only if its index is the next one expected, so the list starts at entry 0, has
    // no gaps and position equals index.
    if (std::sscanf(line, " %u: %u %u %u", &index, &r, &g, &b) == 4 && index == listed.size())
      listed.push_back({r, g, b});
  }
  pclose(pipe);
  // popen succeeds even when the shell cannot find tiffinfo. That case shows up here, as an empty
  // list.
  ASSERT_EQ(listed.size(), 256u) << "tiffinfo is needed for this test";

  TIFFSetWarningHandler(nullptr);
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  ASSERT_NE(tif, nullptr);
  std::vector<uint8_t> out(256 * 3);
  int32_t used = 0;
  EXPECT_GE(Convert_TIFF_Palette(tif, TIFFPaletteBGR, out.data(), &used), 0);
  TIFFClose(tif);
  // Recomputes the used length from the listing: one past the last entry that differs from the
  // entry before it, and 1 if none does.
  int32_t wantUsed = 1;
  for (size_t i = 0; i < 256; ++i) {
    // The output layout is blue, green, red, so red is the third byte of an entry.
    EXPECT_EQ(out[i * 3 + 2], listed[i][0] >> 8) << i;
    EXPECT_EQ(out[i * 3 + 1], listed[i][1] >> 8) << i;
    EXPECT_EQ(out[i * 3 + 0], listed[i][2] >> 8) << i;
    if (i > 0 && listed[i] != listed[i - 1]) wantUsed = static_cast<int32_t>(i) + 1;
  }
  EXPECT_EQ(used, wantUsed);
}

}  // namespace
