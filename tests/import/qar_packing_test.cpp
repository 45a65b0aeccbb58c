// Packing the texts of update records into a header block, and the QARP name reduction.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "header/record_packing.h"
#include "header/slots.h"

namespace {

class Packing : public ::testing::Test {
 protected:
  // Aggregate start values: size 0 and ok true. The size therefore counts what is packed through
  // this cursor, not the offset it starts at.
  vl::PackCursor Cursor(std::size_t pos) { return {vl::ownerOf(block_.data(), block_.size()), pos, 0, true}; }
  // Slots hold byte offsets from the start of the block, so a text is read back through the owner
  // of block_, not through a pointer.
  const char* At(VLRef slot) { return vl::resolveText(vl::ownerOf(block_.data(), block_.size()), slot); }
  std::vector<std::byte> block_ = std::vector<std::byte>(256);
};

TEST_F(Packing, TextsAreCopiedPaddedAndReferenced) {
  // Each call returns the next free position: 8 + 4 = 12, + 2 = 14, + 10 for "N0014986" and its
  // NUL rounded to even = 24, + 8 for "Buoy 3" = 32. The size is then 32 - 8 = 24.
  vl::PackCursor c = Cursor(8);
  VLRef a = 0, b = 0, d = 0, e = 0;
  EXPECT_EQ(vl::PackText(c, &a, "abc"), 12u);    // 3 + NUL, even
  EXPECT_EQ(vl::PackText(c, &b, nullptr), 14u);  // a real empty text of 2 bytes
  EXPECT_EQ(vl::PackCountedText(c, &d, "N0014986.QRF", 8), 24u);
  EXPECT_EQ(vl::PackDelimitedText(c, &e, "Buoy 3;lit", ";,"), 32u);
  EXPECT_EQ(c.size, 24u);
  EXPECT_TRUE(c.ok);
  EXPECT_STREQ(At(a), "abc");
  EXPECT_EQ(b, 12u);
  EXPECT_STREQ(At(b), "");
  EXPECT_STREQ(At(d), "N0014986");
  EXPECT_STREQ(At(e), "Buoy 3");
  // A counted text shorter than its count stops at its NUL.
  EXPECT_EQ(vl::CountedTextSize("ab", 10), 4u);
}

TEST_F(Packing, TextBeyondTheBlockIsRefused) {
  // "too long" needs 8 + NUL, rounded to 10, and 250 + 10 passes the 256 bytes of the block. The
  // refusal returns the old position, zeroes the slot and adds nothing to the size.
  vl::PackCursor c = Cursor(250);
  VLRef a = 77;
  EXPECT_EQ(vl::PackText(c, &a, "too long"), 250u);
  EXPECT_FALSE(c.ok);
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(c.size, 0u);
}

TEST_F(Packing, NoteAndLinkRecordsMatchTheirSizes) {
  vl::NoteTexts note{"N1", "N0014986.QRF", 12, "file.NOT", nullptr, "desc"};
  NOTERecord nr{};
  vl::PackCursor c = Cursor(16);
  vl::PackNoteRecord(c, nr, note);
  // 44 is the fixed part that the size function counts beside the texts; for link and cache
  // records it is 40 and 8.
  EXPECT_EQ(44 + c.size, vl::NoteRecordSize(note));
  EXPECT_EQ(nr.QARPNameLen, 12);
  EXPECT_STREQ(At(nr.Category), "");
  EXPECT_STREQ(At(nr.Description), "desc");

  vl::LinkTexts link{"L1", "N0014987.QRF", 4, "N1", "N0014986.QRF", 12, "f", "d"};
  LINKRecord lr{};
  // A new cursor at 16 overwrites the note's texts, so the note's slots have to be checked before
  // this.
  c = Cursor(16);
  vl::PackLinkRecord(c, lr, link);
  EXPECT_EQ(40 + c.size, vl::LinkRecordSize(link));
  // The count of 4 passed with the name cuts "N0014987.QRF" to "N001".
  EXPECT_STREQ(At(lr.QARPName), "N001");
  EXPECT_EQ(lr.QARPNameLen, 4);
  EXPECT_STREQ(At(lr.NoteQARPName), "N0014986.QRF");

  ChartInfoCacheRecord cr{};
  c = Cursor(16);
  vl::PackCacheRecord(c, cr, "N0014986.QRF");
  EXPECT_EQ(8 + c.size, vl::CacheRecordSize("N0014986.QRF"));

  ADNRecord ar{};
  c = Cursor(16);
  vl::PackAgencyRecord(c, ar, {"NOS", "01/02/2004", nullptr, "", "NM 1/04"});
  // In order: "NOS" 4, the date 10 + NUL rounded to 12, null and empty 2 each, "NM 1/04" 7 + NUL =
  // 8.
  EXPECT_EQ(c.size, 4u + 12 + 2 + 2 + 8);
  EXPECT_TRUE(c.ok);
  EXPECT_STREQ(At(ar.ClearanceNotice), "NM 1/04");
}

TEST(QarpNames, ReducedToTheirNumber) {
  struct Case {
    const char* name;
    const char* reduced;
  };
  // The extension, a leading N and the leading zeros go, while a suffix such as _1 stays. A name
  // made of zeros alone reduces to an empty string.
  for (Case c : {Case{"N0014986.QRF", "14986"}, Case{"0014986.QRF", "14986"}, Case{"14986_1.QRF", "14986_1"},
                 Case{"N0000.QRF", ""}, Case{"N1.QRF", "1"}, Case{"N.QRF", ""}, Case{"", ""}}) {
    EXPECT_EQ(vl::ReduceQarpName(c.name), c.reduced) << c.name;
  }
  EXPECT_EQ(vl::ReduceQarpName(nullptr), "");
}

}  // namespace
