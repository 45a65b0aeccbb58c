// Reading "month/day/year" texts and comparing dates by a day count.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>
#include <tuple>

#include <tiff60vl/coords.h>

namespace {

// Splits slash-separated dates into numbers, orders two dates, and counts the days between them.
// The text comparison parses both texts, then passes the numbers to the day-counting comparison,
// which first settles the order so that the count runs from the earlier date to the later.
// February has 28 days throughout. Neither parsing nor comparing checks that a month or day
// exists, so the arithmetic is done in 64 bits and saturated to 32 at the end.
constexpr int32_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr int32_t kNotADate = -999;

// Month lengths outside 1 to 12 count as months of no days, so any three numbers compare.
int64_t LengthOf(int32_t month) {
  return month >= 1 && month <= 12 ? kMonthDays[month - 1] : 0;
}

// The lengths of months first to last, both included.
int64_t MonthsBetween(int64_t first, int64_t last) {
  int64_t days = 0;
  for (int64_t m = std::max<int64_t>(first, 1); m <= std::min<int64_t>(last, 12); ++m) days += kMonthDays[m - 1];
  return days;
}

// For 3/1 this is 1 + 31 + 28 = 60. The month is widened before 1 is taken off, so even the
// smallest 32-bit number cannot overflow.
int64_t DayOfYear(int32_t month, int32_t day) {
  return day + MonthsBetween(1, int64_t{month} - 1);
}
int64_t DaysLeft(int32_t month, int32_t day) {
  return LengthOf(month) - day + MonthsBetween(int64_t{month} + 1, 12);
}

struct Date {
  int32_t month, day, year;
};

// Expects a to be the earlier date. Across years it adds the rest of a's year, the part of b's
// year and the whole years between: 12/30/1999 to 1/2/2000 is 1 + 2 + 0 = 3. Within a year, 1/30
// to 3/2 is 31 - 30 + 2 + 28 = 31.
int64_t DaysFromEarlierToLater(const Date& a, const Date& b) {
  if (a.year != b.year) {
    const int64_t wholeYears = int64_t{b.year} - a.year - 1;
    return DaysLeft(a.month, a.day) + DayOfYear(b.month, b.day) + 365 * wholeYears + wholeYears / 4;
  }
  if (a.month != b.month) {
    return LengthOf(a.month) - a.day + b.day + MonthsBetween(int64_t{a.month} + 1, int64_t{b.month} - 1);
  }
  return int64_t{b.day} - a.day;
}

int32_t Saturate(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// A decimal integer as a C reader takes it: leading blanks, a sign, digits up to the first
// other character; 0 when there are none. Saturates instead of overflowing.
int32_t ReadInt(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  int64_t v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    // The cap lies above the 32-bit range, so Saturate still sees an overflow, yet is low enough
    // that the next multiplication by 10 fits in 64 bits.
    v = std::min<int64_t>(v * 10 + (s[i] - '0'), int64_t{1} << 32);
  }
  return Saturate(negative ? -v : v);
}

struct DateParts {
  std::string_view month, day, year;
};

// Splits at the first two '/'; the year runs to the end of the text.
bool SplitDate(std::string_view text, DateParts& parts) {
  const auto slash1 = text.find('/');
  if (slash1 == std::string_view::npos) return false;
  const auto slash2 = text.find('/', slash1 + 1);
  if (slash2 == std::string_view::npos) return false;
  parts = {text.substr(0, slash1), text.substr(slash1 + 1, slash2 - slash1 - 1), text.substr(slash2 + 1)};
  return true;
}

}  // namespace

// The year must be exactly two or four characters, trailing blanks included. Two-character years
// turn at 60: 59 becomes 2059 and 60 becomes 1960. On failure all three numbers are 0.
int32_t UnFormatDate(const char* text, int32_t& month, int32_t& day, int32_t& year) {
  month = day = year = 0;
  DateParts parts;
  if (text == nullptr || !SplitDate(text, parts)) return 0;
  if (parts.year.size() != 4 && parts.year.size() != 2) return 0;
  int32_t y = ReadInt(parts.year);
  if (parts.year.size() == 2) y += y < 60 ? 2000 : 1900;
  month = ReadInt(parts.month);
  day = ReadInt(parts.day);
  year = y;
  return 1;
}

// Unlike the other overload, this turns short years after 50 (50 becomes 2050, 51 becomes 1951)
// and accepts a year of any length. A terminator other than '\0' must occur after the second
// slash, or the call fails.
int32_t UnFormatDate(const char* text, DateRec* date, char terminator) {
  if (date == nullptr) return 0;
  *date = DateRec{};
  DateParts parts;
  if (text == nullptr || !SplitDate(text, parts)) return 0;
  if (terminator != '\0') {
    const auto end = parts.year.find(terminator);
    if (end == std::string_view::npos) return 0;
    parts.year = parts.year.substr(0, end);
  }
  int32_t y = ReadInt(parts.year);
  if (parts.year.size() < 4) y = Saturate(int64_t{y} + (y > 50 ? 1900 : 2000));
  *date = DateRec{ReadInt(parts.month), ReadInt(parts.day), y};
  return 1;
}

// Gives 2 when the first date is earlier, 1 when the second is, and 0 when they are equal.
int32_t CompareDates(int32_t month1, int32_t day1, int32_t year1, int32_t month2, int32_t day2, int32_t year2) {
  const auto key = [](int32_t m, int32_t d, int32_t y) { return std::tuple(y, m, d); };
  const auto a = key(month1, day1, year1), b = key(month2, day2, year2);
  return a < b ? 2 : (b < a ? 1 : 0);
}

int32_t CompareDates(int32_t month1, int32_t day1, int32_t year1, int32_t month2, int32_t day2, int32_t year2,
                     int32_t& days) {
  const Date first{month1, day1, year1}, second{month2, day2, year2};
  const int32_t order = CompareDates(month1, day1, year1, month2, day2, year2);
  if (order == 0) {
    days = 0;
  } else {
    const int64_t n = order == 2 ? DaysFromEarlierToLater(first, second) : DaysFromEarlierToLater(second, first);
    // A day beyond its month's length can make the count negative: 1/40 to 2/1 gives 31 - 40 + 1 =
    // -8, reported as 8.
    days = Saturate(n < 0 ? -n : n);
  }
  return order;
}

int32_t CompareASCIIDates(const char* text1, const char* text2, int32_t& days) {
  int32_t m1, d1, y1, m2, d2, y2;
  // The failure mark cannot be mistaken for a result, since orders are 0 to 2 and day counts are
  // not negative.
  if (UnFormatDate(text1, m1, d1, y1) == 0 || UnFormatDate(text2, m2, d2, y2) == 0) {
    days = kNotADate;
    return kNotADate;
  }
  return CompareDates(m1, d1, y1, m2, d2, y2, days);
}
