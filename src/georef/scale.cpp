// Chart scale, scanning resolution and ground pixel size.
#include <tiff60vl/georef.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// The constants are single-precision on purpose: stored headers carry values computed
// with them, and a chart scale recomputed in full precision would differ by one.
constexpr double kCentimetresPerInch = static_cast<double>(2.54f);
constexpr double kInchesPerCentimetre = static_cast<double>(0.39370078f);
constexpr double kCentimetresPerMetre = static_cast<double>(100.0f);

// A scale too large for the 32-bit result, or not a number, is refused rather than
// converted with undefined behaviour.
bool storeTruncated(double value, int32_t* out) {
  const double t = std::trunc(value);
  if (!(t >= std::numeric_limits<int32_t>::min() && t <= std::numeric_limits<int32_t>::max())) return false;
  *out = static_cast<int32_t>(t);
  return true;
}

}  // namespace

extern "C" {

int32_t GEO_PixelsPerMeter(int32_t scale, int16_t resolution, float* out) {
  // A scale of 0 would store an infinite or undefined density.
  if (!out || scale <= 0 || resolution < 0) return 0;
  *out = static_cast<float>((resolution * kCentimetresPerMetre) / (scale * kCentimetresPerInch));
  return 1;
}

int32_t GEO_MetersPerPixel(int32_t scale, int16_t resolution, float* out) {
  // A resolution of 0 would store an infinite or undefined pixel size.
  if (!out || scale < 0 || resolution <= 0) return 0;
  *out = static_cast<float>(scale * kCentimetresPerInch / (resolution * kCentimetresPerMetre));
  return 1;
}

int32_t GEO_GetChartScale(float metersPerPixel, int16_t resolution, int32_t* out) {
  if (!out || !(metersPerPixel > 0.0f) || resolution < 1) return 0;
  return storeTruncated(resolution * kCentimetresPerMetre * static_cast<double>(metersPerPixel) * kInchesPerCentimetre,
                        out)
             ? 1
             : 0;
}

int32_t GEO_GetChartScale2(float metersPerPixel, int16_t resolution, int32_t pixels, int32_t* out) {
  if (!out || !(metersPerPixel > 0.0f) || resolution < 1 || pixels < 1) return 0;
  const double inches = static_cast<double>(pixels) / resolution;
  const double groundCentimetres = pixels * static_cast<double>(metersPerPixel) * kCentimetresPerMetre;
  return storeTruncated(1.0 / ((inches * kCentimetresPerInch) / groundCentimetres), out) ? 1 : 0;
}

}  // extern "C"
