// GeoTIFF 1.1 coordinate transformation codes as EPSG (or PROJ) methods, with the GeoKeys each parameter
// is read from, in order of preference, and the one it is written to. Reading and writing share the table.
#pragma once

#include <geotiff/geokeys.h>
#include <geotiff/geovalues.h>

#include <array>
#include <cstdint>

namespace vl {

/// What a parameter measures, which decides its unit and its real range.
enum class ParamKind : uint8_t {
  Latitude,   // degrees, within +-90
  Longitude,  // degrees, within +-360
  Azimuth,    // degrees, within +-360
  Scale,      // ratio, above 0 and at most 10
  Length,     // linear unit, within 1e9 m
};

struct MethodParam {
  int32_t epsg;  // EPSG parameter code; 0 ends the list
  const char* name;
  ParamKind kind;
  std::array<uint16_t, 3> keys;  // GeoKeys to read it from, the first present wins; 0 ends the list
  double absent;                 // its value when no key gives it
  uint8_t written = 0;           // which of keys a writer stores it in: the one other GeoTIFF readers look at
};

/// A parameter written to another of its keys than the first.
constexpr MethodParam writtenTo(MethodParam p, uint8_t index) {
  p.written = index;
  return p;
}

struct CoordTransMethod {
  int32_t coordTrans;  // ProjCoordTransGeoKey value
  int32_t epsg;        // EPSG method code, 0 for a method only PROJ names
  const char* name;    // the method's EPSG (or PROJ) name
  std::array<MethodParam, 7> params;
};

namespace keys {
constexpr uint16_t NatLat = ProjNatOriginLatGeoKey, NatLon = ProjNatOriginLongGeoKey;
constexpr uint16_t FalseLat = ProjFalseOriginLatGeoKey, FalseLon = ProjFalseOriginLongGeoKey;
constexpr uint16_t CenLat = ProjCenterLatGeoKey, CenLon = ProjCenterLongGeoKey;
constexpr uint16_t Sp1 = ProjStdParallel1GeoKey, Sp2 = ProjStdParallel2GeoKey;
constexpr uint16_t Fe = ProjFalseEastingGeoKey, Fn = ProjFalseNorthingGeoKey;
constexpr uint16_t FoE = ProjFalseOriginEastingGeoKey, FoN = ProjFalseOriginNorthingGeoKey;
constexpr uint16_t CenE = ProjCenterEastingGeoKey, CenN = ProjCenterNorthingGeoKey;
constexpr uint16_t KNat = ProjScaleAtNatOriginGeoKey, KCen = ProjScaleAtCenterGeoKey;
constexpr uint16_t Azimuth = ProjAzimuthAngleGeoKey, Pole = ProjStraightVertPoleLongGeoKey;
constexpr uint16_t GridAngle = 3096;  // ProjRectifiedGridAngleGeoKey (GeoTIFF 1.1)
}  // namespace keys

/// Hotine's rectified grid angle defaults to the azimuth, which no constant expresses.
constexpr double kSameAsAzimuth = 1e300;
/// Polar stereographic (CT 15) is variant A at a pole with a scale, else variant B; both rows share the code.
constexpr int32_t kPolarStereographicB = -15;
/// Mercator (CT 7) is variant B when a standard parallel is given.
constexpr int32_t kMercatorB = -7;

using P = MethodParam;
using K = ParamKind;
namespace k = keys;

// Parameters shared by many methods.
constexpr P kLat0{8801, "Latitude of natural origin", K::Latitude, {k::NatLat, k::CenLat, k::FalseLat}, 0.0};
constexpr P kLon0{8802, "Longitude of natural origin", K::Longitude, {k::NatLon, k::CenLon, k::FalseLon}, 0.0};
constexpr P kK0{8805, "Scale factor at natural origin", K::Scale, {k::KNat, k::KCen, 0}, 1.0};
constexpr P kFe{8806, "False easting", K::Length, {k::Fe, k::CenE, k::FoE}, 0.0};
constexpr P kFn{8807, "False northing", K::Length, {k::Fn, k::CenN, k::FoN}, 0.0};
constexpr P kSp1{8823, "Latitude of 1st standard parallel", K::Latitude, {k::Sp1, 0, 0}, 0.0};
constexpr P kSp2{8824, "Latitude of 2nd standard parallel", K::Latitude, {k::Sp2, 0, 0}, 0.0};
constexpr P kLatF{8821, "Latitude of false origin", K::Latitude, {k::FalseLat, k::NatLat, k::CenLat}, 0.0};
constexpr P kLonF{8822, "Longitude of false origin", K::Longitude, {k::FalseLon, k::NatLon, k::CenLon}, 0.0};
constexpr P kEf{8826, "Easting at false origin", K::Length, {k::FoE, k::Fe, 0}, 0.0};
constexpr P kNf{8827, "Northing at false origin", K::Length, {k::FoN, k::Fn, 0}, 0.0};
constexpr P kLatC{8811, "Latitude of projection centre", K::Latitude, {k::CenLat, k::NatLat, 0}, 0.0};
constexpr P kLonC{8812, "Longitude of projection centre", K::Longitude, {k::CenLon, k::NatLon, 0}, 0.0};
constexpr P kAlpha{8813, "Azimuth of initial line", K::Azimuth, {k::Azimuth, 0, 0}, 0.0};
constexpr P kGamma{8814, "Angle from Rectified to Skew Grid", K::Azimuth, {k::GridAngle, 0, 0}, kSameAsAzimuth};
constexpr P kKc{8815, "Scale factor on initial line", K::Scale, {k::KCen, k::KNat, 0}, 1.0};
constexpr P kEnd{0, nullptr, K::Length, {0, 0, 0}, 0.0};
// Azimuthal and world projections keep their origin in the centre keys.
constexpr P kLat0C = writtenTo(kLat0, 1), kLon0C = writtenTo(kLon0, 1);

// clang-format off
constexpr std::array<CoordTransMethod, 28> kCoordTransMethods = {{
    {CT_TransverseMercator, 9807, "Transverse Mercator", {kLat0, kLon0, kK0, kFe, kFn, kEnd, kEnd}},
    {CT_TransvMercator_SouthOriented, 9808, "Transverse Mercator (South Orientated)", {kLat0, kLon0, kK0, kFe, kFn, kEnd, kEnd}},
    {CT_ObliqueMercator, 9812, "Hotine Oblique Mercator (variant A)", {kLatC, kLonC, kAlpha, kGamma, kKc, kFe, kFn}},
    {CT_HotineObliqueMercatorAzimuthCenter, 9815, "Hotine Oblique Mercator (variant B)",
     {kLatC, kLonC, kAlpha, kGamma, kKc,
      P{8816, "Easting at projection centre", K::Length, {k::CenE, k::Fe, 0}, 0.0, 1},
      P{8817, "Northing at projection centre", K::Length, {k::CenN, k::Fn, 0}, 0.0, 1}}},
    {CT_ObliqueMercator_Laborde, 9813, "Laborde Oblique Mercator", {kLatC, kLonC, kAlpha, kKc, kFe, kFn, kEnd}},
    {CT_Mercator, 9804, "Mercator (variant A)", {kLat0, kLon0, kK0, kFe, kFn, kEnd, kEnd}},
    {kMercatorB, 9805, "Mercator (variant B)", {kSp1, kLon0, kFe, kFn, kEnd, kEnd, kEnd}},
    {CT_LambertConfConic_2SP, 9802, "Lambert Conic Conformal (2SP)", {kLatF, kLonF, kSp1, kSp2, kEf, kNf, kEnd}},
    {CT_LambertConfConic_1SP, 9801, "Lambert Conic Conformal (1SP)", {kLat0, kLon0, kK0, kFe, kFn, kEnd, kEnd}},
    {CT_LambertAzimEqualArea, 9820, "Lambert Azimuthal Equal Area", {kLat0C, kLon0C, kFe, kFn, kEnd, kEnd, kEnd}},
    {CT_AlbersEqualArea, 9822, "Albers Equal Area", {
      P{8821, "Latitude of false origin", K::Latitude, {k::NatLat, k::FalseLat, k::CenLat}, 0.0},
      P{8822, "Longitude of false origin", K::Longitude, {k::NatLon, k::FalseLon, k::CenLon}, 0.0},
      kSp1, kSp2,
      P{8826, "Easting at false origin", K::Length, {k::Fe, k::FoE, 0}, 0.0},
      P{8827, "Northing at false origin", K::Length, {k::Fn, k::FoN, 0}, 0.0}, kEnd}},
    {CT_AzimuthalEquidistant, 9832, "Modified Azimuthal Equidistant", {kLat0C, kLon0C, kFe, kFn, kEnd, kEnd, kEnd}},
    {CT_EquidistantConic, 0, "Equidistant Conic", {kLat0, kLon0, kSp1, kSp2, kFe, kFn, kEnd}},
    {CT_Stereographic, 0, "Stereographic", {kLat0C, kLon0C, kK0, kFe, kFn, kEnd, kEnd}},
    {CT_PolarStereographic, 9810, "Polar Stereographic (variant A)", {kLat0,
      P{8802, "Longitude of natural origin", K::Longitude, {k::Pole, k::NatLon, k::CenLon}, 0.0}, kK0, kFe, kFn, kEnd, kEnd}},
    {kPolarStereographicB, 9829, "Polar Stereographic (variant B)", {
      P{8832, "Latitude of standard parallel", K::Latitude, {k::Sp1, k::NatLat, 0}, 90.0, 1},
      P{8833, "Longitude of origin", K::Longitude, {k::Pole, k::NatLon, k::CenLon}, 0.0}, kFe, kFn, kEnd, kEnd, kEnd}},
    {CT_ObliqueStereographic, 9809, "Oblique Stereographic", {kLat0, kLon0, kK0, kFe, kFn, kEnd, kEnd}},
    {CT_Equirectangular, 1028, "Equidistant Cylindrical", {
      kSp1, kLat0C, kLon0C, kFe, kFn, kEnd, kEnd}},
    {CT_CassiniSoldner, 9806, "Cassini-Soldner", {kLat0, kLon0, kFe, kFn, kEnd, kEnd, kEnd}},
    {CT_Gnomonic, 0, "Gnomonic", {kLat0C, kLon0C, kFe, kFn, kEnd, kEnd, kEnd}},
    {CT_MillerCylindrical, 0, "Miller Cylindrical", {kLon0C, kFe, kFn, kEnd, kEnd, kEnd, kEnd}},
    {CT_Orthographic, 9840, "Orthographic", {kLat0C, kLon0C, kFe, kFn, kEnd, kEnd, kEnd}},
    {CT_Polyconic, 9818, "American Polyconic", {kLat0, kLon0, kFe, kFn, kEnd, kEnd, kEnd}},
    {CT_Robinson, 0, "Robinson", {kLon0C, kFe, kFn, kEnd, kEnd, kEnd, kEnd}},
    {CT_Sinusoidal, 0, "Sinusoidal", {kLon0C, kFe, kFn, kEnd, kEnd, kEnd, kEnd}},
    {CT_VanDerGrinten, 0, "Van Der Grinten", {kLon0C, kFe, kFn, kEnd, kEnd, kEnd, kEnd}},
    {CT_NewZealandMapGrid, 9811, "New Zealand Map Grid", {kLat0, kLon0, kFe, kFn, kEnd, kEnd, kEnd}},
    {CT_CylindricalEqualArea, 9835, "Lambert Cylindrical Equal Area", {kSp1, kLon0, kFe, kFn, kEnd, kEnd, kEnd}},
}};
// clang-format on

}  // namespace vl
