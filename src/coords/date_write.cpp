// Writing numbers, dates and the current date and time as text.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>

#include <tiff60vl/coords.h>

namespace {

// Formats numbers and dates into caller-supplied buffers, and the current local date and time into
// a buffer kept for each thread. Both GetCurDateTime overloads go through one builder, which reads
// the clock once so that date and time belong to the same moment.
constexpr int32_t kMinWidth = 1;
constexpr int32_t kMaxWidth = 10;

// "MM/DD/YYYY" and a blank, then "H:MM:SS": room for any local time.
constexpr std::size_t kDateTimeSize = 64;

std::tm LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

// Builds the text in the calling thread's buffer; the next call of the same thread
// overwrites it, as callers of the one shared buffer expect.
char* BuildDateTime(int32_t date, int32_t time, int32_t dateFirst, char** second, int32_t split) {
  thread_local char buffer[kDateTimeSize];
  if (second != nullptr) *second = nullptr;
  const std::tm now = LocalNow();
  std::size_t len = 0;
  buffer[0] = '\0';
  char* blank = nullptr;
  // Does nothing while the buffer is empty, so a lone date or time gets no leading blank and
  // *second stays null.
  const auto separate = [&] {
    if (len == 0) return;
    blank = buffer + len;
    buffer[len++] = ' ';
    buffer[len] = '\0';
    if (second != nullptr) *second = buffer + len;
  };
  const auto appendDate = [&] {
    FormatDate(buffer + len, now.tm_mon + 1, now.tm_mday, now.tm_year + 1900);
    len += std::char_traits<char>::length(buffer + len);
  };
  if (dateFirst == 1 && date == 1) appendDate();
  if (time == 1) {
    separate();
    len += static_cast<std::size_t>(std::snprintf(buffer + len, kDateTimeSize - len, "%u:%02u:%02u",
                                                  static_cast<unsigned>(now.tm_hour), static_cast<unsigned>(now.tm_min),
                                                  static_cast<unsigned>(now.tm_sec)));
  }
  if (dateFirst == 0 && date == 1) {
    separate();
    appendDate();
  }
  if (len == 0) return nullptr;
  // Ending the text at the blank makes two strings in one buffer: the result is the first part and
  // *second the other. Without the split, *second still points into the joined text.
  if (date == 1 && time == 1 && split == 1 && blank != nullptr) *blank = '\0';
  return buffer;
}

}  // namespace

// Pads with zeros up to a width held to 1 to 10: 42 at width 5 gives "00042". Longer numbers are
// not cut. Allow 12 bytes, enough for "-2147483648" and its terminator.
int32_t FormatASCIINumber(char* out, int32_t value, int32_t width, int32_t hexadecimal) {
  if (out == nullptr) return 0;
  const int w = std::clamp(width, kMinWidth, kMaxWidth);
  const int n = hexadecimal == 1 ? std::snprintf(out, 12, "%*x", w, static_cast<unsigned>(value))
                                 : std::snprintf(out, 12, "%*d", w, value);
  for (int i = 0; i < n && out[i] == ' '; ++i) out[i] = '0';
  return n;
}

// The limit of 36 fits three numbers of 11 characters, two slashes and the terminator.
int32_t FormatDate(char* out, int32_t month, int32_t day, int32_t year) {
  if (out == nullptr) return 0;
  std::snprintf(out, 36, "%02d/%02d/%04d", month, day, year);
  return 1;
}

void GetCurDate(int32_t& month, int32_t& day, int32_t& year) {
  const std::tm now = LocalNow();
  month = now.tm_mon + 1;
  day = now.tm_mday;
  year = now.tm_year + 1900;
}

// Asking for both parts requires a place for the second pointer, even when no split is wanted.
char* GetCurDateTime(int32_t date, int32_t time, int32_t dateFirst, char** second, int32_t split) {
  if (date == 1 && time == 1 && second == nullptr) return nullptr;
  return BuildDateTime(date, time, dateFirst, second, split);
}

char* GetCurDateTime(int32_t date, int32_t time, int32_t dateFirst, char*& second, int32_t split) {
  return BuildDateTime(date, time, dateFirst, &second, split);
}
