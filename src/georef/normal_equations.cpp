// Least-squares solve of the georeference fit: normal equations and full-pivot Gauss-Jordan.
#include "georef/normal_equations.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vl::georef {

namespace {

// Powers of s and t of each slot, and the slot of each pair of powers (-1: none). Every
// prefix of the slots that a fit uses (3, 6, 10, 11, 12 terms) is closed under shifting
// and scaling its variables, so a polynomial in shifted variables has an exact form in
// the same slots.
struct Powers {
  int s, t;
};
// clang-format off
constexpr Powers kPowers[kMaxTerms] = {
  {0, 0}, {1, 0}, {0, 1}, {2, 0}, {1, 1}, {0, 2},
  {3, 0}, {2, 1}, {1, 2}, {0, 3}, {0, 4}, {0, 5},
};
constexpr int kSlotOf[4][6] = {
  {0, 2, 5, 9, 10, 11},
  {1, 4, 8, -1, -1, -1},
  {3, 7, -1, -1, -1, -1},
  {6, -1, -1, -1, -1, -1},
};
// clang-format on
constexpr double kBinomial[6][6] = {{1}, {1, 1}, {1, 2, 1}, {1, 3, 3, 1}, {1, 4, 6, 4, 1}, {1, 5, 10, 10, 5, 1}};

// The normal equations of one design, reduced by full-pivot Gauss-Jordan in place.
// Returns false when a pivot falls below kPivotThreshold.
bool gaussJordan(int m, int nt, double (&a)[kMaxTerms][kMaxTerms], double (&b)[kMaxTerms][kMaxTargets],
                 double (&solution)[kMaxTargets][kMaxTerms], double* smallestRatio = nullptr) {
  double first = 0.0, smallest = 0.0;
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
    if (k == 0) first = smallest = best;
    smallest = std::min(smallest, best);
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
  if (smallestRatio != nullptr) *smallestRatio = smallest / first;
  return true;
}

// AᵀA and Aᵀb of the first m monomials of ((s - s0) / ds, (t - t0) / dt).
void normalEquations(const FitProblem& p, double s0, double ds, double t0, double dt, double (&a)[kMaxTerms][kMaxTerms],
                     double (&b)[kMaxTerms][kMaxTargets]) {
  const int m = p.terms;
  for (int i = 0; i < p.count; ++i) {
    double row[kMaxTerms];
    monomials((p.s[i] - s0) / ds, (p.t[i] - t0) / dt, row);
    for (int r = 0; r < m; ++r) {
      for (int c = r; c < m; ++c) a[r][c] += row[r] * row[c];
      for (int k = 0; k < p.targets; ++k) b[r][k] += row[r] * p.target[k][i];
    }
  }
  for (int r = 1; r < m; ++r)
    for (int c = 0; c < r; ++c) a[r][c] = a[c][r];
}

// Centre and half-range of one variable; a variable without spread keeps a unit range.
void centreAndRange(const double* v, int count, double& centre, double& range) {
  double sum = 0;
  for (int i = 0; i < count; ++i) sum += v[i];
  centre = sum / count;
  range = 0;
  for (int i = 0; i < count; ++i) range = std::max(range, std::fabs(v[i] - centre));
  if (!(range > 0) || !std::isfinite(range)) range = 1;
}

// Rewrites q(u, v), u = (s - s0) / ds, v = (t - t0) / dt, as a polynomial in s and t.
void expand(int m, const double (&q)[kMaxTerms], double s0, double ds, double t0, double dt, double (&c)[kMaxTerms]) {
  // Powers up to the fifth of -s0, -t0, 1/ds and 1/dt.
  double ns[6] = {1}, nt[6] = {1}, is[6] = {1}, it[6] = {1};
  for (int k = 1; k < 6; ++k) {
    ns[k] = ns[k - 1] * -s0;
    nt[k] = nt[k - 1] * -t0;
    is[k] = is[k - 1] / ds;
    it[k] = it[k - 1] / dt;
  }
  for (int k = 0; k < m; ++k) c[k] = 0;
  for (int k = 0; k < m; ++k) {
    const auto [a, b] = kPowers[k];
    const double scaled = q[k] * is[a] * it[b];
    for (int i = 0; i <= a; ++i)
      for (int j = 0; j <= b; ++j)
        c[kSlotOf[i][j]] += scaled * (kBinomial[a][i] * ns[a - i]) * (kBinomial[b][j] * nt[b - j]);
  }
}

}  // namespace

bool solveLeastSquares(const FitProblem& p, double (&solution)[kMaxTargets][kMaxTerms]) {
  const int m = p.terms;
  const int nt = p.targets;

  // The raw coordinates' equations with the stored threshold refuse what stored fits refused.
  double raw[kMaxTargets][kMaxTerms];
  {
    double a[kMaxTerms][kMaxTerms] = {};
    double b[kMaxTerms][kMaxTargets] = {};
    normalEquations(p, 0.0, 1.0, 0.0, 1.0, a, b);
    if (!gaussJordan(m, nt, a, b, raw)) return false;
  }

  // Whether the points determine the terms is read from the same equations in centred and
  // scaled variables, where the scale of the coordinates no longer hides a dependence: a
  // design the points do not determine leaves a pivot at rounding level there, however
  // far above the absolute threshold the raw one lies.
  double s0, ds, t0, dt;
  centreAndRange(p.s, p.count, s0, ds);
  centreAndRange(p.t, p.count, t0, dt);
  double a[kMaxTerms][kMaxTerms] = {};
  double b[kMaxTerms][kMaxTargets] = {};
  normalEquations(p, s0, ds, t0, dt, a, b);
  double centred[kMaxTargets][kMaxTerms];
  double smallestRatio = 0.0;
  const bool centredOk = gaussJordan(m, nt, a, b, centred, &smallestRatio);
  if (!centredOk || !(smallestRatio >= kRelativePivot)) return false;

  for (int t = 0; t < nt; ++t)
    for (int k = 0; k < m; ++k) solution[t][k] = raw[t][k];
  if (m <= 3) return true;  // a plane loses nothing to raw coordinates

  // The coefficients are the centred solution rewritten in raw powers. Raw powers of a
  // latitude near 50° make 1, t, t² … nearly parallel columns, and their normal equations
  // lose most of their digits: a cubic solved from them misses the least-squares optimum
  // by pixels where this is exact to a small fraction of one.
  for (int t = 0; t < nt; ++t) {
    double c[kMaxTerms];
    expand(m, centred[t], s0, ds, t0, dt, c);
    bool finite = true;
    for (int k = 0; k < m; ++k) finite = finite && std::isfinite(c[k]);
    if (!finite) continue;
    for (int k = 0; k < m; ++k) solution[t][k] = c[k];
  }
  return true;
}

}  // namespace vl::georef
