// The header allocator's table of live blocks: extents of interior addresses, blocks over many
// slices of the address space, and many threads allocating, looking up and releasing at once.
#include <gtest/gtest.h>

#include <tiff60vl/header.h>

#include "header/header_memory.h"

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

// Sizes below, at and far beyond the table's slice of the address space, so that blocks start and
// end inside a slice, on its edge and many slices away.
constexpr int32_t kSizes[] = {1, 7, 696, 65535, 65536, 65537, 300000, 3 << 20};

TEST(HeaderMemory, EveryAddressInsideABlockGetsTheRestOfTheBlock) {
  for (int32_t size : kSizes) {
    auto* block = static_cast<unsigned char*>(AllocateVelmoraTmpMem(size, 1));
    ASSERT_NE(block, nullptr) << size;
    const auto n = static_cast<size_t>(size);
    for (size_t at : {size_t{0}, n / 3, n / 2, n - 1}) EXPECT_EQ(vl::headerBlockExtent(block + at), n - at) << size;
    FreeVelmoraHeaderMem(block);
    // Released, no address of it is the allocator's any more.
    EXPECT_EQ(vl::headerBlockExtent(block + n / 2), 0u) << size;
  }
  unsigned char own[64] = {};
  EXPECT_EQ(vl::headerBlockExtent(own + 10), 0u);
  FreeVelmoraHeaderMem(own + 10);  // not the allocator's: ignored
}

TEST(HeaderMemory, BlocksSideBySideAreToldApart) {
  std::vector<unsigned char*> blocks;
  for (int i = 0; i < 2000; ++i) blocks.push_back(static_cast<unsigned char*>(AllocateVelmoraTmpMem(40 + i % 97, 8)));
  for (size_t i = 0; i < blocks.size(); ++i) {
    const size_t size = (40 + i % 97 + 7) / 8 * 8;
    EXPECT_EQ(vl::headerBlockExtent(blocks[i] + 5), size - 5) << i;
  }
  for (unsigned char* b : blocks) FreeVelmoraHeaderMem(b);
}

TEST(HeaderMemoryThreads, ThreadsAllocateLookUpAndReleaseAtOnce) {
  constexpr int kThreads = 8, kRounds = 3000;
  std::atomic<int> wrong{0};
  // Every thread reads the extent of one long-lived block of the main thread's as it works on its own.
  auto* shared = static_cast<unsigned char*>(AllocateVelmoraTmpMem(200000, 8));
  ASSERT_NE(shared, nullptr);
  std::vector<std::thread> pool;
  for (int t = 0; t < kThreads; ++t)
    pool.emplace_back([&, t] {
      std::vector<unsigned char*> mine;
      for (int r = 0; r < kRounds; ++r) {
        const int32_t size = kSizes[(r + t) % 6] + r % 13;
        auto* b = static_cast<unsigned char*>(AllocateVelmoraTmpMem(size, 1));
        if (b == nullptr || vl::headerBlockExtent(b + size - 1) != 1) ++wrong;
        if (vl::headerBlockExtent(shared + 150000) != 50000) ++wrong;
        mine.push_back(b);
        if (mine.size() > 16) {
          FreeVelmoraHeaderMem(mine.front());
          mine.erase(mine.begin());
        }
      }
      for (unsigned char* b : mine) FreeVelmoraHeaderMem(b);
    });
  for (std::thread& t : pool) t.join();
  EXPECT_EQ(wrong.load(), 0);
  FreeVelmoraHeaderMem(shared);
}

}  // namespace
