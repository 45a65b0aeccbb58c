// Reference points and polynomials for an image whose exact model is known.
#include "geotiff/model_grid_fit.h"

#include <tiff60vl/frame.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "frame/frame_settings.h"

namespace vl {
namespace {

constexpr int32_t kGridSides[] = {kFirstGridSide, 7, 9, 11, 13, kLastGridSide};
// Check positions per reference interval, each way.
constexpr int32_t kCheckDensity = 4;
// A denser grid must bring the worst deviation below this share of the best so far to try the next.
constexpr double kWorthwhileGain = 0.9;

double wrapDegrees(double d) {
  // Values many turns away (or beyond counting in steps of 360) are reduced first.
  if (!std::isfinite(d)) return d;
  if (std::fabs(d) > 540.0) d = std::fmod(d, 360.0);
  while (d > 180.0) d -= 360.0;
  while (d < -180.0) d += 360.0;
  return d;
}

// The grid positions along one side of `extent` pixels: multiples of extent / (side - 1), the last
// on the last pixel. An image with fewer pixels than the grid has positions would repeat some (a 1 x 1
// image would have all its points on one spot and no fit): its grid spans the pixels' outer edges, from 0
// to extent, in even steps.
double gridPosition(uint32_t extent, int32_t side, int32_t i) {
  if (extent < static_cast<uint32_t>(side)) return static_cast<double>(extent) * i / (side - 1);
  if (i == side - 1) return extent - 1.0;
  return static_cast<double>(static_cast<uint32_t>(i) * (extent / static_cast<uint32_t>(side - 1)));
}

bool makeGrid(uint32_t width, uint32_t length, const ExactPixelModel& model, int32_t side,
              std::vector<RefPoint>& points) {
  points.clear();
  for (int32_t i = 0; i < side; ++i) {
    const double px = gridPosition(width, side, i);
    for (int32_t j = 0; j < side; ++j) {
      const double py = gridPosition(length, side, j);
      double lat = 0.0, lon = 0.0;
      if (!model(px, py, lat, lon)) return false;
      points.push_back(RefPoint{lat, lon, py, px});
    }
  }
  return true;
}

bool fitGrid(uint32_t width, uint32_t length, const ExactPixelModel& model, int32_t side, int32_t chartScale,
             double phaseShift, ModelGridFit& fit) {
  fit.side = side;
  if (!makeGrid(width, length, model, side, fit.points)) return false;
  fit.residuals.assign(fit.points.size(), RefPoint{});
  std::memset(&fit.block, 0, sizeof fit.block);
  const PhaseWords phase = phaseWords(phaseShift);
  fit.fitResult = TIFFTransformCoefficients(static_cast<int32_t>(fit.points.size()), fit.points.data(),
                                            fit.residuals.data(), &fit.block, phase.low, phase.high, 1, 2, 2,
                                            chartScale);
  return true;
}

// Pixel offset (dx, dy) whose model change is (dLat, dLon), from the model's change over one pixel
// each way at (x, y); false where the model gives no usable local scale.
bool toPixels(const ExactPixelModel& model, double x, double y, double lat, double lon, double dLat, double dLon,
              double& dx, double& dy) {
  double latX = 0, lonX = 0, latY = 0, lonY = 0;
  const double hx = x >= 1.0 ? -1.0 : 1.0;
  const double hy = y >= 1.0 ? -1.0 : 1.0;
  if (!model(x + hx, y, latX, lonX) || !model(x, y + hy, latY, lonY)) return false;
  const double a = (latX - lat) / hx, b = (latY - lat) / hy;  // d lat / dx, d lat / dy
  const double c = wrapDegrees(lonX - lon) / hx, d = wrapDegrees(lonY - lon) / hy;
  const double det = a * d - b * c;
  if (!(std::fabs(det) > 0.0) || !std::isfinite(det)) return false;
  dx = (d * dLat - b * dLon) / det;
  dy = (a * dLon - c * dLat) / det;
  return true;
}

// The worst distance, in pixels, between the fitted polynomials and the model over a check grid
// kCheckDensity times as dense as the reference grid, in both directions.
double worstDeviation(uint32_t width, uint32_t length, const ExactPixelModel& model, double phaseShift,
                      ModelGridFit& fit) {
  const PhaseWords phase = phaseWords(phaseShift);
  const int32_t steps = kCheckDensity * (fit.side - 1);
  double worst = 0.0;
  for (int32_t i = 0; i <= steps; ++i) {
    const double x = (width - 1.0) * i / steps;
    for (int32_t j = 0; j <= steps; ++j) {
      const double y = (length - 1.0) * j / steps;
      double lat = 0.0, lon = 0.0;
      if (!model(x, y, lat, lon)) continue;  // outside what the model converts: nothing to compare

      RefPoint toGeo{0.0, 0.0, y, x};
      TIFFXYToLatLon(&toGeo, &fit.block, phase.low, phase.high);
      double dx = 0, dy = 0;
      if (!toPixels(model, x, y, lat, lon, toGeo.Lat - lat, wrapDegrees(toGeo.Lon - lon), dx, dy))
        return std::numeric_limits<double>::infinity();
      worst = std::max(worst, std::hypot(dx, dy));

      RefPoint toPixel{lat, lon, 0.0, 0.0};
      TIFFLatLonToXY(&toPixel, &fit.block, phase.low, phase.high);
      const double back = std::hypot(toPixel.X - x, toPixel.Y - y);
      // A NaN anywhere makes the polynomial unusable.
      worst = std::isnan(back) ? std::numeric_limits<double>::infinity() : std::max(worst, back);
    }
  }
  return worst;
}

}  // namespace

PhaseWords phaseWords(double phaseShift) {
  const auto bits = std::bit_cast<uint64_t>(phaseShift);
  return {static_cast<intptr_t>(static_cast<int32_t>(bits & 0xFFFFFFFFu)),
          static_cast<intptr_t>(static_cast<int32_t>(bits >> 32))};
}

double phaseShiftFor(const RefPoint* points, size_t count) {
  if (points == nullptr || count < 2) return 0.0;
  // The narrowest span of the longitudes on either reading: from -180 to 180, or from 0 to 360.
  double low[2] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  double high[2] = {-low[0], -low[0]};
  for (size_t i = 0; i < count; ++i) {
    const double lon = wrapDegrees(points[i].Lon);
    if (!std::isfinite(lon)) return 0.0;
    const double shifted = lon < 0.0 ? lon + 360.0 : lon;
    low[0] = std::min(low[0], lon), high[0] = std::max(high[0], lon);
    low[1] = std::min(low[1], shifted), high[1] = std::max(high[1], shifted);
  }
  // A chart across the antimeridian spans more than half the world read from -180 to 180 and less than half
  // read from 0 to 360; a chart of the whole world spans it either way and keeps 0.
  return high[0] - low[0] > 180.0 && high[1] - low[1] < 180.0 ? 180.0 : 0.0;
}

bool fitModelGrid(uint32_t width, uint32_t length, const ExactPixelModel& model, int32_t chartScale,
                  ModelGridFit& out, double phaseShift) {
  out = ModelGridFit{};
  if (width == 0 || length == 0 || !model) return false;
  ModelGridFit fit;
  if (!fitGrid(width, length, model, kFirstGridSide, chartScale, phaseShift, fit)) return false;
  if (!coefficientXformIsSet() || !xyToLatLonIsSet() || !latLonToXYIsSet()) {
    fit.worstDeviation = std::numeric_limits<double>::quiet_NaN();
    out = std::move(fit);
    return true;
  }
  fit.worstDeviation = worstDeviation(width, length, model, phaseShift, fit);
  ModelGridFit best = std::move(fit);
  for (int32_t side : kGridSides) {
    if (side == kFirstGridSide) continue;
    if (!(best.worstDeviation > kModelTolerancePixels)) break;
    // A grid with more sides than pixels would repeat positions.
    if (static_cast<uint32_t>(side) > width || static_cast<uint32_t>(side) > length) break;
    ModelGridFit denser;
    if (!fitGrid(width, length, model, side, chartScale, phaseShift, denser)) break;
    denser.worstDeviation = worstDeviation(width, length, model, phaseShift, denser);
    // Past the grid that pins the terms down, a denser one only nears the least-squares fit of the whole
    // image: once it gains little, what the polynomial can do is reached.
    const bool stalled = !(denser.worstDeviation < kWorthwhileGain * best.worstDeviation);
    if (denser.worstDeviation < best.worstDeviation) best = std::move(denser);
    if (stalled) break;
  }
  out = std::move(best);
  return true;
}

}  // namespace vl
