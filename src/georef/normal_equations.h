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

/// Builds AᵀA and Aᵀb for every target and solves them by Gauss-Jordan elimination with
/// full pivoting. The pivot at each step is the largest magnitude in the remaining
/// rows and columns, searched row by row from the diagonal and replaced only by a
/// strictly larger one. Since the pivots depend on AᵀA alone, every target gets exactly
/// the result of a solve of its own. Writes `terms` coefficients per target into
/// solution[k] and returns true, or returns false, writing nothing, when a pivot falls
/// below kPivotThreshold.
bool solveLeastSquares(const FitProblem& problem, double (&solution)[kMaxTargets][kMaxTerms]);

}  // namespace vl::georef
