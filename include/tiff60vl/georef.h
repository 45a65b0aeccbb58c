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

#endif
