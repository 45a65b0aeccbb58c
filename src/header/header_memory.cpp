// The header-memory allocator: zero-filled blocks that remember their extent.
#include "header/header_memory.h"

#include "frame/error_state.h"
#include "header/header_refs.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <vector>

namespace vl {
namespace {

// Live blocks by start address, with their usable size. The table cannot move into the blocks
// themselves: callers ask for the extent of any address inside a block, and of addresses in memory
// of their own, which must answer 0 without reading in front of them.
//
// Every allocation, release and extent lookup goes through the table, from every thread, so it is
// cut by address: the address space in slices of 64 KiB, each slice's blocks in one of many shards,
// each shard under its own lock (lookups share it; allocation and release take it alone). A block
// is entered in the shard of every slice it covers, so the shard of an address alone answers for
// it: live blocks do not overlap, so the block with the greatest start at or below the address is
// the only one that can hold it, whichever other slices share that shard. Threads allocate from
// heaps of their own, far apart, so they meet on a lock only when their slices hash alike.
constexpr unsigned kSliceBits = 16;
constexpr size_t kShardCount = 128;

struct alignas(64) Shard {
  std::shared_mutex lock;
  std::map<uintptr_t, size_t> blocks;
};

std::array<Shard, kShardCount>& shards() {
  static std::array<Shard, kShardCount> table;
  return table;
}

// Heaps of different threads start at aligned addresses, so slices are mixed before they pick a
// shard: a plain remainder would put the same offset of every heap into the same shard.
Shard& shardOf(uintptr_t slice) {
  const uint64_t mixed = static_cast<uint64_t>(slice) * 0x9E3779B97F4A7C15ull;
  return shards()[static_cast<size_t>(mixed >> 57) % kShardCount];
}

uintptr_t sliceOf(uintptr_t a) { return a >> kSliceBits; }

// Enters a block in the shards of the slices it covers; on failure none keeps it.
bool enterBlock(uintptr_t start, size_t size) {
  const uintptr_t first = sliceOf(start), last = sliceOf(start + size - 1);
  for (uintptr_t s = first; s <= last; ++s) {
    try {
      Shard& shard = shardOf(s);
      std::unique_lock guard(shard.lock);
      shard.blocks.emplace(start, size);  // a shard met again through another slice keeps one entry
    } catch (const std::bad_alloc&) {
      for (uintptr_t undo = first; undo < s; ++undo) {
        Shard& shard = shardOf(undo);
        std::unique_lock guard(shard.lock);
        shard.blocks.erase(start);
      }
      return false;
    }
  }
  return true;
}

// Takes a block out of the table; false for an address that no live block starts at. The shard of
// the first slice decides, so of two releases of one block only one goes on to free it.
bool removeBlock(uintptr_t start) {
  size_t size = 0;
  {
    Shard& shard = shardOf(sliceOf(start));
    std::unique_lock guard(shard.lock);
    auto it = shard.blocks.find(start);
    if (it == shard.blocks.end()) return false;
    size = it->second;
    shard.blocks.erase(it);
  }
  for (uintptr_t s = sliceOf(start) + 1, last = sliceOf(start + size - 1); s <= last; ++s) {
    Shard& shard = shardOf(s);
    std::unique_lock guard(shard.lock);
    shard.blocks.erase(start);
  }
  return true;
}

}  // namespace

const char kEmptyText[2] = {0, 0};

size_t headerBlockExtent(const void* p) {
  if (p == nullptr) return 0;
  auto a = reinterpret_cast<uintptr_t>(p);
  Shard& shard = shardOf(sliceOf(a));
  std::shared_lock guard(shard.lock);
  auto it = shard.blocks.upper_bound(a);
  if (it == shard.blocks.begin()) return 0;
  --it;
  if (a - it->first >= it->second) return 0;
  return it->second - (a - it->first);
}

size_t fixedPartSize(int16_t version) {
  if (version == 2) return VL_HEADER2_SIZE;
  if (version == 3) return VL_HEADER3_SIZE;
  return 0;
}

SlotOwner headerOwner(const VelmoraPrivHeaders* header) {
  if (header == nullptr) return {};
  size_t fixed = fixedPartSize(header->VersionInfo.Version);
  if (fixed == 0) return {};
  size_t extent = headerBlockExtent(header);
  return ownerOf(header, extent >= fixed ? extent : fixed);
}

MutableSlotOwner headerOwner(VelmoraPrivHeaders* header) {
  SlotOwner o = headerOwner(static_cast<const VelmoraPrivHeaders*>(header));
  return {const_cast<std::byte*>(o.base), o.size};
}

SlotOwner xinfoOwner(SlotOwner header, VLRef xinfo) {
  const std::byte* block = resolveSlot(header, xinfo, sizeof(ExtendedInfoHeader));
  if (block == nullptr || block == reinterpret_cast<const std::byte*>(kEmptyText)) return {};
  return ownerOf(block, header.size - xinfo);
}

VLRef GetVLHeaderXtendedInfo(const VelmoraPrivHeaders* header) {
  if (header == nullptr) return 0;
  if (header->VersionInfo.Version == 2) return header->V2.ExtendedInfo;
  if (header->VersionInfo.Version == 3) return header->V3.ExtendedInfo;
  return 0;
}

bool inCallerMemory(const void* header) {
  if (header == nullptr) return false;
  return fixedPartSize(loadAt<int16_t>(static_cast<const std::byte*>(header), 0)) != 0 &&
         headerBlockExtent(header) == 0;
}

bool behindCallerFixedPart(const void* header, VLRef slot) {
  if (!inCallerMemory(header) || slot == 0 || slot == VL_EMPTY_TEXT_REF) return false;
  return slot >= fixedPartSize(loadAt<int16_t>(static_cast<const std::byte*>(header), 0));
}

void tellBehindFixedPart(const char* module, const void* header, const char* what, VLRef slot) {
  setLastErrorText(module,
                   "the header lies in memory of the caller's own, of which only the %zu-byte fixed part is known, and "
                   "%s refers to byte %u behind it; convert it into library memory first "
                   "(ConvertVelmoraHeaderReferences mode 2 with its size)",
                   fixedPartSize(loadAt<int16_t>(static_cast<const std::byte*>(header), 0)), what, slot);
}

bool followableHeader(const VelmoraPrivHeaders* header, const char* module) {
  if (!inCallerMemory(header)) return true;
  const SlotOwner fixed = headerOwner(header);
  std::vector<RefSite> sites;
  try {
    if (collectHeaderRefs(fixed, 0, WalkRules{.emptyTextSentinel = true}, sites)) return true;
  } catch (const std::bad_alloc&) {
    setLastErrorText(module, "no memory to check the references of the header");
    return false;
  }
  setLastErrorText(module,
                   "the header lies in memory of the caller's own, of which only the %zu-byte fixed part is known, and "
                   "its texts, palettes or points lie behind it; convert it into library memory first "
                   "(ConvertVelmoraHeaderReferences mode 2 with its size)",
                   fixed.size);
  return false;
}

}  // namespace vl

extern "C" {

void* AllocateVelmoraTmpMem(int32_t size, int32_t alignment) {
  if (size < 0) return nullptr;
  if (alignment != 1 && alignment != 2 && alignment != 4 && alignment != 8) return nullptr;
  auto align = static_cast<size_t>(alignment);
  size_t room = (static_cast<size_t>(size) + align - 1) / align * align;
  if (room == 0) room = align;
  // aligned_alloc wants a multiple of an alignment of at least sizeof(void*).
  size_t allocAlign = align < alignof(std::max_align_t) ? alignof(std::max_align_t) : align;
  size_t allocSize = (room + allocAlign - 1) / allocAlign * allocAlign;
  void* block = std::aligned_alloc(allocAlign, allocSize);
  if (block == nullptr) return nullptr;
  std::memset(block, 0, room);
  if (!vl::enterBlock(reinterpret_cast<uintptr_t>(block), room)) {
    std::free(block);
    return nullptr;
  }
  return block;
}

void FreeVelmoraHeaderMem(void* block) {
  if (block == nullptr || block == reinterpret_cast<void*>(~uintptr_t{0})) return;
  // Not ours: freeing it would corrupt the heap.
  if (!vl::removeBlock(reinterpret_cast<uintptr_t>(block))) return;
  std::free(block);
}

}  // extern "C"
