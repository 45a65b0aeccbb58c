/* The chart writer, bitmap savers, the chart attributes object and palette layouts. */
#ifndef TIFF60VL_WRITER_H
#define TIFF60VL_WRITER_H

#include <tiff60vl/export.h>

#include <stdint.h>
#include <tiffio.h>

#ifdef __cplusplus
#include <string>
#endif

/* --- Palette layouts and conversion ---------------------------------------------- */

/** \brief Byte layout of one palette entry; pad bytes are written as 0. */
typedef enum TIFFPaletteSpec {
  TIFFPaletteRGBPad = 1, /**< \brief R, G, B, pad (4 bytes) */
  TIFFPaletteBGRPad = 2, /**< \brief B, G, R, pad (4 bytes) */
  TIFFPaletteRGB = 3,    /**< \brief R, G, B (3 bytes) */
  TIFFPaletteBGR = 4,    /**< \brief B, G, R (3 bytes) */
  TIFFPalettePadRGB = 5  /**< \brief pad, R, G, B (4 bytes) */
} TIFFPaletteSpec;

TIFF60VL_EXTERN_C_BEGIN

/** \brief Copies count palette entries from one layout into another.
 *
 * The layouts are TIFFPaletteSpec values, taken as plain integers so that a value
 * outside 1 to 5 can be answered rather than carried in an enum that cannot hold it.
 * \return the used length (the index after the last entry that differs from its
 * predecessor, so trailing repeats are not counted; a one-colour palette gives 1);
 * 1 when count is 0; -1 for a layout outside 1 to 5, a count outside 0 to 256, or a
 * missing source or destination when there is something to copy.
 */
TIFF60VL_API int32_t Convert_8Bit_Palettes(int32_t srcLayout, const uint8_t* src, int32_t dstLayout, uint8_t* dst,
                                           int32_t count);

/** \brief Copies the ColorMap of a palette image's current directory into 256 entries.
 *
 * Each component is the high byte of the 16-bit ColorMap value. A ColorMap of fewer
 * than 256 entries (images of fewer than 8 bits per sample) fills only its own entries;
 * the rest of out is zeroed.
 * \param usedLength receives the used length as Convert_8Bit_Palettes counts it; may be null.
 * \return the number of distinct colours after entry 0 (an entry counts when it differs
 * from its predecessor and from every entry before it); -1 when the directory is not a
 * palette image (photometric 3) with a ColorMap, the layout is outside 1 to 5, or tif
 * or out is null.
 */
TIFF60VL_API int32_t Convert_TIFF_Palette(TIFF* tif, int32_t layout, uint8_t* out, int32_t* usedLength);

TIFF60VL_EXTERN_C_END

/* --- Chart attributes object ------------------------------------------------------ */

#ifdef __cplusplus

/** \brief Describes a chart an application is about to write from its own image.
 *
 * Filled by the application (texts through the setters, numbers directly) and handed in
 * an attribute request, whose header the chart writer builds from it. It must outlive
 * that build: the header builder reads its texts in place.
 */
class TIFF60VL_API TIFFChartAttributes {
 public:
  /** \brief Every text empty, every number at its default. */
  TIFFChartAttributes();
  /** \brief Every text a copy of text (null counts as empty), every number at its default. */
  explicit TIFFChartAttributes(const char* text);
  TIFFChartAttributes(const TIFFChartAttributes&) = default;
  TIFFChartAttributes& operator=(const TIFFChartAttributes&) = default;
  virtual ~TIFFChartAttributes();

  /** \brief Each setter replaces one text with a copy of text (null counts as empty). */
  void SetEditionDate(const char* text);
  void SetExpirationDate(const char* text);
  void SetChartNumber(const char* text);
  void SetScanDate(const char* text);
  void SetChartTitle(const char* text);
  void SetMidLat(const char* text);
  void SetInsetQARPName(const char* text);
  void SetInsetQARPNumber(const char* text);
  void SetStatePlaneSys(const char* text);
  void SetFileName(const char* text);
  void SetStdParallel1(const char* text);
  void SetStdParallel2(const char* text);
  void SetCentralMeridian(const char* text);

  int32_t reserved0 = 0;               /**< \brief no meaning inside the library */
  std::string editionDate;             /**< \brief edition date text */
  std::string expirationDate;          /**< \brief expiration date text */
  std::string chartNumber;             /**< \brief chart number */
  int32_t chartScale = 0;              /**< \brief scale denominator (80000 means 1:80000) */
  float chartAngle = 0.0f;             /**< \brief chart angle */
  std::string scanDate;                /**< \brief scan date text */
  float textAngle = 0.0f;              /**< \brief text angle */
  std::string chartTitle;              /**< \brief chart title */
  int16_t reserved1[3] = {0, 0, 0};    /**< \brief no meaning inside the library */
  int32_t reserved2[4] = {0, 0, 0, 0}; /**< \brief no meaning inside the library */
  int16_t magVarYear = 0;              /**< \brief year of the magnetic variation estimate */
  int32_t numInsets = 0;               /**< \brief number of insets */
  double magVar = 0.0;                 /**< \brief magnetic variation */
  double magVarAnnualChange = 0.0;     /**< \brief annual change of the magnetic variation */
  std::string insetQARPName;           /**< \brief inset name */
  std::string insetQARPNumber;         /**< \brief inset text; its leading number is the inset number */
  int16_t editionNum = 0;              /**< \brief edition number */
  int16_t pixelsPerInch = 0;           /**< \brief scanning resolution */
  int16_t releaseVersionNum = 0;       /**< \brief release version number */
  int16_t altContourRange = 0;         /**< \brief altitude contour range */
  int16_t depthContourRange = 0;       /**< \brief depth contour range */
  int16_t chartType = 0;               /**< \brief chart type code */
  int16_t chartSubType = 0;            /**< \brief chart subtype code */
  int16_t reserved3 = 0;               /**< \brief no meaning inside the library */
  int16_t agency = 0;                  /**< \brief agency code */
  int16_t projection = 0;              /**< \brief projection code (3 also sets up the GeoTIFF attributes) */
  int16_t datum = 0;                   /**< \brief datum code */
  int16_t soundingDatum = 0;           /**< \brief sounding datum code */
  int16_t depthUnits = 0;              /**< \brief depth units code */
  int16_t altUnits = 0;                /**< \brief altitude units code */
  int16_t utmGrid = 0;                 /**< \brief UTM grid zone code */
  int16_t cgDistrict = 0;              /**< \brief coast guard district code */
  std::string midLat;                  /**< \brief mid latitude, as latitude text */
  std::string statePlaneSys;           /**< \brief state plane system */
  std::string fileName;                /**< \brief file name, used when the file has no chart header yet */
  std::string stdParallel1;            /**< \brief first standard parallel, as latitude text */
  std::string stdParallel2;            /**< \brief second standard parallel, as latitude text */
  std::string centralMeridian;         /**< \brief central meridian, as longitude text */
  double geoTIFFProjParam = 0.0;       /**< \brief projection parameter for the GeoTIFF attributes */
  double latDatumShift = 0.0;          /**< \brief latitude datum shift */
  double lonDatumShift = 0.0;          /**< \brief longitude datum shift */
  double phaseShift = 0.0;             /**< \brief phase shift in degrees */
  float latInterval = 0.0f;            /**< \brief latitude grid interval */
  float lonInterval = 0.0f;            /**< \brief longitude grid interval */
  int32_t reserved4 = 9;               /**< \brief no meaning inside the library */
  int32_t reserved5 = 0;               /**< \brief no meaning inside the library */
};

#endif /* __cplusplus */

#endif
