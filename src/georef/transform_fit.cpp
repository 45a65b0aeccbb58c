// Least-squares fit of the georeference polynomials to reference points, with residuals.
#include "georef/normal_equations.h"
#include "georef/transform.h"

#include <cmath>
#include <cstring>

namespace {

using namespace vl::georef;

// Terms fitted for the Lon/X degree and for the Lat/Y degree; only the Lat and Y blocks
// take the fourth and fifth powers of their second variable.
int lonXTerms(int32_t degree) {
  return degree == 1 ? 3 : degree == 2 ? 6 : 10;
}
int latYTerms(int32_t degree) {
  switch (degree) {
    case 1:
      return 3;
    case 2:
      return 6;
    case 3:
      return 10;
    case 4:
      return 11;
    default:
      return 12;
  }
}

// The points as the fit sees them, one column per coordinate; Lon carries the phase
// shift and is normalised, so a chart across the 180° meridian fits a continuous range.
struct FitPoints {
  int count = 0;
  double lat[kMaxFitPoints];
  double lon[kMaxFitPoints];
  double y[kMaxFitPoints];
  double x[kMaxFitPoints];
};

template <typename Poly>
void clearPoly(Poly& poly) {
  for (int k = 0; k < kSlots<Poly>; ++k) poly.Coefficients[k] = 0.0;
  poly.Pad = 0;
}

template <typename Geo>
void clearCoefficients(Geo& g) {
  clearPoly(g.Lat);
  clearPoly(g.Lon);
  clearPoly(g.Y);
  clearPoly(g.X);
}

template <typename Poly>
void store(Poly& poly, const double (&c)[kMaxTerms], int terms) {
  for (int k = 0; k < terms; ++k) poly.Coefficients[k] = c[k];
}

template <typename Poly>
void copyCoefficients(Poly& to, const Poly& from) {
  for (int k = 0; k < kSlots<Poly>; ++k) to.Coefficients[k] = from.Coefficients[k];
}

// Term counts a fit may use, widest first, and the degree each stands for.
constexpr int kTermLadder[] = {12, 11, 10, 6, 3};
int32_t degreeOfTerms(int terms) {
  switch (terms) {
    case 3:
      return 1;
    case 6:
      return 2;
    case 10:
      return 3;
    case 11:
      return 4;
    default:
      return 5;
  }
}

// Solves a design with the most terms, up to the problem's, that its points determine: a
// wider polynomial than the points pin down is exact at them and arbitrary between them.
// Returns the terms used, 0 when the points do not even determine a plane.
int solveDetermined(FitProblem problem, double (&c)[kMaxTargets][kMaxTerms]) {
  const int wanted = problem.terms;
  for (int terms : kTermLadder) {
    if (terms > wanted) continue;
    problem.terms = terms;
    if (solveLeastSquares(problem, c)) return terms;
  }
  return 0;
}

// Terms each design was fitted with; 0 for a design that was not fitted.
struct Fitted {
  int pixel = 0;  // Lat and Lon
  int geo = 0;    // Y and X
};

// One fit of up to `terms` terms into every block that has room for them. Lat and Lon
// share the pixel design, X and Y the geographic one, so each pair is solved together; a
// design its points do not determine fails both members of its pair, as two solves in a
// row would.
template <typename Geo>
bool fitOnce(int terms, const FitPoints& p, Geo& g, Fitted& used) {
  double c[kMaxTargets][kMaxTerms];

  FitProblem pixel{p.count, terms, p.x, p.y, 1, {p.lat, nullptr}};
  const bool lonFits = terms <= kSlots<decltype(g.Lon)>;
  if (lonFits) pixel.target[pixel.targets++] = p.lon;
  used.pixel = solveDetermined(pixel, c);
  if (used.pixel == 0) return false;
  store(g.Lat, c[0], used.pixel);
  if (lonFits) store(g.Lon, c[1], used.pixel);

  FitProblem geo{p.count, terms, p.lon, p.lat, 0, {}};
  const bool xFits = terms <= kSlots<decltype(g.X)>;
  if (xFits) geo.target[geo.targets++] = p.x;
  geo.target[geo.targets++] = p.y;
  used.geo = solveDetermined(geo, c);
  if (used.geo == 0) return false;
  if (xFits) store(g.X, c[0], used.geo);
  store(g.Y, c[geo.targets - 1], used.geo);
  return true;
}

// Fits again with more Lat/Y terms into a cleared block and takes its Lat and Y blocks.
template <typename Geo>
bool refitLatY(int terms, const FitPoints& p, Geo& g, Fitted& used) {
  Geo wider;
  std::memset(&wider, 0, sizeof wider);
  const bool ok = fitOnce(terms, p, wider, used);
  copyCoefficients(g.Lat, wider.Lat);
  copyCoefficients(g.Y, wider.Y);
  return ok;
}

template <typename Geo>
int32_t transform(int32_t count, const RefPoint* points, RefPoint* residuals, Geo* block, double phaseShift,
                  int32_t automatic, int32_t lonXDegree, int32_t latYDegree, int32_t scale) {
  if (!points || !residuals || !block || count < 2 || count > kMaxFitPoints) return 0;
  if (automatic == 0 && (lonXDegree < 1 || lonXDegree > 3 || latYDegree < 1 || latYDegree > 5)) return 0;

  clearCoefficients(*block);
  FitPoints p;
  p.count = count;
  for (int i = 0; i < count; ++i) {
    p.lat[i] = points[i].Lat;
    p.lon[i] = normalizeLongitude(points[i].Lon + phaseShift);
    p.y[i] = points[i].Y;
    p.x[i] = points[i].X;
  }

  bool ok = true;
  int lonXWanted = 0, latYWanted = 0;  // terms asked for
  Fitted lonX, latY;                   // terms used by the Lon/X fit and by the Lat/Y refit
  bool refitted = false;
  if (automatic == 1) {
    int32_t degree = 3;
    if (count <= 6) {
      degree = 1;
    } else if (scale < 200000) {
      degree = 2;
    }
    lonXWanted = latYWanted = lonXTerms(degree);
    ok = fitOnce(lonXWanted, p, *block, lonX);
    // Small-scale charts span latitudes wide enough for the rows to need the fourth and
    // fifth powers of latitude.
    if (ok && degree == 3 && scale > 2000000) {
      latYWanted = latYTerms(5);
      ok = refitLatY(latYWanted, p, *block, latY);
      refitted = true;
    }
  } else {
    lonXWanted = lonXTerms(lonXDegree);
    latYWanted = latYTerms(latYDegree);
    ok = fitOnce(lonXWanted, p, *block, lonX);
    if (latYDegree != lonXDegree) {
      ok = refitLatY(latYWanted, p, *block, latY) && ok;
      refitted = true;
    }
  }
  if (!refitted) latY = lonX;

  // Each block records the degree whose terms it holds: the widest its points determine,
  // never one beyond what the block can hold. A design that was not fitted keeps the degree
  // asked for.
  const auto degree = [](int used, int wanted) { return degreeOfTerms(used > 0 ? used : wanted); };
  block->Lat.Degree = degree(latY.pixel, latYWanted);
  block->Y.Degree = degree(latY.geo, latYWanted);
  block->Lon.Degree = degree(lonX.pixel, lonXWanted);
  block->X.Degree = degree(lonX.geo, lonXWanted);

  for (int i = 0; i < count; ++i) {
    const RefPoint given = points[i];  // residuals may be the points' own array
    RefPoint toPixel{};
    toPixel.Lat = given.Lat;
    toPixel.Lon = given.Lon;
    latLonToXY(&toPixel, block, phaseShift, Normalise::Yes);
    RefPoint toGeo{};
    toGeo.Y = given.Y;
    toGeo.X = given.X;
    xyToLatLon(&toGeo, block, phaseShift, Normalise::Yes);
    residuals[i].Lat = std::fabs(toGeo.Lat - given.Lat);
    residuals[i].Lon = std::fabs(toGeo.Lon - given.Lon);
    residuals[i].Y = std::fabs(toPixel.Y - given.Y);
    residuals[i].X = std::fabs(toPixel.X - given.X);
  }
  return ok ? 1 : 0;
}

}  // namespace

extern "C" {

int32_t GEO_Transform2(int32_t count, const RefPoint* points, RefPoint* residuals, GeoStruct2* block, double phaseShift,
                       int32_t automatic, int32_t lonXDegree, int32_t latYDegree, int32_t scale) {
  return transform(count, points, residuals, block, phaseShift, automatic, lonXDegree, latYDegree, scale);
}

int32_t GEO_Transform3(int32_t count, const RefPoint* points, RefPoint* residuals, GeoStruct3* block, double phaseShift,
                       int32_t automatic, int32_t lonXDegree, int32_t latYDegree, int32_t scale) {
  return transform(count, points, residuals, block, phaseShift, automatic, lonXDegree, latYDegree, scale);
}

}  // extern "C"
