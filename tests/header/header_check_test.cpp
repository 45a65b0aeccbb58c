// Validation of stored headers: the accepted shapes and a table of corruptions.
#include <tiff60vl/header.h>

#include "header/slots.h"
#include "header/test_headers.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Bytes = vltest::Bytes;

// Runs the offset check over a table of stored headers, each with one edit, and compares its
// answer with the expected 1 or 0. For each row the test builds a new sample, lets the row edit
// the bytes, checks them and then tries to convert the same bytes to memory. Edits reach a nested
// structure by reading its offset out of the header first, so they follow the sample's layout.
// Writes go through memcpy because some slots, such as a list offset two bytes into its manager,
// are not aligned for their type.
struct Stored {
  Bytes bytes;
  int32_t size() const { return static_cast<int32_t>(bytes.size()); }
  template <typename T>
  void put(size_t pos, T v) {
    std::memcpy(bytes.data() + pos, &v, sizeof v);
  }
  template <typename T>
  T get(size_t pos) const {
    return vl::loadAt<T>(bytes.data(), pos);
  }
};

// Both versions carry a photo block, and only version 3 gets a base header. The last option leaves
// out the empty-text sentinels, so the builder's bytes already are a valid stored form.
Stored storedSample(int version) {
  vltest::HeaderBuilder b = vltest::sampleHeader(version, vltest::SampleOptions{VL_XINFO_PHOTO, version == 3, false});
  return Stored{b.block().bytes()};
}

// The edit may change the length as well as the contents, so sizes must be read after it has run.
struct Corruption {
  const char* what;
  int version;
  std::function<void(Stored&)> apply;
  int32_t expected;
};

using H2 = ImageHeader2;
using H3 = ImageHeader3;
constexpr size_t kX2 = offsetof(H2, ExtendedInfo);

// clang-format off
const Corruption kCases[] = {
  {"intact version 2", 2, [](Stored&) {}, 1},
  {"intact version 3 with base header", 3, [](Stored&) {}, 1},
  {"palette ends at the size", 2, [](Stored& s) { s.put<int32_t>(48, s.size() - 4 - 4 * 5); }, 1},
  {"palette ends one byte beyond", 2, [](Stored& s) { s.put<int32_t>(48, s.size() - 4 - 4 * 5 + 1); }, 0},
  {"negative text offset", 2, [](Stored& s) { s.put<int32_t>(offsetof(H2, DatumName), -4); }, 0},
  {"text one byte before the end", 2, [](Stored& s) { s.put<int32_t>(offsetof(H2, Vendor), s.size() - 1); }, 0},
  {"text without its NUL inside", 2, [](Stored& s) {
     // Both closing bytes become letters, so a text starting at size - 2 runs to the end without
     // meeting a NUL.
     s.put<char>(s.bytes.size() - 2, 'A'); s.put<char>(s.bytes.size() - 1, 'B');
     s.put<int32_t>(offsetof(H2, ChartName), s.size() - 2); }, 0},
  {"navigation boundaries past the end", 2, [](Stored& s) {
     s.put<int32_t>(offsetof(H2, NavBoundaries), s.size() - 32); }, 0},
  {"boundaries not needed by the format", 2, [](Stored& s) {
     // The same offset that the previous case refuses passes once SrcFmt is 7, because the extent
     // of the array then no longer counts.
     s.put<uint32_t>(offsetof(H2, SrcFmt), 7); s.put<int32_t>(offsetof(H2, NavBoundaries), s.size() - 32); }, 1},
  {"boundaries not needed, outside anyway", 2, [](Stored& s) {
     // The offset itself must still lie inside the header, even where the array is not needed.
     s.put<uint32_t>(offsetof(H2, SrcFmt), 7); s.put<int32_t>(offsetof(H2, NavBoundaries), s.size() + 2); }, 0},
  {"reference points past the end", 2, [](Stored& s) { s.put<int16_t>(offsetof(H2, NumRefPoints), 30000); }, 0},
  {"no residuals, offset outside", 2, [](Stored& s) {
     s.put<int16_t>(offsetof(H2, NumResiduals), 0); s.put<int32_t>(offsetof(H2, Residuals), s.size() + 8); }, 0},
  {"no extended block: not looked at", 2, [](Stored& s) {
     // The block's position has to be read before its slot is cleared. The bad kind 77 then stays
     // in the bytes, but nothing refers to it.
     size_t x = s.get<uint32_t>(kX2); s.put<int32_t>(x, 77); s.put<int32_t>(kX2, 0); }, 1},
  {"extended block of kind 2", 2, [](Stored& s) { s.put<int32_t>(s.get<uint32_t>(kX2), 2); }, 0},
  {"extended block size 0", 2, [](Stored& s) { s.put<int32_t>(s.get<uint32_t>(kX2) + 4, 0); }, 0},
  {"extended block longer than the header", 2, [](Stored& s) {
     // The block starts behind the fixed part, so a length equal to the whole header must run past
     // the end.
     s.put<int32_t>(s.get<uint32_t>(kX2) + 4, s.size()); }, 0},
  {"photo head cut off by the end", 2, [](Stored& s) {
     // Eight new bytes at the end hold just a kind and a length. The length of 8 fits the header,
     // but a photo head needs 60 bytes.
     s.bytes.resize(s.bytes.size() + 8); size_t x = s.bytes.size() - 8;
     s.put<int32_t>(x, VL_XINFO_PHOTO); s.put<int32_t>(x + 4, 8); s.put<int32_t>(kX2, static_cast<int32_t>(x)); }, 0},
  {"photo text inside the header, outside from the block", 2, [](Stored& s) {
     // Offsets in the block count from its own start, so size - 2 lands outside once that start is
     // added.
     s.put<int32_t>(s.get<uint32_t>(kX2) + 28, s.size() - 2); }, 0},
  {"feature type array too long", 2, [](Stored& s) { s.put<int32_t>(s.get<uint32_t>(kX2) + 48, 1 << 20); }, 0},
  {"fixed part cut short", 2, [](Stored& s) { s.bytes.resize(VL_HEADER2_SIZE - 1); }, 0},
  {"old header version", 2, [](Stored& s) { s.put<int16_t>(0, 101); }, 0},
  {"version 3: note list past the end", 3, [](Stored& s) {
     s.put<int32_t>(offsetof(H3, NOTEMgr) + 2, s.size() - 44); }, 0},
  {"version 3: record text outside", 3, [](Stored& s) {
     // The manager's list offset leads to the first record, whose text reference sits two bytes
     // in.
     s.put<int32_t>(s.get<uint32_t>(offsetof(H3, AREMgr) + 2) + 2, s.size() + 100); }, 0},
  {"version 3: records counted but no list", 3, [](Stored& s) { s.put<int32_t>(offsetof(H3, LINKMgr) + 2, 0); }, 0},
  {"version 3: base header inside its holder", 3, [](Stored& s) { s.put<int32_t>(offsetof(H3, BaseHeader), 500); }, 0},
  {"version 3: base header of version 2", 3, [](Stored& s) {
     s.put<int16_t>(s.get<uint32_t>(offsetof(H3, BaseHeader)), 2); }, 0},
  {"version 3: base header text outside", 3, [](Stored& s) {
     // The whole size is out of range whether it is counted from the outer header or from the
     // nested one.
     s.put<int32_t>(s.get<uint32_t>(offsetof(H3, BaseHeader)) + offsetof(H3, ChartName), s.size()); }, 0},
  {"version 3: patched tile map past the end", 3, [](Stored& s) {
     s.put<int32_t>(offsetof(H3, PatchdTileMgr) + 2, s.size() - 4); }, 0},
  {"version 3: sentinel slot stored", 3, [](Stored& s) {
     // The sentinel belongs to the in-memory form; a stored header needs a real offset even for an
     // empty text.
     s.put<uint32_t>(offsetof(H3, FileName), VL_EMPTY_TEXT_REF); }, 0},
};
// clang-format on

TEST(CheckVLFileOffsets, TableOfCorruptions) {
  for (const Corruption& c : kCases) {
    SCOPED_TRACE(c.what);
    Stored s = storedSample(c.version);
    c.apply(s);
    EXPECT_EQ(CheckVLFileOffsets(s.bytes.data(), 0, s.size()), c.expected);
    // Whatever the check accepts the conversion takes; the walk behind both refuses the rest of
    // the version-3 cases (version 2 keeps a few older refusals of its own).
    VLHeaderWrapper w{static_cast<uint32_t>(s.bytes.size()), reinterpret_cast<VelmoraPrivHeaders*>(s.bytes.data()),
                      nullptr, {}, nullptr};
    // The copy gets a block of its own, so the vector's bytes are not handed to the header
    // allocator. A refusal gives null, which the release below accepts.
    VelmoraPrivHeaders* m = ConvertVelmoraHeaderReferences(&w, VLCVT_COPY_TO_MEMORY, 0);
    if (c.expected == 1 || c.version == 3) {
      EXPECT_EQ(m != nullptr, c.expected == 1);
    }
    FreeVelmoraHeaderMem(m);
  }
}

TEST(CheckVLFileOffsets, NullAndTinyInputs) {
  EXPECT_EQ(CheckVLFileOffsets(nullptr, 0, 1000), 0);
  const unsigned char two[2] = {2, 0};
  // The two bytes are a little-endian version word of 2 with no header behind it. The next sizes
  // cannot hold even that word, and a negative size must not turn into a huge unsigned one.
  EXPECT_EQ(CheckVLFileOffsets(two, 0, 2), 0);
  EXPECT_EQ(CheckVLFileOffsets(two, 0, 1), 0);
  EXPECT_EQ(CheckVLFileOffsets(two, 0, -5), 0);
}

}  // namespace
