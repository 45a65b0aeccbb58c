// Dates: reading month/day/year texts, day counts, date texts and the current date and time.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>

#include <tiff60vl/coords.h>

namespace {

// The number of year digits decides the reading. Two digits pivot at 60, so 59 is 2059 and 60 is
// 1960; four digits are taken as written, so 0049 is the year 49; three are refused. A number too
// large for 32 bits is held at the maximum, and the month is not checked against 12.
TEST(Dates, UnFormatDateThreeNumbers) {
  struct Case {
    const char* text;
    int32_t result, month, day, year;
  };
  const Case cases[] = {
      {"12/31/98", 1, 12, 31, 1998},
      {"1/2/59", 1, 1, 2, 2059},
      {"1/2/60", 1, 1, 2, 1960},
      {"1/2/123", 0, 0, 0, 0},
      {"03/07/1998", 1, 3, 7, 1998},
      {"1/2/0049", 1, 1, 2, 49},
      {"1/2", 0, 0, 0, 0},
      {"", 0, 0, 0, 0},
      {"99999999999/2/2000", 1, 2147483647, 2, 2000},
  };
  for (const auto& c : cases) {
    // Starting from 9 shows that a refused text sets all three outputs to zero instead of leaving
    // them alone.
    int32_t m = 9, d = 9, y = 9;
    EXPECT_EQ(UnFormatDate(c.text, m, d, y), c.result) << c.text;
    EXPECT_EQ(m, c.month) << c.text;
    EXPECT_EQ(d, c.day) << c.text;
    EXPECT_EQ(y, c.year) << c.text;
  }
  int32_t m, d, y;
  EXPECT_EQ(UnFormatDate(nullptr, m, d, y), 0);
}

// This overload pivots elsewhere: 51 becomes 1951, while the three-number form still puts 59 in
// 2059, so the two are not interchangeable. The terminator must actually occur: with a semicolon
// asked for, a text that simply ends is refused, and anything after the semicolon is ignored.
TEST(Dates, UnFormatDateRecordUpToTerminator) {
  struct Case {
    const char* text;
    char terminator;
    int32_t result;
    DateRec date;
  };
  const Case cases[] = {
      {"12/31/98", '\0', 1, {12, 31, 1998}}, {"1/2/49", '\0', 1, {1, 2, 2049}},    {"1/2/51", '\0', 1, {1, 2, 1951}},
      {"1/2/0049", '\0', 1, {1, 2, 49}},     {"5/6/2001;x", ';', 1, {5, 6, 2001}}, {"5/6/2001", ';', 0, {0, 0, 0}},
      {"5-6-2001", '\0', 0, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    DateRec date{9, 9, 9};
    EXPECT_EQ(UnFormatDate(c.text, &date, c.terminator), c.result) << c.text;
    EXPECT_EQ(date.month, c.date.month) << c.text;
    EXPECT_EQ(date.day, c.date.day) << c.text;
    EXPECT_EQ(date.year, c.date.year) << c.text;
  }
  EXPECT_EQ(UnFormatDate("1/2/3", nullptr, '\0'), 0);
}

// The result is 0 for equal dates, 1 when the first is later and 2 when the second is later; days
// is the distance without a sign. From November 1 to January 1 that is 30 + 31 = 61. Month 0 adds
// no days, so from its day 5 to February 1 the count is -5 + 31 + 1 = 27.
TEST(Dates, CompareWithDayCount) {
  struct Case {
    int32_t m1, d1, y1, m2, d2, y2, result, days;
  };
  const Case cases[] = {
      {11, 1, 1998, 1, 1, 1999, 2, 61},
      {12, 1, 1998, 1, 1, 1999, 2, 31},
      {3, 5, 2000, 3, 5, 2000, 0, 0},
      {1, 1, 1996, 1, 1, 2000, 2, 1460},
      {1, 1, 2000, 1, 1, 1996, 1, 1460},
      {1, 31, 1999, 3, 1, 1999, 2, 29},
      {3, 1, 1999, 1, 31, 1999, 1, 29},
      {5, 20, 1999, 5, 3, 1999, 1, 17},
      {1, 1, 1990, 1, 1, 2000, 2, 3652},
      // Months outside the year count as months of no days rather than reading past the table.
      {13, 1, 1999, 1, 1, 2000, 2, 0},
      {0, 5, 1999, 2, 1, 1999, 2, 27},
  };
  for (const auto& c : cases) {
    // No result is -1, so a count that was never written would show up.
    int32_t days = -1;
    EXPECT_EQ(CompareDates(c.m1, c.d1, c.y1, c.m2, c.d2, c.y2, days), c.result);
    EXPECT_EQ(days, c.days) << c.m1 << '/' << c.d1 << '/' << c.y1 << " vs " << c.m2 << '/' << c.d2 << '/' << c.y2;
    EXPECT_EQ(CompareDates(c.m1, c.d1, c.y1, c.m2, c.d2, c.y2), c.result);
  }
  // The year decides before the month: May 1999 is earlier than April 2000.
  EXPECT_EQ(CompareDates(5, 1, 1999, 4, 30, 2000), 2);
  int32_t days = 0;
  EXPECT_EQ(CompareDates(1, 1, INT32_MIN, 1, 1, INT32_MAX, days), 2);
  // The years alone lie further apart than 32 bits can hold, so the count stops at the maximum
  // instead of wrapping round.
  EXPECT_EQ(days, INT32_MAX);
}

TEST(Dates, CompareTexts) {
  int32_t days = 0;
  EXPECT_EQ(CompareASCIIDates("11/1/98", "01/01/1999", days), 2);
  EXPECT_EQ(days, 61);
  // A three-digit year cannot be read, so both the result and the day count become -999, which
  // lies outside the 0 to 2 of a real comparison.
  EXPECT_EQ(CompareASCIIDates("11/1/98", "1/1/123", days), -999);
  EXPECT_EQ(days, -999);
  EXPECT_EQ(CompareASCIIDates(nullptr, "1/1/99", days), -999);
}

// Width is a minimum, filled with zeros and capped at ten, so 12345 at width 3 is not cut. The
// minus sign counts towards the width and the zeros go in front of it, giving 00-5. In
// hexadecimal, -1 appears as its 32-bit pattern.
TEST(Dates, NumberAndDateTexts) {
  struct Case {
    int32_t value, width, hex;
    const char* text;
  };
  const Case cases[] = {
      {7, 3, 0, "007"},   {255, 4, 1, "00ff"},      {12345, 3, 0, "12345"},
      {-5, 4, 0, "00-5"}, {-1, 1, 1, "ffffffff"},   {INT32_MIN, 10, 0, "-2147483648"},
      {3, 0, 0, "3"},     {3, 99, 0, "0000000003"},
  };
  for (const auto& c : cases) {
    // The longest text is the smallest 32-bit number, eleven characters, which with the terminator
    // fills this buffer exactly.
    char out[12];
    EXPECT_EQ(FormatASCIINumber(out, c.value, c.width, c.hex), static_cast<int32_t>(std::strlen(c.text)));
    EXPECT_STREQ(out, c.text);
  }
  // Three eleven-character numbers, two slashes and the terminator make 36, the worst case tried
  // below.
  char date[36];
  EXPECT_EQ(FormatDate(date, 3, 7, 1998), 1);
  EXPECT_STREQ(date, "03/07/1998");
  EXPECT_EQ(FormatDate(date, INT32_MIN, INT32_MIN, INT32_MIN), 1);
  EXPECT_STREQ(date, "-2147483648/-2147483648/-2147483648");
  EXPECT_EQ(FormatDate(nullptr, 1, 1, 2000), 0);
}

// The return value is the length of both texts together, 10 + 8 = 18 for the first case. The day
// is copied as it stands, so 5 stays one digit, and missing fields leave the slashes in place, so
// a lone weekday still gives five characters.
TEST(Dates, ConvertDateTime) {
  struct Case {
    const char* text;
    const char* date;
    const char* time;
  };
  const Case cases[] = {
      {"Wed Jan 15 10:20:30 1997", "01/15/1997", "10:20:30"},
      {"Wed dec 5 01:02:03 2001\n", "12/5/2001", "01:02:03"},
      {"Wed Foo 15 10:20:30 1997", "Unk/15/1997", "10:20:30"},
      {"Wed", "Unk//", ""},
  };
  for (const auto& c : cases) {
    char date[64], time[64];
    EXPECT_EQ(ConvertDateTime(c.text, date, time), static_cast<int32_t>(std::strlen(c.date) + std::strlen(c.time)));
    EXPECT_STREQ(date, c.date);
    EXPECT_STREQ(time, c.time);
  }
  // Ten characters of date do not fit in six, and the sized form then returns 0 with an empty date
  // instead of a shortened one.
  char date[6], time[16];
  EXPECT_EQ(ConvertDateTimeSized("Wed Jan 15 10:20:30 1997", date, sizeof date, time, sizeof time), 0);
  EXPECT_STREQ(date, "");
}

// The output is a field of fixed size, not always a C string. A terminator is written only if
// there is room, followed by blanks: 1998 in 8 bytes is four digits, a zero and three blanks, but
// in 4 bytes just the digits. A text that is refused or does not fit leaves the field blank.
TEST(Dates, DateFromFreeText) {
  struct Case {
    const char* text;
    int32_t size, result;
    const char* out;  // the first size bytes of out
  };
  const Case cases[] = {
      {"1998", 8, 1, "1998\0   "},    {"1998", 4, 1, "1998"},          {"1998", 3, 0, "   "},
      {"2001", 6, 1, "2001\0 "},      {"1898", 6, 0, "      "},        {"12/31/1998", 10, 1, "12-31-98\0 "},
      {"12/31/98", 8, 1, "12-31-98"}, {"12/31/98", 7, 0, "       "},   {"12/31", 8, 0, "        "},
      {"12/31/", 8, 0, "        "},   {"12/31/199", 8, 0, "        "}, {"x12/31/98", 8, 0, "        "},
  };
  for (const auto& c : cases) {
    char out[16];
    std::memset(out, 'z', sizeof out);
    EXPECT_EQ(GetDate(c.text, out, c.size), c.result) << c.text;
    // Both sides are compared by length because the field may contain a zero byte or have none at
    // all.
    EXPECT_EQ(std::string(out, static_cast<std::size_t>(c.size)), std::string(c.out, static_cast<std::size_t>(c.size)))
        << c.text;
    // The byte just past the field must keep its filler, which shows that nothing was written
    // beyond size.
    EXPECT_EQ(out[c.size], 'z') << c.text;
  }
}

TEST(Dates, CurrentDateAndTime) {
  int32_t m = 0, d = 0, y = 0;
  GetCurDate(m, d, y);
  EXPECT_TRUE(m >= 1 && m <= 12 && d >= 1 && d <= 31 && y >= 2000);

  // A pointer that must not be followed shows that the call sets second without reading through it
  // first.
  char* second = reinterpret_cast<char*>(1);
  // The combined text is copied at once, since the returned characters stay in a buffer that later
  // calls on this thread use again.
  const std::string both = GetCurDateTime(1, 1, 1, second, 0);
  EXPECT_TRUE(std::regex_match(both, std::regex(R"(\d\d/\d\d/\d{4} \d{1,2}:\d\d:\d\d)"))) << both;
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(std::regex_match(std::string(second), std::regex(R"(\d{1,2}:\d\d:\d\d)")));

  // With the third argument 0 the two texts come back separately, and a last argument of 1 puts
  // the time first.
  const char* first = GetCurDateTime(1, 1, 0, second, 1);
  EXPECT_TRUE(std::regex_match(std::string(first), std::regex(R"(\d{1,2}:\d\d:\d\d)"))) << first;
  EXPECT_TRUE(std::regex_match(std::string(second), std::regex(R"(\d\d/\d\d/\d{4})"))) << second;

  EXPECT_TRUE(std::regex_match(std::string(GetCurDateTime(1, 0, 0, second, 0)), std::regex(R"(\d\d/\d\d/\d{4})")));
  // When only one part is asked for there is no second text, so the pointer is cleared instead of
  // keeping its old value.
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(GetCurDateTime(0, 0, 1, second, 0), nullptr);
  // Asking for both parts needs somewhere to put the second, so a null address fails the call;
  // asking for the time alone does not. The cast selects the overload that takes a pointer.
  EXPECT_EQ(GetCurDateTime(1, 1, 1, static_cast<char**>(nullptr), 0), nullptr);
  EXPECT_NE(GetCurDateTime(0, 1, 1, static_cast<char**>(nullptr), 0), nullptr);
}

}  // namespace
