// Point and coefficient copies, the colour-conversion block and the point-array georeference block.
#include <tiff60vl/header.h>

#include "header/slots.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// Checks the helpers that copy coefficients and points and that build the small header blocks.
// Each coefficient encodes its block and index, so a value in the wrong place names where it came
// from. Outputs are often filled with a marker byte first, which shows whether a term was written
// as zero or merely left alone. Blocks that the library returns are released through the header
// allocator, arrays inside them included.
template <typename Block>
void fill(Block& b, int32_t degree, double base) {
  b.Degree = degree;
  b.Pad = 0x7777;
  for (size_t i = 0; i < sizeof b.Coefficients / sizeof(double); ++i) b.Coefficients[i] = base + static_cast<double>(i);
}

// Each block has its own base, so swapped blocks show up. Lat and Y hold 12 terms here, Lon and X
// only 10.
GeoStruct2 sample2() {
  GeoStruct2 g;
  fill(g.Lat, 3, 100);
  fill(g.Lon, 2, 200);
  fill(g.Y, 3, 300);
  fill(g.X, 1, 400);
  return g;
}

TEST(GeoStructCopy, VersionTwoToThreeClearsTheMissingTerms) {
  GeoStruct2 g2 = sample2();
  GeoStructs out;
  // With 0xEE in every byte, terms 10 and 11 of Lon and X can read 0.0 only if the copy clears
  // them.
  std::memset(&out, 0xEE, sizeof out);
  GeoStructs in;
  in.V2 = g2;
  CopyGeoStruct3(2, &in, 3, &out);
  const GeoStruct3& g3 = out.V3;
  EXPECT_EQ(g3.Lat.Degree, 3);
  EXPECT_EQ(g3.X.Degree, 1);
  EXPECT_EQ(g3.Lat.Pad, 0) << "padding is written as zero";
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(g3.Lat.Coefficients[i], 100 + i);
    EXPECT_EQ(g3.Y.Coefficients[i], 300 + i);
    EXPECT_EQ(g3.Lon.Coefficients[i], i < 10 ? 200 + i : 0.0);
    EXPECT_EQ(g3.X.Coefficients[i], i < 10 ? 400 + i : 0.0);
  }

  GeoStructs back;
  std::memset(&back, 0x11, sizeof back);
  // The 3 to 2 direction reports nothing, so comparing with this snapshot is how the test sees
  // that the output was left alone.
  GeoStructs before = back;
  CopyGeoStruct3(3, &out, 2, &back);
  EXPECT_EQ(std::memcmp(&back, &before, sizeof back), 0) << "3 to 2 changes nothing";

  CopyGeoStruct3(2, &in, 2, &back);
  EXPECT_EQ(back.V2.Lon.Coefficients[9], 209);
  EXPECT_EQ(back.V2.X.Degree, 1);
  CopyGeoStruct3(3, &out, 3, &back);
  EXPECT_EQ(back.V3.X.Coefficients[11], 0.0);
  EXPECT_EQ(back.V3.Lat.Coefficients[11], 111);
}

TEST(GeoStructCopy, NVXRecordsGoToTheirBlocks) {
  // Records: a 16-bit degree at byte 0, doubles from byte 8.
  unsigned char rec[4][8 + 12 * 8] = {};
  for (int r = 0; r < 4; ++r) {
    // The last record gets the largest 16-bit degree: sign extension would turn it into -1 instead
    // of 65535.
    uint16_t degree = static_cast<uint16_t>(r == 3 ? 0xFFFF : r + 1);
    std::memcpy(rec[r], &degree, 2);
    for (int i = 0; i < 12; ++i) {
      // Record 3, term 11 gives 1000 * 4 + 11 = 4011, the value expected in Lat below.
      double v = 1000.0 * (r + 1) + i;
      std::memcpy(rec[r] + 8 + 8 * i, &v, 8);
    }
  }
  // Argument order: X, Lon, Y, Lat.
  GeoStruct3 g3;
  std::memset(&g3, 0x55, sizeof g3);
  CopyNVXCoefficients3(rec[0], rec[1], rec[2], rec[3], &g3);
  EXPECT_EQ(g3.Lat.Degree, 0xFFFF) << "degree zero-extended";
  EXPECT_EQ(g3.Lat.Coefficients[11], 4011);
  EXPECT_EQ(g3.Lon.Coefficients[9], 2009);
  // The Lon record does hold a term 10, with value 2010, but only ten terms are taken and the rest
  // become zero.
  EXPECT_EQ(g3.Lon.Coefficients[10], 0.0);
  EXPECT_EQ(g3.Y.Coefficients[11], 3011);
  EXPECT_EQ(g3.X.Degree, 1);
  EXPECT_EQ(g3.X.Coefficients[11], 0.0);

  GeoStruct2 g2;
  CopyNVXCoefficients(rec[0], rec[1], rec[2], rec[3], &g2);
  EXPECT_EQ(g2.X.Coefficients[9], 1009);
  EXPECT_EQ(g2.Lat.Coefficients[11], 4011);
}

TEST(RefPointCopy, ReturnsTheEndAndCopiesNothingBelowOne) {
  RefPoint src[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
  RefPoint dst[2] = {};
  // The returned end lets a caller append the next array directly behind this one.
  EXPECT_EQ(CopyRefPoints(src, dst, 2), dst + 2);
  EXPECT_EQ(dst[1].X, 8);
  RefPoint untouched[1] = {{9, 9, 9, 9}};
  // For zero or negative counts the end is the start, and the target is not written.
  EXPECT_EQ(CopyRefPtErrs(src, untouched, 0), untouched);
  EXPECT_EQ(CopyRefPoints(src, untouched, -3), untouched);
  EXPECT_EQ(untouched[0].Lat, 9);
}

TEST(ConvertRefPointArrays, CopiesBothArraysAndLeavesRoomForResiduals) {
  RefPoint a{1, 2, 3, 4}, b{5, 6, 7, 8}, c{9, 10, 11, 12};
  RefPoint* bounds[] = {&a, &b};
  RefPoint* refs[] = {&c, &a, &b};
  // The inputs are arrays of pointers to scattered points; the result packs the points themselves.
  VLRefPointArray first{nullptr, bounds, 2}, second{nullptr, refs, 3};
  VLGeoRefBlock* g = ConvertRefPointArrays(&first, &second);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->NumBoundaries, 2);
  EXPECT_EQ(g->NumRefPoints, 3);
  auto* base = reinterpret_cast<unsigned char*>(g);
  EXPECT_EQ(reinterpret_cast<unsigned char*>(g->Boundaries), base + 416);
  EXPECT_EQ(g->RefPoints, g->Boundaries + 2);
  // Residuals get as many places as there are reference points, directly behind them in the same
  // block.
  EXPECT_EQ(g->Residuals, g->RefPoints + 3);
  EXPECT_EQ(g->Boundaries[1].Lat, 5);
  EXPECT_EQ(g->RefPoints[0].X, 12);
  EXPECT_EQ(g->Residuals[2].Lat, 0.0) << "zeroed room";
  // One release covers all three arrays, since they lie inside the block.
  FreeVelmoraHeaderMem(g);
}

TEST(SetupXTendedInfo, ColourBlockOnlyForAerialPhotos) {
  EXPECT_EQ(SetupXTendedInfo("table.hix", 8), nullptr);
  ExtendedInfoHeader* x = SetupXTendedInfo("table.hix", 10);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->Kind, VL_XINFO_COLORCVT);
  EXPECT_EQ(x->TotalSize, 28 + 10) << "9 characters, NUL, even";
  // The offset counts from the start of the block, so the text follows the 28-byte head.
  EXPECT_EQ(x->ColorCvtFile, 28u);
  vl::SlotOwner owner = vl::ownerOf(x, static_cast<size_t>(x->TotalSize));
  EXPECT_STREQ(vl::resolveText(owner, x->ColorCvtFile), "table.hix");
  for (VLRef r : x->ColorCvtBlock) EXPECT_EQ(r, 0u);
  FreeVelmoraHeaderMem(x);

  x = SetupXTendedInfo(nullptr, 10);
  ASSERT_NE(x, nullptr);
  // Without a name an empty text is laid: one NUL padded to 2 bytes behind the head of 28.
  EXPECT_EQ(x->TotalSize, 30);
  FreeVelmoraHeaderMem(x);
}

TEST(BufferRequirements, PreludeOnlyForScheme32542) {
  // The process id keeps test runs that share a temporary directory apart.
  std::string path = testing::TempDir() + "buffer_requirements_" + std::to_string(getpid()) + ".tif";
  for (uint16_t scheme : {uint16_t{COMPRESSION_NONE}, uint16_t{32542}}) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, scheme);
    // Asked while the file is still open, because the answer depends on the compression set on
    // this handle.
    EXPECT_EQ(TIFGetBuffPreludeRequirements(tif), scheme == 32542 ? 512 : 0) << scheme;
    EXPECT_EQ(TIFGetBuffPostludeRequirements(tif), 0);
    TIFFClose(tif);
  }
  std::remove(path.c_str());
  EXPECT_EQ(TIFGetBuffPreludeRequirements(nullptr), 0);
}

}  // namespace
