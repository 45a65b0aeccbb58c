// Transform hooks built on the library's own polynomial fit and evaluators, for callers without their own.
#include <tiff60vl/frame.h>
#include <tiff60vl/georef.h>

#include <bit>
#include <cstdint>

namespace {

// The 32-bit interface passed a double by value as two consecutive words, low word first.
double phaseShiftOf(intptr_t low, intptr_t high) {
  const uint64_t bits = (static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | static_cast<uint32_t>(low);
  return std::bit_cast<double>(bits);
}

int32_t fitCoefficients(int32_t pointCount, void* refPoints, void* residuals, void* coefficients, intptr_t arg5,
                        intptr_t arg6, int32_t automatic, int32_t lonXDegree, int32_t latYDegree, int32_t chartScale) {
  return GEO_Transform2(pointCount, static_cast<const RefPoint*>(refPoints), static_cast<RefPoint*>(residuals),
                        static_cast<GeoStruct2*>(coefficients), phaseShiftOf(arg5, arg6), automatic, lonXDegree,
                        latYDegree, chartScale);
}

int32_t pixelToLatLon(void* point, void* coefficients, intptr_t arg3, intptr_t arg4) {
  return GEO_XYToLatLonPriv2(static_cast<RefPoint*>(point), static_cast<const GeoStruct2*>(coefficients),
                             phaseShiftOf(arg3, arg4));
}

int32_t latLonToPixel(void* point, void* coefficients, intptr_t arg3, intptr_t arg4) {
  return GEO_LatLonToXYPriv2(static_cast<RefPoint*>(point), static_cast<const GeoStruct2*>(coefficients),
                             phaseShiftOf(arg3, arg4));
}

}  // namespace

extern "C" TIFF60VL_API int32_t TIFLib_UseBuiltinGeorefHooks(void) {
  SetTIFFCoefficientXformRoutine(fitCoefficients);
  SetTIFFXYToLatLonRoutine(pixelToLatLon);
  SetTIFFLatLonToXYRoutine(latLonToPixel);
  return 1;
}
