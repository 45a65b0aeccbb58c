// Range tests, hemisphere letters and degree/minute/second arithmetic.
#include <cmath>

#include <tiff60vl/coords.h>

#include "coords/latlon.h"

namespace {

// The single-precision values of 1/60 and 1/3600 that stored positions were computed with.
constexpr double kMinuteFactor = static_cast<double>(1.0f / 60.0f);
constexpr double kSecondFactor = static_cast<double>(1.0f / 3600.0f);

// Only capital 'S' and 'W' negate; other characters, lower-case letters among them, leave the
// value as it is.
double WithHemisphere(double v, char dir) {
  return dir == 'S' || dir == 'W' ? -v : v;
}

}  // namespace

int32_t IsDegLat(double v) {
  return v >= -90.0 && v <= 90.0 ? 1 : 0;
}
int32_t IsDegLon(double v) {
  return v >= -180.0 && v <= 180.0 ? 1 : 0;
}
int32_t IsDeg(unsigned short d) {
  return d <= 180 ? 1 : 0;
}
int32_t IsMin(unsigned short m) {
  return m < 60 ? 1 : 0;
}
int32_t IsSec(unsigned short s) {
  return IsMin(s);
}

char GetLatDirFromDeg(double v) {
  return v >= 0.0 ? 'N' : 'S';
}
// Zero and exactly 180 get 'W', while a longitude kept above 180, such as 190, gets 'E'.
char GetLonDirFromDeg(double v) {
  return v > 0.0 && v != 180.0 ? 'E' : 'W';
}

double GetDegLLFromDegMinSec(unsigned short deg, unsigned short min, unsigned short sec, char dir) {
  return WithHemisphere(deg + min * kMinuteFactor + sec * kSecondFactor, dir);
}

// digits is the number of decimal places minDecimal stands for, so 5 with 2 digits is .05 of a
// minute. 45, 30, 5 with 1 digit gives 45 + 30/60 + 5/600, about 45.5083.
double GetDegLLFromDegMinMinDecimal(unsigned short deg, unsigned short min, unsigned short minDecimal,
                                    unsigned short digits, char dir) {
  return WithHemisphere(deg + min * kMinuteFactor + minDecimal / (60.0 * std::pow(10.0, digits)), dir);
}

int32_t GetDecimalPortionFromDouble(double v, unsigned short digits, int32_t round, int32_t* carry) {
  if (carry != nullptr) *carry = 0;
  // A value without a fraction to speak of (NaN, infinity) has no decimals.
  if (digits > 4 || !std::isfinite(v)) return 0;
  int32_t p = 1;
  for (unsigned short i = 0; i < digits; ++i) p *= 10;
  const double a = std::fabs(v);
  const double x = (a - std::floor(a)) * p;
  auto result = static_cast<int32_t>(x);
  // An exact half is not rounded up. With 12.999 and two digits x is about 99.9, so result becomes
  // 100, wraps to 0 and sets carry, which tells the caller that the whole part grows by one.
  if (round != 0 && x - result > 0.5) {
    ++result;
    if (result >= p) {
      result -= p;
      if (carry != nullptr) *carry = 1;
    }
  }
  return result;
}

namespace vl {

bool BringLongitudeIntoRange(double& lon, bool wrapLon) {
  // Without this test NaN would fail IsDegLon and come back as true from the wrapping path.
  if (std::isnan(lon)) return false;
  if (IsDegLon(lon) != 0) return true;
  if (!wrapLon) return std::fabs(lon) <= 360.0;
  lon += lon > 180.0 ? -360.0 : 360.0;
  return true;
}

}  // namespace vl
