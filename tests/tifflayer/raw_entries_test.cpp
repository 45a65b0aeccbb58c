// Raw directory entries: sizes, byte swapping, typed conversion, storing and retrieving values.
#include <gtest/gtest.h>

#include <cstring>

#include <tiff60vl/tifflayer.h>

namespace {

// Checks the functions that work on bare directory entries, without an open TIFF. Entries are
// built by hand from a tag, a type, a count and a 32-bit word that holds the value itself when it
// fits in four bytes and an offset when it does not. The tests cover the size of data outside the
// entries, byte swapping, conversion between types, and moving values into and out of an entry.
// Return codes are checked along with the values, because they tell refusals apart.
VLDirEntry entry(uint16_t tag, uint16_t type, uint32_t count, uint32_t value = 0) {
  return {tag, type, count, value};
}

TEST(RawEntries, SizesOfValuesOutsideTheEntries) {
  struct Row {
    VLDirEntry e;
    uint32_t relsiz, padsiz, outside;
  };
  // Three SHORTs take 3 x 2 = 6 bytes; five BYTEs take 5, padded to 6. One LONG or four ASCII
  // bytes fit inside the entry and give 0, and so does type 13 even with a count of 100.
  const Row rows[] = {
      {entry(258, TIFF_SHORT, 3), 6, 6, 1}, {entry(270, TIFF_BYTE, 5), 5, 6, 1},
      {entry(256, TIFF_LONG, 1), 0, 0, 0},  {entry(282, TIFF_RATIONAL, 1), 8, 8, 1},
      {entry(270, TIFF_ASCII, 4), 0, 0, 0}, {entry(999, 13, 100), 0, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.e.tag);
    // No row expects 99, so a call that leaves the count unset fails the check.
    uint32_t count = 99;
    EXPECT_EQ(ifd_xdat_relsiz(&r.e, 1, 0), r.relsiz);
    EXPECT_EQ(ifd_xdat_padsiz(&r.e, 1, 0, &count), r.padsiz);
    EXPECT_EQ(count, r.outside);
  }
  VLDirEntry list[2] = {rows[0].e, rows[1].e};
  const VLDirEntry* pointers[2] = {&list[0], &list[1]};
  uint32_t count = 0, unpadded = 0;
  // Padded sizes add up to 6 + 6 = 12, plain sizes to 6 + 5 = 11. The third argument is 1 for an
  // array of pointers and 0 for plain entries.
  EXPECT_EQ(get_ifd_xdatsiz(pointers, 2, 1, &count, &unpadded), 12u);
  EXPECT_EQ(unpadded, 11u);
  // A directory takes 2 bytes for its count, 12 per entry and 4 for the next offset: 10 x 12 + 6 =
  // 126.
  EXPECT_EQ(get_ifd_siz(nullptr, 10, 0, &count), 126u);
  EXPECT_EQ(get_ifd_siz(list, 2, 0, &count), 12u * 2 + 6 + 12);
}

TEST(RawEntries, SwapEntryTurnsValuesByType) {
  // An 'II' SHORT entry: the value's first 16 bits turn as one SHORT.
  VLDirEntry e = entry(256, TIFF_SHORT, 1, 0x0102);
  swap_entry(&e, 1, 0x4949);
  // A SHORT sits in the first two bytes of the word, so it is copied from there rather than taken
  // from the 32-bit value.
  uint16_t first;
  std::memcpy(&first, &e.value, 2);
  EXPECT_EQ(first, 0x0201);
  EXPECT_EQ(e.tag, 0x0001);  // 256 swapped
  EXPECT_EQ(e.count, 0x01000000u);
  // And back from 'MM': the type is read after the swap.
  swap_entry(&e, 1, 0x4D4D);
  EXPECT_EQ(e.tag, 256);
  EXPECT_EQ(e.value, 0x0102u);
  // Offsets turn as 32-bit words, bytes stay.
  VLDirEntry far = entry(273, TIFF_LONG, 4, 0x11223344);
  VLDirEntry bytes = entry(270, TIFF_BYTE, 4, 0x11223344);
  swap_entry(&far, 1, 0x4949);
  swap_entry(&bytes, 1, 0x4949);
  EXPECT_EQ(far.value, 0x44332211u);
  EXPECT_EQ(bytes.value, 0x11223344u);

  uint16_t words[2] = {0x0102, 0x0304};
  // The result points just past the last swapped value, here 2 x 2 = 4 bytes on; type 13 gives
  // null.
  EXPECT_EQ(swap_generic(words, TIFF_SSHORT, 2), reinterpret_cast<uint8_t*>(words) + 4);
  EXPECT_EQ(words[1], 0x0403);
  EXPECT_EQ(swap_generic(words, 13, 2), nullptr);
}

TEST(RawEntries, ConvertTypedValues) {
  const uint32_t seven_halves[2] = {7, 2};
  const uint32_t one_zeroth[2] = {1, 0};
  const int32_t minus_seven_halves[2] = {-7, 2};
  uint16_t s = 0;
  int16_t ss = 0;
  double d = 0;
  // 7/2 is 3.5 and becomes 3, and -7/2 becomes -3, so fractions are cut toward zero, not rounded
  // down.
  EXPECT_EQ(convert_typd_val(seven_halves, &s, TIFF_RATIONAL, TIFF_SHORT, 1), 0);
  EXPECT_EQ(s, 3);
  EXPECT_EQ(convert_typd_val(minus_seven_halves, &ss, TIFF_SRATIONAL, TIFF_SSHORT, 1), 0);
  EXPECT_EQ(ss, -3);
  EXPECT_EQ(convert_typd_val(seven_halves, &d, TIFF_RATIONAL, TIFF_DOUBLE, 1), 0);
  EXPECT_DOUBLE_EQ(d, 3.5);
  // The refusals have their own codes: -3 for a zero denominator, -4 for source type 13, -2 for
  // ASCII as the target.
  EXPECT_EQ(convert_typd_val(one_zeroth, &s, TIFF_RATIONAL, TIFF_SHORT, 1), -3);
  EXPECT_EQ(convert_typd_val(&s, &d, 13, TIFF_DOUBLE, 1), -4);
  EXPECT_EQ(convert_typd_val(&s, &d, TIFF_SHORT, TIFF_ASCII, 1), -2);
  // Reals into a rational keep their value.
  const double third = 0.375;
  uint32_t r[2] = {};
  EXPECT_EQ(convert_typd_val(&third, r, TIFF_DOUBLE, TIFF_RATIONAL, 1), 0);
  // The quotient is compared, since 3/8 and 375/1000 would be equally right.
  EXPECT_DOUBLE_EQ(double(r[0]) / r[1], 0.375);
  // Out-of-range reals saturate in integers.
  const double huge = 1e12;
  int32_t l = 0;
  EXPECT_EQ(convert_typd_val(&huge, &l, TIFF_DOUBLE, TIFF_SLONG, 1), 0);
  EXPECT_EQ(l, INT32_MAX);
}

TEST(RawEntries, StoreTypedValues) {
  struct Row {
    VLDirEntry e;
    int value_type;
    int result;
  };
  const uint16_t width = 640;
  const Row rows[] = {
      {entry(256, TIFF_LONG, 1), TIFF_SHORT, 0},
      {entry(256, TIFF_LONG, 2), TIFF_SHORT, -5},
      {entry(260, TIFF_LONG, 1), TIFF_SHORT, -6},
      {entry(34020, TIFF_SHORT, 1), TIFF_SHORT, 0},
      {entry(256, 0, 1), TIFF_SHORT, -4},
      {entry(270, TIFF_ASCII, 1), TIFF_SHORT, -2},
      {entry(256, TIFF_LONG, 1), TIFF_UNDEFINED, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.e.tag);
    // Works on a copy, because a successful store writes into the entry.
    VLDirEntry e = r.e;
    EXPECT_EQ(store_typd_vals(&e, &width, r.value_type), r.result);
    if (r.result < 0) {
      EXPECT_EQ(get_store_typd_vals_error(), r.result);
    }
  }
  VLDirEntry e = entry(256, TIFF_LONG, 1);
  store_typd_vals(&e, &width, TIFF_SHORT);
  EXPECT_EQ(e.value, 640u);
}

TEST(RawEntries, RetrieveTagData) {
  uint32_t out = 0;
  // Four LONGs need 16 bytes, so the word is an offset: the result 1 says so, and out receives
  // 1234 itself, not the data behind it.
  const VLDirEntry far = entry(273, TIFF_LONG, 4, 1234);
  EXPECT_EQ(nRetrieveTagData(&far, &out, TIFF_LONG), 1);
  EXPECT_EQ(out, 1234u);
  const VLDirEntry near = entry(256, TIFF_SHORT, 1, 77);
  EXPECT_EQ(nRetrieveTagData(&near, &out, TIFF_LONG), 0);
  EXPECT_EQ(out, 77u);
  // A count that claims more than the entry holds reads no further than its 4 bytes.
  uint8_t bytes[8] = {};
  const VLDirEntry odd = entry(999, 0, 1000, 0x04030201);
  EXPECT_EQ(nRetrieveTagData(&odd, bytes, TIFF_BYTE), 0);
  EXPECT_EQ(bytes[3], 4);
  EXPECT_EQ(bytes[4], 0);
}

}  // namespace
