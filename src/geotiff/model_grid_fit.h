// Reference points and polynomials for an image whose exact model is known: a grid of points taken
// from the model, fitted, and checked against the model between the points.
#pragma once

#include <tiff60vl/georef.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace vl {

/// A file's exact model: the latitude and longitude (degrees) of pixel position (x column, y row),
/// fractional positions included. False where the model cannot convert the position.
using ExactPixelModel = std::function<bool(double x, double y, double& lat, double& lon)>;

/// The worst distance, in pixels, allowed between a fitted polynomial and its model inside the image.
inline constexpr double kModelTolerancePixels = 0.05;

/// Points per row and column of the first reference grid: the 5 x 5 grid every builder has used.
inline constexpr int32_t kFirstGridSide = 5;

/// Points per row and column of the widest grid: 16 x 16 fills the 256 points a fit takes.
inline constexpr int32_t kLastGridSide = 16;

/// What fitModelGrid made.
struct ModelGridFit {
  std::vector<RefPoint> points;     ///< the reference grid fitted (columns outer, rows inner)
  std::vector<RefPoint> residuals;  ///< the fit's residuals, one per point
  GeoStruct2 block{};               ///< the fitted polynomials
  int32_t side = 0;                 ///< points per row and column of the grid
  int32_t fitResult = 0;            ///< what the coefficient hook returned for this grid
  /// Worst distance in pixels between the polynomials and the model over the check grid, in either
  /// direction; NaN when it was not checked (the transform hooks are not all set).
  double worstDeviation = 0.0;
};

/// Reference points for a width x length image from its exact model, fitted through the application's
/// coefficient hook (`TIFFTransformCoefficients`, automatic degrees for chartScale, as the builders call
/// it), and a polynomial that represents the model.
///
/// The first grid is 5 x 5 (columns at multiples of width / (side - 1), integer division, the last on
/// column width - 1; rows alike). Its fit is checked against the model on a check grid four times as
/// dense over the whole image: pixel to lat/lon through the pixel-to-lat/lon hook, the difference
/// measured in pixels through the model's own local scale, and lat/lon to pixel through the
/// lat/lon-to-pixel hook. When the worst deviation exceeds kModelTolerancePixels the grid grows
/// (7, 9, 11, 13 and 16 a side, never more sides than the image has pixels) and the first grid within
/// tolerance is kept, else the one that came closest; growing stops early once a denser grid gains
/// less than a tenth, since the polynomial's terms, not the points, then set the limit. A chart the 5 x 5 grid serves keeps it, so its
/// header does not change. Without all three transform hooks only the 5 x 5 grid is made and fitted.
///
/// `phaseShift` (degrees, the header's PhaseShift) is added to every longitude before the fit and taken off
/// after each evaluation, as the header's polynomials are used: 180 for a chart across the antimeridian.
///
/// Returns false, leaving `out` empty, when the image is empty or the model cannot convert a grid pixel.
bool fitModelGrid(uint32_t width, uint32_t length, const ExactPixelModel& model, int32_t chartScale,
                  ModelGridFit& out, double phaseShift = 0.0);

/// The phase shift a chart with these reference points needs: 180 when their longitudes lie across the
/// antimeridian (read from -180 to 180 they span more than half the world, and less than half read from 0
/// to 360), else 0.
double phaseShiftFor(const RefPoint* points, size_t count);

/// A phase shift as the transform hooks take it: a double in two words, low word first.
struct PhaseWords {
  intptr_t low = 0, high = 0;
};
PhaseWords phaseWords(double phaseShift);

}  // namespace vl
