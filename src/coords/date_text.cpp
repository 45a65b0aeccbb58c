// Picking dates out of free text and out of "weekday month day time year" texts.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include <tiff60vl/coords.h>

namespace {

// Rewrites dates found in text into short fixed forms in buffers the caller owns. One path reads
// runs of digits and gives a bare year or a dash-separated date; the other walks blank-separated
// words and gives a slash-separated date and the time apart. Both work on views into the input,
// which stays unchanged, and check the finished length before copying it out.
constexpr std::string_view kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::string_view kUnknownMonth = "Unk/";

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Folds ASCII letters only, and the lengths must agree, so "MAR" matches "Mar" but "March" does
// not.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The next word up to a single blank (or the end); the rest starts behind that blank.
std::string_view NextWord(std::string_view& rest) {
  const auto blank = rest.find(' ');
  const std::string_view word = rest.substr(0, blank);
  rest = blank == std::string_view::npos ? std::string_view{} : rest.substr(blank + 1);
  return word;
}

// May return an empty run, which GetDate uses to detect a missing number or separator.
template <typename Pred>
std::string_view TakeRun(std::string_view& rest, Pred pred) {
  std::size_t n = 0;
  while (n < rest.size() && pred(rest[n])) ++n;
  const std::string_view run = rest.substr(0, n);
  rest.remove_prefix(n);
  return run;
}

// Needs one byte more than the text for the terminator; when that is lacking it leaves the buffer
// untouched.
bool CopyOut(std::string_view text, char* out, std::size_t size) {
  if (text.size() >= size) return false;
  if (!text.empty()) std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
  return true;
}

}  // namespace

// "3/15/1998" becomes "3-15-98", while "1998" alone stays as it is. On failure a usable buffer is
// left filled with blanks and without a terminator.
int32_t GetDate(const char* text, char* out, int32_t size) {
  if (out == nullptr || size <= 0) return 0;
  std::memset(out, ' ', static_cast<std::size_t>(size));
  if (text == nullptr) return 0;
  std::string_view rest(text);
  const auto isDigit = [](char c) { return IsDigit(c); };
  const auto isOther = [](char c) { return !IsDigit(c); };
  const std::string_view a = TakeRun(rest, isDigit);
  if (a.empty()) return 0;
  if (rest.empty()) {
    // A year alone; a buffer too small for its four digits gets nothing.
    if (a.size() != 4 || !(a.starts_with("19") || a.starts_with("20")) || size < 4) return 0;
    std::memcpy(out, a.data(), 4);
    if (size > 4) out[4] = '\0';
    return 1;
  }
  if (TakeRun(rest, isOther).empty()) return 0;
  const std::string_view b = TakeRun(rest, isDigit);
  if (b.empty() || TakeRun(rest, isOther).empty()) return 0;
  std::string_view c = rest;
  if (c.size() == 4) c.remove_prefix(2);
  if (c.size() != 2) return 0;
  std::string date;
  date.append(a).append("-").append(b).append("-").append(c);
  // A date that exactly fills the buffer is accepted but gets no terminator, so callers must go by
  // the size.
  if (date.size() > static_cast<std::size_t>(size)) return 0;
  std::memcpy(out, date.data(), date.size());
  if (date.size() < static_cast<std::size_t>(size)) out[date.size()] = '\0';
  return 1;
}

// "Tue Mar 05 10:20:30 1996" gives "03/05/1996" and "10:20:30", and returns 10 + 8 = 18, the
// lengths without terminators.
int32_t ConvertDateTimeSized(const char* text, char* dateOut, size_t dateSize, char* timeOut, size_t timeSize) {
  if (dateOut != nullptr && dateSize > 0) dateOut[0] = '\0';
  if (timeOut != nullptr && timeSize > 0) timeOut[0] = '\0';
  if (text == nullptr || dateOut == nullptr || timeOut == nullptr) return 0;
  std::string_view rest(text);
  NextWord(rest);  // the weekday
  const std::string_view monthName = NextWord(rest);
  std::string date(kUnknownMonth);
  for (std::size_t m = 0; m < std::size(kMonthNames); ++m) {
    if (EqualNoCase(monthName, kMonthNames[m])) {
      char number[8];
      std::snprintf(number, sizeof number, "%02zu/", m + 1);
      date = number;
      break;
    }
  }
  date.append(NextWord(rest)).append("/");
  const std::string_view time = NextWord(rest);
  date.append(rest.substr(0, 4));
  // If either text does not fit, both outputs are emptied, so a caller never sees a date without
  // its time.
  if (!CopyOut(date, dateOut, dateSize) || !CopyOut(time, timeOut, timeSize)) {
    if (dateSize > 0) dateOut[0] = '\0';
    if (timeSize > 0) timeOut[0] = '\0';
    return 0;
  }
  return static_cast<int32_t>(date.size() + time.size());
}

// The buffers' real sizes are unknown here, so the caller must provide enough room. Even an empty
// text yields "Unk//", which takes 6 bytes with its terminator.
int32_t ConvertDateTime(const char* text, char* dateOut, char* timeOut) {
  if (text == nullptr) return ConvertDateTimeSized(text, dateOut, 0, timeOut, 0);
  // "Unk/", the day, "/" and four year characters: never more than the text and 6 bytes.
  const std::size_t length = std::strlen(text);
  return ConvertDateTimeSized(text, dateOut, length + 6, timeOut, length + 1);
}
