// Least-squares solve of the georeference fit: normal equations and full-pivot Gauss-Jordan.
#pragma once

#include "georef/polynomial.h"

namespace vl::georef {

/// Reference points a fit accepts at most.
inline constexpr int kMaxFitPoints = 256;

/// A pivot below this magnitude makes the system singular. Far below double epsilon on
/// purpose: stored charts were fitted against this value, and a tighter one would
/// refuse point sets that they accepted.
inline constexpr double kPivotThreshold = 2.22044604925031e-52;

/// Smallest pivot, relative to the first, that the normal equations in centred and scaled
/// variables may reach and still determine their terms. Equations of a design the points do
/// not determine (fewer distinct rows than powers of the row, fewer points than terms,
/// collinear points) reach rounding level, near 1e-16; any design a chart's points give
/// that determines its terms stays many orders above this.
inline constexpr double kRelativePivot = 1e-10;

/// Targets solved against one design at most (Lat and Lon, or X and Y).
inline constexpr int kMaxTargets = 2;

/// One design (the first `terms` monomials of (s[i], t[i]) for `count` points) and up to
/// kMaxTargets target columns. Everything is borrowed; nothing is allocated.
struct FitProblem {
  int count = 0;
  int terms = 0;
  const double* s = nullptr;
  const double* t = nullptr;
  int targets = 0;
  const double* target[kMaxTargets] = {};
};

/// Least-squares coefficients of `terms` terms for every target, when the points determine them.
///
/// The design must pass two tests. The stored one: AᵀA and Aᵀb of the raw coordinates,
/// Gauss-Jordan elimination with full pivoting (the pivot at each step the largest
/// magnitude in the remaining rows and columns, searched row by row from the diagonal and
/// replaced only by a strictly larger one), failure when a pivot falls below
/// kPivotThreshold. And the same elimination of the equations in centred and scaled
/// variables must keep every pivot at least kRelativePivot of its first. The pivots depend
/// on AᵀA alone, so every target gets the result of a solve of its own. The coefficients
/// are the raw solution for a plane, else the centred one rewritten in raw powers, which
/// keeps digits the raw equations lose. Writes `terms` coefficients per target into
/// solution[k] and returns true, or returns false, writing nothing.
bool solveLeastSquares(const FitProblem& problem, double (&solution)[kMaxTargets][kMaxTerms]);

}  // namespace vl::georef
