/* Georeference records, polynomial transforms and fits, scale support, datums and datum shifts. */
#ifndef TIFF60VL_GEOREF_H
#define TIFF60VL_GEOREF_H

#include <tiff60vl/export.h>

#include <stddef.h>
#include <stdint.h>

/* ---- Georeference records ----------------------------------------------------------------
 * Byte layouts stored inside chart headers, little-endian. They are packed on 2-byte
 * boundaries like the header record itself, so a pointer to any of them is valid at every
 * even address inside a header block (the version-3 coefficient block starts at byte 532). */
#pragma pack(push, 2)

/** \brief A point tying a pixel to a latitude and longitude (32 bytes); also a fit residual. */
typedef struct RefPoint {
  double Lat; /**< decimal degrees, north positive */
  double Lon; /**< decimal degrees, east positive */
  double Y;   /**< pixel row */
  double X;   /**< pixel column */
} RefPoint;

/** \brief A latitude/longitude pair in decimal degrees (16 bytes). */
typedef struct dLatLonPoint {
  double Lat;
  double Lon;
} dLatLonPoint;

/** \brief Polynomial block of 12 terms (104 bytes): degree, 4 bytes of padding, coefficients. */
typedef struct GeoPoly12 {
  int32_t Degree;
  int32_t Pad; /**< not copied by the block copies; written as zero */
  double Coefficients[12];
} GeoPoly12;

/** \brief Polynomial block of 10 terms (88 bytes), the Lon and X blocks of a version-2 header. */
typedef struct GeoPoly10 {
  int32_t Degree;
  int32_t Pad;
  double Coefficients[10];
} GeoPoly10;

/** \brief Coefficient block of a version-2 header (384 bytes). */
typedef struct GeoStruct2 {
  GeoPoly12 Lat;
  GeoPoly10 Lon;
  GeoPoly12 Y;
  GeoPoly10 X;
} GeoStruct2;

/** \brief Coefficient block of a version-3 header (416 bytes): four blocks of 12 terms. */
typedef struct GeoStruct3 {
  GeoPoly12 Lat;
  GeoPoly12 Lon;
  GeoPoly12 Y;
  GeoPoly12 X;
} GeoStruct3;

/** \brief Either coefficient block; the header's version tells which member is meant. */
typedef union GeoStructs {
  GeoStruct2 V2;
  GeoStruct3 V3;
} GeoStructs;

#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(RefPoint) == 32 && alignof(RefPoint) == 2, "RefPoint layout");
static_assert(offsetof(RefPoint, Lat) == 0 && offsetof(RefPoint, Lon) == 8, "RefPoint layout");
static_assert(offsetof(RefPoint, Y) == 16 && offsetof(RefPoint, X) == 24, "RefPoint layout");
static_assert(sizeof(dLatLonPoint) == 16 && offsetof(dLatLonPoint, Lon) == 8, "dLatLonPoint layout");
static_assert(sizeof(GeoPoly12) == 104 && offsetof(GeoPoly12, Coefficients) == 8, "GeoPoly12 layout");
static_assert(sizeof(GeoPoly10) == 88 && offsetof(GeoPoly10, Coefficients) == 8, "GeoPoly10 layout");
static_assert(sizeof(GeoStruct2) == 384, "GeoStruct2 layout");
static_assert(offsetof(GeoStruct2, Lat) == 0 && offsetof(GeoStruct2, Lon) == 104, "GeoStruct2 layout");
static_assert(offsetof(GeoStruct2, Y) == 192 && offsetof(GeoStruct2, X) == 296, "GeoStruct2 layout");
static_assert(offsetof(GeoStruct2, X) + offsetof(GeoPoly10, Coefficients) == 304, "GeoStruct2 layout");
static_assert(sizeof(GeoStruct3) == 416, "GeoStruct3 layout");
static_assert(offsetof(GeoStruct3, Lat) == 0 && offsetof(GeoStruct3, Lon) == 104, "GeoStruct3 layout");
static_assert(offsetof(GeoStruct3, Y) == 208 && offsetof(GeoStruct3, X) == 312, "GeoStruct3 layout");
static_assert(offsetof(GeoStruct3, X) + offsetof(GeoPoly12, Coefficients) == 320, "GeoStruct3 layout");
static_assert(sizeof(GeoStructs) == 416 && alignof(GeoStructs) == 2, "GeoStructs layout");
#endif

/* ---- end of the georeference records ---------------------------------------------------- */


/* --- Polynomial transforms and their fit --------------------------------------------
 * Each block holds a polynomial in (s, t) with the terms, in slot order,
 * 1, s, t, s², s·t, t², s³, s²·t, s·t², t³, t⁴, t⁵. In the Lat and Lon blocks s is the
 * pixel column X and t the row Y; in the X and Y blocks s is the longitude plus the phase
 * shift and t the latitude. Evaluation sums every slot whatever the block's Degree.
 * A phase shift (degrees) lets a chart across the 180° meridian use a continuous
 * longitude range: added before geographic-to-pixel, subtracted after pixel-to-geographic.
 * "Normalised" longitudes are brought into -180..180 by whole turns (180 and -180 stay);
 * the NoTest forms skip that step. The evaluators work on one RefPoint in place and
 * return 1, or 0 when pt or the block (header) is null. */

union VelmoraPrivHeaders;

TIFF60VL_EXTERN_C_BEGIN

/** \brief Pixel (X, Y) of pt to its Lat and Lon through a version-2 block. */
TIFF60VL_API int32_t GEO_XYToLatLonPriv2(RefPoint* pt, const GeoStruct2* block, double phaseShift);
/** \brief Pixel (X, Y) of pt to its Lat and Lon through a version-3 block. */
TIFF60VL_API int32_t GEO_XYToLatLonPriv3(RefPoint* pt, const GeoStruct3* block, double phaseShift);
/** \brief Lat and Lon of pt to its pixel (X, Y) through a version-2 block; pt->Lon is kept. */
TIFF60VL_API int32_t GEO_LatLonToXYPriv2(RefPoint* pt, const GeoStruct2* block, double phaseShift);
/** \brief Lat and Lon of pt to its pixel (X, Y) through a version-3 block; pt->Lon is kept. */
TIFF60VL_API int32_t GEO_LatLonToXYPriv3(RefPoint* pt, const GeoStruct3* block, double phaseShift);
/** \brief GEO_XYToLatLonPriv2 without longitude normalisation. */
TIFF60VL_API int32_t GEO_XYToLatLonPriv2NoTest(RefPoint* pt, const GeoStruct2* block, double phaseShift);
/** \brief GEO_XYToLatLonPriv3 without longitude normalisation. */
TIFF60VL_API int32_t GEO_XYToLatLonPriv3NoTest(RefPoint* pt, const GeoStruct3* block, double phaseShift);
/** \brief GEO_LatLonToXYPriv2 without longitude normalisation. */
TIFF60VL_API int32_t GEO_LatLonToXYPriv2NoTest(RefPoint* pt, const GeoStruct2* block, double phaseShift);
/** \brief GEO_LatLonToXYPriv3 without longitude normalisation. */
TIFF60VL_API int32_t GEO_LatLonToXYPriv3NoTest(RefPoint* pt, const GeoStruct3* block, double phaseShift);

/** \brief 1 when the header (version 2 or 3) carries a fitted georeference that the four
 * conversions below can use: every block of its coefficient block has a degree and a term.
 * 0 for a null header, another version, or a header whose blocks no fit has filled (the
 * conversions would answer 0, 0 for every point of it). */
TIFF60VL_API int32_t GEO_IsGeoreferenced(const union VelmoraPrivHeaders* header);

/** \brief Pixel to Lat/Lon through a chart header's own block and phase shift (version 2
 * or 3); 0 for any other version. */
TIFF60VL_API int32_t GEO_XYToLatLon2(RefPoint* pt, const union VelmoraPrivHeaders* header);
/** \brief GEO_XYToLatLon2 without longitude normalisation. */
TIFF60VL_API int32_t GEO_XYToLatLon2NoTest(RefPoint* pt, const union VelmoraPrivHeaders* header);
/** \brief Lat/Lon to pixel through a chart header's own block and phase shift (version 2
 * or 3); 0 for any other version. */
TIFF60VL_API int32_t GEO_LatLonToXY2(RefPoint* pt, const union VelmoraPrivHeaders* header);
/** \brief GEO_LatLonToXY2 without longitude normalisation. */
TIFF60VL_API int32_t GEO_LatLonToXY2NoTest(RefPoint* pt, const union VelmoraPrivHeaders* header);

/* ---- Exact conversions of GeoTIFF files ------------------------------------------------------
 * A GeoTIFF whose CRS PROJ resolves converts through the file's own model: pixel to model coordinates
 * by its raster-to-model transformation (tie point and pixel scale, or ModelTransformation; PixelIsPoint
 * taken into account), model coordinates to latitude/longitude on the CRS's own geographic datum by PROJ.
 * Pixels count as GDAL counts them: (0, 0) is the outer corner of the first pixel, (0.5, 0.5) its centre.
 * The polynomial of the chart header (GEO_XYToLatLon2) approximates this model.
 *
 * Points are arrays of pairs: xy holds x0, y0, x1, y1, ...; latLon holds lat0, lon0, lat1, lon1, ...
 * (decimal degrees, north and east positive). Every point gets a status (GEO_EXACT_*); a point that
 * cannot be converted gets NaN in both outputs. The file is a handle of vl::TIFFOpen and its current
 * directory; the model is resolved on first use and kept with the directory.
 * Large arrays are converted on several threads (as many as TIF_GetWriterThreads gives), each with PROJ
 * objects of its own; the numbers are those of converting the points one at a time. */
#ifndef _TIFFIO_
typedef struct tiff TIFF;
#endif

enum {
  GEO_EXACT_OK = 0,
  GEO_EXACT_NOT_A_NUMBER = 1,    /**< an input coordinate is NaN or infinite */
  GEO_EXACT_OUT_OF_RANGE = 2,    /**< a latitude beyond +-90 or a longitude beyond +-360 degrees */
  GEO_EXACT_NOT_CONVERTIBLE = 3, /**< the projection has no value at the point */
  GEO_EXACT_NO_MODEL = 4         /**< the directory has no exact model (see GEO_HasExactModel) */
};

/** \brief 1 when the file's current directory has an exact model, else 0 with the reason in the
 * last-error text (no GeoTIFF CRS, one PROJ cannot resolve, control points only, ...). */
TIFF60VL_API int32_t GEO_HasExactModel(TIFF* file);
/** \brief count pixels (xy) to latitude/longitude (latLon) through the exact model; status may be null.
 * Returns the number of points converted, or -1 (every status GEO_EXACT_NO_MODEL) without a model, or -1
 * (nothing written) when count > 0 and an array is null. */
TIFF60VL_API int32_t GEO_XYToLatLonExact(TIFF* file, size_t count, const double* xy, double* latLon,
                                         int32_t* status);
/** \brief count latitudes/longitudes (latLon) to pixels (xy) through the exact model; as GEO_XYToLatLonExact. */
TIFF60VL_API int32_t GEO_LatLonToXYExact(TIFF* file, size_t count, const double* latLon, double* xy,
                                         int32_t* status);
/** \brief count pixels to latitude/longitude as GEO_XYToLatLonExact, each coordinate in an array of its own
 * (x[k], y[k] to lat[k], lon[k]: the layout of column arrays such as numpy's). Returns the number of points
 * converted, or -1 without a model. */
TIFF60VL_API int64_t GEO_XYToLatLonExactArrays(TIFF* file, size_t count, const double* x, const double* y,
                                               double* lat, double* lon, int32_t* status);
/** \brief count latitudes/longitudes to pixels as GEO_LatLonToXYExact, in arrays of their own; as
 * GEO_XYToLatLonExactArrays. */
TIFF60VL_API int64_t GEO_LatLonToXYExactArrays(TIFF* file, size_t count, const double* lat, const double* lon,
                                               double* x, double* y, int32_t* status);
/** \brief count pixels (xy) to model coordinates of the file's CRS (x0, y0, ...: easting/northing in
 * the CRS's unit, or longitude/latitude); as GEO_XYToLatLonExact. */
TIFF60VL_API int32_t GEO_XYToModelExact(TIFF* file, size_t count, const double* xy, double* model,
                                        int32_t* status);

enum {
  GEO_CRS_NAME = 0,       /**< the CRS's name */
  GEO_CRS_WKT = 1,        /**< WKT2 (2019) */
  GEO_CRS_PROJ = 2,       /**< PROJ string; empty when PROJ cannot express the CRS as one */
  GEO_CRS_DATUM_NAME = 3, /**< the name of the datum of its geographic CRS */
  GEO_CRS_DEFINITION = 4  /**< what the CRS was built from ("EPSG:32633", or PROJJSON made of the keys) */
};
/** \brief A text of the exact model's CRS (GEO_CRS_*) into buffer (size bytes, always NUL-terminated
 * when size > 0); returns the length of the whole text, as snprintf does, or -1 without a model. */
TIFF60VL_API int32_t GEO_GetExactCrsText(TIFF* file, int32_t what, char* buffer, size_t size);
/** \brief The EPSG code of the exact model's CRS, 0 when it has none, -1 without a model. */
TIFF60VL_API int32_t GEO_GetExactCrsEpsg(TIFF* file);

/** \brief Fits a version-2 block to count (2 to 256) reference points by least squares.
 *
 * automatic 1 chooses the degrees from the point count and scale (up to 6 points: 1;
 * scale below 200000: 2; else 3, with Lat/Y refitted at degree 5 above 2000000);
 * otherwise lonXDegree (1 to 3) and latYDegree (1 to 5) are used, checked only when
 * automatic is 0. The Lon and X blocks of a version-2 block hold at most degree 3.
 * residuals (count entries) receives the absolute difference of every coordinate
 * between each point and the fitted block's image of it.
 * \return 1 when every fit succeeded; 0 for bad arguments (nothing written) or a
 * singular point set (coefficients solved so far, degrees and residuals written).
 */
TIFF60VL_API int32_t GEO_Transform2(int32_t count, const RefPoint* points, RefPoint* residuals, GeoStruct2* block,
                                    double phaseShift, int32_t automatic, int32_t lonXDegree, int32_t latYDegree,
                                    int32_t scale);
/** \brief GEO_Transform2 for a version-3 block (same degrees; Lon and X stay at most cubic). */
TIFF60VL_API int32_t GEO_Transform3(int32_t count, const RefPoint* points, RefPoint* residuals, GeoStruct3* block,
                                    double phaseShift, int32_t automatic, int32_t lonXDegree, int32_t latYDegree,
                                    int32_t scale);

TIFF60VL_EXTERN_C_END

/* --- Scale, resolution and ground pixel size ----------------------------------------
 * Scales are natural-scale denominators (80000 means 1:80000), resolutions are pixels
 * per inch, ground pixel sizes metres per pixel. Each function returns 1, or 0 with
 * nothing stored when out is null or an input is out of range. */

TIFF60VL_EXTERN_C_BEGIN

/** \brief Pixels per metre of chart paper: resolution × 100 / (scale × 2.54).
 * Refused for a negative resolution or a scale below 1. */
TIFF60VL_API int32_t GEO_PixelsPerMeter(int32_t scale, int16_t resolution, float* out);

/** \brief Metres of ground per pixel: scale × 2.54 / (resolution × 100).
 * Refused for a negative scale or a resolution below 1. */
TIFF60VL_API int32_t GEO_MetersPerPixel(int32_t scale, int16_t resolution, float* out);

/** \brief Chart scale from the ground pixel size: resolution × 100 × metresPerPixel ×
 * 0.39370078, truncated. Refused for metresPerPixel not above 0, a resolution below 1,
 * or a result outside the 32-bit range. */
TIFF60VL_API int32_t GEO_GetChartScale(float metersPerPixel, int16_t resolution, int32_t* out);

/** \brief Chart scale through the image size: ground centimetres of pixels against the
 * chart inches they cover, truncated. Agrees with GEO_GetChartScale except for rounding
 * at whole numbers. Refused as GEO_GetChartScale, and for pixels below 1. */
TIFF60VL_API int32_t GEO_GetChartScale2(float metersPerPixel, int16_t resolution, int32_t pixels, int32_t* out);

TIFF60VL_EXTERN_C_END

/* ---- Datums and datum shifts -------------------------------------------------------- */

#ifdef __cplusplus
#include <cstdint>
#include <cstdio>
#else
#include <stdio.h>
#endif
/* --- Reference mode ------------------------------------------------------------------
 * A version-3 chart's reference mode says how it is positioned: 1 by the inverse of its
 * projection, 0 by the polynomials above. Version-2 headers have no reference mode and
 * count as mode 0. */

TIFF60VL_EXTERN_C_BEGIN

/** \brief 1 when a header may use the reference mode: its own mode and every mode but 1
 * always; mode 1 only for a version-3 Mercator ("MC") chart whose scale is above 80000
 * (source major version below 2) or above 500000 (otherwise). 0 for a null header. */
TIFF60VL_API int32_t IsGeoRefModeSupported(const union VelmoraPrivHeaders* header, int32_t mode);

/** \brief Sets a version-3 Mercator chart to be positioned by its inverse projection when
 * its scale or its navigation boundaries (beyond ±60°) call for it, for source major
 * versions below 3; a chart of any other projection gets mode 0.
 * \return 1 when the reference mode is (now) 1, else 0 (also for a null or non-version-3 header). */
TIFF60VL_API int32_t ForceInverseProjection(union VelmoraPrivHeaders* header);

/** \brief 1 when the application setting "PatchNCE" is "TRUE" (any case). Read on the first
 * call and kept for the life of the process, a missing value as 0. */
TIFF60VL_API int32_t IsNCEPatchSupported(void);

TIFF60VL_EXTERN_C_END

/* ---- Datums and datum shifts -------------------------------------------------------- */


/** \brief A calendar date: month, day and four-digit year. */
typedef struct DateRec {
  int32_t month;
  int32_t day;
  int32_t year;
} DateRec;
#ifdef __cplusplus
static_assert(sizeof(DateRec) == 12, "DateRec layout");
#endif

TIFF60VL_EXTERN_C_BEGIN

/** \brief Chart-header datum number of a datum name (first name of the runtime name
 *  table sharing a prefix with it, without regard to case); 0 when none does. */
TIFF60VL_API int32_t GetVLGeoDatum(const char* datumName);

/** \brief Datum code of a datum name (the last matching row of the runtime name table);
 *  "UNK" when no row matches. */
TIFF60VL_API uint32_t DeriveDigestCodeFromDatumName(const char* datumName);

/** \brief Datum code of the last runtime name-table row with this datum number; "UNK"
 *  when none has it. */
TIFF60VL_API uint32_t TranslateDatumID(uint32_t vlDatum);

/** \brief Datum code of a chart-header datum number; "UND" for numbers without one. */
TIFF60VL_API uint32_t GetDigestCodeForVLDatum(int32_t vlDatum);

/** \brief Datum number of the first fixed datum name that the text starts with (without
 *  regard to case); 0 when none. */
TIFF60VL_API int32_t GetVLDatumFromDatumText(const char* datumText);

/** \brief Two-letter projection code of the projection name the text starts with. */
TIFF60VL_API uint32_t GetProjectionCodeFromText(const char* projectionText);

/** \brief Converts a datum-shift value between units (0 seconds, 1 minutes, 2 degrees),
 *  negated first when direction is 1. */
TIFF60VL_API double ConvertShiftVal(double value, int32_t direction, int32_t fromUnits,
                                    int32_t toUnits);

/** \brief The named folder setting of the application, or null when it is not set. The
 *  text lives in a library buffer that the next call overwrites. */
TIFF60VL_API const char* GetHelmDeckKey(const char* valueName);

/** \brief Replaces an existing, non-empty folder setting (never creates one); returns
 *  the value it had before, or null. */
TIFF60VL_API const char* SetHelmDeckKey(const char* valueName, const char* newValue);

/** \brief The application version whose settings the folder keys belong to ("3.00"). */
TIFF60VL_API const char* GetCurrentNVXVersion(void);

TIFF60VL_EXTERN_C_END

#ifdef __cplusplus
/** \brief Checks a North American 1927 datum code against the chart area spanned by the
 *  points and, when \p changed is 1 on entry, replaces it by the regional code of the
 *  area the chart overlaps most. On return \p changed is 1 when the code was replaced.
 *  \return 1 when the code fits (or is not a NAD27 code), 0 otherwise. */
TIFF60VL_API int32_t FilterNAD27(uint32_t& datumCode, RefPoint* points, int32_t count,
                                 int32_t& changed, int32_t phaseShift);

/** \brief Reads the header of a datum-shift file: its DATE (and SCANDATE) line, the
 *  number of data lines and the offset of the first. On success the file is left open at
 *  that offset in \p *file unless \p closeWhenDone is 1. \return 1, or 0 for a missing,
 *  unreadable or malformed file (which is then closed). */
TIFF60VL_API int32_t TIF_GetDatumShiftFileAndDate(const char* path, DateRec* date,
                                                  DateRec* secondDate, int32_t& dataOffset,
                                                  int32_t& fileSize, int32_t& dataLines,
                                                  FILE** file, int32_t closeWhenDone,
                                                  char terminator, char separator);

/** \brief First occurrence of \p c in \p text and its index; when absent null, with
 *  \p index set to the text length. Searching for NUL finds the terminator. */
TIFF60VL_API const char* FindChar(const char* text, char c, int32_t& index);

/** \brief Last occurrence of \p c in \p text and its index, or null when absent. */
TIFF60VL_API const char* FindLastChar(const char* text, char c, int32_t& index);
#endif

#endif
