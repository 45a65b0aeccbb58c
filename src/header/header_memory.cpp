// The header-memory allocator: zero-filled blocks that remember their extent.
#include "header/header_memory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <shared_mutex>

namespace vl {
namespace {

// Live blocks by start address, with their usable size. The table cannot move into the blocks
// themselves: callers ask for the extent of any address inside a block, and of addresses in memory
// of their own, which must answer 0 without reading in front of them. So it is one table for the
// process, under a lock that lookups share and only allocation and release take alone.
struct LiveBlocks {
  std::shared_mutex lock;
  std::map<uintptr_t, size_t> blocks;
};

LiveBlocks& liveBlocks() {
  static LiveBlocks table;
  return table;
}

}  // namespace

const char kEmptyText[2] = {0, 0};

size_t headerBlockExtent(const void* p) {
  if (p == nullptr) return 0;
  LiveBlocks& live = liveBlocks();
  std::shared_lock guard(live.lock);
  const auto& blocks = live.blocks;
  auto a = reinterpret_cast<uintptr_t>(p);
  auto it = blocks.upper_bound(a);
  if (it == blocks.begin()) return 0;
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
  try {
    vl::LiveBlocks& live = vl::liveBlocks();
    std::unique_lock guard(live.lock);
    live.blocks.emplace(reinterpret_cast<uintptr_t>(block), room);
  } catch (const std::bad_alloc&) {
    std::free(block);
    return nullptr;
  }
  return block;
}

void FreeVelmoraHeaderMem(void* block) {
  if (block == nullptr || block == reinterpret_cast<void*>(~uintptr_t{0})) return;
  vl::LiveBlocks& live = vl::liveBlocks();
  {
    std::unique_lock guard(live.lock);
    auto it = live.blocks.find(reinterpret_cast<uintptr_t>(block));
    if (it == live.blocks.end()) return;  // not ours: freeing it would corrupt the heap
    live.blocks.erase(it);
  }
  std::free(block);
}

}  // extern "C"
