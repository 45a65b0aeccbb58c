// Projects arbitrary latitudes and longitudes into CRSs made from arbitrary chart parameters, as a stored chart
// header or an application may hand them to the writer.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>

#include "writer/projected_forward.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Layout: projection selector, datum selector, unit selector, parameter count, then doubles.
  if (size < 4) return 0;
  constexpr int32_t kProjections[] = {2, 3, 18, 23, 10, -1, 101, 4};
  constexpr int32_t kDatums[] = {80, 81, 118, 119, 2001};
  constexpr int32_t kUnits[] = {9001, 9002, 9003, 9005, 9014, 9004};
  const int32_t projection = kProjections[data[0] % std::size(kProjections)];
  const int32_t datum = kDatums[data[1] % std::size(kDatums)];
  const int32_t unit = kUnits[data[2] % std::size(kUnits)];
  const int32_t count = data[3] % 15;
  const auto zone = static_cast<int32_t>(data[0] / 8 % 64);
  data += 4, size -= 4;
  double values[16] = {};
  const size_t n = std::min(size / sizeof(double), std::size(values));
  std::memcpy(values, data, n * sizeof(double));
  const double* params = values + 2;
  std::optional<vl::ProjectedCrs> crs;
  if (projection == 101)
    crs = vl::utm_crs(zone, (count & 1) != 0, datum, unit);
  else
    crs = vl::projected_crs(projection, params, count < 14 ? count : 14, datum, unit);
  if (!crs) return 0;
  double x = 0.0, y = 0.0;
  if (vl::projected_from_geographic(*crs, values[0], values[1], &x, &y) && (!std::isfinite(x) || !std::isfinite(y)))
    __builtin_trap();  // a point accepted must have a finite image
  return 0;
}
