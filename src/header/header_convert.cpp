// Conversion of chart headers between the stored form and the in-memory form, and relocation.
//
// Both forms hold offsets from the owning block (see header/slots.h), so a stored header is an
// in-memory header as it stands. What a conversion does beyond copying bytes: to the stored
// form, every slot holding the shared-empty-text sentinel gets a real empty text laid behind
// the data, and an extended block handed in the wrapper is attached (its head right behind the
// fixed part, its texts and arrays behind the header's data), which moves everything behind
// the fixed part by the head size.
#include "header/header_memory.h"
#include "header/header_refs.h"

#include <tiff60vl/header.h>

#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace vl {
namespace {

// Empty text laid behind a stored header for its sentinel slots: two bytes keep sizes even.
constexpr size_t kStoredEmptyText = 2;

// The usable size of a caller's header: what the wrapper says, never past the allocator block
// that holds it. A header from elsewhere (stored bytes from a file) is taken at the wrapper's word.
bool headerBytes(const VLHeaderWrapper* w, const void* header, size_t& size) {
  if (w == nullptr || header == nullptr) return false;
  size = w->Size;
  size_t extent = headerBlockExtent(header);
  if (extent != 0 && size > extent) return false;
  if (size < 2) return false;
  return fixedPartSize(loadAt<int16_t>(static_cast<const std::byte*>(header), 0)) != 0 &&
         size >= fixedPartSize(loadAt<int16_t>(static_cast<const std::byte*>(header), 0));
}

size_t xinfoSlotOffset(size_t fixed) {
  return fixed == VL_HEADER2_SIZE ? offsetof(ImageHeader2, ExtendedInfo) : offsetof(ImageHeader3, ExtendedInfo);
}

// Modes 0 and 3: a new block laid out as the header with the wrapper's extended block attached.
VelmoraPrivHeaders* copyWithAttachment(VLHeaderWrapper* w, int32_t extra, bool toStored) {
  const auto* in = reinterpret_cast<const std::byte*>(w->Header);
  size_t size = 0;
  if (!headerBytes(w, in, size)) return nullptr;
  const size_t fixed = fixedPartSize(loadAt<int16_t>(in, 0));

  WalkRules rules{.emptyTextSentinel = true, .refuseUnknownXinfo = false};
  std::vector<RefSite> sites;
  if (!collectHeaderRefs(ownerOf(in, size), 0, rules, sites)) return nullptr;

  const auto* x = reinterpret_cast<const std::byte*>(w->XtInfo);
  size_t head = 0, xsize = 0;
  std::vector<RefSite> xsites;
  if (x != nullptr) {
    size_t extent = headerBlockExtent(x);
    if (extent != 0 && extent < sizeof(ExtendedInfoHeader)) return nullptr;
    head = xinfoHeadSize(loadAt<int32_t>(x, 0));
    int32_t total = loadAt<int32_t>(x, offsetof(ExtendedInfoHeader, TotalSize));
    if (head == 0 || total < 0 || static_cast<size_t>(total) < head) return nullptr;
    xsize = static_cast<size_t>(total);
    if (extent != 0 && xsize > extent) return nullptr;
    if (!collectXinfoRefs(ownerOf(x, xsize), 0, rules, xsites)) return nullptr;
  }

  bool sentinel = false;
  if (toStored) {
    for (const RefSite& s : sites) sentinel |= s.value == VL_EMPTY_TEXT_REF;
    for (const RefSite& s : xsites) sentinel |= s.value == VL_EMPTY_TEXT_REF;
  }
  const size_t emptyText = sentinel ? kStoredEmptyText : 0;
  const size_t newSize = size + xsize + emptyText;
  if (extra < 0 || newSize + static_cast<size_t>(extra) > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    return nullptr;
  auto* out = static_cast<std::byte*>(AllocateVelmoraTmpMem(static_cast<int32_t>(newSize + extra), 8));
  if (out == nullptr) return nullptr;

  std::memcpy(out, in, fixed);
  if (x != nullptr) std::memcpy(out + fixed, x, head);
  std::memcpy(out + fixed + head, in + fixed, size - fixed);
  if (x != nullptr) std::memcpy(out + size + head, x + head, xsize - head);
  const size_t emptyPos = size + xsize;  // zero already

  // Positions of the input header and of the attached block in the new one.
  auto mapHeader = [&](size_t p) { return p < fixed ? p : p + head; };
  auto mapXinfo = [&](size_t p) { return p < head ? fixed + p : size + p; };
  auto rewrite = [&](const RefSite& s, auto map) {
    size_t owner = map(s.owner);
    VLRef v = s.value;
    if (v == VL_EMPTY_TEXT_REF && toStored) v = static_cast<VLRef>(emptyPos - owner);
    else if (v != 0 && v != VL_EMPTY_TEXT_REF) v = static_cast<VLRef>(map(s.owner + v) - owner);
    storeAt<VLRef>(out, map(s.slot), v);
  };
  for (const RefSite& s : sites) rewrite(s, mapHeader);
  for (const RefSite& s : xsites) rewrite(s, mapXinfo);
  if (x != nullptr) storeAt<VLRef>(out, xinfoSlotOffset(fixed), static_cast<VLRef>(fixed));

  w->Size = static_cast<uint32_t>(newSize);
  return reinterpret_cast<VelmoraPrivHeaders*>(out);
}

// Modes 1 and 2: a stored header is accepted as the in-memory form once its references check out.
VelmoraPrivHeaders* toMemory(VLHeaderWrapper* w, VLHdrCvtMode mode, int32_t extra) {
  const auto* in = reinterpret_cast<const std::byte*>(w->Header);
  size_t size = 0;
  if (!headerBytes(w, in, size)) return nullptr;
  std::vector<RefSite> sites;
  if (!collectHeaderRefs(ownerOf(in, size), 0, WalkRules{}, sites)) return nullptr;
  if (mode == VLCVT_TO_MEMORY && w->XtInfo == nullptr) {
    // Handed back in place, a header in memory of the caller's own is read over its fixed part alone
    // afterwards: one with texts or points behind it would read as if it had none, so it is refused.
    if (!followableHeader(w->Header, "ConvertVelmoraHeaderReferences")) return nullptr;
    return w->Header;
  }
  if (extra < 0 || size + static_cast<size_t>(extra) > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    return nullptr;
  void* out = AllocateVelmoraTmpMem(static_cast<int32_t>(size + static_cast<size_t>(extra)), 8);
  if (out == nullptr) return nullptr;
  std::memcpy(out, in, size);
  return static_cast<VelmoraPrivHeaders*>(out);
}

// Mode 4: the nested copy already lies at Aux, and offsets from its own start need no rewriting;
// what is left is to make sure the copy is a header whose references stay inside its block.
VelmoraPrivHeaders* relocateNested(VLHeaderWrapper* w) {
  auto* copy = static_cast<VelmoraPrivHeaders*>(w->Aux);
  if (w->Header == nullptr || copy == nullptr) return nullptr;
  SlotOwner owner = headerOwner(static_cast<const VelmoraPrivHeaders*>(copy));
  if (owner.base == nullptr) return nullptr;
  if (!followableHeader(copy, "ConvertVelmoraHeaderReferences")) return nullptr;
  std::vector<RefSite> sites;
  if (!collectHeaderRefs(owner, 0, WalkRules{.emptyTextSentinel = true}, sites)) return nullptr;
  return copy;
}

VelmoraPrivHeaders* convert(VLHeaderWrapper* w, VLHdrCvtMode mode, int32_t extra) {
  if (w == nullptr || w->Header == nullptr) return nullptr;
  try {
    switch (mode) {
      case VLCVT_TO_STORED: return copyWithAttachment(w, extra, true);
      case VLCVT_RELOCATE: return copyWithAttachment(w, extra, false);
      case VLCVT_TO_MEMORY:
      case VLCVT_COPY_TO_MEMORY: return toMemory(w, mode, extra);
      case VLCVT_RELOCATE_NESTED: return relocateNested(w);
    }
  } catch (const std::bad_alloc&) {
  }
  return nullptr;
}

int16_t wrappedVersion(const VLHeaderWrapper* w) {
  if (w == nullptr || w->Header == nullptr) return 0;
  if (w->Size < 2 && w->Aux == nullptr) return 0;
  return w->Header->VersionInfo.Version;
}

}  // namespace
}  // namespace vl

extern "C" {

VelmoraPrivHeaders* ConvertVelmoraHeaderReferences(VLHeaderWrapper* wrapper, VLHdrCvtMode mode, int32_t extra) {
  int16_t version = vl::wrappedVersion(wrapper);
  if (version == 3) return ConvertVLHeaderReferences(wrapper, mode, extra);
  if (version != 2) return nullptr;
  return vl::convert(wrapper, mode, extra);
}

VelmoraPrivHeaders* ConvertVLHeaderReferences(VLHeaderWrapper* wrapper, VLHdrCvtMode mode, int32_t extra) {
  if (vl::wrappedVersion(wrapper) != 3) return nullptr;
  return vl::convert(wrapper, mode, extra);
}

VelmoraPrivHeaders* ConvertXTendedHeaderReferences(VLHeaderWrapper* wrapper, VLHdrCvtMode mode,
                                                   VelmoraPrivHeaders* converted) {
  // The references inside an extended block are offsets from its own start in both forms, so
  // there is nothing to rewrite: the block is checked, converted header or attached block.
  (void)mode;
  if (wrapper == nullptr || converted == nullptr) return nullptr;
  try {
    std::vector<vl::RefSite> sites;
    vl::WalkRules rules{.emptyTextSentinel = true};
    if (wrapper->XtInfo != nullptr) {
      auto* x = reinterpret_cast<const std::byte*>(wrapper->XtInfo);
      int32_t total = wrapper->XtInfo->TotalSize;
      if (total < static_cast<int32_t>(sizeof(ExtendedInfoHeader))) return nullptr;
      size_t extent = vl::headerBlockExtent(x);
      if (extent != 0 && static_cast<size_t>(total) > extent) return nullptr;
      if (!vl::collectXinfoRefs(vl::ownerOf(x, static_cast<size_t>(total)), 0, rules, sites)) return nullptr;
      return converted;
    }
    // The wrapper's size tells how far the header it describes reaches; any other header
    // reaches to the end of its allocator block.
    vl::SlotOwner header = vl::headerOwner(static_cast<const VelmoraPrivHeaders*>(converted));
    if (header.base == nullptr) return nullptr;
    if (converted == wrapper->Header) {
      size_t extent = vl::headerBlockExtent(converted);
      header.size = extent != 0 && extent < wrapper->Size ? extent : wrapper->Size;
      if (header.size < vl::fixedPartSize(converted->VersionInfo.Version)) return nullptr;
    }
    VLRef xinfo = vl::GetVLHeaderXtendedInfo(converted);
    if (xinfo == 0) return converted;
    if (!header.contains(xinfo, 2 * sizeof(int32_t))) return nullptr;
    if (!vl::collectXinfoRefs(header, xinfo, rules, sites)) return nullptr;
    return converted;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // extern "C"
