// Names of the GeoTIFF 1.0 keys and of the key values the directory dump interprets.
#pragma once

#include <cstdint>

#include "diag/tag_names.h"

namespace vl::diag {

// Constant tables turn GeoTIFF key numbers, and the codes stored under some of those keys, into
// text for the dump. A key is looked up in kGeoKeyNames, and its value in the ValueName table that
// belongs to that key. The tables have no end marker, so a search needs the array size, and a code
// without a row needs its own handling by the caller.
struct KeyName {
  uint16_t key;
  const char* name;
};

// clang-format off
inline constexpr KeyName kGeoKeyNames[] = {
  {1024, "GTModelTypeGeoKey"}, {1025, "GTRasterTypeGeoKey"}, {1026, "GTCitationGeoKey"},
  {2048, "GeographicTypeGeoKey"}, {2049, "GeogCitationGeoKey"}, {2050, "GeogGeodeticDatumGeoKey"},
  {2051, "GeogPrimeMeridianGeoKey"}, {2052, "GeogLinearUnitsGeoKey"}, {2053, "GeogLinearUnitSizeGeoKey"},
  {2054, "GeogAngularUnitsGeoKey"}, {2055, "GeogAngularUnitSizeGeoKey"}, {2056, "GeogEllipsoidGeoKey"},
  {2057, "GeogSemiMajorAxisGeoKey"}, {2058, "GeogSemiMinorAxisGeoKey"}, {2059, "GeogInvFlatteningGeoKey"},
  {2060, "GeogAzimuthUnitsGeoKey"}, {2061, "GeogPrimeMeridianLongGeoKey"},
  {3072, "ProjectedCSTypeGeoKey"}, {3073, "PCSCitationGeoKey"}, {3074, "ProjectionGeoKey"},
  {3075, "ProjCoordTransGeoKey"}, {3076, "ProjLinearUnitsGeoKey"}, {3077, "ProjLinearUnitSizeGeoKey"},
  {3078, "ProjStdParallel1GeoKey"}, {3079, "ProjStdParallel2GeoKey"}, {3080, "ProjNatOriginLongGeoKey"},
  {3081, "ProjNatOriginLatGeoKey"}, {3082, "ProjFalseEastingGeoKey"}, {3083, "ProjFalseNorthingGeoKey"},
  {3084, "ProjFalseOriginLongGeoKey"}, {3085, "ProjFalseOriginLatGeoKey"},
  {3086, "ProjFalseOriginEastingGeoKey"}, {3087, "ProjFalseOriginNorthingGeoKey"},
  {3088, "ProjCenterLongGeoKey"}, {3089, "ProjCenterLatGeoKey"}, {3090, "ProjCenterEastingGeoKey"},
  {3091, "ProjCenterNorthingGeoKey"}, {3092, "ProjScaleAtNatOriginGeoKey"},
  {3093, "ProjScaleAtCenterGeoKey"}, {3094, "ProjAzimuthAngleGeoKey"},
  {3095, "ProjStraightVertPoleLongGeoKey"},
  {4096, "VerticalCSTypeGeoKey"}, {4097, "VerticalCitationGeoKey"}, {4098, "VerticalDatumGeoKey"},
  {4099, "VerticalUnitsGeoKey"},
};

// Values of key 1024. The model type tells which family of keys describes the coordinates: 1
// points to the projected keys from 3072 on, 2 to the geographic ones from 2048 on.
inline constexpr ValueName kModelTypeNames[] = {
  {1, "ModelTypeProjected"}, {2, "ModelTypeGeographic"}, {3, "ModelTypeGeocentric"},
};
// Values of key 1025. The two differ by half a pixel in where a raster coordinate lies: at a
// pixel's corner for 1, at its centre for 2.
inline constexpr ValueName kRasterTypeNames[] = {{1, "RasterPixelIsArea"}, {2, "RasterPixelIsPoint"}};

// A small selection of EPSG codes for key 2048, so many valid codes have no row here; 4258, for
// one, finds no name.
inline constexpr ValueName kGeographicTypeNames[] = {
  {4267, "NAD27"}, {4268, "NAD_Michigan"}, {4269, "NAD83"}, {4322, "WGS_72"}, {4324, "WGS_72BE"},
  {4326, "WGS_84"},
};
// Values of key 2051, without gaps from 8901 to 8911.
inline constexpr ValueName kPrimeMeridianNames[] = {
  {8901, "PM_Greenwich"}, {8902, "PM_Lisbon"}, {8903, "PM_Paris"}, {8904, "PM_Bogota"}, {8905, "PM_Madrid"},
  {8906, "PM_Rome"}, {8907, "PM_Bern"}, {8908, "PM_Jakarta"}, {8909, "PM_Ferro"}, {8910, "PM_Brussels"},
  {8911, "PM_Stockholm"},
};
// Codes for angular units, as used by keys 2054 and 2060.
inline constexpr ValueName kAngularUnitNames[] = {
  {9101, "Radians"}, {9102, "Degrees"}, {9103, "Minutes"}, {9104, "Seconds"},
};
// Codes for linear units, as used by keys 2052, 3076 and 4099. The numbers jump from 9006 to 9013,
// so a row must be found by its value: 9013 sits at index 6, not 12.
inline constexpr ValueName kLinearUnitNames[] = {
  {9001, "Meters"}, {9002, "Feet"}, {9003, "Foot_US_Survey"}, {9004, "Foot_Modified_American"},
  {9005, "Foot_Clarke"}, {9006, "Foot_Indian"}, {9013, "Yard_Indian"}, {9014, "Fathom"},
  {9015, "Mile_International_Nautical"},
};
// Values of key 3075, not of 3074, which holds codes for whole projections. The rows run from 1 to
// 27 without gaps, so code 8 is at index 7.
inline constexpr ValueName kCoordTransNames[] = {
  {1, "CT_TransverseMercator"}, {2, "CT_TransvMercator_Modified_Alaska"}, {3, "CT_ObliqueMercator"},
  {4, "CT_ObliqueMercator_Laborde"}, {5, "CT_ObliqueMercator_Rosenmund"}, {6, "CT_ObliqueMercator_Spherical"},
  {7, "CT_Mercator"}, {8, "CT_LambertConfConic_2SP"}, {9, "CT_LambertConfConic_Helmert"},
  {10, "CT_LambertAzimEqualArea"}, {11, "CT_AlbersEqualArea"}, {12, "CT_AzimuthalEquidistant"},
  {13, "CT_EquidistantConic"}, {14, "CT_Stereographic"}, {15, "CT_PolarStereographic"},
  {16, "CT_ObliqueStereographic"}, {17, "CT_Equirectangular"}, {18, "CT_CassiniSoldner"},
  {19, "CT_Gnomonic"}, {20, "CT_MillerCylindrical"}, {21, "CT_Orthographic"}, {22, "CT_Polyconic"},
  {23, "CT_Robinson"}, {24, "CT_Sinusoidal"}, {25, "CT_VanDerGrinten"}, {26, "CT_NewZealandMapGrid"},
  {27, "CT_TransvMercator_SouthOriented"},
};
// clang-format on

// GeoTIFF's code for a value the file defines itself.
inline constexpr uint16_t kUserDefined = 32767;

}  // namespace vl::diag
