// Evaluation of the georeference polynomials: pixel to latitude/longitude and back.
#include "georef/transform.h"

#include <tiff60vl/header.h>

namespace vl::georef {

// Evaluates the four georeference polynomials of a coefficient block: Lat and Lon as functions of
// pixel X and Y, and X and Y as functions of longitude and latitude. Both templates work in place
// on one RefPoint, writing just the target pair, so the input pair is still there afterwards. The
// exported functions either take a block and phase shift directly or take a header, whose version
// number picks the block and shift through onHeader. The fit in transform_fit.cpp stores its
// coefficients against shifted, normalised longitudes and calls these templates for its residuals,
// so the handling of the shift must stay the same in both places.
template <typename Geo>
int32_t xyToLatLon(RefPoint* pt, const Geo* block, double phaseShift, Normalise normalise) {
  if (!pt || !block) return 0;
  const double s = pt->X, t = pt->Y;
  const double lat = evaluatePoly(block->Lat, s, t);
  double lon = evaluatePoly(block->Lon, s, t) - phaseShift;
  if (normalise == Normalise::Yes) lon = normalizeLongitude(lon);
  pt->Lat = lat;
  pt->Lon = lon;
  return 1;
}

template <typename Geo>
int32_t latLonToXY(RefPoint* pt, const Geo* block, double phaseShift, Normalise normalise) {
  if (!pt || !block) return 0;
  // The X and Y blocks were fitted on Lon plus the phase shift, so the same sum must go in here.
  // With a shift of 20, a Lon of 170 enters as 190, which the fit would have normalised;
  // Normalise::No passes 190 on as it is.
  double s = pt->Lon + phaseShift;
  if (normalise == Normalise::Yes) s = normalizeLongitude(s);
  const double t = pt->Lat;
  const double x = evaluatePoly(block->X, s, t);
  const double y = evaluatePoly(block->Y, s, t);
  pt->X = x;
  pt->Y = y;
  return 1;
}

// The header only declares the templates, so other sources, such as the fit, link against these
// four instantiations. A new block type needs its own pair here.
template int32_t xyToLatLon(RefPoint*, const GeoStruct2*, double, Normalise);
template int32_t xyToLatLon(RefPoint*, const GeoStruct3*, double, Normalise);
template int32_t latLonToXY(RefPoint*, const GeoStruct2*, double, Normalise);
template int32_t latLonToXY(RefPoint*, const GeoStruct3*, double, Normalise);

}  // namespace vl::georef

namespace {

using vl::georef::Normalise;

// Runs the evaluator of the header's version on its coefficient block and phase shift.
template <typename Evaluate>
int32_t onHeader(RefPoint* pt, const VelmoraPrivHeaders* header, Evaluate evaluate) {
  if (!pt || !header) return 0;
  // The version decides which of V2 and V3 is read. An unknown version returns 0 and leaves the
  // point as it was.
  switch (header->VersionInfo.Version) {
    case 2:
      return evaluate(pt, &header->V2.GeoStruct, header->V2.PhaseShift);
    case 3:
      return evaluate(pt, &header->V3.GeoStruct, header->V3.PhaseShift);
    default:
      return 0;
  }
}

// The degree alone does not prove a fit: a design that its points do not determine still records
// the degree asked for, over coefficients that were cleared to 0. One nonzero slot among the
// block's 10 or 12 is enough.
template <typename Poly>
bool fittedPoly(const Poly& poly) {
  if (poly.Degree < 1) return false;
  for (int k = 0; k < vl::georef::kSlots<Poly>; ++k)
    if (poly.Coefficients[k] != 0.0) return true;
  return false;
}

// A fit has set the degree of every block and left each with a term; a header whose points were too
// few for a fit keeps empty blocks, which would answer 0, 0 for every point.
template <typename Geo>
bool fitted(const Geo& block) {
  return fittedPoly(block.Lat) && fittedPoly(block.Lon) && fittedPoly(block.Y) && fittedPoly(block.X);
}

// A function object with a templated call operator lets onHeader pass either block type to the
// same argument, which a plain function pointer could not do.
template <Normalise N>
struct XYToLatLon {
  template <typename Geo>
  int32_t operator()(RefPoint* pt, const Geo* block, double phaseShift) const {
    return vl::georef::xyToLatLon(pt, block, phaseShift, N);
  }
};

template <Normalise N>
struct LatLonToXY {
  template <typename Geo>
  int32_t operator()(RefPoint* pt, const Geo* block, double phaseShift) const {
    return vl::georef::latLonToXY(pt, block, phaseShift, N);
  }
};

}  // namespace

extern "C" {

int32_t GEO_XYToLatLonPriv2(RefPoint* pt, const GeoStruct2* block, double phaseShift) {
  return vl::georef::xyToLatLon(pt, block, phaseShift, Normalise::Yes);
}
int32_t GEO_XYToLatLonPriv3(RefPoint* pt, const GeoStruct3* block, double phaseShift) {
  return vl::georef::xyToLatLon(pt, block, phaseShift, Normalise::Yes);
}
int32_t GEO_LatLonToXYPriv2(RefPoint* pt, const GeoStruct2* block, double phaseShift) {
  return vl::georef::latLonToXY(pt, block, phaseShift, Normalise::Yes);
}
int32_t GEO_LatLonToXYPriv3(RefPoint* pt, const GeoStruct3* block, double phaseShift) {
  return vl::georef::latLonToXY(pt, block, phaseShift, Normalise::Yes);
}

// The NoTest functions skip normalisation, so the longitude is the bare polynomial value minus the
// shift.
int32_t GEO_XYToLatLonPriv2NoTest(RefPoint* pt, const GeoStruct2* block, double phaseShift) {
  return vl::georef::xyToLatLon(pt, block, phaseShift, Normalise::No);
}
int32_t GEO_XYToLatLonPriv3NoTest(RefPoint* pt, const GeoStruct3* block, double phaseShift) {
  return vl::georef::xyToLatLon(pt, block, phaseShift, Normalise::No);
}
int32_t GEO_LatLonToXYPriv2NoTest(RefPoint* pt, const GeoStruct2* block, double phaseShift) {
  return vl::georef::latLonToXY(pt, block, phaseShift, Normalise::No);
}
int32_t GEO_LatLonToXYPriv3NoTest(RefPoint* pt, const GeoStruct3* block, double phaseShift) {
  return vl::georef::latLonToXY(pt, block, phaseShift, Normalise::No);
}

// The evaluators do not make this test themselves: on cleared blocks they still return 1, so a
// caller has to ask here first.
int32_t GEO_IsGeoreferenced(const VelmoraPrivHeaders* header) {
  if (!header) return 0;
  switch (header->VersionInfo.Version) {
    case 2:
      return fitted(header->V2.GeoStruct) ? 1 : 0;
    case 3:
      return fitted(header->V3.GeoStruct) ? 1 : 0;
    default:
      return 0;
  }
}

// A version-2 header is evaluated here like in its three siblings: refusing it would
// report a valid georeference as absent.
int32_t GEO_XYToLatLon2(RefPoint* pt, const VelmoraPrivHeaders* header) {
  return onHeader(pt, header, XYToLatLon<Normalise::Yes>{});
}
int32_t GEO_XYToLatLon2NoTest(RefPoint* pt, const VelmoraPrivHeaders* header) {
  return onHeader(pt, header, XYToLatLon<Normalise::No>{});
}
int32_t GEO_LatLonToXY2(RefPoint* pt, const VelmoraPrivHeaders* header) {
  return onHeader(pt, header, LatLonToXY<Normalise::Yes>{});
}
int32_t GEO_LatLonToXY2NoTest(RefPoint* pt, const VelmoraPrivHeaders* header) {
  return onHeader(pt, header, LatLonToXY<Normalise::No>{});
}

}  // extern "C"
