// Reference slots: resolving a slot and storing a pointer, at the edges of the owning block.
#include "header/header_memory.h"
#include "header/slots.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(Slots, ResolveAndStoreAtTheEdges) {
  alignas(8) char block[40] = "head";  // the owner covers the first 32 bytes
  std::memcpy(block + 20, "text", 5);
  block[30] = 'x';
  block[31] = 'y';  // no NUL from 30 on
  vl::SlotOwner owner = vl::ownerOf(block, 32);

  struct Row {
    VLRef slot;
    size_t need;
    bool resolves;
  };
  // clang-format off
  const Row rows[] = {
    {0, 1, false},                  // none
    {20, 5, true}, {20, 12, true}, {20, 13, false},
    {32, 0, true},                  // the end, for an empty array
    {32, 1, false}, {0x80000000u, 1, false},
  };
  // clang-format on
  for (const Row& r : rows) {
    const std::byte* p = vl::resolveSlot(owner, r.slot, r.need);
    EXPECT_EQ(p != nullptr, r.resolves) << r.slot << " need " << r.need;
    if (p != nullptr) {
      EXPECT_EQ(reinterpret_cast<const char*>(p), block + r.slot);
      EXPECT_EQ(vl::slotFor(owner, p), r.slot);
    }
  }
  EXPECT_EQ(reinterpret_cast<const char*>(vl::resolveSlot(owner, VL_EMPTY_TEXT_REF, 1)), vl::kEmptyText);
  EXPECT_EQ(vl::resolveSlot(owner, VL_EMPTY_TEXT_REF, 4), nullptr) << "the empty text is no block";

  EXPECT_STREQ(vl::resolveText(owner, 20), "text");
  EXPECT_EQ(vl::resolveText(owner, 30), nullptr) << "not terminated inside the block";
  EXPECT_EQ(vl::resolveText(owner, VL_EMPTY_TEXT_REF), vl::kEmptyText);

  EXPECT_EQ(vl::slotFor(owner, nullptr), VLRef{0});
  EXPECT_EQ(vl::slotFor(owner, vl::kEmptyText), VL_EMPTY_TEXT_REF);
  EXPECT_FALSE(vl::slotFor(owner, block)) << "offset 0 would read as none";
  EXPECT_FALSE(vl::slotFor(owner, block + 33));
  char elsewhere = 0;
  EXPECT_FALSE(vl::slotFor(owner, &elsewhere));

  unsigned char slot[5] = {1, 0xAA, 0xAA, 0xAA, 0xAA};  // an odd address, as in packed records
  EXPECT_TRUE(vl::storeSlot(owner, slot + 1, block + 20));
  EXPECT_EQ(vl::loadSlot(slot + 1), 20u);
  EXPECT_FALSE(vl::storeSlot(owner, slot + 1, &elsewhere));
  EXPECT_EQ(vl::loadSlot(slot + 1), 20u) << "a refused target leaves the slot alone";
}

TEST(Slots, HeaderOwnersReachToTheEndOfTheirBlock) {
  auto* h = static_cast<VelmoraPrivHeaders*>(AllocateVelmoraTmpMem(3000, 8));
  InitVLHeader(h, 3);
  EXPECT_EQ(vl::headerOwner(h).size, 3000u);
  // A base header embedded at 1200 owns the rest of the block.
  auto* nested = reinterpret_cast<VelmoraPrivHeaders*>(reinterpret_cast<char*>(h) + 1200);
  InitVLHeader(nested, 3);
  EXPECT_EQ(vl::headerOwner(nested).size, 1800u);
  // A header in memory of the caller's own reaches only over its fixed part.
  VelmoraPrivHeaders local;
  InitVLHeader(&local, 2);
  EXPECT_EQ(vl::headerOwner(&local).size, size_t{VL_HEADER2_SIZE});
  local.VersionInfo.Version = 5;
  EXPECT_EQ(vl::headerOwner(&local).base, nullptr);

  h->V3.ExtendedInfo = 2000;
  vl::SlotOwner x = vl::xinfoOwner(vl::headerOwner(h), h->V3.ExtendedInfo);
  EXPECT_EQ(x.size, 1000u);
  EXPECT_EQ(vl::xinfoOwner(vl::headerOwner(h), 2990).base, nullptr) << "head does not fit";
  FreeVelmoraHeaderMem(h);
}

}  // namespace
