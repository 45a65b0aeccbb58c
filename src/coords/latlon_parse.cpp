// Reading latitude and longitude texts into decimal degrees.
#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>

#include <tiff60vl/coords.h>

#include "coords/latlon.h"

namespace vl {
namespace {

// Seconds enter the total of minutes with the single-precision value of 1/60, as they
// always have; the total itself is turned into degrees in double precision.
constexpr double kSecondsToMinutes = static_cast<double>(1.0f / 60.0f);
constexpr double kMinutesToDegrees = 1.0 / 60.0;

// A number run longer than this is refused rather than read.
constexpr std::size_t kMaxRun = 255;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

struct NumberRun {
  std::string_view text;
  bool decimal = false;
};

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek() const { return text_[pos_]; }
  void Advance() { ++pos_; }

  template <typename Pred>
  void SkipWhile(Pred pred) {
    while (!AtEnd() && pred(Peek())) ++pos_;
  }

  // The longest run of digits and '.'; none for a second '.' or an overlong run.
  std::optional<NumberRun> TakeNumberRun() {
    const std::size_t start = pos_;
    NumberRun run;
    while (!AtEnd() && (IsDigit(Peek()) || Peek() == '.')) {
      if (Peek() == '.') {
        if (run.decimal) return std::nullopt;
        run.decimal = true;
      }
      ++pos_;
    }
    if (pos_ - start > kMaxRun) return std::nullopt;
    run.text = text_.substr(start, pos_ - start);
    return run;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// The run as a decimal number; an empty run (or a lone '.') reads as 0.
double ValueOf(std::string_view run) {
  double value = 0.0;
  if (!run.empty()) std::from_chars(run.data(), run.data() + run.size(), value);
  return value;
}

bool SkipToHemisphere(Scanner& s, bool latitude, bool& negative) {
  s.SkipWhile([](char c) { return !IsLetter(c); });
  if (s.AtEnd()) return false;
  switch (s.Peek()) {
    case 'N':
    case 'n':
      negative = false;
      return latitude;
    case 'S':
    case 's':
      negative = true;
      return latitude;
    case 'E':
    case 'e':
      negative = false;
      return !latitude;
    case 'W':
    case 'w':
      negative = true;
      return !latitude;
    default:
      return false;
  }
}

// Degrees, minutes and seconds (or decimal minutes) and a hemisphere letter; the degrees run
// has been read as D. nullopt when the fields break the grammar.
std::optional<double> ReadMinutesAndSeconds(Scanner& s, double degrees, bool latitude) {
  const auto isSeparator = [](char c) { return !IsDigit(c) && !IsLetter(c); };
  s.SkipWhile(isSeparator);
  const auto minutesRun = s.TakeNumberRun();
  if (!minutesRun) return std::nullopt;
  const double minutes = ValueOf(minutesRun->text);
  double seconds = 0.0;
  bool negative = false;
  if (!minutesRun->decimal) {
    if (!(minutes < 60.0)) return std::nullopt;
    if (s.AtEnd()) return (degrees * 60.0 + minutes) * kMinutesToDegrees;
    s.SkipWhile(isSeparator);
    const auto secondsRun = s.TakeNumberRun();
    if (!secondsRun || secondsRun->decimal) return std::nullopt;
    seconds = ValueOf(secondsRun->text);
    if (!(seconds < 60.0)) return std::nullopt;
  }
  if (!s.AtEnd() && !SkipToHemisphere(s, latitude, negative)) return std::nullopt;
  double total = degrees * 60.0 + minutes + seconds * kSecondsToMinutes;
  if (negative) total = -total;
  return total * kMinutesToDegrees;
}

}  // namespace

bool ParseCoordinate(std::string_view text, bool latitude, bool wrapLon, double& out) {
  Scanner s(text);
  s.SkipWhile([](char c) { return !IsDigit(c) && c != '+' && c != '-'; });
  if (s.AtEnd()) return false;

  double value = 0.0;
  if (s.Peek() == '+' || s.Peek() == '-') {
    const bool negative = s.Peek() == '-';
    s.Advance();
    const auto run = s.TakeNumberRun();
    if (!run) return false;
    if (!run->text.empty()) value = negative ? -ValueOf(run->text) : ValueOf(run->text);
  } else {
    const auto run = s.TakeNumberRun();
    if (!run) return false;
    value = ValueOf(run->text);
    if (!run->decimal) {
      if (latitude && !(value <= 180.0)) return false;
      if (!s.AtEnd()) {
        const auto dms = ReadMinutesAndSeconds(s, value, latitude);
        if (!dms) return false;
        value = *dms;
      }
    }
  }

  if (latitude ? IsDegLat(value) == 0 : !BringLongitudeIntoRange(value, wrapLon)) return false;
  out = value;
  return true;
}

}  // namespace vl

namespace {

constexpr std::size_t kMinTextLength = 2;

bool LongEnough(const char* text) {
  return std::strlen(text) >= kMinTextLength;
}

}  // namespace

int32_t GetDegLLFromLLStrings2(const char* lat, const char* lon, dLatLonPoint* out, int32_t wrapLon) {
  if (lat == nullptr || lon == nullptr || out == nullptr) return -1;
  const bool haveLat = LongEnough(lat);
  if (haveLat && !vl::ParseCoordinate(lat, true, wrapLon != 0, out->Lat)) return -1;
  if (!LongEnough(lon)) return haveLat ? 0 : -1;
  return vl::ParseCoordinate(lon, false, wrapLon != 0, out->Lon) ? 0 : -1;
}

int32_t GetDegLLFromLLStrings(const char* lat, const char* lon, dLatLonPoint* out, int32_t wrapLon) {
  if (lat == nullptr || lon == nullptr || out == nullptr || !LongEnough(lat)) return 0;
  if (!vl::ParseCoordinate(lat, true, wrapLon != 0, out->Lat)) return 0;
  if (!LongEnough(lon)) return 0;
  return vl::ParseCoordinate(lon, false, wrapLon != 0, out->Lon) ? 1 : 0;
}
