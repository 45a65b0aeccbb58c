/* GeoKey sets, GeoKey directories and GeoTIFF reference points. */
#ifndef TIFF60VL_GEOTIFF_H
#define TIFF60VL_GEOTIFF_H

#include <tiff60vl/export.h>
#include <tiff60vl/coords.h>
#include <tiff60vl/tifflayer.h>

#include <stddef.h>
#include <stdint.h>

/** \brief Opaque growable text that holds the "|"-ended ASCII parameters of a GeoKey set. */
typedef struct VLGeoTextStore VLGeoTextStore;

/**
 * \brief A GeoKey set: key descriptions with their double and text stores.
 *
 * One block holds this head and, right behind it, `count` key descriptions; `entries`
 * points at them. The set owns both stores. Release it with FreeGeoTIFFDataDesc.
 */
typedef struct GeoTIFFDataDesc {
  uint16_t count;
  uint16_t reserved;
  double* pDoubles;
  VLGeoTextStore* pText;
  GeoAttribDescriptor* entries;
  uint32_t doubleCapacity; /**< number of doubles the double store has room for */
} GeoTIFFDataDesc;

/** \brief Summary of a GeoKeyDirectory, filled by ParseGeoKeyDirectory. */
typedef struct GeoKeyDirInfo {
  uint16_t KeyDirectoryVersion;
  uint16_t KeyRevision;
  uint16_t MinorRevision;
  int32_t NumberOfKeys;
  int32_t reserved1;
  int32_t utmZone;              /**< positive north, negative south; -1 when none */
  const uint16_t* keys;         /**< first key entry of the parsed array */
  int32_t modelType;
  int32_t rasterType;
  int32_t linearUnits;
  int32_t reserved2;
  int32_t geographicType;
  int32_t projectedCSType;
  int32_t reserved3;
  int32_t primeMeridian;
} GeoKeyDirInfo;

/** GeoKey numbers of GeoTIFF 1.0 used by the library. */
enum {
  GTModelTypeGeoKey = 1024,
  GTRasterTypeGeoKey = 1025,
  GeographicTypeGeoKey = 2048,
  GeogPrimeMeridianGeoKey = 2051,
  GeogAngularUnitsGeoKey = 2054,
  ProjectedCSTypeGeoKey = 3072,
  ProjectionGeoKey = 3074,
  ProjCoordTransGeoKey = 3075,
  ProjLinearUnitsGeoKey = 3076,
  ProjStdParallel1GeoKey = 3078,
  ProjStdParallel2GeoKey = 3079,
  ProjNatOriginLatGeoKey = 3081,
  ProjFalseEastingGeoKey = 3082,
  ProjFalseNorthingGeoKey = 3083,
  ProjCenterLongGeoKey = 3088,
  ProjScaleAtCenterGeoKey = 3093
};

TIFF60VL_EXTERN_C_BEGIN

/** \brief A new set copied from the default template (0), or null when memory runs out. */
TIFF60VL_API GeoTIFFDataDesc* GetDefaultGeoTIFFDataDesc(void);
/** \brief Releases a GeoKey set with its stores; null is accepted. */
TIFF60VL_API void FreeGeoTIFFDataDesc(GeoTIFFDataDesc* set);
/**
 * \brief Template copy (type 62, outType 4 or 9: a new set stored through out as a pointer)
 *        or value conversion to SHORT (outType 3); -1 on refusal.
 */
TIFF60VL_API int32_t RetrieveValFromGeoTIFFDescriptor(const GeoAttribDescriptor* descriptor, void* out,
                                                      int32_t outType);
/** \brief Sets the value(s) of the first key with keyId; 1 when set, else 0. */
TIFF60VL_API int32_t SetValForGeoAttribDescriptor(uint16_t keyId, int32_t type, int32_t count, const void* values,
                                                  GeoTIFFDataDesc* set);
/** \brief Removes the first key with keyId; 1 when removed, else 0. */
TIFF60VL_API int32_t RemoveGeoAttribDescriptor(uint16_t keyId, GeoTIFFDataDesc* set);
/** \brief 1 linear keys only, 2 angular only, 100 both, -1 neither. */
TIFF60VL_API int32_t GetGeoAttribUnitFamily(const GeoTIFFDataDesc* set);
/** \brief Number of values to write to GeoDoubleParams. */
TIFF60VL_API int32_t GetNumDoubleParams(const GeoTIFFDataDesc* set);
/** \brief Length of the "|"-ended text pieces up to the first empty one. */
TIFF60VL_API int32_t GetTotalASCIIParamLen(const GeoTIFFDataDesc* set);
/** \brief The text store's characters, or null when the set has none. */
TIFF60VL_API const char* GetASCIIParamString(const GeoTIFFDataDesc* set);
/** \brief A new GeoKeyDirectory array (free() it), or null. */
TIFF60VL_API uint16_t* GetGeoKeyDirFromAttribs(const GeoTIFFDataDesc* set);
/** \brief Fills 16 words with the fixed three-key geographic directory; returns the array. */
TIFF60VL_API uint16_t* SetupGeoTIFFKeyDirectory(uint16_t* array);
/** \brief Sets GeographicType to 4326 when it is among the first three keys: 1, else -1. */
TIFF60VL_API int32_t SetGeoKeyDirDatum(uint16_t* array);
/** \brief Stores the codes and min(n, 10) parameters; the rest become -1.0. */
TIFF60VL_API void SetupGeoTIFFAttributes(GeoTIFFAttribBlock* block, int32_t projection, int32_t datum, int32_t n,
                                         const double* parameters);
/**
 * \brief Takes a GeoKeyDirectory apart: 0 taken over, 1 a key missing, 2 a value not
 *        supported, 3 a model or coordinate system the library does not take over.
 *
 * The array is trusted to hold 4 + 4 * NumberOfKeys words; for bytes read from a file
 * use ParseGeoKeyDirectorySized.
 */
TIFF60VL_API int32_t ParseGeoKeyDirectory(GeoKeyDirInfo* summary, const uint16_t* array);
/** \brief As ParseGeoKeyDirectory over an array of nWords 16-bit words; keys that do not fit are not read. */
TIFF60VL_API int32_t ParseGeoKeyDirectorySized(GeoKeyDirInfo* summary, const uint16_t* array, size_t nWords);
/** \brief Geographic type and UTM zone of a ProjectedCSType code: 0, 2 or 3. */
TIFF60VL_API int32_t DecodeProjectedCSType(int32_t code, int32_t* geographicType, int32_t* zone);
/**
 * \brief Inverse UTM on the ellipsoid of an application datum index; units 9101 radians or
 *        9102 degrees. A negative zone is a southern zone. 1, or 0 with both results 0.0.
 */
TIFF60VL_API int32_t GeographicFromUTM(int32_t ellipsoid, int32_t zone, double x, double y, int32_t units,
                                       double* lat, double* lon);

/**
 * \brief Chart reference points (set kind 2) become the tie points of the set's file:
 *        the number made, 0 without points, -1 for another kind, no file or no memory.
 */
TIFF60VL_API int32_t ConvertVelMoraRefPtsToGeoTIFF(GeoTIFFRefPtSet* set);
/** \brief Tie points (set kind 3) into the RefPoint array named by the set: the count, or -1. */
TIFF60VL_API int32_t ConvertGeoTIFFRefPtsToVelMora(GeoTIFFRefPtSet* set);
/**
 * \brief A projected UTM model (one tie point, the file's ModelPixelScale, the summary's
 *        zone) as an nx x ny grid of reference points into the set's RefPoint array:
 *        nx x ny, or -1.
 */
TIFF60VL_API int32_t ConvertGeoTIFFProjectedModelToVelMoraRefPts(GeoTIFFRefPtSet* set, int32_t nx, int32_t ny,
                                                                 TIFF* file, const GeoKeyDirInfo* summary);
/** \brief Frees a directory record's tie points and clears the pointer. */
TIFF60VL_API void CleanUpGeoTIFFRefPts(TIFFChartDirExt* record);


/* ---- Conversions to and from any CRS ---------------------------------------------------------
 * A CRS is given as PROJ reads one: an authority code ("EPSG:4326"), WKT (1 or 2), PROJJSON or a PROJ
 * string ("+proj=longlat +datum=WGS84 +type=crs"). Its coordinates go in GIS order whatever order its
 * authority defines: longitude, latitude (in the CRS's angular unit, east of its prime meridian) for a
 * geographic CRS, easting, northing (its linear unit) otherwise. Points go through the operation PROJ
 * finds best between the file's CRS and the one given, datum shifts included (grids installed on the
 * machine only, never from the network). As the exact conversions: each coordinate in an array of its
 * own, a status per point (GEO_EXACT_*; GEO_EXACT_OUT_OF_RANGE also for an easting or northing beyond
 * 1e9), NaN in both outputs where a point is not converted; large arrays on several threads. A CRS PROJ
 * cannot read, or one it has no operation to, converts nothing: -1 with the reason in the last-error
 * text and every status GEO_EXACT_NOT_CONVERTIBLE. */

/** \brief The kind of CRS a text names: 1 geographic, 2 projected, 3 another CRS (geocentric, compound,
 * ...), or 0 with the reason in the last-error text when PROJ reads no CRS in it (also for null). */
TIFF60VL_API int32_t GEO_CrsKind(const char* crs);
/** \brief count pixels (x[k], y[k]) of the file's exact model to coordinates of crs (cx[k], cy[k]).
 * Returns the number of points converted, or -1 without a model or a conversion to crs. */
TIFF60VL_API int64_t GEO_XYToCrsExactArrays(TIFF* file, const char* crs, size_t count, const double* x,
                                            const double* y, double* cx, double* cy, int32_t* status);
/** \brief count coordinates of crs (cx[k], cy[k]) to pixels of the file's exact model (x[k], y[k]); as
 * GEO_XYToCrsExactArrays. */
TIFF60VL_API int64_t GEO_CrsToXYExactArrays(TIFF* file, const char* crs, size_t count, const double* cx,
                                            const double* cy, double* x, double* y, int32_t* status);
/** \brief count pixels (x[k], y[k]) to coordinates of crs (cx[k], cy[k]) as GEO_XYToCrsExactArrays for a file
 * with an exact model; a file without one converts through its chart header's fit, whose latitudes and
 * longitudes are on the geographic CRS of the header's datum (EPSG:4267 for NAD27), and PROJ takes them
 * from there. -1 where the file has neither, or the header's datum has no EPSG geographic CRS. */
TIFF60VL_API int64_t GEO_XYToCrsArrays(TIFF* file, const char* crs, size_t count, const double* x, const double* y,
                                       double* cx, double* cy, int32_t* status);
/** \brief count coordinates of crs (cx[k], cy[k]) to pixels (x[k], y[k]); as GEO_XYToCrsArrays. */
TIFF60VL_API int64_t GEO_CrsToXYArrays(TIFF* file, const char* crs, size_t count, const double* cx, const double* cy,
                                       double* x, double* y, int32_t* status);
/** \brief count coordinates of the CRS from (x[k], y[k]) to the CRS to (outX[k], outY[k]), both in GIS
 * order: for positions that have no file, such as latitudes and longitudes of a chart header's own datum
 * ("EPSG:4267") to WGS 84 ("EPSG:4326"). Returns the number converted, or -1 when either CRS cannot be
 * read or PROJ has no operation between them. */
TIFF60VL_API int64_t GEO_ConvertCrsArrays(const char* from, const char* to, size_t count, const double* x,
                                          const double* y, double* outX, double* outY, int32_t* status);

TIFF60VL_EXTERN_C_END

#endif
