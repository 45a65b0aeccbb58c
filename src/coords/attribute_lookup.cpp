// The lookups over the chart attribute tables: by position, value, display index and GeoTIFF link.
#include <algorithm>
#include <span>

#include "coords/attribute_tables.h"

namespace vl {
namespace {

// Answers questions about chart attributes by walking constant tables from front to back, so the
// first matching row wins. The templates do the searching for either row type, and two macros
// stamp out the public functions that hand each table's rows to them. A miss gives a null pointer
// where a row, name or link was asked for, and 0 where a number was.
template <typename Row>
const Row* RowAt(std::span<const Row> rows, int32_t i) {
  return i >= 0 && static_cast<std::size_t>(i) < rows.size() ? &rows[static_cast<std::size_t>(i)] : nullptr;
}

// The result points into the table itself, so the lambda and the return both work on references;
// the address of a copied row would dangle on return.
template <typename Row>
const Row* RowWithValue(std::span<const Row> rows, int32_t v) {
  const auto it = std::find_if(rows.begin(), rows.end(), [v](const Row& r) { return r.value == v; });
  return it == rows.end() ? nullptr : &*it;
}

// A 0 can mean an unknown value or a row whose display index is 0; a caller that must tell them
// apart has to look up the row itself.
template <typename Row>
int32_t DisplayIndexOf(std::span<const Row> rows, int32_t v) {
  const Row* row = RowWithValue(rows, v);
  return row == nullptr ? 0 : row->displayIndex;
}

template <typename Row>
int32_t ValueAtDisplayIndex(std::span<const Row> rows, int32_t d) {
  const auto it = std::find_if(rows.begin(), rows.end(), [d](const Row& r) { return r.displayIndex == d; });
  return it == rows.end() ? 0 : it->value;
}

// An unknown value gives null rather than an empty text, so callers must check before printing.
template <typename Row>
const char* NameOf(std::span<const Row> rows, int32_t v) {
  const Row* row = RowWithValue(rows, v);
  return row == nullptr ? nullptr : row->name;
}

// Compares the link's Value alone, whatever its key or type, as stored charts expect.
int32_t ValueForGeoTIFF(std::span<const GEOTIFF_ATTRIBUTE_ASSOCIATOR> rows, int32_t g) {
  const auto it = std::find_if(rows.begin(), rows.end(), [g](const auto& r) { return r.geoTIFF.Value == g; });
  return it == rows.end() ? 0 : it->value;
}

const GeoAttribDescriptor* LinkOf(std::span<const GEOTIFF_ATTRIBUTE_ASSOCIATOR> rows, int32_t v) {
  const auto* row = RowWithValue(rows, v);
  return row == nullptr ? nullptr : &row->geoTIFF;
}

}  // namespace
}  // namespace vl

// Every table answers the same family of lookups; the ones with a GeoTIFF link add theirs.
#define VL_ATTRIBUTE_LOOKUPS(T, Row, FromIndex)        \
  const Row* FromIndex(int32_t i) {                    \
    return vl::RowAt(vl::k##T##Rows, i);               \
  }                                                    \
  const Row* Get##T##DataPtrFromVal(int32_t v) {       \
    return vl::RowWithValue(vl::k##T##Rows, v);        \
  }                                                    \
  int32_t GetDisplayIndexFor##T##Val(int32_t v) {      \
    return vl::DisplayIndexOf(vl::k##T##Rows, v);      \
  }                                                    \
  int32_t GetVelmoraValFor##T##Index(int32_t d) {      \
    return vl::ValueAtDisplayIndex(vl::k##T##Rows, d); \
  }                                                    \
  const char* GetDisplayNameFor##T##Val(int32_t v) {   \
    return vl::NameOf(vl::k##T##Rows, v);              \
  }

// T is pasted into both the function name and the table name, and that table must hold
// GEOTIFF_ATTRIBUTE_ASSOCIATOR rows, since LinkOf takes no others.
#define VL_GEOTIFF_LINK_LOOKUP(T)                                      \
  const GeoAttribDescriptor* GetGeoTIFFAttribsFor##T##Val(int32_t v) { \
    return vl::LinkOf(vl::k##T##Rows, v);                              \
  }

// The index lookup's name is passed in full because it does not follow from T: AltUnits uses
// GetAltUnitsDataPtr, without the FromIndex ending of the others.
VL_ATTRIBUTE_LOOKUPS(Projection, GEOTIFF_ATTRIBUTE_ASSOCIATOR, GetProjectionDataPtrFromIndex)
VL_ATTRIBUTE_LOOKUPS(Datum, GEOTIFF_ATTRIBUTE_ASSOCIATOR, GetDatumDataPtrFromIndex)
VL_ATTRIBUTE_LOOKUPS(SoundingDatum, GEOTIFF_ATTRIBUTE_ASSOCIATOR, GetSoundingDatumDataPtrFromIndex)
VL_ATTRIBUTE_LOOKUPS(SubType, CHART_ATTRIBUTE_ASSOCIATOR, GetSubTypeDataPtrFromIndex)
VL_ATTRIBUTE_LOOKUPS(Agency, CHART_ATTRIBUTE_ASSOCIATOR, GetAgencyDataPtrFromIndex)
VL_ATTRIBUTE_LOOKUPS(AltUnits, CHART_ATTRIBUTE_ASSOCIATOR, GetAltUnitsDataPtr)
VL_ATTRIBUTE_LOOKUPS(DepthUnits, CHART_ATTRIBUTE_ASSOCIATOR, GetDepthUnitsDataPtrFromIndex)
VL_ATTRIBUTE_LOOKUPS(ChartType, CHART_ATTRIBUTE_ASSOCIATOR, GetChartTypeDataPtrFromIndex)
VL_ATTRIBUTE_LOOKUPS(UTMGrid, GEOTIFF_ATTRIBUTE_ASSOCIATOR, GetUTMGridDataPtrFromIndex)
VL_ATTRIBUTE_LOOKUPS(CGDistrict, CHART_ATTRIBUTE_ASSOCIATOR, GetCGDistrictDataPtrFromIndex)

VL_GEOTIFF_LINK_LOOKUP(Projection)
VL_GEOTIFF_LINK_LOOKUP(Datum)
VL_GEOTIFF_LINK_LOOKUP(SoundingDatum)
VL_GEOTIFF_LINK_LOOKUP(UTMGrid)

int32_t GetVelmoraValForGeoTIFFProjection(int32_t g) {
  // Should two rows carry the same GeoTIFF number, the earlier one answers, so reordering the
  // table can change the result.
  return vl::ValueForGeoTIFF(vl::kProjectionRows, g);
}
int32_t GetVelmoraValForGeoTIFFDatum(int32_t g) {
  return vl::ValueForGeoTIFF(vl::kDatumRows, g);
}
