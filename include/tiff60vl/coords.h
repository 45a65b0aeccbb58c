/* Latitude/longitude text, chart attribute tables and dates. */
#ifndef TIFF60VL_COORDS_H
#define TIFF60VL_COORDS_H

#include <tiff60vl/export.h>
#include <tiff60vl/georef.h>

#include <stddef.h>
#include <stdint.h>

/* ---- Chart attribute tables ----------------------------------------------------------------
 * Ten constant tables give each code of a chart header its display name; four of them link
 * the code to a GeoTIFF key value. Rows keep a fixed order and lookups take the first match.
 * A miss gives null for pointers and 0 for integers (0 is also a real value, "UNKNOWN"). */

/** \brief A GeoTIFF key description: one GeoKey and its value (10 bytes). */
typedef struct GeoAttribDescriptor {
  uint16_t KeyID; /**< GeoKey number; 65534 when the link names no key of its own */
  uint16_t Type;  /**< 3 one SHORT in Value; 12 DOUBLE; 2 ASCII; 62 Value numbers a template */
  uint16_t Aux;
  uint16_t Count;
  uint16_t Value; /**< 65535 when none */
} GeoAttribDescriptor;

/** \brief One code of a chart attribute: display name, pick-list position, code. */
typedef struct CHART_ATTRIBUTE_ASSOCIATOR {
  const char* name;
  int32_t displayIndex; /**< -1 in every row as supplied */
  int32_t value;
} CHART_ATTRIBUTE_ASSOCIATOR;

/** \brief A CHART_ATTRIBUTE_ASSOCIATOR with its GeoTIFF link. */
typedef struct GEOTIFF_ATTRIBUTE_ASSOCIATOR {
  const char* name;
  int32_t displayIndex;
  int32_t value;
  GeoAttribDescriptor geoTIFF;
} GEOTIFF_ATTRIBUTE_ASSOCIATOR;

#ifdef __cplusplus
static_assert(sizeof(GeoAttribDescriptor) == 10, "GeoAttribDescriptor layout");
#endif

TIFF60VL_EXTERN_C_BEGIN

/* For each table: the row at position i; the first row with value v; its display index;
 * the value of the first row with display index d; its name; and for the linked tables the
 * value of the first row whose GeoTIFF link Value is g, and the link of the first row with
 * value v. */

/** \brief Projection row at position i (107 rows), or null. */
TIFF60VL_API const GEOTIFF_ATTRIBUTE_ASSOCIATOR* GetProjectionDataPtrFromIndex(int32_t i);
/** \brief First projection row with value v, or null. */
TIFF60VL_API const GEOTIFF_ATTRIBUTE_ASSOCIATOR* GetProjectionDataPtrFromVal(int32_t v);
/** \brief Display index of the first projection row with value v, else 0. */
TIFF60VL_API int32_t GetDisplayIndexForProjectionVal(int32_t v);
/** \brief Value of the first projection row with display index d, else 0. */
TIFF60VL_API int32_t GetVelmoraValForProjectionIndex(int32_t d);
/** \brief Name of the first projection row with value v, or null. */
TIFF60VL_API const char* GetDisplayNameForProjectionVal(int32_t v);
/** \brief Value of the first projection row whose GeoTIFF link Value is g, else 0. */
TIFF60VL_API int32_t GetVelmoraValForGeoTIFFProjection(int32_t g);
/** \brief GeoTIFF link of the first projection row with value v, or null. */
TIFF60VL_API const GeoAttribDescriptor* GetGeoTIFFAttribsForProjectionVal(int32_t v);

/** \brief Datum row at position i (267 rows), or null. */
TIFF60VL_API const GEOTIFF_ATTRIBUTE_ASSOCIATOR* GetDatumDataPtrFromIndex(int32_t i);
/** \brief First datum row with value v, or null. */
TIFF60VL_API const GEOTIFF_ATTRIBUTE_ASSOCIATOR* GetDatumDataPtrFromVal(int32_t v);
/** \brief Display index of the first datum row with value v, else 0. */
TIFF60VL_API int32_t GetDisplayIndexForDatumVal(int32_t v);
/** \brief Value of the first datum row with display index d, else 0. */
TIFF60VL_API int32_t GetVelmoraValForDatumIndex(int32_t d);
/** \brief Name of the first datum row with value v, or null. */
TIFF60VL_API const char* GetDisplayNameForDatumVal(int32_t v);
/** \brief Value of the first datum row whose GeoTIFF link Value is g, else 0. */
TIFF60VL_API int32_t GetVelmoraValForGeoTIFFDatum(int32_t g);
/** \brief GeoTIFF link of the first datum row with value v, or null. */
TIFF60VL_API const GeoAttribDescriptor* GetGeoTIFFAttribsForDatumVal(int32_t v);

/** \brief Sounding datum row at position i (6 rows), or null. */
TIFF60VL_API const GEOTIFF_ATTRIBUTE_ASSOCIATOR* GetSoundingDatumDataPtrFromIndex(int32_t i);
/** \brief First sounding datum row with value v, or null. */
TIFF60VL_API const GEOTIFF_ATTRIBUTE_ASSOCIATOR* GetSoundingDatumDataPtrFromVal(int32_t v);
/** \brief Display index of the first sounding datum row with value v, else 0. */
TIFF60VL_API int32_t GetDisplayIndexForSoundingDatumVal(int32_t v);
/** \brief Value of the first sounding datum row with display index d, else 0. */
TIFF60VL_API int32_t GetVelmoraValForSoundingDatumIndex(int32_t d);
/** \brief Name of the first sounding datum row with value v, or null. */
TIFF60VL_API const char* GetDisplayNameForSoundingDatumVal(int32_t v);
/** \brief GeoTIFF link of the first sounding datum row with value v, or null. */
TIFF60VL_API const GeoAttribDescriptor* GetGeoTIFFAttribsForSoundingDatumVal(int32_t v);

/** \brief Sub type row at position i (29 rows), or null. */
TIFF60VL_API const CHART_ATTRIBUTE_ASSOCIATOR* GetSubTypeDataPtrFromIndex(int32_t i);
/** \brief First sub type row with value v, or null. */
TIFF60VL_API const CHART_ATTRIBUTE_ASSOCIATOR* GetSubTypeDataPtrFromVal(int32_t v);
/** \brief Display index of the first sub type row with value v, else 0. */
TIFF60VL_API int32_t GetDisplayIndexForSubTypeVal(int32_t v);
/** \brief Value of the first sub type row with display index d, else 0. */
TIFF60VL_API int32_t GetVelmoraValForSubTypeIndex(int32_t d);
/** \brief Name of the first sub type row with value v, or null. */
TIFF60VL_API const char* GetDisplayNameForSubTypeVal(int32_t v);

/** \brief Agency row at position i (21 rows), or null. */
TIFF60VL_API const CHART_ATTRIBUTE_ASSOCIATOR* GetAgencyDataPtrFromIndex(int32_t i);
/** \brief First agency row with value v, or null. */
TIFF60VL_API const CHART_ATTRIBUTE_ASSOCIATOR* GetAgencyDataPtrFromVal(int32_t v);
/** \brief Display index of the first agency row with value v, else 0. */
TIFF60VL_API int32_t GetDisplayIndexForAgencyVal(int32_t v);
/** \brief Value of the first agency row with display index d, else 0. */
TIFF60VL_API int32_t GetVelmoraValForAgencyIndex(int32_t d);
/** \brief Name of the first agency row with value v, or null. */
TIFF60VL_API const char* GetDisplayNameForAgencyVal(int32_t v);
/** \brief Agency value named by a source text: the first agency name that the text (trailing
 * blanks ignored) begins, without regard to case ("noaa" and "N" give 2); 1 ("Other") for
 * an empty or unknown text, 5 for one beginning "Nautical Data International Inc". */
TIFF60VL_API int32_t GetAgencyValFromText(const char* text);

/** \brief Altitude units row at position i (6 rows), or null. */
TIFF60VL_API const CHART_ATTRIBUTE_ASSOCIATOR* GetAltUnitsDataPtr(int32_t i);
/** \brief First altitude units row with value v, or null. */
TIFF60VL_API const CHART_ATTRIBUTE_ASSOCIATOR* GetAltUnitsDataPtrFromVal(int32_t v);
/** \brief Display index of the first altitude units row with value v, else 0. */
TIFF60VL_API int32_t GetDisplayIndexForAltUnitsVal(int32_t v);
/** \brief Value of the first altitude units row with display index d, else 0. */
TIFF60VL_API int32_t GetVelmoraValForAltUnitsIndex(int32_t d);
/** \brief Name of the first altitude units row with value v, or null. */
TIFF60VL_API const char* GetDisplayNameForAltUnitsVal(int32_t v);

/** \brief Depth units row at position i (6 rows), or null. */
TIFF60VL_API const CHART_ATTRIBUTE_ASSOCIATOR* GetDepthUnitsDataPtrFromIndex(int32_t i);
/** \brief First depth units row with value v, or null. */
TIFF60VL_API const CHART_ATTRIBUTE_ASSOCIATOR* GetDepthUnitsDataPtrFromVal(int32_t v);
/** \brief Display index of the first depth units row with value v, else 0. */
TIFF60VL_API int32_t GetDisplayIndexForDepthUnitsVal(int32_t v);
/** \brief Value of the first depth units row with display index d, else 0. */
TIFF60VL_API int32_t GetVelmoraValForDepthUnitsIndex(int32_t d);
/** \brief Name of the first depth units row with value v, or null. */
TIFF60VL_API const char* GetDisplayNameForDepthUnitsVal(int32_t v);

/** \brief Chart type row at position i (9 rows), or null. */
TIFF60VL_API const CHART_ATTRIBUTE_ASSOCIATOR* GetChartTypeDataPtrFromIndex(int32_t i);
/** \brief First chart type row with value v, or null. */
TIFF60VL_API const CHART_ATTRIBUTE_ASSOCIATOR* GetChartTypeDataPtrFromVal(int32_t v);
/** \brief Display index of the first chart type row with value v, else 0. */
TIFF60VL_API int32_t GetDisplayIndexForChartTypeVal(int32_t v);
/** \brief Value of the first chart type row with display index d, else 0. */
TIFF60VL_API int32_t GetVelmoraValForChartTypeIndex(int32_t d);
/** \brief Name of the first chart type row with value v, or null. */
TIFF60VL_API const char* GetDisplayNameForChartTypeVal(int32_t v);

/** \brief UTM grid row at position i (510 rows), or null. */
TIFF60VL_API const GEOTIFF_ATTRIBUTE_ASSOCIATOR* GetUTMGridDataPtrFromIndex(int32_t i);
/** \brief First UTM grid row with value v, or null. */
TIFF60VL_API const GEOTIFF_ATTRIBUTE_ASSOCIATOR* GetUTMGridDataPtrFromVal(int32_t v);
/** \brief Display index of the first UTM grid row with value v, else 0. */
TIFF60VL_API int32_t GetDisplayIndexForUTMGridVal(int32_t v);
/** \brief Value of the first UTM grid row with display index d, else 0. */
TIFF60VL_API int32_t GetVelmoraValForUTMGridIndex(int32_t d);
/** \brief Name of the first UTM grid row with value v, or null. */
TIFF60VL_API const char* GetDisplayNameForUTMGridVal(int32_t v);
/** \brief GeoTIFF link (projected coordinate system) of the first UTM grid row with value v, or null. */
TIFF60VL_API const GeoAttribDescriptor* GetGeoTIFFAttribsForUTMGridVal(int32_t v);

/** \brief Coast Guard district row at position i (31 rows), or null. */
TIFF60VL_API const CHART_ATTRIBUTE_ASSOCIATOR* GetCGDistrictDataPtrFromIndex(int32_t i);
/** \brief First Coast Guard district row with value v, or null. */
TIFF60VL_API const CHART_ATTRIBUTE_ASSOCIATOR* GetCGDistrictDataPtrFromVal(int32_t v);
/** \brief Display index of the first Coast Guard district row with value v, else 0. */
TIFF60VL_API int32_t GetDisplayIndexForCGDistrictVal(int32_t v);
/** \brief Value of the first Coast Guard district row with display index d, else 0. */
TIFF60VL_API int32_t GetVelmoraValForCGDistrictIndex(int32_t d);
/** \brief Name of the first Coast Guard district row with value v, or null. */
TIFF60VL_API const char* GetDisplayNameForCGDistrictVal(int32_t v);

TIFF60VL_EXTERN_C_END

#endif
