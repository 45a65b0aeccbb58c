/*
 * Checks the text scanning and number conversion of CMappedFile on memory handed over by the
 * caller instead of a file. Parser copies the test data against a guard page, attaches it and sets
 * line ends, delimiters and a continuation marker, after which the tests move the object's file
 * offset and look at results, lengths and new offsets. The scans share that offset: a successful
 * call leaves it where the next one starts, so the order of calls within a test matters. The
 * conversion tests at the end use static functions and need no attached data.
 */
#include <tiff60vl/fileio.h>

#include "fileio/fileio_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace {

using vltest::fileio::GuardedBytes;
using Step = std::tuple<int32_t, int32_t, size_t>;  // result, length, offset

// Every scan runs over bytes that end at a guard page, so a read at or past the end of the data faults.
struct Parser {
  // The data must not be empty, because MapSysMem refuses a length of 0. A null delimiters or
  // marker argument leaves that setting untouched, whereas an empty lineEnds string is passed on
  // and gives a parser without line ends.
  explicit Parser(const std::string& bytes, const char* lineEnds = "\r\n", const char* delimiters = nullptr,
                  const char* marker = nullptr)
      : guarded(bytes) {
    EXPECT_EQ(file.MapSysMem(guarded.data(), guarded.size()), 1);
    file.SpecifyLineEnds(lineEnds);
    if (delimiters != nullptr) file.SpecifyRecordDelimiters(delimiters);
    if (marker != nullptr) file.SpecifyLineContinuation(marker);
  }
  const char* at(size_t offset) const { return guarded.data() + offset; }

  // Declared before file so that it is destroyed after it: the object keeps a pointer into these
  // bytes and must not outlive them.
  GuardedBytes guarded;
  CMappedFile file;
};

// Repeats the scan from the current offset until a negative result and keeps that last step too,
// so a row also states what remains at the end of the data. The limit of 100 rounds ends the loop
// if a scan stops moving forward.
std::vector<Step> scanAll(CMappedFile& file, int32_t lineMode) {
  std::vector<Step> steps;
  for (int guard = 0; guard < 100; ++guard) {
    int32_t length = 0;
    size_t offset = 0;
    const int32_t result = file.FindNextDelimiter(lineMode, length, offset);
    steps.emplace_back(result, length, offset);
    if (result < 0) break;
  }
  return steps;
}

// A result is the position of the delimiter in its set counted from 1, 0 for a line end and -1 for
// the end of the data. In "ab,cd\r\n" the first step gives 1, length 2, offset 3; the second gives
// 0, length 2, offset 7, past both line end bytes. Line mode 1 passes over delimiters, so the same
// bytes form one field of length 5.
TEST(MappedFileParse, FieldsAndLines) {
  struct Row {
    std::string data;
    const char* delimiters;
    int32_t lineMode;
    std::vector<Step> expected;
  };
  // The length is spelled out because a conversion from the literal alone would stop at the zero
  // byte.
  const std::string zero("a\0b", 3);
  // clang-format off
  const Row rows[] = {
      {"ab,cd\r\nef,,g\nh", ",", 0, {{1, 2, 3}, {0, 2, 7}, {1, 2, 10}, {1, 0, 11}, {0, 1, 13}, {-1, 1, 14}}},
      {"ab,cd\r\nef,,g\nh", ",", 1, {{0, 5, 7}, {0, 5, 13}, {-1, 1, 14}}},
      {"ab,\r\ncd",         ",", 0, {{0, 2, 5}, {-1, 2, 7}}},   // a delimiter before a line end reports the line end
      {"ab\rcd\n",          ",", 0, {{0, 2, 3}, {0, 2, 6}, {-1, 0, 6}}},  // lone CR and lone LF each end a line
      {"a\n\rb",            ",", 0, {{0, 1, 2}, {0, 0, 3}, {-1, 1, 4}}},  // LF CR is two line ends
      {zero,                ",", 0, {{2, 1, 2}, {-1, 1, 3}}},   // a zero byte is delimiter count + 1
      {"x=1]y",           ",]=", 0, {{3, 1, 2}, {2, 1, 4}, {-1, 1, 5}}},
      {"last,",             ",", 0, {{1, 4, 5}, {-1, 0, 5}}},   // a delimiter as the very last byte
      {"no line end",       ",", 0, {{-1, 11, 11}}},
      {"tail\r",            ",", 1, {{0, 4, 5}, {-1, 0, 5}}},   // a CR as the last byte looks at no byte beyond
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "\"" << row.data << "\" line mode " << row.lineMode);
    Parser p(row.data, "\r\n", row.delimiters);
    EXPECT_EQ(scanAll(p.file, row.lineMode), row.expected);
  }
}

// An idle object and one without line ends both refuse with length -1, and the starting value 7
// shows that offset is really reset to 0. With one delimiter set, 0 is the only valid index, so
// -1, 1 and 5 are refused.
TEST(MappedFileParse, ScansRefuseWithoutDataOrLineEnds) {
  CMappedFile idle;
  int32_t length = 0;
  size_t offset = 7;
  int32_t which = 0;
  EXPECT_EQ(idle.FindNextDelimiter(0, length, offset), -1);
  EXPECT_EQ(length, -1);
  EXPECT_EQ(offset, 0u);
  EXPECT_EQ(idle.FindThisDelimiter(which, 0, length, offset), -1);
  EXPECT_EQ(which, -1);

  Parser noLineEnds("ab,cd", "", ",");
  EXPECT_EQ(noLineEnds.file.FindNextDelimiter(0, length, offset), -1);
  EXPECT_EQ(length, -1);
  Parser p("ab,cd", "\r\n", ",");
  for (int32_t bad : {-1, 1, 5}) {
    which = bad;
    EXPECT_EQ(p.file.FindThisDelimiter(which, 0, length, offset), -1) << bad;
    EXPECT_EQ(which, -1);
    which = bad;
    EXPECT_EQ(p.file.FindLastDelimiter(which, 0, length, offset, 1), -1) << bad;
  }
}

TEST(MappedFileParse, FindThisDelimiterAcrossAndAtLineEnds) {
  Parser p("ab,cd;ef\r\ngh;i", "\r\n", ",;");
  // Here the delimiter is chosen by its index from 0, so 1 means the semicolon. Commas on the way
  // are ordinary bytes and count: "ab,cd" has length 5.
  int32_t which = 1;
  int32_t length = 0;
  size_t offset = 0;
  EXPECT_EQ(p.file.FindThisDelimiter(which, 0, length, offset), 1);
  EXPECT_EQ(std::make_pair(length, offset), std::make_pair(5, size_t{6}));
  EXPECT_EQ(p.file.FindThisDelimiter(which, 1, length, offset), -1) << "stops at the line end";
  EXPECT_EQ(which, 0);
  EXPECT_EQ(p.file.GetCurFileOffset(), 6u);
  // The index is both input and output and the last call left 0 in it, so it must be set again.
  // The offset is still 6 because the stopped search did not move it.
  which = 1;
  EXPECT_EQ(p.file.FindThisDelimiter(which, 0, length, offset), 1);
  EXPECT_EQ(std::make_pair(length, offset), std::make_pair(4, size_t{13})) << "\"ef\" and \"gh\" without the line end";
  EXPECT_EQ(p.file.FindThisDelimiter(which, 0, length, offset), -1) << "the data ends first";
  EXPECT_EQ(which, 1);
  EXPECT_EQ(std::make_pair(length, offset), std::make_pair(1, size_t{14}));

  // The semicolon and the line end behind it are taken together: length 1 for "a", then one
  // delimiter and two line end bytes bring the offset to 4.
  Parser before("a;\r\nb", "\r\n", ",;");
  which = 1;
  EXPECT_EQ(before.file.FindThisDelimiter(which, 1, length, offset), 0) << "delimiter closing its line";
  EXPECT_EQ(std::make_pair(length, offset), std::make_pair(1, size_t{4}));
}

// Searches backward from a given offset. For "ab,cdef" from 6 the comma is at 2; with after set
// the offset becomes 3 and the length 6 - 3 = 3, without it the offset is 1 and the length 4. In
// the row with a line end behind the comma the offset moves on to 4, but the length 2 still counts
// that line feed.
TEST(MappedFileParse, FindLastDelimiter) {
  struct Row {
    std::string data;
    uint32_t from;
    int32_t stopAtLineEnd;
    int32_t after;
    int32_t result;
    int32_t which;
    int32_t length;
    size_t offset;
  };
  // clang-format off
  const Row rows[] = {
      {"ab,cdef",  6, 0, 1,  0, 0, 3, 3},   // index 0 is ",": after it, 3 bytes up to the start
      {"ab,cdef",  6, 0, 0,  0, 0, 4, 1},   // before it
      {"ab,\ncd",  5, 0, 1,  0, 0, 2, 4},   // a line end right after the delimiter is stepped over
      {"ab\ncdef", 6, 1, 1,  0, 0, 0, 6},   // a line end on the way stops the search
      {"abcdef",   5, 0, 1, -1, 0, 0, 5},   // not found
      {"abcdef",   0, 0, 1, -1, 0, 0, 0},   // at offset 0 nothing is examined
      {",bcdef",   5, 0, 1, -1, 0, 0, 5},   // position 0 is never examined
      {"ab,c",     4, 0, 1,  0, 0, 1, 3},   // from the end of the data the last byte is the first examined
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "\"" << row.data << "\" from " << row.from);
    Parser p(row.data, "\r\n", ",");
    p.file.UpdateFileOffset(row.from);
    int32_t which = 0;
    // Starting values that no row expects, so a call that forgets to set its outputs cannot pass.
    int32_t length = -5;
    size_t offset = 99;
    EXPECT_EQ(p.file.FindLastDelimiter(which, row.stopAtLineEnd, length, offset, row.after), row.result);
    EXPECT_EQ(which, row.which);
    EXPECT_EQ(length, row.length);
    EXPECT_EQ(offset, row.offset);
    EXPECT_EQ(p.file.GetCurFileOffset(), row.offset);
  }
}

TEST(MappedFileParse, BlanksLineEndsAndContinuations) {
  Parser blanks("  \tab");
  int32_t counter = 10;
  // The number of blanks is returned and also added to the caller's counter, which goes from 10 to
  // 12 here and is not reset by the call.
  EXPECT_EQ(blanks.file.SkipLeadingBlanks(counter), 2);
  EXPECT_EQ(counter, 12);
  Parser onlyBlanks("   ");
  EXPECT_EQ(onlyBlanks.file.SkipLeadingBlanks(counter), 3) << "stops at the end of the data";

  Parser ends("ab\r\n\n\rcd\r\n");
  size_t offset = 1;
  // The offset passed in becomes the object's offset even when no line end is found there. From 2
  // the call passes the pair, the lone LF and the lone CR, four bytes in one go, and stops at "c"
  // on 6.
  EXPECT_EQ(ends.file.DiscardLineEnds(offset), 0);
  EXPECT_EQ(ends.file.GetCurFileOffset(), 1u);
  offset = 2;
  EXPECT_EQ(ends.file.DiscardLineEnds(offset), 1);
  EXPECT_EQ(offset, 6u);
  offset = 8;
  EXPECT_EQ(ends.file.DiscardLineEnds(offset), 1);
  EXPECT_EQ(offset, 10u) << "line ends to the very end";
  offset = 10;
  EXPECT_EQ(ends.file.DiscardLineEnds(offset), 0) << "at the end there is no byte to test";

  Parser marked("&&x&", "\r\n", nullptr, "&&");
  EXPECT_EQ(marked.file.IsLineContinuation(marked.at(0)), 1);
  // The second byte of the marker would lie on the guard page, so the length left must be tested
  // before the bytes are compared.
  EXPECT_EQ(marked.file.IsLineContinuation(marked.at(3)), 0) << "half a marker before the end";
  EXPECT_EQ(marked.file.DiscardLineContinuation(), 1);
  EXPECT_EQ(marked.file.GetCurFileOffset(), 2u);
  EXPECT_EQ(marked.file.DiscardLineContinuation(), 0);
  marked.file.UpdateFileOffset(3);
  EXPECT_EQ(marked.file.DiscardLineContinuation(), 0);
  Parser unmarked("&&");
  EXPECT_EQ(unmarked.file.IsLineContinuation(unmarked.at(0)), 0) << "no marker set";
}

// Moves over a record together with the following lines that begin with the marker; the result is
// 1 when there was such a line. In the first row the lines take 4, 5 and 5 bytes, giving 14. The
// count adds two bytes for a line end even where the data stops without one, so "ab" gives count 4
// but offset 2.
TEST(MappedFileParse, SpacePastContinuedRecords) {
  struct Row {
    std::string data;
    int32_t skipCurrentLine;
    int32_t result;
    int32_t count;
    size_t offset;
  };
  // clang-format off
  const Row rows[] = {
      {"ab\r\n&cd\r\n&ef\r\ngh", 1, 1, 14, 14},
      {"ab\r\ncd",               1, 0, 4, 4},
      {"&cd\r\n&ef",             0, 1, 10, 8},   // the data ends inside a continued line
      {"ab",                     1, 0, 4, 2},    // last record without a line end
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(row.data);
    Parser p(row.data, "\r\n", nullptr, "&");
    int32_t count = -1;
    size_t offset = 0;
    EXPECT_EQ(p.file.SpacePastCurRecord(row.skipCurrentLine, count, offset), row.result);
    EXPECT_EQ(count, row.count);
    EXPECT_EQ(offset, row.offset);
    p.file.UpdateFileOffset(static_cast<uint32_t>(row.data.size()));
    EXPECT_EQ(p.file.SpacePastCurRecord(1, count, offset), 0) << "at the end of the data";
    EXPECT_EQ(count, 0);
  }
}

// The offset stands just behind the CR, which is the end of the data. Looking for the LF of a pair
// would touch the guard page, so the CR must count as a line end of one byte, with the offset left
// alone.
TEST(MappedFileParse, LineEndPairNeedsTheLineFeedInsideTheData) {
  Parser p("a\r");
  p.file.UpdateFileOffset(2);
  int32_t count = 0;
  EXPECT_EQ(p.file.IsLineEnd('\r', count), 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(p.file.GetCurFileOffset(), 2u);
  EXPECT_EQ(p.file.IsLineEnd('x', count), -1);
}

// Decimal fields are read in place; whatever the path, the value is the standard conversion's.
TEST(MappedFileParse, DoubleFieldsMatchTheStandardConversion) {
  const char* fields[] = {".5",
                          "5.",
                          "1e",
                          "1e+",
                          "-0",
                          "inf",
                          "-Infinity",
                          "nan",
                          "0x1p3",
                          "-0x10",
                          "+0X.8",
                          "1e400",
                          "-1e400",
                          "1e-400",
                          " \t+1.5",
                          "+-1",
                          "--1",
                          "1,5",
                          "\v7",
                          "+",
                          "-",
                          "e5",
                          "1.5e-3x",
                          "00012",
                          "  ",
                          "4.9406564584124654e-324",
                          "2.2250738585072011e-308",
                          "179769313486231570e291"};
  for (const char* text : fields) {
    // The expected value is computed at run time, so odd inputs such as "1e", "1,5" or "0x1p3"
    // need no hand-written result. The reference reads a terminated string, while the function
    // under test gets the bare bytes and a length.
    const double expected = std::strtod(text, nullptr);
    GuardedBytes field(text);
    const double got = CMappedFile::GetDoubleFromField(field.data(), static_cast<int32_t>(std::strlen(text)));
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(got)) << text;
    } else {
      // Comparing the bytes tells -0 from 0, which == would not, and demands the exact last bit.
      // NaN is handled apart because its bits may differ between two valid results.
      EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << text << ": " << got << " != " << expected;
    }
  }
}

// Both conversions skip leading blanks and stop at the first character that does not fit, so "
// 12.5e1x" is 125 as a double and 12 as an integer. "-3" wraps to 4294967293, a value too large is
// held at 0xFFFFFFFF, and a blank after the sign gives 0.
TEST(MappedFileParse, FieldConversions) {
  struct Row {
    std::string field;
    double asDouble;
    uint32_t asULong;
  };
  // clang-format off
  const Row rows[] = {
      {"  12.5e1x", 125.0, 12},
      {"-3",        -3.0,  0xFFFFFFFDu},   // a sign works modulo 2^32
      {"99999999999", 99999999999.0, 0xFFFFFFFFu},
      {"+7",         7.0,  7},
      {"- 7",        0.0,  0},
      {"abc",        0.0,  0},
      {std::string(300, '1'), 1.111111111111111e299, 0xFFFFFFFFu},  // longer than the stack copy
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(row.field.substr(0, 20));
    GuardedBytes field(row.field);  // no terminating zero behind the field
    const auto length = static_cast<int32_t>(row.field.size());
    if (row.field.size() < 100) {
      EXPECT_DOUBLE_EQ(CMappedFile::GetDoubleFromField(field.data(), length), row.asDouble);
    } else {
      // At about 1e299 a fixed distance would mean nothing, so the ratio to the expected value is
      // compared with 1 instead.
      EXPECT_NEAR(CMappedFile::GetDoubleFromField(field.data(), length) / row.asDouble, 1.0, 1e-12);
    }
    EXPECT_EQ(CMappedFile::GetULongFromField(field.data(), length, 10), row.asULong);
  }
  // Base 0 takes the base from the prefix: 0x1F is hexadecimal 31 and 017 is octal 15.
  EXPECT_EQ(CMappedFile::GetULongFromField("0x1F", 4, 0), 31u);
  EXPECT_EQ(CMappedFile::GetULongFromField("017", 3, 0), 15u);
  EXPECT_EQ(CMappedFile::GetULongFromField("123", 2, 10), 12u) << "nothing past the length";
  EXPECT_EQ(CMappedFile::GetULongFromField(nullptr, 3, 10), 0u);
  EXPECT_EQ(CMappedFile::GetDoubleFromField("1.5", 0), 0.0);

  std::string text = "old";
  // Returns the number of characters taken and replaces the old text. A length of 0 returns 0 and
  // leaves the string as it was, so a caller cannot use it to clear one.
  EXPECT_EQ(CMappedFile::LoadCStringFromField(text, "abcdef", 3), 3);
  EXPECT_EQ(text, "abc");
  EXPECT_EQ(CMappedFile::LoadCStringFromField(text, "xyz", 0), 0);
  EXPECT_EQ(text, "abc");
}

}  // namespace
