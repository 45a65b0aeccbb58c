// Empty records of both versions, the version word and the header allocator.
#include <tiff60vl/header.h>

#include "header/header_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Checks what InitVLHeader writes, what it leaves alone, and how the header allocator sizes and
// releases its blocks. Fields are read by byte offset and not by member name, so the tests also
// pin the layout of both versions. The buffer is filled with a marker byte before each
// initialisation, which separates a written zero from an untouched byte. The reads use memcpy
// because some offsets, such as 414, are not aligned for their type.
template <typename T>
T at(const void* block, size_t offset) {
  T v;
  std::memcpy(&v, static_cast<const unsigned char*>(block) + offset, sizeof v);
  return v;
}

TEST(InitVLHeader, DefaultsOfBothVersions) {
  // Sized for version 3, the larger of the two, so the same buffer serves both.
  std::vector<unsigned char> block(VL_HEADER3_SIZE, 0xAB);
  auto* h = reinterpret_cast<VelmoraPrivHeaders*>(block.data());

  ASSERT_EQ(InitVLHeader(h, 2), 1);
  EXPECT_EQ(at<int16_t>(h, 0), 2);
  EXPECT_EQ(at<int32_t>(h, 92), -1) << "datum number";
  EXPECT_EQ(at<int32_t>(h, 100), -1) << "sounding datum number";
  EXPECT_EQ(at<int16_t>(h, 168), 0) << "estimate year";
  EXPECT_EQ(at<double>(h, 140), -32767.0);
  EXPECT_EQ(at<uint32_t>(h, 60), VL_EMPTY_TEXT_REF);
  EXPECT_EQ(at<int32_t>(h, 228), 0) << "number of insets";
  EXPECT_EQ(at<uint32_t>(h, 692), 0u);
  for (size_t i = 280; i < 296; ++i) EXPECT_EQ(block[i], 0) << i;
  // Initialisation does not clear the coefficients, so a caller must fill them before reading
  // them.
  for (size_t i = 296; i < 680; ++i) ASSERT_EQ(block[i], 0xAB) << "coefficients untouched at " << i;

  // A new marker keeps leftovers of the version 2 pass from being taken for version 3 defaults.
  std::fill(block.begin(), block.end(), 0xCD);
  ASSERT_EQ(InitVLHeader(h, 3), 1);
  EXPECT_EQ(at<uint32_t>(h, 120), 0u) << "datum code";
  EXPECT_EQ(at<uint32_t>(h, 132), 0x5A5A5A00u);
  EXPECT_EQ(at<uint32_t>(h, 140), 0x5A5A0000u);
  EXPECT_EQ(at<uint32_t>(h, 76), 0u);
  EXPECT_EQ(at<int16_t>(h, 102), 0);
  EXPECT_EQ(at<uint32_t>(h, 1016), 0u);
  EXPECT_EQ(at<int32_t>(h, 484), -1) << "datum index";
  EXPECT_EQ(at<int32_t>(h, 512), 4);
  EXPECT_EQ(at<int32_t>(h, 296), 1);
  EXPECT_EQ(at<int16_t>(h, 350), 1);
  // Each manager is a 16-bit count followed directly by a 32-bit list offset; both must be zero
  // for an empty list.
  for (size_t mgr : {412u, 418u, 424u, 430u, 436u, 442u, 448u, 478u}) {
    EXPECT_EQ(at<int16_t>(h, mgr), 0) << mgr;
    EXPECT_EQ(at<uint32_t>(h, mgr + 2), 0u) << mgr;
  }
  for (size_t i = 960; i < 1016; ++i) EXPECT_EQ(block[i], 0) << i;
  for (size_t i = 532; i < 948; ++i) ASSERT_EQ(block[i], 0xCD) << i;

  std::vector<unsigned char> before = block;
  // An unknown version returns 0 and must not change a single byte.
  EXPECT_EQ(InitVLHeader(h, 4), 0);
  EXPECT_EQ(block, before);
}

TEST(InitVLHeader, VersionWord) {
  VelmoraPrivHeaders h{};
  InitVLHeader(&h, 3);
  h.V3.VersionMinor = 7;
  MVersionInfo v = GetVLHeaderVersion(&h);
  EXPECT_EQ(v.Version, 3);
  EXPECT_EQ(v.Minor, 7);
  v = GetVLHeaderVersion(nullptr);
  EXPECT_EQ(v.Version, -1);
  EXPECT_EQ(v.Minor, -1);

  h.V3.ExtendedInfo = 1100;
  EXPECT_EQ(vl::GetVLHeaderXtendedInfo(&h), 1100u);
  // The slot still holds 1100, but with an unsupported version it is not read and the answer is 0.
  h.VersionInfo.Version = 101;
  EXPECT_EQ(vl::GetVLHeaderXtendedInfo(&h), 0u);
  EXPECT_EQ(vl::GetVLHeaderXtendedInfo(nullptr), 0u);
}

TEST(HeaderMemory, ZeroedRoundedBlocksThatKnowTheirExtent) {
  auto* p = static_cast<unsigned char*>(AllocateVelmoraTmpMem(10, 8));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
  // Ten bytes at alignment 8 are rounded up to 16, and the extent counts from the given address to
  // that end.
  EXPECT_EQ(vl::headerBlockExtent(p), 16u);
  EXPECT_EQ(vl::headerBlockExtent(p + 15), 1u);
  EXPECT_EQ(vl::headerBlockExtent(p + 16), 0u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(p[i], 0);
  FreeVelmoraHeaderMem(p);
  // The released address is only looked up, not read through.
  EXPECT_EQ(vl::headerBlockExtent(p), 0u);

  EXPECT_EQ(AllocateVelmoraTmpMem(10, 3), nullptr);
  EXPECT_EQ(AllocateVelmoraTmpMem(-1, 8), nullptr);
  FreeVelmoraHeaderMem(nullptr);
  // The highest possible address must be ignored like any other that the allocator did not hand
  // out.
  FreeVelmoraHeaderMem(reinterpret_cast<void*>(~uintptr_t{0}));
  int local = 0;
  FreeVelmoraHeaderMem(&local);  // not from the allocator: ignored
}

}  // namespace
