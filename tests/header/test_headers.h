// Builders of test chart headers with every kind of reference, and the check that a converted
// header still holds what was laid into it.
#pragma once

#include <tiff60vl/header.h>

#include "header/slots.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vltest {

using Bytes = std::vector<std::byte>;

/// A block with a fixed head and variable data laid behind it at even positions.
class BlockBuilder {
 public:
  // The head starts out zeroed, so a reference slot that is never put reads as 0, which resolves
  // to nothing.
  explicit BlockBuilder(size_t headSize) : bytes_(headSize) {}

  // Returns an offset and not a pointer, because the next append may move the bytes. The length is
  // rounded up to even: 5 bytes take 6, with a zero as filler, so positions stay even as long as
  // the head size is even.
  size_t append(const void* data, size_t n) {
    size_t pos = bytes_.size();
    bytes_.resize(pos + ((n + 1) & ~size_t{1}));
    // The guard covers an empty vector, whose data() may be null. An empty append adds nothing and
    // returns the current end, which is also where the next piece will start.
    if (n) std::memcpy(bytes_.data() + pos, data, n);
    return pos;
  }
  // The terminating NUL is stored too, so "ab" takes 3 bytes and is padded to 4, and an empty text
  // still takes 2.
  size_t appendText(const std::string& s) { return append(s.c_str(), s.size() + 1); }
  size_t appendBytes(const Bytes& b) { return append(b.data(), b.size()); }

  // There is no bounds check: pos + sizeof(T) must already lie within the block. The bytes are
  // copied because pos need not be aligned for T. When the value comes from an append in the same
  // call, the append runs first, so data() is read after any growth.
  template <typename T>
  void put(size_t pos, T v) {
    std::memcpy(bytes_.data() + pos, &v, sizeof v);
  }
  template <typename T>
  T get(size_t pos) const {
    T v;
    std::memcpy(&v, bytes_.data() + pos, sizeof v);
    return v;
  }
  Bytes& bytes() { return bytes_; }
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

// Byte i is (seed * 31 + i * 7) mod 256, so seed 1 gives 31, 38, 45. Different small seeds give
// different bytes at the same position, so a reference that leads to another block's data shows up
// in the comparison.
inline Bytes pattern(size_t n, unsigned seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<std::byte>((seed * 31 + i * 7) & 0xFF);
  return b;
}

/// What a slot of a block or of a record must lead to.
struct ExpectedRef {
  // Offset of the four-byte reference. It is counted from the start of the header, the extended
  // block or the record that holds it.
  uint16_t slot;            // in the fixed part, or in the record
  // When set, the target is compared as a NUL-terminated string and block is ignored.
  std::optional<std::string> text;
  // If this is empty and there is no text, refHolds accepts whatever the slot holds. The entry
  // then serves only to mask the slot.
  Bytes block;              // when not a text: the first bytes of the target
};

// One entry stands for one record of a list, not for the whole list. manager is the header offset
// of the record count, and the reference to the list follows two bytes later.
struct ExpectedRecord {
  uint16_t manager;
  uint16_t recordSize;
  int index;
  std::vector<ExpectedRef> refs;
  Bytes masked;  // the record with its references zeroed
};

struct ExpectedXinfo {
  int32_t kind = 0;
  std::vector<ExpectedRef> refs;  // slots relative to the block's start
  // Head bytes with the reference slots zeroed. The total size at bytes 4 to 7 is kept here and
  // blanked only in the comparison.
  Bytes maskedHead;
};

struct ExpectedHeader {
  int version = 0;
  std::vector<ExpectedRef> refs;
  std::vector<ExpectedRecord> records;
  std::vector<uint16_t> maskedSlots;  // reference slots of the fixed part, left out of the byte comparison
  // Stays empty in the builder's own expectation and is filled by finishExpect in the copy it
  // returns.
  Bytes fixed;
  std::optional<ExpectedXinfo> xinfo;
  // Held through a pointer because a struct cannot contain itself by value.
  std::shared_ptr<ExpectedHeader> base;
};

/// An extended information block laid on its own, with offsets from its own start.
struct XinfoBlock {
  Bytes bytes;
  ExpectedXinfo expect;
};

// The kind decides the size of the head and whether the photo fields are laid out; the colour
// conversion fields are written for both kinds. The tag goes into some of the texts, so that
// blocks built for different headers can be told apart.
inline XinfoBlock makeXinfo(int32_t kind, const std::string& tag) {
  size_t head = kind == VL_XINFO_PHOTO ? VL_XINFO_PHOTO_HEAD : VL_XINFO_COLORCVT_HEAD;
  BlockBuilder b(head);
  XinfoBlock x;
  x.expect.kind = kind;
  b.put<int32_t>(0, kind);
  // Appends the text behind the head, stores its offset in the slot and records what the slot must
  // lead to. The offset counts from the block's own start, so the block can be placed anywhere in
  // a header without adjusting it.
  auto text = [&](uint16_t slot, const std::string& s) {
    b.put<VLRef>(slot, static_cast<VLRef>(b.appendText(s)));
    x.expect.refs.push_back({slot, s, {}});
  };
  text(offsetof(ExtendedInfoHeader, ColorCvtFile), tag + "/table.hix");
  Bytes conv = pattern(36, 9);
  b.put<VLRef>(offsetof(ExtendedInfoHeader, ColorCvtBlock) + 4, static_cast<VLRef>(b.appendBytes(conv)));
  x.expect.refs.push_back({offsetof(ExtendedInfoHeader, ColorCvtBlock) + 4, std::nullopt, conv});
  // Nothing is stored in this slot. The entry without text or bytes keeps it out of the head
  // comparison, so its value after a conversion does not matter.
  x.expect.refs.push_back({offsetof(ExtendedInfoHeader, ColorCvtBlock), std::nullopt, {}});
  if (kind == VL_XINFO_PHOTO) {
    text(offsetof(PhotoInfoHeader, FeatureName), tag + " lighthouse");
    text(offsetof(PhotoInfoHeader, Photographer), "A. Photographer");
    // This empty text is a real NUL inside the block, unlike the shared empty text, which is
    // marked by a special slot value and takes no room.
    text(offsetof(PhotoInfoHeader, Caption), "");
    text(offsetof(PhotoInfoHeader, PhotoYear), "1998");
    b.put<int32_t>(offsetof(PhotoInfoHeader, FilmType), 3);
    int32_t codes[3] = {12, 28, 35};
    b.put<int32_t>(offsetof(PhotoInfoHeader, NumFeatureTypes), 3);
    // The three codes are kept as raw bytes, so the same vector serves for laying them out and for
    // the later comparison.
    Bytes types(sizeof codes);
    std::memcpy(types.data(), codes, sizeof codes);
    b.put<VLRef>(offsetof(PhotoInfoHeader, FeatureTypes), static_cast<VLRef>(b.appendBytes(types)));
    x.expect.refs.push_back({offsetof(PhotoInfoHeader, FeatureTypes), std::nullopt, types});
    Bytes last = pattern(8, 4);
    b.put<VLRef>(offsetof(PhotoInfoHeader, PhotoLast), static_cast<VLRef>(b.appendBytes(last)));
    x.expect.refs.push_back({offsetof(PhotoInfoHeader, PhotoLast), std::nullopt, last});
  }
  // Written last, because each append before it makes the block longer.
  b.put<int32_t>(4, static_cast<int32_t>(b.bytes().size()));
  // The head is copied only after the kind, the size and all plain fields are in place. The slots
  // are then zeroed in the copy, while the block itself keeps its references.
  x.expect.maskedHead.assign(b.bytes().begin(), b.bytes().begin() + static_cast<ptrdiff_t>(head));
  for (const ExpectedRef& r : x.expect.refs) std::memset(x.expect.maskedHead.data() + r.slot, 0, 4);
  x.bytes = b.bytes();
  return x;
}

/// Lays out a header of either version field by field, remembering what every reference must show.
class HeaderBuilder {
 public:
  // The fixed part is initialised in place inside the byte vector before anything is appended, so
  // all later data lie behind it. Do not keep the header pointer, since an append may move the
  // vector.
  explicit HeaderBuilder(int version)
      : b_(version == 2 ? VL_HEADER2_SIZE : VL_HEADER3_SIZE), expect_(std::make_shared<ExpectedHeader>()) {
    expect_->version = version;
    InitVLHeader(reinterpret_cast<VelmoraPrivHeaders*>(b_.bytes().data()), version);
  }

  int version() const { return expect_->version; }
  BlockBuilder& block() { return b_; }

  // The field is not masked, so its value must survive a conversion byte for byte.
  template <typename T>
  void set(size_t field, T v) {
    b_.put<T>(field, v);
  }
  /// A text laid into the block; an empty string with sentinel = true keeps the shared empty text.
  void text(uint16_t slot, const std::string& s, bool sentinel = false) {
    // With sentinel set nothing is appended and the slot gets the special value. The expected text
    // is empty in that case, whatever s holds.
    b_.put<VLRef>(slot, sentinel ? VL_EMPTY_TEXT_REF : static_cast<VLRef>(b_.appendText(s)));
    expect_->refs.push_back({slot, sentinel ? std::string() : s, {}});
    // The slot is masked because a conversion may place the text elsewhere. The text is checked by
    // following the reference instead.
    expect_->maskedSlots.push_back(slot);
  }
  void block(uint16_t slot, const Bytes& bytes) {
    b_.put<VLRef>(slot, static_cast<VLRef>(b_.appendBytes(bytes)));
    expect_->refs.push_back({slot, std::nullopt, bytes});
    expect_->maskedSlots.push_back(slot);
  }
  // Lays a four-byte head of version and count, followed by four bytes per colour. Five colours
  // make 4 + 4 * 5 = 24 bytes. The head overwrites the first four pattern bytes, and count must
  // not be negative.
  void palette(uint16_t slot, int16_t count, unsigned seed) {
    Bytes p = pattern(4 + 4 * static_cast<size_t>(count), seed);
    uint16_t version = VL_PALETTE_VERSION;
    std::memcpy(p.data(), &version, 2);
    std::memcpy(p.data() + 2, &count, 2);
    block(slot, p);
  }
  // Count and array are written together so they agree. The count stays in the fixed-part
  // comparison, while the array is reached through its slot.
  void points(uint16_t countField, uint16_t slot, int16_t n, unsigned seed) {
    set<int16_t>(countField, n);
    block(slot, pattern(sizeof(RefPoint) * static_cast<size_t>(n), seed));
  }
  /// count records with a text in every text slot and patterned bytes elsewhere.
  void records(uint16_t manager, uint16_t recordSize, int16_t count, const std::vector<uint8_t>& textSlots,
               const std::string& tag) {
    Bytes recs = pattern(static_cast<size_t>(recordSize) * static_cast<size_t>(count), manager);
    // The list goes in as one piece before any of its texts, so the records stay adjacent. It is
    // remembered as an offset because the texts appended below may move the bytes.
    size_t list = b_.appendBytes(recs);
    set<int16_t>(manager, count);
    // A manager holds a 16-bit count at its start and the list reference two bytes on. Only the
    // reference is masked, so a wrong count still fails the comparison.
    set<VLRef>(manager + 2, static_cast<VLRef>(list));
    expect_->maskedSlots.push_back(static_cast<uint16_t>(manager + 2));
    for (int i = 0; i < count; ++i) {
      ExpectedRecord r{manager, recordSize, i, {}, {}};
      size_t at = list + static_cast<size_t>(i) * recordSize;
      for (uint8_t s : textSlots) {
        // Record number and slot are part of the text, as in "outer agency 1.8", so a reference
        // that leads to a neighbour's text is noticed.
        std::string t = tag + " " + std::to_string(i) + "." + std::to_string(s);
        b_.put<VLRef>(at + s, static_cast<VLRef>(b_.appendText(t)));
        r.refs.push_back({s, t, {}});
      }
      // The record is copied after its references are written, and the slots are then zeroed. What
      // remains is the pattern between them, which must come through unchanged.
      r.masked.assign(b_.bytes().begin() + static_cast<ptrdiff_t>(at),
                      b_.bytes().begin() + static_cast<ptrdiff_t>(at + recordSize));
      for (uint8_t s : textSlots) std::memset(r.masked.data() + s, 0, 4);
      expect_->records.push_back(std::move(r));
    }
  }
  /// A record laid by hand: its manager's list slot is left out of the fixed-part comparison.
  void expectRecord(ExpectedRecord r) {
    expect_->maskedSlots.push_back(static_cast<uint16_t>(r.manager + 2));
    expect_->records.push_back(std::move(r));
  }
  /// The extended block laid inside the header.
  void xinfo(const XinfoBlock& x) {
    // The block's inner references count from its own start, so its bytes are copied as they are
    // and only the header's slot is set.
    size_t slot = xinfoSlot();
    b_.put<VLRef>(slot, static_cast<VLRef>(b_.appendBytes(x.bytes)));
    expect_->xinfo = x.expect;
    expect_->maskedSlots.push_back(static_cast<uint16_t>(slot));
  }
  /// An expectation for an extended block attached by the conversion.
  void expectAttached(const XinfoBlock& x) {
    // Nothing is laid into this header, because the block arrives later. Masking the slot lets it
    // differ from what the builder left there.
    expect_->xinfo = x.expect;
    expect_->maskedSlots.push_back(static_cast<uint16_t>(xinfoSlot()));
  }
  /// A complete version-3 header embedded as the base header.
  void base(const HeaderBuilder& nested) {
    // The nested header's offsets count from its own start and stay valid after the copy. Bytes
    // and expectation are both taken now, so later changes to nested do not reach this header.
    b_.put<VLRef>(offsetof(ImageHeader3, BaseHeader), static_cast<VLRef>(b_.appendBytes(nested.b_.bytes())));
    expect_->base = nested.finishExpect();
    expect_->maskedSlots.push_back(offsetof(ImageHeader3, BaseHeader));
  }

  // Returns a separate copy, so the builder can be used further. Call it after the last set,
  // because the fixed bytes are taken at this moment and a field written later would be reported
  // as a difference.
  std::shared_ptr<ExpectedHeader> finishExpect() const {
    auto e = std::make_shared<ExpectedHeader>(*expect_);
    size_t fixed = expect_->version == 2 ? VL_HEADER2_SIZE : VL_HEADER3_SIZE;
    e->fixed.assign(b_.bytes().begin(), b_.bytes().begin() + static_cast<ptrdiff_t>(fixed));
    // Zeroes the same slots that headerHolds zeroes in the converted header. A slot listed twice
    // does no harm.
    for (uint16_t s : e->maskedSlots) std::memset(e->fixed.data() + s, 0, 4);
    return e;
  }

  /// The header in a block of the header allocator; the caller frees it.
  VelmoraPrivHeaders* allocate() const {
    // Going through the header allocator lets the library find the size of the block from its
    // address, which memory of another kind would not offer.
    auto* h = static_cast<VelmoraPrivHeaders*>(AllocateVelmoraTmpMem(static_cast<int32_t>(size()), 8));
    std::memcpy(h, b_.bytes().data(), size());
    return h;
  }
  uint32_t size() const { return static_cast<uint32_t>(b_.bytes().size()); }

 private:
  size_t xinfoSlot() const {
    return expect_->version == 2 ? offsetof(ImageHeader2, ExtendedInfo) : offsetof(ImageHeader3, ExtendedInfo);
  }

  BlockBuilder b_;
  // Copying a builder shares this object but not the bytes. References added through one copy
  // would then be expected of the other as well.
  std::shared_ptr<ExpectedHeader> expect_;
};

struct SampleOptions {
  int xinfoKind = -1;        // -1: none; 0 or 1: an extended block of that kind laid inside
  bool withBase = true;      // version 3: an embedded base header
  bool sentinels = true;     // leave some texts as the shared empty text
};

/// Every text field (some as the shared empty text), palettes, points and, for version 3,
/// every manager with records, the patch tables and an embedded base header.
inline HeaderBuilder sampleHeader(int version, SampleOptions o = {}, const std::string& tag = "outer") {
  HeaderBuilder h(version);
  auto& b = h;
  if (version == 2) {
    using H = ImageHeader2;
    b.set<uint32_t>(offsetof(H, SrcFmt), 10);  // needs navigation boundaries
    b.set<int32_t>(offsetof(H, Width), 1200);
    b.set<int32_t>(offsetof(H, Height), 800);
    b.set<int16_t>(offsetof(H, ActualColors), 5);
    b.set<double>(offsetof(H, MagVar), -4.25);
    b.set<int32_t>(offsetof(H, JPEGQuality), 75);
    b.set<double>(offsetof(H, GeoStruct) + 8, 45.5);
    // The palette has as many colours as ActualColors says, here 5.
    b.palette(offsetof(H, Palette), 5, 1);
    const uint16_t texts[] = {offsetof(H, DepthUnitName), offsetof(H, AltUnitName), offsetof(H, DatumName),
                              offsetof(H, ProjectionName), offsetof(H, StatePlane), offsetof(H, ChartName),
                              offsetof(H, ChartNumber), offsetof(H, InsetQARPName), offsetof(H, InsetString),
                              offsetof(H, FileName), offsetof(H, FileExt), offsetof(H, EditionDate),
                              offsetof(H, ExpirationDate), offsetof(H, ScanDate), offsetof(H, AgencyName),
                              offsetof(H, Vendor)};
    int i = 0;
    for (uint16_t t : texts) {
      // Every fifth text is left as the shared empty one: StatePlane, FileName and AgencyName, at
      // positions 4, 9 and 14.
      bool sentinel = o.sentinels && (i % 5 == 4);
      // The slot's own offset is part of the text, so two exchanged references cannot pass.
      b.text(t, sentinel ? "" : tag + " text " + std::to_string(t), sentinel);
      ++i;
    }
    b.points(offsetof(H, NumNavBoundaries), offsetof(H, NavBoundaries), 4, 2);
    b.points(offsetof(H, NumRefPoints), offsetof(H, RefPoints), 3, 3);
    b.points(offsetof(H, NumResiduals), offsetof(H, Residuals), 3, 4);
  } else {
    using H = ImageHeader3;
    b.set<uint32_t>(offsetof(H, SrcFmt), 1);
    b.set<int32_t>(offsetof(H, Width), 1000);
    b.set<int32_t>(offsetof(H, Height), 700);
    b.set<int32_t>(offsetof(H, TileWidth), 256);
    b.set<int32_t>(offsetof(H, TileHeight), 256);
    b.set<int16_t>(offsetof(H, ActualColors), 4);
    b.set<uint32_t>(offsetof(H, Datum), 0x57474500);
    b.set<double>(offsetof(H, ProjParam6), 12.5);
    b.set<double>(offsetof(H, GeoStruct) + 320, -1.25);
    b.palette(offsetof(H, Palette), 4, 5);
    b.palette(offsetof(H, PaletteNGT), 3, 6);
    const uint16_t texts[] = {
        offsetof(H, DepthUnitName), offsetof(H, AltUnitName), offsetof(H, DatumName), offsetof(H, DatumShortName),
        offsetof(H, ProjectionName), offsetof(H, StatePlane), offsetof(H, ChartName), offsetof(H, ChartNumber),
        offsetof(H, InsetQARPName), offsetof(H, InsetString), offsetof(H, FileName), offsetof(H, FileExt),
        offsetof(H, Edition), offsetof(H, EditionDate), offsetof(H, LastChangeDate), offsetof(H, ClearedDate),
        offsetof(H, BaseDate), offsetof(H, ExpirationDate), offsetof(H, ScanDate), offsetof(H, AgencyName),
        offsetof(H, Vendor), offsetof(H, CDRegion), offsetof(H, UpdateText), offsetof(H, PatchInstaller),
        offsetof(H, Manufacturer)};
    int i = 0;
    for (uint16_t t : texts) {
      // With 25 texts this picks positions 5, 11, 17 and 23: StatePlane, FileExt, ExpirationDate
      // and PatchInstaller.
      bool sentinel = o.sentinels && (i % 6 == 5);
      b.text(t, sentinel ? "" : tag + " text " + std::to_string(t), sentinel);
      ++i;
    }
    b.points(offsetof(H, NumNavBoundaries), offsetof(H, NavBoundaries), 2, 7);
    b.points(offsetof(H, NumRefPoints), offsetof(H, RefPoints), 4, 8);
    b.points(offsetof(H, NumResiduals), offsetof(H, Residuals), 4, 9);
    // The numbers in braces are offsets of text references inside one record. Bytes they skip,
    // such as 8 to 11 of a NOTERecord, keep their pattern and are compared as they are.
    b.records(offsetof(H, AgencyMgr), sizeof(ADNRecord), 2, {0, 4, 8, 12, 16}, tag + " agency");
    b.records(offsetof(H, AREMgr), sizeof(ARERecord), 3,
              {2, 6, 10, 14, 18, 22, 26, 30, 34, 38, 42, 46, 50, 54}, tag + " ARE");
    b.records(offsetof(H, NOTMgr), sizeof(NOTRecord), 1, {2, 6, 10, 14, 18, 22, 26, 30, 34}, tag + " NOT");
    b.records(offsetof(H, NOTEMgr), sizeof(NOTERecord), 2, {0, 4, 12, 16, 20}, tag + " note");
    b.records(offsetof(H, LINKMgr), sizeof(LINKRecord), 1, {0, 4, 12, 16, 24, 28}, tag + " link");
    b.records(offsetof(H, ChartInfoCacheMgr), sizeof(ChartInfoCacheRecord), 1, {0}, tag + " cache");
    // One patch rectangle of two tiles; its tile list is checked as a block of the record.
    {
      Bytes tiles = pattern(8, 11);
      // The tiles go in before the record, because the record carries their offset. 512 by 256
      // pixels cover two tiles of 256 by 256, which matches the count of 2.
      size_t list = b.block().appendBytes(tiles);
      PatchRectRecord rect{{0, 0, 512, 256}, 2, static_cast<VLRef>(list)};
      Bytes rec(sizeof rect);
      std::memcpy(rec.data(), &rect, sizeof rect);
      size_t at = b.block().appendBytes(rec);
      b.set<int16_t>(offsetof(H, PatchRectMgr), 1);
      b.set<VLRef>(offsetof(H, PatchRectMgr) + 2, static_cast<VLRef>(at));
      // The tile list is expected at offset 10 of the record. masked begins as the full record and
      // has that slot zeroed on the next line.
      ExpectedRecord r{offsetof(H, PatchRectMgr), sizeof(PatchRectRecord), 0, {{10, std::nullopt, tiles}}, rec};
      std::memset(r.masked.data() + 10, 0, 4);
      h.expectRecord(std::move(r));
    }
    b.block(offsetof(H, StripPatchTable), pattern(16, 12));
    b.block(offsetof(H, PhotoPart), pattern(12, 13));
    b.block(offsetof(H, PhotoRefPoints), pattern(32, 14));
    // Patched tiles: a 4 x 3 tile map and one record of two slots.
    b.set<int16_t>(offsetof(H, PatchdTileMgr), 1);
    b.set<int16_t>(offsetof(H, PatchdTileMgr) + 6, 2);
    // The map has 4 * 3 = 12 entries of two bytes, hence 24. It fits the size above: 1000 by 700
    // pixels need 4 columns and 3 rows of 256.
    b.block(offsetof(H, PatchdTileMgr) + 2, pattern(24, 15));
    b.block(offsetof(H, PatchdTileMgr) + 8, pattern(10, 16));
    if (o.withBase) {
      SampleOptions inner = o;
      // Ends the recursion after one level. The nested header still gets an extended block of its
      // own, and the tag "base" keeps its texts apart from the outer ones.
      inner.withBase = false;
      inner.xinfoKind = VL_XINFO_COLORCVT;
      b.base(sampleHeader(3, inner, "base"));
    }
  }
  // Any negative kind means no block. This runs for both versions, and xinfo picks the slot that
  // belongs to the version.
  if (o.xinfoKind >= 0) b.xinfo(makeXinfo(o.xinfoKind, tag));
  return h;
}

// ---- checking a converted header -------------------------------------------------------

inline ::testing::AssertionResult refHolds(vl::SlotOwner owner, VLRef slot, const ExpectedRef& e,
                                           const std::string& where) {
  // A text fails if the slot does not resolve or if no NUL is found inside the owner. For a block,
  // all expected bytes must lie within the owner before they are compared.
  if (e.text) {
    const char* t = vl::resolveText(owner, slot);
    if (t == nullptr) return ::testing::AssertionFailure() << where << ": text slot " << slot << " unresolved";
    if (*e.text != t) return ::testing::AssertionFailure() << where << ": \"" << t << "\" != \"" << *e.text << "\"";
    return ::testing::AssertionSuccess();
  }
  if (e.block.empty()) return ::testing::AssertionSuccess();
  const std::byte* p = vl::resolveSlot(owner, slot, e.block.size());
  if (p == nullptr) return ::testing::AssertionFailure() << where << ": block slot " << slot << " unresolved";
  if (std::memcmp(p, e.block.data(), e.block.size()) != 0)
    return ::testing::AssertionFailure() << where << ": block bytes differ";
  return ::testing::AssertionSuccess();
}

/// Every field, text, array, record and nested block of e, found through the slots of the header
/// at the start of owner. Sentinel slots are accepted only when allowSentinel (in-memory form).
inline ::testing::AssertionResult headerHolds(vl::SlotOwner owner, const ExpectedHeader& e, bool allowSentinel,
                                              const std::string& where = "header") {
  // Slots are read from the raw bytes at the start of owner, so the same check serves a header in
  // memory and one in stored form.
  auto get = [&](size_t pos) { return vl::loadAt<VLRef>(owner.base, pos); };
  size_t fixed = e.fixed.size();
  if (owner.size < fixed) return ::testing::AssertionFailure() << where << ": block too small";
  Bytes masked(owner.base, owner.base + fixed);
  for (uint16_t s : e.maskedSlots) std::memset(masked.data() + s, 0, 4);
  if (masked != e.fixed) {
    // The vectors have equal length and are known to differ, so the search for the first
    // difference stops inside them.
    size_t i = 0;
    while (masked[i] == e.fixed[i]) ++i;
    return ::testing::AssertionFailure() << where << ": fixed part differs at byte " << i;
  }
  for (const ExpectedRef& r : e.refs) {
    // Checked before following the reference, because the special value resolves to an empty text
    // and would otherwise pass unnoticed.
    if (!allowSentinel && get(r.slot) == VL_EMPTY_TEXT_REF)
      return ::testing::AssertionFailure() << where << ": sentinel left at " << r.slot;
    if (auto ok = refHolds(owner, get(r.slot), r, where + "@" + std::to_string(r.slot)); !ok) return ok;
  }
  for (const ExpectedRecord& r : e.records) {
    // Asks for the list up to and including this record: index 2 needs three records' worth of
    // bytes. That makes the pointer arithmetic below stay inside the block.
    const std::byte* list = vl::resolveSlot(owner, get(r.manager + 2u), size_t{r.recordSize} * (r.index + 1u));
    if (list == nullptr) return ::testing::AssertionFailure() << where << ": list of manager " << r.manager;
    const std::byte* rec = list + size_t{r.recordSize} * static_cast<size_t>(r.index);
    Bytes m(rec, rec + r.recordSize);
    for (const ExpectedRef& ref : r.refs) {
      std::memset(m.data() + ref.slot, 0, 4);
      std::string at = where + " record " + std::to_string(r.manager) + "#" + std::to_string(r.index);
      // The slot is read from the record, but its offset counts from the start of the header, so
      // the header's owner resolves it.
      if (auto ok = refHolds(owner, vl::loadAt<VLRef>(rec, ref.slot), ref, at); !ok) return ok;
    }
    if (m != r.masked) return ::testing::AssertionFailure() << where << ": record bytes of " << r.manager;
  }
  if (e.xinfo) {
    size_t slot = e.version == 2 ? offsetof(ImageHeader2, ExtendedInfo) : offsetof(ImageHeader3, ExtendedInfo);
    const std::byte* x = vl::resolveSlot(owner, get(slot), e.xinfo->maskedHead.size());
    if (x == nullptr) return ::testing::AssertionFailure() << where << ": extended block unresolved";
    // References in the extended block count from that block's start, so it gets an owner of its
    // own, reaching to the end of the header's block.
    vl::SlotOwner xo{x, owner.size - static_cast<size_t>(x - owner.base)};
    Bytes head(x, x + e.xinfo->maskedHead.size());
    for (const ExpectedRef& r : e.xinfo->refs) {
      std::memset(head.data() + r.slot, 0, 4);
      if (!allowSentinel && vl::loadAt<VLRef>(x, r.slot) == VL_EMPTY_TEXT_REF)
        return ::testing::AssertionFailure() << where << ": sentinel in extended block";
      if (auto ok = refHolds(xo, vl::loadAt<VLRef>(x, r.slot), r, where + " xinfo"); !ok) return ok;
    }
    head[4] = head[5] = head[6] = head[7] = std::byte{0};  // total size may differ once attached
    Bytes want = e.xinfo->maskedHead;
    want[4] = want[5] = want[6] = want[7] = std::byte{0};
    if (head != want) return ::testing::AssertionFailure() << where << ": extended head differs";
  }
  if (e.base) {
    const std::byte* nested = vl::resolveSlot(owner, get(offsetof(ImageHeader3, BaseHeader)), VL_HEADER3_SIZE);
    if (nested == nullptr) return ::testing::AssertionFailure() << where << ": base header unresolved";
    // As with the extended block, the nested header is the base of its own offsets. The call below
    // then checks it with the same rules, including whether sentinels are allowed.
    vl::SlotOwner no{nested, owner.size - static_cast<size_t>(nested - owner.base)};
    return headerHolds(no, *e.base, allowSentinel, where + " base");
  }
  return ::testing::AssertionSuccess();
}

}  // namespace vltest
