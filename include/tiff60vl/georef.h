/* Georeference records, polynomial transforms and fits, scale support, datums and datum shifts. */
#ifndef TIFF60VL_GEOREF_H
#define TIFF60VL_GEOREF_H

#include <tiff60vl/export.h>

/* ---- Datums and datum shifts -------------------------------------------------------- */

#ifdef __cplusplus
#include <cstdint>
#include <cstdio>
#else
#include <stdint.h>
#include <stdio.h>
#endif

/** \brief A reference point: latitude and longitude in degrees (north and east positive),
 *  pixel row Y and column X; -1.0 in Y or X marks a point without that pixel position. */
typedef struct RefPoint {
  double Lat;
  double Lon;
  double Y;
  double X;
} RefPoint;

/** \brief A calendar date: month, day and four-digit year. */
typedef struct DateRec {
  int32_t month;
  int32_t day;
  int32_t year;
} DateRec;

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
