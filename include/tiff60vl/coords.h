/* Latitude/longitude text, chart attribute tables and dates. */
#ifndef TIFF60VL_COORDS_H
#define TIFF60VL_COORDS_H

#include <tiff60vl/export.h>
#include <tiff60vl/georef.h>

#include <stddef.h>
#include <stdint.h>

/* ---- Latitude and longitude text -----------------------------------------------------------
 * Texts are single-byte strings in the Windows ANSI code page: 0xB0 is the degree sign and
 * 0xB4 (the acute accent) the minute mark, doubled for seconds; in the examples below ° and ´
 * stand for these two bytes. Positions are decimal degrees, north and east positive. No
 * function keeps state between calls. */

/** \brief Text forms of a position. */
typedef enum LL_UNITS {
  LL_DEG_MIN_SEC = 1,    /**< degrees, minutes, seconds */
  LL_DEG_MIN = 2,        /**< degrees and whole minutes */
  LL_DEG_MIN_1 = 3,      /**< degrees and minutes with 1 decimal */
  LL_DEG_MIN_2 = 4,      /**< degrees and minutes with 2 decimals */
  LL_DEG_MIN_3 = 5,      /**< degrees and minutes with 3 decimals */
  LL_DEG_MIN_4 = 6,      /**< degrees and minutes with 4 decimals */
  LL_DECIMAL_DEG = 7,    /**< decimal degrees: recognised when parsing, never produced */
  LL_COMPACT_DEG_MIN = 8 /**< "DDMM.mmm,H" */
} LL_UNITS;

/** \brief Size of each text buffer of GetLLStringsFromDegLL: the longest text and its NUL. */
#define LL_TEXT_SIZE 16

TIFF60VL_EXTERN_C_BEGIN

/** \brief 1 when -90 <= v <= 90, else 0 (also for NaN). */
TIFF60VL_API int32_t IsDegLat(double v);
/** \brief 1 when -180 <= v <= 180, else 0 (also for NaN). */
TIFF60VL_API int32_t IsDegLon(double v);
/** \brief 1 when d <= 180. */
TIFF60VL_API int32_t IsDeg(unsigned short d);
/** \brief 1 when m < 60. */
TIFF60VL_API int32_t IsMin(unsigned short m);
/** \brief 1 when s < 60. */
TIFF60VL_API int32_t IsSec(unsigned short s);

/** \brief 'N' for v >= 0 (-0 included), else 'S'. */
TIFF60VL_API char GetLatDirFromDeg(double v);
/** \brief 'E' for v > 0 other than 180, else 'W' (so 0, 180 and -180 give 'W'). */
TIFF60VL_API char GetLonDirFromDeg(double v);

/** \brief deg + min/60 + sec/3600 with single-precision factors (0.016666668, 0.00027777778),
 * negated when dir is 'S' or 'W' (upper case only). */
TIFF60VL_API double GetDegLLFromDegMinSec(unsigned short deg, unsigned short min, unsigned short sec, char dir);
/** \brief deg + min·0.016666668 + minDecimal / (60·10^digits), negated when dir is 'S' or 'W'. */
TIFF60VL_API double GetDegLLFromDegMinMinDecimal(unsigned short deg, unsigned short min, unsigned short minDecimal,
                                                 unsigned short digits, char dir);

/** \brief The first digits (0 to 4) decimals of |v| as an integer; more digits give 0.
 *
 * With round non-zero, a remainder above one half adds 1; reaching 10^digits wraps to 0 and
 * sets *carry to 1. *carry is 0 otherwise (carry may be null).
 * Example: 12.3456, 2 digits gives 35 rounded, 34 truncated; 0.96, 1 digit, rounded gives 0
 * with carry 1. */
TIFF60VL_API int32_t GetDecimalPortionFromDouble(double v, unsigned short digits, int32_t round, int32_t* carry);

/** \brief Splits one coordinate text after its degrees.
 *
 * degOut receives the leading signs and blanks and the degree digits (with the degree sign
 * unless stripMarks is set); restOut the rest, starting with '0' when it begins with '.',
 * without minute marks when stripMarks is set. "45°30.5´" gives "45°" and "30.5´".
 * Each output must hold strlen(in) + 1 bytes; SplitDegreeFromLatLonSized takes sizes.
 * \return 1, or 0 for a null pointer, a text under 2 characters or no degree digits. */
TIFF60VL_API int32_t SplitDegreeFromLatLon(const char* in, char* degOut, char* restOut, int32_t stripMarks);
/** \brief SplitDegreeFromLatLon into buffers of known size; 0 when a part does not fit. */
TIFF60VL_API int32_t SplitDegreeFromLatLonSized(const char* in, char* degOut, size_t degSize, char* restOut,
                                                size_t restSize, int32_t stripMarks);

/** \brief Splits a combined text into its latitude and longitude parts.
 *
 * Each part is the leading signs and blanks, then the run of digits, blanks and '.', then
 * the character that ends the run, kept when it is N, S, E or W (either case) and dropped
 * otherwise. "45 30.5N 70 15.2W" gives "45 30.5N" and " 70 15.2W"; lonOut is empty when
 * nothing follows the latitude. Each output must hold strlen(in) + 1 bytes.
 * \return 1, or 0 for a null pointer, a text under 2 characters or a part without digits. */
TIFF60VL_API int32_t SplitLatFromLong(const char* in, char* latOut, char* lonOut);
/** \brief SplitLatFromLong into buffers of known size; 0 when a part does not fit. */
TIFF60VL_API int32_t SplitLatFromLongSized(const char* in, char* latOut, size_t latSize, char* lonOut, size_t lonSize);

/** \brief Parses a latitude text and a longitude text into out.
 *
 * Accepted: signed or unsigned decimal degrees ("-70.25"), or degrees, minutes (whole or
 * decimal) and seconds separated by anything but digits and letters, with an optional
 * hemisphere letter ("45 30 15 N", "45°30´15´´N", "45-30-15-S", "45 30.5 s"). A text under
 * 2 characters is not parsed: out.Lat stays as it was for a short latitude; the result is
 * still 0 when the longitude parsed. A longitude outside -180..180 loses or gains 360 once
 * with wrapLon, and otherwise fails beyond ±360.
 * \return 0 on success, -1 on failure (a latitude already parsed stays in out). */
TIFF60VL_API int32_t GetDegLLFromLLStrings2(const char* lat, const char* lon, dLatLonPoint* out, int32_t wrapLon);
/** \brief As GetDegLLFromLLStrings2, but both texts are required.
 * \return 1 when both parsed, else 0. */
TIFF60VL_API int32_t GetDegLLFromLLStrings(const char* lat, const char* lon, dLatLonPoint* out, int32_t wrapLon);

/** \brief Writes ll as a latitude text and a longitude text in the given units (1 to 6, 8).
 *
 * Each buffer must hold LL_TEXT_SIZE bytes. Latitude 45.5125, longitude -70.25 gives
 * " 45° 30´ 45´´ N" / "070° 15´ 00´´ W" (units 1), " 45° 30.8´ N" / "070° 15.0´ W"
 * (units 3) and "4530.750,N" / "07015.000,W" (units 8).
 * \return 1, or 0 for a null buffer, a latitude outside -90..90, a longitude beyond ±360
 * (after the one wrap that wrapLon allows) or NaN, or units 7 and unknown units. */
TIFF60VL_API int32_t GetLLStringsFromDegLL(dLatLonPoint ll, char* latOut, char* lonOut, LL_UNITS units,
                                           int32_t wrapLon);
/** \brief GetLLStringsFromDegLL into buffers of known size; 0 when a text does not fit. */
TIFF60VL_API int32_t GetLLStringsFromDegLLSized(dLatLonPoint ll, char* latOut, size_t latSize, char* lonOut,
                                                size_t lonSize, LL_UNITS units, int32_t wrapLon);

TIFF60VL_EXTERN_C_END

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

/* ---- Dates -----------------------------------------------------------------------------------
 * A date is month (1 to 12), day and four-digit year, always in that order. February has 28
 * days; leap days are only approximated in day counts. */

TIFF60VL_EXTERN_C_BEGIN

/** \brief Writes value in decimal, or in hexadecimal when hexadecimal is 1, right-aligned in
 * at least width (1 to 10) characters with the leading blanks turned into '0' ("007",
 * "00ff"). out must hold 12 bytes. \return the length written, 0 for a null out. */
TIFF60VL_API int32_t FormatASCIINumber(char* out, int32_t value, int32_t width, int32_t hexadecimal);

/** \brief Writes "MM/DD/YYYY" with leading zeros. out must hold 11 bytes for a date of four-digit
 * year and 36 for any three numbers. \return 1, or 0 for a null out. */
TIFF60VL_API int32_t FormatDate(char* out, int32_t month, int32_t day, int32_t year);

/** \brief Finds a date at the start of text: a four-digit year beginning "19" or "20" alone, or
 * A, separator, B, separator, a two- or four-character year, written as "A-B-YY" ("12/31/1998"
 * gives "12-31-98"). out is first filled with size blanks; the text is NUL-terminated when
 * shorter than size. \return 1 when a date was written, else 0. */
TIFF60VL_API int32_t GetDate(const char* text, char* out, int32_t size);

/** \brief Turns "weekday month day time year" ("Wed Jan 15 10:20:30 1997") into dateOut
 * "01/15/1997" ("Unk/" for an unknown month) and timeOut "10:20:30". dateOut must hold
 * strlen(text) + 6 bytes and timeOut strlen(text) + 1. \return the sum of both lengths. */
TIFF60VL_API int32_t ConvertDateTime(const char* text, char* dateOut, char* timeOut);
/** \brief ConvertDateTime into buffers of known size. \return the sum of both lengths, or 0
 * (both texts empty) when a null argument or a part does not fit. */
TIFF60VL_API int32_t ConvertDateTimeSized(const char* text, char* dateOut, size_t dateSize, char* timeOut,
                                          size_t timeSize);

TIFF60VL_EXTERN_C_END

#ifdef __cplusplus
/** \brief Reads "month/day/year" with a four- or two-character year (two characters below 60
 * are 20xx, others 19xx). The outputs are set to 0 first and stay 0 on failure.
 * \return 1 for a date, else 0. */
TIFF60VL_API int32_t UnFormatDate(const char* text, int32_t& month, int32_t& day, int32_t& year);

/** \brief Reads "month/day/year" into date, the year ending at terminator (the end of the
 * text for NUL); a year of fewer than four characters above 50 is 19xx, else 20xx.
 * date is cleared first. \return 1, or 0 when a '/' or the terminator is missing. */
TIFF60VL_API int32_t UnFormatDate(const char* text, DateRec* date, char terminator);

/** \brief 2 when date 1 is earlier, 1 when later, 0 when equal; days receives the day count
 * between them (February of 28 days, a leap day every fourth whole year between). Months
 * outside 1 to 12 count as months of no days. */
TIFF60VL_API int32_t CompareDates(int32_t month1, int32_t day1, int32_t year1, int32_t month2, int32_t day2,
                                  int32_t year2, int32_t& days);
/** \brief 2 when date 1 is earlier, 1 when later, 0 when equal. */
TIFF60VL_API int32_t CompareDates(int32_t month1, int32_t day1, int32_t year1, int32_t month2, int32_t day2,
                                  int32_t year2);
/** \brief Both texts read with UnFormatDate and compared with CompareDates; -999 (and days
 * -999) when either is not a date. */
TIFF60VL_API int32_t CompareASCIIDates(const char* text1, const char* text2, int32_t& days);

/** \brief Today's local date. */
TIFF60VL_API void GetCurDate(int32_t& month, int32_t& day, int32_t& year);

/** \brief The current local date ("MM/DD/YYYY") and/or time ("H:MM:SS") as one text, the date
 * first when dateFirst is 1, the parts separated by a blank; second points behind the blank
 * (null without one). With split 1 the blank becomes a NUL, so the result holds the first
 * part and second the other. The text lives in a buffer of the calling thread that its next
 * call overwrites. \return the text, or null when empty. */
TIFF60VL_API char* GetCurDateTime(int32_t date, int32_t time, int32_t dateFirst, char*& second, int32_t split);
/** \brief GetCurDateTime with second as a pointer: null with both date and time 1 gives null. */
TIFF60VL_API char* GetCurDateTime(int32_t date, int32_t time, int32_t dateFirst, char** second, int32_t split);
#endif

#endif
