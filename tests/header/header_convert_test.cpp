// Stored form and in-memory form: round trips, attachment of an extended block, relocation copies.
#include <tiff60vl/header.h>

#include "header/header_memory.h"
#include "header/test_headers.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using vltest::HeaderBuilder;
using vltest::SampleOptions;

// Converts built headers between the in-memory and the stored form and compares every result with
// what the builder expects. A wrapper carries the size, the source header, an optional target
// block and an optional extended block into the converter, which writes the new size back into it.
// Later steps therefore take their length from the wrapper and not from the builder. Owned
// releases one allocator block at the end of its scope, so a block freed earlier must be cleared
// from it by hand. The remaining tests cover relocation, the extended block check and refused
// input.
struct Owned {
  VelmoraPrivHeaders* h = nullptr;
  ~Owned() { FreeVelmoraHeaderMem(h); }
};

vl::SlotOwner ownerOf(const VelmoraPrivHeaders* h, size_t size) { return vl::ownerOf(h, size); }

// A kind of -1 means no extended block, 0 a colour block and 1 a photo block.
struct RoundTripCase {
  const char* name;
  int version;
  int xinfoKind;
  bool withBase;
};

// clang-format off
constexpr RoundTripCase kRoundTrips[] = {
  {"v2 plain",            2, -1, false},
  {"v2 colour block",     2,  0, false},
  {"v2 photo block",      2,  1, false},
  {"v3 plain",            3, -1, false},
  {"v3 colour and base",  3,  0, true},
  {"v3 photo and base",   3,  1, true},
};
// clang-format on

TEST(ConvertHeader, StoredThenMemoryKeepsEveryFieldTextAndArray) {
  for (const RoundTripCase& c : kRoundTrips) {
    SCOPED_TRACE(c.name);
    HeaderBuilder b = vltest::sampleHeader(c.version, SampleOptions{c.xinfoKind, c.withBase, true});
    auto expect = b.finishExpect();
    Owned in{b.allocate()};
    // A snapshot taken before the conversion, since the stored copy must come from an input that
    // stays as it was.
    std::vector<std::byte> before(reinterpret_cast<std::byte*>(in.h), reinterpret_cast<std::byte*>(in.h) + b.size());
    // The last argument is true for an in-memory header and false for a stored one.
    ASSERT_TRUE(vltest::headerHolds(ownerOf(in.h, b.size()), *expect, true));

    VLHeaderWrapper w{b.size(), in.h, nullptr, {}, nullptr};
    // The 6 asks for spare bytes behind the header. They are not counted in w.Size but must be
    // there in the block's extent.
    Owned stored{ConvertVelmoraHeaderReferences(&w, VLCVT_TO_STORED, 6)};
    ASSERT_NE(stored.h, nullptr);
    EXPECT_EQ(std::memcmp(before.data(), in.h, before.size()), 0) << "input unchanged";
    // An empty text is one NUL padded to an even length. The growth is 2 however many slots held
    // the sentinel, so they share that one text.
    EXPECT_EQ(w.Size, b.size() + 2) << "one empty text laid for the sentinel slots";
    EXPECT_GE(vl::headerBlockExtent(stored.h), w.Size + 6u);
    EXPECT_TRUE(vltest::headerHolds(ownerOf(stored.h, w.Size), *expect, false));
    EXPECT_EQ(CheckVLFileOffsets(stored.h, 0, static_cast<int32_t>(w.Size)), 1);

    // Starts from w.Size, which is 2 more than the builder's size; the shorter length would cut
    // off the empty text.
    VLHeaderWrapper back{w.Size, stored.h, nullptr, {}, nullptr};
    Owned memory{ConvertVelmoraHeaderReferences(&back, VLCVT_COPY_TO_MEMORY, 0)};
    ASSERT_NE(memory.h, nullptr);
    EXPECT_NE(memory.h, stored.h);
    EXPECT_TRUE(vltest::headerHolds(ownerOf(memory.h, back.Size), *expect, true));

    // In place: the stored block itself is the in-memory form.
    EXPECT_EQ(ConvertVelmoraHeaderReferences(&back, VLCVT_TO_MEMORY, 0), stored.h);
  }
}

TEST(ConvertHeader, WithoutSentinelsStoredOffsetsAreTheInputPositions) {
  HeaderBuilder b = vltest::sampleHeader(2, SampleOptions{-1, false, false});
  Owned in{b.allocate()};
  VLHeaderWrapper w{b.size(), in.h, nullptr, {}, nullptr};
  Owned stored{ConvertVelmoraHeaderReferences(&w, VLCVT_TO_STORED, 0)};
  ASSERT_NE(stored.h, nullptr);
  EXPECT_EQ(w.Size, b.size());
  // With no sentinel to replace and no block to attach, the stored form is the input byte for
  // byte.
  EXPECT_EQ(std::memcmp(stored.h, in.h, b.size()), 0);
}

TEST(ConvertHeader, AttachingAnExtendedBlockShiftsTheDataBehindTheFixedPart) {
  for (int version : {2, 3}) {
    for (int32_t kind : {VL_XINFO_COLORCVT, VL_XINFO_PHOTO}) {
      SCOPED_TRACE(testing::Message() << "version " << version << " kind " << kind);
      HeaderBuilder b = vltest::sampleHeader(version, SampleOptions{-1, version == 3, false});
      vltest::XinfoBlock x = vltest::makeXinfo(kind, "attached");
      // Alignment 1 keeps the extent equal to the byte count, where 8 would round it up.
      Owned xblock{static_cast<VelmoraPrivHeaders*>(AllocateVelmoraTmpMem(static_cast<int32_t>(x.bytes.size()), 1))};
      std::memcpy(xblock.h, x.bytes.data(), x.bytes.size());
      Owned in{b.allocate()};
      const size_t fixed = version == 2 ? VL_HEADER2_SIZE : VL_HEADER3_SIZE;
      // Only this head goes between the fixed part and the header's data. The rest of the block
      // must lie elsewhere, since the offsets below move by the head alone.
      const size_t head = kind == VL_XINFO_PHOTO ? 60 : 28;
      const size_t xslot = version == 2 ? 692 : 1016;
      const VLRef chartName = vl::loadAt<VLRef>(reinterpret_cast<std::byte*>(in.h), version == 2 ? 208 : 276);

      VLHeaderWrapper w{b.size(), in.h, nullptr, {}, reinterpret_cast<ExtendedInfoHeader*>(xblock.h)};
      Owned stored{ConvertVelmoraHeaderReferences(&w, VLCVT_TO_STORED, 0)};
      ASSERT_NE(stored.h, nullptr);
      const auto* s = reinterpret_cast<const std::byte*>(stored.h);
      EXPECT_EQ(w.Size, b.size() + x.bytes.size());
      EXPECT_EQ(std::memcmp(s, in.h, 48), 0) << "values before the first reference kept";
      EXPECT_EQ(vl::loadAt<VLRef>(s, xslot), fixed);
      EXPECT_EQ(vl::loadAt<int32_t>(s, fixed), kind) << "head right behind the fixed part";
      // With a photo block, a name stored at 1000 would now be at 1060.
      EXPECT_EQ(vl::loadAt<VLRef>(s, version == 2 ? 208 : 276), chartName + head) << "header offsets shifted";
      EXPECT_EQ(std::memcmp(s + fixed + head, reinterpret_cast<std::byte*>(in.h) + fixed, 8), 0);

      // The attached block has to join the expectation before finishExpect builds it.
      b.expectAttached(x);
      EXPECT_TRUE(vltest::headerHolds(ownerOf(stored.h, w.Size), *b.finishExpect(), false));
      EXPECT_EQ(CheckVLFileOffsets(stored.h, 0, static_cast<int32_t>(w.Size)), 1);
    }
  }
}

TEST(ConvertHeader, RelocatedCopiesAreIndependentOfTheirSource) {
  for (int version : {2, 3}) {
    SCOPED_TRACE(version);
    HeaderBuilder b = vltest::sampleHeader(version, SampleOptions{1, version == 3, true});
    auto expect = b.finishExpect();
    Owned in{b.allocate()};
    VLHeaderWrapper w{b.size(), in.h, nullptr, {}, nullptr};
    Owned copy{ConvertVelmoraHeaderReferences(&w, VLCVT_RELOCATE, 0)};
    ASSERT_NE(copy.h, nullptr);
    EXPECT_EQ(w.Size, b.size()) << "the in-memory copy keeps its sentinels";
    // Spoiling the source before releasing it exposes a copy that still refers to it.
    std::memset(in.h, 0x5A, b.size());
    FreeVelmoraHeaderMem(in.h);
    // Already released above, so the destructor must find null here.
    in.h = nullptr;
    EXPECT_TRUE(vltest::headerHolds(ownerOf(copy.h, w.Size), *expect, true));

    if (version == 3) {
      // The nested base header relocated on its own, into a block of its own.
      const auto* c = reinterpret_cast<const std::byte*>(copy.h);
      VLRef base = vl::loadAt<VLRef>(c, offsetof(ImageHeader3, BaseHeader));
      // The nested header is taken to run from its offset to the end of the copy.
      size_t nestedSize = w.Size - base;
      Owned moved{static_cast<VelmoraPrivHeaders*>(AllocateVelmoraTmpMem(static_cast<int32_t>(nestedSize), 8))};
      // The bytes must be in the new block before the call. The wrapper then names the old place
      // as source and the new one as target, and the converter returns the target.
      std::memcpy(moved.h, c + base, nestedSize);
      VLHeaderWrapper nw{static_cast<uint32_t>(nestedSize), reinterpret_cast<VelmoraPrivHeaders*>(const_cast<std::byte*>(c + base)),
                         moved.h, {}, nullptr};
      EXPECT_EQ(ConvertVelmoraHeaderReferences(&nw, VLCVT_RELOCATE_NESTED, 0), moved.h);
      // Wiping the outer copy shows that the moved header no longer leans on it.
      std::memset(copy.h, 0, w.Size);
      EXPECT_TRUE(vltest::headerHolds(ownerOf(moved.h, nestedSize), *expect->base, true));
    }
  }
}

TEST(ConvertHeader, ExtendedBlockCheckOnStoredBytesAndAttachedBlocks) {
  vltest::HeaderBuilder b = vltest::sampleHeader(2, SampleOptions{VL_XINFO_PHOTO, false, false});
  vltest::Bytes stored = b.block().bytes();  // not from the header allocator: the wrapper's size counts
  auto* h = reinterpret_cast<VelmoraPrivHeaders*>(stored.data());
  VLHeaderWrapper w{b.size(), h, nullptr, {}, nullptr};
  EXPECT_EQ(ConvertXTendedHeaderReferences(&w, VLCVT_TO_MEMORY, h), h);
  // Leaves 20 bytes of the block, fewer than its 60-byte head.
  w.Size = h->V2.ExtendedInfo + 20;
  EXPECT_EQ(ConvertXTendedHeaderReferences(&w, VLCVT_TO_MEMORY, h), nullptr) << "head cut off";
  // The full size comes back first, so that the caption alone causes the next refusal.
  w.Size = b.size();
  vl::storeAt<VLRef>(stored.data(), h->V2.ExtendedInfo + offsetof(PhotoInfoHeader, Caption), b.size());
  EXPECT_EQ(ConvertXTendedHeaderReferences(&w, VLCVT_TO_MEMORY, h), nullptr) << "caption outside";

  ExtendedInfoHeader* x = SetupXTendedInfo("cvt.hix", 10);
  VLHeaderWrapper attach{b.size(), h, nullptr, {}, x};
  // The header still holds the bad caption from above, yet this call succeeds: here the attached
  // block is the one that is checked.
  EXPECT_EQ(ConvertXTendedHeaderReferences(&attach, VLCVT_TO_STORED, h), h);
  // The block is 28 bytes of head and 8 of text, so 200 points past its 36 bytes.
  x->ColorCvtFile = 200;
  EXPECT_EQ(ConvertXTendedHeaderReferences(&attach, VLCVT_TO_STORED, h), nullptr);
  FreeVelmoraHeaderMem(x);
  EXPECT_EQ(ConvertXTendedHeaderReferences(nullptr, VLCVT_TO_STORED, h), nullptr);
}

TEST(ConvertHeader, RefusesWhatItCannotConvert) {
  HeaderBuilder b = vltest::sampleHeader(3);
  Owned in{b.allocate()};
  VLHeaderWrapper w{b.size(), in.h, nullptr, {}, nullptr};
  EXPECT_EQ(ConvertVelmoraHeaderReferences(nullptr, VLCVT_TO_STORED, 0), nullptr);
  VLHeaderWrapper noHeader{b.size(), nullptr, nullptr, {}, nullptr};
  EXPECT_EQ(ConvertVelmoraHeaderReferences(&noHeader, VLCVT_TO_STORED, 0), nullptr);
  // The allocator knows how far its block reaches, so a wrapper claiming 64 bytes more is refused
  // whatever the header says.
  VLHeaderWrapper tooBig{b.size() + 64, in.h, nullptr, {}, nullptr};
  EXPECT_EQ(ConvertVelmoraHeaderReferences(&tooBig, VLCVT_TO_STORED, 0), nullptr) << "past its block";
  EXPECT_EQ(ConvertVelmoraHeaderReferences(&w, VLCVT_TO_STORED, -1), nullptr);
  EXPECT_EQ(ConvertVLHeaderReferences(&w, static_cast<VLHdrCvtMode>(5), 0), nullptr);

  in.h->V3.Version = 101;
  EXPECT_EQ(ConvertVelmoraHeaderReferences(&w, VLCVT_TO_STORED, 0), nullptr);
  in.h->V3.Version = 2;
  EXPECT_EQ(ConvertVLHeaderReferences(&w, VLCVT_TO_STORED, 0), nullptr) << "version 3 only";
  // A good version is restored so that the refusal below can come only from the list.
  in.h->V3.Version = 3;
  in.h->V3.NOTEMgr.List = b.size() - 10;  // two records cannot end inside the block
  EXPECT_EQ(ConvertVelmoraHeaderReferences(&w, VLCVT_TO_STORED, 0), nullptr);
}

}  // namespace
