// The walk over a header's references: fixed part, manager records, extended block, base header.
#include "header/header_refs.h"

#include "header/header_memory.h"
#include "header/ref_tables.h"

#include <optional>

namespace vl {
namespace {

// Embedded base headers inside base headers: a real chart has one level; the limit only stops
// a hostile block from recursing deep.
constexpr int kMaxNesting = 8;

// A negative count gives 0 bytes; cast directly, -1 would turn into an enormous size.
size_t arrayBytes(int count, size_t each) { return count > 0 ? static_cast<size_t>(count) * each : 0; }

// One walk over one block. Positions count from the block's start, but a stored reference counts
// from its owner, so a text reference of 1100 in a header at 1020 points to 2120. Each followed
// reference is checked, then recorded as slot, owner and value for the caller to rewrite. When a
// walk fails, the list may already hold the sites found before the failure.
class Walker {
 public:
  Walker(SlotOwner block, WalkRules rules, std::vector<RefSite>& sites) : block_(block), rules_(rules), sites_(sites) {}

  bool header(size_t pos, int depth);
  bool xinfo(size_t pos);

 private:
  // The subtraction is unsigned, so pos must not exceed the block size; header() and xinfo()
  // establish that before their fields are followed.
  SlotOwner ownerAt(size_t pos) const { return {block_.base + pos, block_.size - pos}; }

  // Reads without a check of its own: the caller must have shown that the bytes at pos lie in the
  // block.
  template <typename T>
  T read(size_t pos) const {
    return loadAt<T>(block_.base, pos);
  }

  // A text reference; 0 is none.
  bool text(size_t owner, size_t slot) {
    VLRef v = read<VLRef>(slot);
    // Where the rules do not allow the sentinel, its value is treated like any other offset and
    // has to pass the same test.
    if (v != 0 && !(v == VL_EMPTY_TEXT_REF && rules_.emptyTextSentinel)) {
      if (!terminatedFrom(owner + size_t{v})) return false;
    }
    // Empty slots are recorded too, with value 0.
    sites_.push_back({slot, owner, v});
    return true;
  }

  // Every owner reaches to the end of the walked block, so a text starting at pos ends inside
  // its owner exactly when some NUL lies at or behind pos: one scan for the block's last NUL
  // answers all texts, however many references a hostile block aims into one long run.
  bool terminatedFrom(size_t pos) {
    // The scan result is kept for the life of the walker, which relies on the block not changing
    // during the walk.
    if (!lastNulKnown_) {
      lastNulKnown_ = true;
      for (size_t i = block_.size; i > 0; --i) {
        if (block_.base[i - 1] == std::byte{0}) {
          lastNul_ = i;  // one behind the NUL
          break;
        }
      }
    }
    // With the last NUL at byte 89, lastNul_ is 90: a text at 89 passes as empty, one at 90 fails.
    // A block without any NUL leaves 0, so every text fails.
    return pos < lastNul_;
  }

  // A block reference whose target holds at least need bytes; 0 is none.
  bool blockRef(size_t owner, size_t slot, size_t need) {
    // Callers pass a need of 0 where the target's length is not checked.
    VLRef v = read<VLRef>(slot);
    if (v != 0 && !ownerAt(owner).contains(v, need)) return false;
    sites_.push_back({slot, owner, v});
    return true;
  }

  // A palette block: its head, then as many 4-byte entries as the header's colour count says
  // (the default palette) or as the block's own count says (the others).
  bool palette(size_t owner, size_t slot, std::optional<int> headerCount) {
    VLRef v = read<VLRef>(slot);
    if (v == 0) return blockRef(owner, slot, 0);
    // The head must be inside before its Count is read below.
    if (!ownerAt(owner).contains(v, sizeof(VLPaletteHead))) return false;
    int count = headerCount ? *headerCount : read<int16_t>(owner + v + offsetof(VLPaletteHead, Count));
    // The second check covers head and entries together: a count of 16 asks for the head plus 64
    // bytes.
    return blockRef(owner, slot, sizeof(VLPaletteHead) + arrayBytes(count, 4));
  }

  // A record list of count records, then every text reference of every record.
  bool records(size_t owner, const RecordLayout& layout) {
    size_t mgr = owner + layout.manager;
    int count = read<int16_t>(mgr);
    // An empty list is not followed, so its List slot is neither checked nor recorded.
    if (count <= 0) return true;
    size_t slot = mgr + offsetof(VLRecordMgr, List);
    VLRef list = read<VLRef>(slot);
    // Checking the whole list here is what allows the loop to read every record. A positive count
    // with no list is refused.
    if (list == 0 || !blockRef(owner, slot, static_cast<size_t>(count) * layout.recordSize)) return false;
    for (int i = 0; i < count; ++i) {
      size_t rec = owner + list + static_cast<size_t>(i) * layout.recordSize;
      // Texts of a record count from the header that owns the list, not from the record.
      for (int t = 0; t < layout.textCount; ++t)
        if (!text(owner, rec + layout.texts[t])) return false;
    }
    return true;
  }

  bool version2(size_t h);
  bool version3(size_t h, int depth);
  bool patchRects(size_t h);
  bool patchedTiles(size_t h);
  bool xinfoRef(size_t h, size_t slot);

  SlotOwner block_;
  WalkRules rules_;
  std::vector<RefSite>& sites_;
  bool lastNulKnown_ = false;
  size_t lastNul_ = 0;
};

bool Walker::header(size_t pos, int depth) {
  // Comparing the remaining bytes, rather than pos + 2, avoids a sum that could wrap.
  if (pos > block_.size || block_.size - pos < 2) return false;
  int16_t version = read<int16_t>(pos);
  size_t fixed = fixedPartSize(version);
  // Once this passes, version2() and version3() may read any field of the fixed part directly.
  if (fixed == 0 || block_.size - pos < fixed) return false;
  return version == 2 ? version2(pos) : version3(pos, depth);
}

bool Walker::version2(size_t h) {
  using H = ImageHeader2;
  bool navNeeded = sourceNeedsNavBounds(read<uint32_t>(h + offsetof(H, SrcFmt)));
  if (!palette(h, h + offsetof(H, Palette), read<int16_t>(h + offsetof(H, ActualColors)))) return false;
  for (uint16_t t : kTextRefs2)
    if (!text(h, h + t)) return false;
  int nav = read<int16_t>(h + offsetof(H, NumNavBoundaries));
  // When the source format needs no boundaries, the reference is still recorded but no length is
  // demanded for its points.
  if (!blockRef(h, h + offsetof(H, NavBoundaries), navNeeded ? arrayBytes(nav, sizeof(RefPoint)) : 0)) return false;
  int points = read<int16_t>(h + offsetof(H, NumRefPoints));
  if (!blockRef(h, h + offsetof(H, RefPoints), arrayBytes(points, sizeof(RefPoint)))) return false;
  int residuals = read<int16_t>(h + offsetof(H, NumResiduals));
  // With a count of zero the slot is passed over, whatever it holds.
  if (residuals != 0 && !blockRef(h, h + offsetof(H, Residuals), arrayBytes(residuals, sizeof(RefPoint))))
    return false;
  return xinfoRef(h, h + offsetof(H, ExtendedInfo));
}

bool Walker::version3(size_t h, int depth) {
  using H = ImageHeader3;
  if (!palette(h, h + offsetof(H, Palette), read<int16_t>(h + offsetof(H, ActualColors)))) return false;
  // These palettes carry their own entry count, so none is handed over from the header.
  for (uint16_t p : kExtraPalettes3)
    if (read<VLRef>(h + p) != 0 && !palette(h, h + p, std::nullopt)) return false;
  for (uint16_t t : kTextRefs3)
    if (!text(h, h + t)) return false;

  int nav = read<int16_t>(h + offsetof(H, NumNavBoundaries));
  if (nav > 0) {
    bool needed = sourceNeedsNavBounds(read<uint32_t>(h + offsetof(H, SrcFmt)));
    if (!blockRef(h, h + offsetof(H, NavBoundaries), needed ? arrayBytes(nav, sizeof(RefPoint)) : 0)) return false;
  }

  // The base header lies behind its holder's fixed part, so every level of nesting moves
  // forward through the block and the walk ends.
  VLRef base = read<VLRef>(h + offsetof(H, BaseHeader));
  if (base != 0) {
    // The outermost header has depth 0, so headers at depths 0 to 7 may embed another and one at
    // depth 8 may not. An offset below the fixed-part size would overlap the holder.
    if (depth >= kMaxNesting || base < VL_HEADER3_SIZE || base == VL_EMPTY_TEXT_REF) return false;
    if (!blockRef(h, h + offsetof(H, BaseHeader), VL_HEADER3_SIZE)) return false;
    // The nested walk adds to the same site list, with the base header as owner of its own
    // references.
    if (read<int16_t>(h + base) != 3 || !header(h + base, depth + 1)) return false;
  }

  for (const RecordLayout& layout : kRecordLayouts)
    if (!records(h, layout)) return false;
  if (!patchRects(h)) return false;

  // PhotoRefPoints is looked at only when PhotoPart is set.
  if (read<VLRef>(h + offsetof(H, PhotoPart)) != 0) {
    if (!blockRef(h, h + offsetof(H, PhotoPart), 0) || !blockRef(h, h + offsetof(H, PhotoRefPoints), 0)) return false;
  }
  if (!patchedTiles(h)) return false;

  // This local hides the member function of the same name, so patchRects(h) has to be called above
  // it.
  int patchRects = read<int16_t>(h + offsetof(H, PatchRectMgr.Count));
  // The table is followed when there are patch rectangles, or when a header without a base header
  // refers to one.
  if (patchRects >= 1 || (base == 0 && read<VLRef>(h + offsetof(H, StripPatchTable)) != 0)) {
    if (!blockRef(h, h + offsetof(H, StripPatchTable), 0)) return false;
  }

  int points = read<int16_t>(h + offsetof(H, NumRefPoints));
  if (points != 0 && !blockRef(h, h + offsetof(H, RefPoints), arrayBytes(points, sizeof(RefPoint)))) return false;
  int residuals = read<int16_t>(h + offsetof(H, NumResiduals));
  if (residuals != 0 && !blockRef(h, h + offsetof(H, Residuals), arrayBytes(residuals, sizeof(RefPoint))))
    return false;
  return xinfoRef(h, h + offsetof(H, ExtendedInfo));
}

bool Walker::patchRects(size_t h) {
  size_t mgr = h + offsetof(ImageHeader3, PatchRectMgr);
  int count = read<int16_t>(mgr);
  if (count <= 0) return true;
  size_t slot = mgr + offsetof(VLRecordMgr, List);
  VLRef list = read<VLRef>(slot);
  if (list == 0 || !blockRef(h, slot, arrayBytes(count, sizeof(PatchRectRecord)))) return false;
  for (int i = 0; i < count; ++i) {
    size_t rec = h + list + static_cast<size_t>(i) * sizeof(PatchRectRecord);
    int tiles = read<int16_t>(rec + offsetof(PatchRectRecord, NumTiles));
    // Each tile takes two 16-bit words, so 5 tiles need 20 bytes. The reference counts from the
    // header, like the list itself.
    if (!blockRef(h, rec + offsetof(PatchRectRecord, TileList), arrayBytes(tiles, 2 * sizeof(int16_t)))) return false;
  }
  return true;
}

bool Walker::patchedTiles(size_t h) {
  using H = ImageHeader3;
  size_t mgr = h + offsetof(H, PatchdTileMgr);
  int count = read<int16_t>(mgr);
  if (count <= 0) return true;
  // The display tile map holds one entry per image tile, when the tiling is known.
  int64_t width = read<int32_t>(h + offsetof(H, Width)), height = read<int32_t>(h + offsetof(H, Height));
  int64_t tw = read<int32_t>(h + offsetof(H, TileWidth)), th = read<int32_t>(h + offsetof(H, TileHeight));
  size_t mapBytes = 0;
  // Tile counts round up: 1000 by 600 pixels in 256 by 256 tiles give 4 * 3 = 12 entries, or 24
  // bytes. The 64-bit operands keep width + tw - 1 from overflowing.
  if (width > 0 && height > 0 && tw > 0 && th > 0)
    mapBytes = static_cast<size_t>((width + tw - 1) / tw) * static_cast<size_t>((height + th - 1) / th) * 2;
  if (!blockRef(h, mgr + offsetof(VLPatchdTileMgr, TileMap), mapBytes)) return false;
  int slots = read<int16_t>(mgr + offsetof(VLPatchdTileMgr, ArraySlots));
  // Records have no fixed size: each is followed by ArraySlots 16-bit words, the same number for
  // the whole list.
  size_t recordBytes = sizeof(PatchdTileRecord) + arrayBytes(slots, sizeof(uint16_t));
  return blockRef(h, mgr + offsetof(VLPatchdTileMgr, List), static_cast<size_t>(count) * recordBytes);
}

bool Walker::xinfoRef(size_t h, size_t slot) {
  VLRef v = read<VLRef>(slot);
  if (v == 0) return true;
  // Kind and total size, 8 bytes, must be inside before xinfo() reads them. The sentinel stands
  // for a text and cannot name a block.
  if (v == VL_EMPTY_TEXT_REF || !ownerAt(h).contains(v, 2 * sizeof(int32_t))) return false;
  sites_.push_back({slot, h, v});
  return xinfo(h + v);
}

bool Walker::xinfo(size_t x) {
  if (!block_.contains(x, 2 * sizeof(int32_t))) return false;
  int32_t kind = read<int32_t>(x + offsetof(ExtendedInfoHeader, Kind));
  size_t head = xinfoHeadSize(kind);
  // An unknown kind has no known layout to walk; it is either refused or accepted with nothing
  // recorded from inside it.
  if (head == 0) return !rules_.refuseUnknownXinfo;
  if (!block_.contains(x, head)) return false;
  size_t colorFile = x + offsetof(ExtendedInfoHeader, ColorCvtFile);
  // References in here count from the block's own start. Unlike the header's texts, empty slots
  // are left out of the list.
  if (read<VLRef>(colorFile) != 0 && !text(x, colorFile)) return false;
  // Four adjacent 4-byte slots, whose target lengths are not checked.
  for (int i = 0; i < 4; ++i) {
    size_t slot = x + offsetof(ExtendedInfoHeader, ColorCvtBlock) + 4 * static_cast<size_t>(i);
    if (read<VLRef>(slot) != 0 && !blockRef(x, slot, 0)) return false;
  }
  // The fields below exist only in the photo head, whose full size was checked above.
  if (kind != VL_XINFO_PHOTO) return true;
  for (size_t t : {offsetof(PhotoInfoHeader, FeatureName), offsetof(PhotoInfoHeader, Photographer),
                   offsetof(PhotoInfoHeader, Caption), offsetof(PhotoInfoHeader, PhotoYear)}) {
    if (read<VLRef>(x + t) != 0 && !text(x, x + t)) return false;
  }
  int features = read<int32_t>(x + offsetof(PhotoInfoHeader, NumFeatureTypes));
  size_t types = x + offsetof(PhotoInfoHeader, FeatureTypes);
  if (read<VLRef>(types) != 0 && !blockRef(x, types, arrayBytes(features, sizeof(int32_t)))) return false;
  size_t last = x + offsetof(PhotoInfoHeader, PhotoLast);
  return read<VLRef>(last) == 0 || blockRef(x, last, 0);
}

}  // namespace

// The 0 for an unknown kind is what callers test to recognise one.
size_t xinfoHeadSize(int32_t kind) {
  if (kind == VL_XINFO_COLORCVT) return VL_XINFO_COLORCVT_HEAD;
  if (kind == VL_XINFO_PHOTO) return VL_XINFO_PHOTO_HEAD;
  return 0;
}

// Sites are appended, so the caller should start with an empty list. Each call builds a new
// Walker, so the remembered NUL position never carries over to another block.
bool collectHeaderRefs(SlotOwner block, size_t headerPos, WalkRules rules, std::vector<RefSite>& sites) {
  if (block.base == nullptr) return false;
  return Walker(block, rules, sites).header(headerPos, 0);
}

bool collectXinfoRefs(SlotOwner block, size_t xinfoPos, WalkRules rules, std::vector<RefSite>& sites) {
  if (block.base == nullptr) return false;
  return Walker(block, rules, sites).xinfo(xinfoPos);
}

}  // namespace vl
