// Least-squares solve of the georeference fit: normal equations and full-pivot Gauss-Jordan.
#include "georef/normal_equations.h"

#include <cmath>
#include <utility>

namespace vl::georef {

bool solveLeastSquares(const FitProblem& p, double (&solution)[kMaxTargets][kMaxTerms]) {
  const int m = p.terms;
  const int nt = p.targets;
  double a[kMaxTerms][kMaxTerms] = {};
  double b[kMaxTerms][kMaxTargets] = {};

  for (int i = 0; i < p.count; ++i) {
    double row[kMaxTerms];
    monomials(p.s[i], p.t[i], row);
    for (int r = 0; r < m; ++r) {
      for (int c = r; c < m; ++c) a[r][c] += row[r] * row[c];
      for (int k = 0; k < nt; ++k) b[r][k] += row[r] * p.target[k][i];
    }
  }
  for (int r = 1; r < m; ++r)
    for (int c = 0; c < r; ++c) a[r][c] = a[c][r];

  int column[kMaxTerms];  // unknown held by each column after the exchanges
  for (int c = 0; c < m; ++c) column[c] = c;

  for (int k = 0; k < m; ++k) {
    int pr = k, pc = k;
    double best = std::fabs(a[k][k]);
    for (int r = k; r < m; ++r) {
      for (int c = k; c < m; ++c) {
        const double v = std::fabs(a[r][c]);
        if (v > best) {
          best = v;
          pr = r;
          pc = c;
        }
      }
    }
    // A NaN pivot compares false everywhere; it must fail too rather than spread.
    if (!(best >= kPivotThreshold)) return false;
    if (pr != k) {
      for (int c = 0; c < m; ++c) std::swap(a[k][c], a[pr][c]);
      for (int t = 0; t < nt; ++t) std::swap(b[k][t], b[pr][t]);
    }
    if (pc != k) {
      for (int r = 0; r < m; ++r) std::swap(a[r][k], a[r][pc]);
      std::swap(column[k], column[pc]);
    }

    const double inv = 1.0 / a[k][k];
    for (int c = k; c < m; ++c) a[k][c] *= inv;
    for (int t = 0; t < nt; ++t) b[k][t] *= inv;
    for (int r = 0; r < m; ++r) {
      if (r == k) continue;
      const double f = a[r][k];
      if (f == 0.0) continue;
      for (int c = k; c < m; ++c) a[r][c] -= f * a[k][c];
      for (int t = 0; t < nt; ++t) b[r][t] -= f * b[k][t];
    }
  }

  for (int t = 0; t < nt; ++t)
    for (int c = 0; c < m; ++c) solution[t][column[c]] = b[c][t];
  return true;
}

}  // namespace vl::georef
