// The walk over every reference of a header block that a conversion follows, with its checks.
#pragma once

#include "header/slots.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vl {

/// One reference: where its slot lies and where its owning block starts, both as byte
/// positions in the walked block, and the slot's value.
struct RefSite {
  size_t slot;
  size_t owner;
  VLRef value;
};

struct WalkRules {
  bool emptyTextSentinel = false;  // in-memory form: VL_EMPTY_TEXT_REF stands for the shared empty text
  bool refuseUnknownXinfo = false;  // an extended block of another kind fails instead of being left alone
};

/// Collects every reference of the header at headerPos of block (its owner reaches to the end of
/// block), of its manager records, its extended information block and its embedded base header.
/// Every target is checked against the block: a text must be NUL-terminated inside it, an array
/// must fit with its count. False on the first reference that fails; then `sites` is incomplete.
bool collectHeaderRefs(SlotOwner block, size_t headerPos, WalkRules rules, std::vector<RefSite>& sites);

/// The same for an extended information block at xinfoPos of block (owner to the end of block).
/// A block of another kind than 0 or 1 yields no references (or fails, by the rules).
bool collectXinfoRefs(SlotOwner block, size_t xinfoPos, WalkRules rules, std::vector<RefSite>& sites);

/// Head size of an extended block kind: 28, 60, or 0 for any other kind.
size_t xinfoHeadSize(int32_t kind);

}  // namespace vl
