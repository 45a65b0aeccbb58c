// Writing decimal degrees as latitude and longitude texts in the LL_UNITS forms.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <span>

#include <tiff60vl/coords.h>

#include "coords/latlon.h"

namespace vl {
namespace {

constexpr int kDegreeSign = 0xB0;
constexpr int kMinuteMark = 0xB4;

// A longitude may be kept beyond 180 (up to a full turn); its degrees then need three digits.
constexpr double kMaxLongitude = 360.0;

struct Fields {
  int degrees = 0;
  int minutes = 0;
  int last = 0;  // seconds (units 1) or decimals of the minute
  char hemisphere = 'N';
};

// Decimals of the minute each form rounds to; units 2 rounds to hundredths but prints none.
int DecimalsOf(int units) {
  switch (units) {
    case LL_DEG_MIN:
      return 2;
    case LL_DEG_MIN_1:
      return 1;
    case LL_DEG_MIN_2:
      return 2;
    case LL_DEG_MIN_3:
      return 3;
    case LL_DEG_MIN_4:
      return 4;
    case LL_COMPACT_DEG_MIN:
      return 3;
    default:
      return -1;
  }
}

// Truncates to whole degrees and minutes, rounds only the last field and then carries upwards, so
// no field is left at 60. In the seconds form 10.99999 gives 10, 59 and 59.96, which rounds to 60
// and ends as 11, 0, 0. False means that DecimalsOf does not know the units.
bool Split(double value, bool latitude, int units, Fields& f) {
  const double a = std::fabs(value);
  f.degrees = static_cast<int>(a);
  const double minutes = (a - f.degrees) * 60.0;
  f.minutes = static_cast<int>(minutes);
  const double minuteFraction = minutes - f.minutes;
  f.hemisphere = latitude ? GetLatDirFromDeg(value) : GetLonDirFromDeg(value);

  if (units == LL_DEG_MIN_SEC) {
    const double seconds = minuteFraction * 60.0;
    f.last = static_cast<int>(seconds);
    // A strict comparison: an exact half stays down.
    if (seconds - f.last > 0.5) ++f.last;
    if (f.last == 60) {
      f.last = 0;
      ++f.minutes;
    }
    if (f.minutes == 60) {
      f.minutes = 0;
      ++f.degrees;
    }
    return true;
  }

  const int k = DecimalsOf(units);
  if (k < 0) return false;
  int p = 1;
  for (int i = 0; i < k; ++i) p *= 10;
  // With LL_DEG_MIN the hundredths are rounded but not shown, so 30.996 minutes carries to 31
  // while 30.99 prints as 30.
  const double scaled = minuteFraction * p;
  f.last = static_cast<int>(scaled);
  if (scaled - f.last > 0.5) ++f.last;
  if (f.last >= p) {
    f.last -= p;
    ++f.minutes;
  }
  if (f.minutes >= 60) {
    f.minutes -= 60;
    ++f.degrees;
  }
  if (latitude) {
    if (f.degrees > 90) f.degrees = 90;
  } else if (f.degrees == 180) {
    // On the antimeridian the degrees turn over into the other hemisphere. Only 180 itself
    // turns: a longitude kept beyond 180 on purpose keeps its degrees and its letter.
    int excess = 0;
    // The distance past 180 is taken away from 180, borrowing from the minutes first. 180.505 to
    // one decimal is 180 degrees 30.3; the minutes become 31 and the decimal 7, then the minutes
    // 29 and the degrees 179, which gives 179 degrees 29.7. LL_DEG_MIN skips the decimal, since
    // its hidden hundredths must not change the minutes shown.
    if (units != LL_DEG_MIN && f.last > 0) {
      ++f.minutes;
      f.last = p - f.last;
    }
    if (f.minutes > 0) {
      ++excess;
      f.minutes = 60 - f.minutes;
    }
    f.degrees -= excess;
    // This runs for a plain 180 too: GetLonDirFromDeg gave it 'W', so it leaves as 'E'.
    f.hemisphere = f.hemisphere == 'E' ? 'W' : 'E';
  }
  return true;
}

}  // namespace

// Builds the text in a local buffer and copies it only when it fits, so out is untouched on
// failure.
bool FormatCoordinate(double value, bool latitude, int units, std::span<char> out) {
  if (out.empty()) return false;
  // The negated comparison also refuses NaN, whose conversion to int in Split would be undefined.
  if (latitude ? IsDegLat(value) == 0 : !(std::fabs(value) <= kMaxLongitude)) return false;
  Fields f;
  if (!Split(value, latitude, units, f)) return false;

  char text[32];
  int n = 0;
  const int d = f.degrees, m = f.minutes, x = f.last;
  const char h = f.hemisphere;
  // Latitudes take a blank where longitudes take their third digit, so both line up.
  switch (units) {
    case LL_DEG_MIN_SEC:
      n = latitude ? std::snprintf(text, sizeof text, " %02d%c %02d%c %02d%c%c %c", d, kDegreeSign, m, kMinuteMark, x,
                                   kMinuteMark, kMinuteMark, h)
                   : std::snprintf(text, sizeof text, "%03d%c %02d%c %02d%c%c %c", d, kDegreeSign, m, kMinuteMark, x,
                                   kMinuteMark, kMinuteMark, h);
      break;
    case LL_DEG_MIN:
      n = std::snprintf(text, sizeof text, latitude ? " %02d%c %02d%c %c" : "%03d%c %02d%c %c", d, kDegreeSign, m,
                        kMinuteMark, h);
      break;
    case LL_DEG_MIN_1:
      n = std::snprintf(text, sizeof text, latitude ? " %02d%c %02d.%01d%c %c" : "%03d%c %02d.%01d%c %c", d,
                        kDegreeSign, m, x, kMinuteMark, h);
      break;
    case LL_DEG_MIN_2:
      n = std::snprintf(text, sizeof text, latitude ? " %02d%c %02d.%02d%c %c" : "%03d%c %02d.%02d%c %c", d,
                        kDegreeSign, m, x, kMinuteMark, h);
      break;
    case LL_DEG_MIN_3:
      n = std::snprintf(text, sizeof text, latitude ? " %02d%c %02d.%03d%c %c" : "%03d%c %02d.%03d%c %c", d,
                        kDegreeSign, m, x, kMinuteMark, h);
      break;
    case LL_DEG_MIN_4:
      n = std::snprintf(text, sizeof text, latitude ? " %02d%c %02d.%04d%c %c" : "%03d%c %02d.%04d%c %c", d,
                        kDegreeSign, m, x, kMinuteMark, h);
      break;
    // The compact form has no signs, blanks or padding: 45.5 north is 4530.000,N, and longitudes
    // take three degree digits.
    case LL_COMPACT_DEG_MIN:
      n = std::snprintf(text, sizeof text, latitude ? "%02d%02d.%03d,%c" : "%03d%02d.%03d,%c", d, m, x, h);
      break;
    default:
      return false;
  }
  // n leaves out the terminating NUL, so a text of 15 characters needs a span of at least 16.
  if (n < 0 || static_cast<std::size_t>(n) >= out.size()) return false;
  std::memcpy(out.data(), text, static_cast<std::size_t>(n) + 1);
  return true;
}

}  // namespace vl

// The longitude range is settled before anything is written, but the latitude is written first, so
// latOut may hold a text when formatting the longitude fails and 0 is returned.
int32_t GetLLStringsFromDegLLSized(dLatLonPoint ll, char* latOut, size_t latSize, char* lonOut, size_t lonSize,
                                   LL_UNITS units, int32_t wrapLon) {
  if (latOut == nullptr || lonOut == nullptr || IsDegLat(ll.Lat) == 0) return 0;
  double lon = ll.Lon;
  if (!vl::BringLongitudeIntoRange(lon, wrapLon != 0)) return 0;
  if (!vl::FormatCoordinate(ll.Lat, true, units, {latOut, latSize})) return 0;
  return vl::FormatCoordinate(lon, false, units, {lonOut, lonSize}) ? 1 : 0;
}

// No sizes come from the caller here, so each buffer must have room for LL_TEXT_SIZE characters.
int32_t GetLLStringsFromDegLL(dLatLonPoint ll, char* latOut, char* lonOut, LL_UNITS units, int32_t wrapLon) {
  return GetLLStringsFromDegLLSized(ll, latOut, LL_TEXT_SIZE, lonOut, LL_TEXT_SIZE, units, wrapLon);
}
