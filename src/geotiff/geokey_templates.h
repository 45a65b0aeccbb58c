// The seven built-in GeoKey sets that charts are written from, by template number.
#pragma once

#include <tiff60vl/geotiff.h>

#include <array>
#include <cstdint>
#include <span>

namespace vl {

// Constant key tables that new sets are copied from, gathered in one array whose index is the
// template number. SHORT keys carry their value in the table, while DOUBLE keys carry a unit
// family and a marker until a value is set. The order of double keys within a table decides which
// slot each value gets in a copied set. doubleCount gives the size of that store and lets the
// build check the tables.
inline constexpr uint16_t kNoAux = 65535;
// The unit families are kept in a key's Aux field, where GetGeoAttribUnitFamily looks for them.
inline constexpr uint16_t kLinear = 1;
inline constexpr uint16_t kAngular = 2;
// In a DOUBLE key Value is otherwise an index into the doubles, so RemoveGeoAttribDescriptor
// leaves this number alone when it shifts indexes.
inline constexpr uint16_t kValueToFill = 65534;  // a SHORT value, or a DOUBLE not yet set

// Fields are filled by position: key, type, unit family, count, value. The types 3 and 12 must
// match the codes that the setter and directory writer switch on.
constexpr GeoAttribDescriptor shortKey(uint16_t key, uint16_t value) { return {key, 3, kNoAux, 1, value}; }
constexpr GeoAttribDescriptor doubleKey(uint16_t key, uint16_t aux) { return {key, 12, aux, 1, kValueToFill}; }

// clang-format off
inline constexpr GeoAttribDescriptor kTemplateDefault[] = {
  shortKey(GTModelTypeGeoKey, 2), shortKey(GTRasterTypeGeoKey, 1), shortKey(GeographicTypeGeoKey, 65534),
  shortKey(GeogPrimeMeridianGeoKey, 8901), shortKey(GeogAngularUnitsGeoKey, 9102),
  shortKey(ProjectedCSTypeGeoKey, 32767), shortKey(ProjectionGeoKey, 32767),
  shortKey(ProjCoordTransGeoKey, 65534), shortKey(ProjLinearUnitsGeoKey, 9001),
};
// There is no GeographicTypeGeoKey, ProjectionGeoKey or ProjCoordTransGeoKey here, so setting one
// of them on a copy returns 0.
inline constexpr GeoAttribDescriptor kTemplateGeographic[] = {
  shortKey(GTModelTypeGeoKey, 2), shortKey(GTRasterTypeGeoKey, 1), shortKey(GeogPrimeMeridianGeoKey, 8901),
  shortKey(GeogAngularUnitsGeoKey, 9102), shortKey(ProjectedCSTypeGeoKey, 65534),
  shortKey(ProjLinearUnitsGeoKey, 9001),
};
// The nine SHORT keys shared by four of the projected tables, differing only in the transform
// code. It ends without a comma, which the table using it supplies.
#define VL_PROJECTED_HEAD(transform)                                                          \
  shortKey(GTModelTypeGeoKey, 2), shortKey(GTRasterTypeGeoKey, 1),                            \
  shortKey(GeographicTypeGeoKey, 4326), shortKey(GeogPrimeMeridianGeoKey, 8901),              \
  shortKey(GeogAngularUnitsGeoKey, 9102), shortKey(ProjectedCSTypeGeoKey, 32767),             \
  shortKey(ProjectionGeoKey, 32767), shortKey(ProjCoordTransGeoKey, transform),               \
  shortKey(ProjLinearUnitsGeoKey, 9001)
inline constexpr GeoAttribDescriptor kTemplateLambert[] = {
  VL_PROJECTED_HEAD(8),  // CT_LambertConfConic_2SP
  doubleKey(ProjStdParallel1GeoKey, kAngular), doubleKey(ProjStdParallel2GeoKey, kAngular),
  doubleKey(ProjNatOriginLatGeoKey, kAngular), doubleKey(ProjFalseEastingGeoKey, kLinear),
  doubleKey(ProjFalseNorthingGeoKey, kLinear), doubleKey(ProjCenterLongGeoKey, kAngular),
};
inline constexpr GeoAttribDescriptor kTemplateTransverseMercator[] = {
  VL_PROJECTED_HEAD(1),  // CT_TransverseMercator
  doubleKey(ProjNatOriginLatGeoKey, kAngular), doubleKey(ProjFalseEastingGeoKey, kLinear),
  doubleKey(ProjFalseNorthingGeoKey, kLinear), doubleKey(ProjCenterLongGeoKey, kAngular),
  doubleKey(ProjScaleAtCenterGeoKey, kAngular),
};
// The longitude comes before the latitude here, unlike in the other tables with doubles: slot 0 is
// ProjCenterLongGeoKey and slot 1 ProjNatOriginLatGeoKey.
inline constexpr GeoAttribDescriptor kTemplatePolyconic[] = {
  VL_PROJECTED_HEAD(22),  // CT_Polyconic
  doubleKey(ProjCenterLongGeoKey, kAngular), doubleKey(ProjNatOriginLatGeoKey, kAngular),
};
// Written out because its GeographicTypeGeoKey differs from the one in the shared head. It has no
// double keys, so a copy gets no store for doubles.
inline constexpr GeoAttribDescriptor kTemplateEquirectangular[] = {
  shortKey(GTModelTypeGeoKey, 2), shortKey(GTRasterTypeGeoKey, 1), shortKey(GeographicTypeGeoKey, 65534),
  shortKey(GeogPrimeMeridianGeoKey, 8901), shortKey(GeogAngularUnitsGeoKey, 9102),
  shortKey(ProjectedCSTypeGeoKey, 32767), shortKey(ProjectionGeoKey, 32767),
  shortKey(ProjCoordTransGeoKey, 17),  // CT_Equirectangular
  shortKey(ProjLinearUnitsGeoKey, 9001),
};
inline constexpr GeoAttribDescriptor kTemplateMercator[] = {
  VL_PROJECTED_HEAD(7),  // CT_Mercator
  doubleKey(ProjNatOriginLatGeoKey, kAngular), doubleKey(ProjFalseEastingGeoKey, kLinear),
  doubleKey(ProjFalseNorthingGeoKey, kLinear), doubleKey(ProjCenterLongGeoKey, kAngular),
};
#undef VL_PROJECTED_HEAD

// Position is the template number, so reordering changes what a stored number selects: 2 is
// Lambert. RetrieveValFromGeoTIFFDescriptor compares with 6 directly, so a longer array needs that
// limit raised too.
inline constexpr std::array<std::span<const GeoAttribDescriptor>, 7> kGeoKeyTemplates = {
  kTemplateDefault, kTemplateGeographic, kTemplateLambert, kTemplateTransverseMercator,
  kTemplatePolyconic, kTemplateEquirectangular, kTemplateMercator,
};
// clang-format on

constexpr int32_t doubleCount(std::span<const GeoAttribDescriptor> keys) {
  // Sums Count rather than counting keys, since a key may hold several doubles.
  int32_t n = 0;
  for (const auto& k : keys)
    if (k.Type == 12) n += k.Count;
  return n;
}
// A double key added to or dropped from a table stops the build until the number here is changed
// as well.
static_assert(doubleCount(kTemplateLambert) == 6 && doubleCount(kTemplateTransverseMercator) == 5 &&
              doubleCount(kTemplatePolyconic) == 2 && doubleCount(kTemplateMercator) == 4 &&
              doubleCount(kTemplateDefault) == 0 && doubleCount(kTemplateGeographic) == 0 &&
              doubleCount(kTemplateEquirectangular) == 0);
static_assert(std::size(kTemplateDefault) == 9 && std::size(kTemplateTransverseMercator) == 14);

/// A new set copied from template number n (0 to 6), or null.
GeoTIFFDataDesc* copyGeoKeyTemplate(int32_t n);

}  // namespace vl
