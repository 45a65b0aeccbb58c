/* The chart writer, bitmap savers, the chart attributes object and palette layouts. */
#ifndef TIFF60VL_WRITER_H
#define TIFF60VL_WRITER_H

#include <tiff60vl/export.h>
#include <tiff60vl/georef.h>

#include <stddef.h>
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

/* --- Chart writer ------------------------------------------------------------------ */

/** \brief I/O progress callback of the image writers: the tile (or strip) just written and the percent done;
 *  an answer of 0 stops the write. */
typedef int32_t (*TIFFIOCallbackRoutine)(void* buffer, int32_t percent);
/** \brief Tile callback of the tile writer: (none, minus the tile count) first, then (tile, 1) per tile;
 *  an answer of 1 stops the write. */
typedef int32_t (*TIFFTileCallbackRoutine)(void* buffer, int32_t value);

/** \brief Results of the chart writers. */
enum {
  TIF_WRITE_OK = 0,
  TIF_WRITE_FAILED = -1,
  TIF_WRITE_BAD_ARGUMENTS = -1000,
  TIF_WRITE_BAD_DISPLAY_MODE = -5000,
  TIF_WRITE_STOPPED = -6463
};

/** \brief What TIF_WriteFile writes: eighteen members in their stored order, pointers native. */
typedef struct VLWriteRequest {
  const char* path;        /**< output file path */
  const void* pixels;      /**< bottom-up rows padded to 4 bytes, or none when the pixels come from a source file */
  const uint8_t* palette;  /**< palette entries of a palette image, or none */
  int32_t paletteLayout;   /**< TIFFPaletteSpec 1 to 4 of palette */
  int32_t width;
  int32_t height;
  int32_t tileWidth;       /**< 0 for strips */
  int32_t tileLength;      /**< 0 for strips */
  int32_t samplesPerPixel; /**< 1 or 3 */
  int32_t bitsPerSample;   /**< 1, 4 or 8 */
  int32_t compression;     /**< TIFF compression code */
  int32_t xResolution;     /**< pixels per resolution unit */
  int32_t yResolution;
  int32_t chartScale;      /**< natural scale denominator */
  int32_t referenceUnit;   /**< EPSG unit code: 9001 to 9015 linear, 9101 to 9108 angular */
  int32_t repType;         /**< 1 linear scaled model, 2 sampled reference-point model, 3 reverse projection model */
  int32_t layout;          /**< 1, 3, 5 or 6 tiled, else stripped; 4 takes the source's own scale and tie points */
  void* source;            /**< a source descriptor (first member: its kind), or none */
} VLWriteRequest;

/** \brief Source kind 1: the application's georeference. */
typedef struct VLAppGeorefSource {
  int32_t kind;               /**< 1 */
  const char* copyright;
  const char* chartFileName;  /**< output name without folders */
  int32_t reserved1;          /**< -1 */
  int32_t datum;              /**< chart datum code */
  int32_t reserved2;          /**< 98 */
  int32_t reserved3;          /**< 98 */
  int32_t reserved4;          /**< -1 */
  int32_t projection;         /**< chart projection code */
  int32_t numProjParams;      /**< at most 14 */
  double projParams[14];
  int32_t numRefPoints;
  RefPoint* refPoints;
  TIFFTileCallbackRoutine tileCallback; /**< or none */
} VLAppGeorefSource;

/** \brief Source kinds 2 (re-encoded) and 4 (compressed tiles copied): another open chart TIFF file. */
typedef struct VLChartFileSource {
  int32_t kind;               /**< 2 or 4 */
  const char* copyright;
  void* directory;            /**< the source file's chart record (TIFFChartDirExt) */
  int32_t reserved;           /**< 2 */
  uint8_t* palette;           /**< conversion palette, or none */
  TIFF* file;                 /**< the open source file */
} VLChartFileSource;

/** \brief Source kind 3: a photo description or image metadata file (or a TIFF image) describing the chart. */
typedef struct VLDescriptionSource {
  int32_t kind;                   /**< 3 */
  TIFF* file;                     /**< open file whose chart header slot receives the header built, or none */
  void* reserved;                 /**< not read by the writer */
  const char* sourceImage;        /**< TIFF image whose chart header is taken over, or none */
  int16_t jpegQuality;            /**< JPEG quality of the output */
  const char* paletteFile;        /**< 256 R, G, B byte triplets (a metadata header takes its own palette text) */
  const char* photoDescFile;      /**< photo description file */
  const char* metadataFile;       /**< image metadata file; when set the output is an aerial photo */
  TIFFIOCallbackRoutine progress; /**< or none */
} VLDescriptionSource;

TIFF60VL_EXTERN_C_BEGIN

/** \brief Removes the temporary files of the writes in progress that could not be made without a name.
 *
 * New files are made without a name where the file system allows it (nothing is then left behind
 * whatever stops the process) and otherwise under a temporary name beside the target. This call is
 * async-signal-safe: a SIGINT or SIGTERM handler calls it before the process ends. */
TIFF60VL_API void TIF_DiscardPendingWrites(void);

/** \brief A new file that replaces its target in one step when it is complete (TIF_CreatePendingFile). */
typedef struct VLPendingFile VLPendingFile;

/** \brief Starts a new file that is to replace path: made without a name where the file system allows it,
 *  otherwise under a temporary name beside path that TIF_DiscardPendingWrites removes. Its mode is that of
 *  the file it replaces, else 0666 less the umask. Null with errno set on failure. */
TIFF60VL_API VLPendingFile* TIF_CreatePendingFile(const char* path);
/** \brief The descriptor to write the new file through; it stays the pending file's (never close it). */
TIFF60VL_API int TIF_PendingFileDescriptor(const VLPendingFile* file);
/** \brief Flushes the new file to disk and puts it in its target's place; frees file. 0, or -1 with errno
 *  set (the new file is then gone and the target as it was). */
TIFF60VL_API int TIF_CommitPendingFile(VLPendingFile* file);
/** \brief Drops the new file, leaving its target as it was; frees file (null is allowed). */
TIFF60VL_API void TIF_DiscardPendingFile(VLPendingFile* file);

/**
 * \brief What the re-encoders cannot do with the pixels of an open file's current directory, in words, or null
 * when they can decode and keep them (the text stays valid until the next call on the same thread).
 *
 * Files libtiff opens may hold pixels it cannot decode (a codec it was built without) or decodes into another
 * form than the one stored (old-style JPEG, LogLuv, YCbCr without JPEG), or samples the writer does not lay out
 * (several samples narrower than a byte, widths that are not whole bytes). */
TIFF60VL_API const char* TIF_ReencodeLimitation(TIFF* tif);

/** \brief File form and encoder settings of the calling thread's writes (TIF_SetWriteOptions). All zero: the
 *  writer's defaults, which code every pixel as it always has. */
typedef struct VLWriteOptions {
  int32_t bigTIFF;     /**< VL_BIGTIFF_IF_NEEDED (0), VL_BIGTIFF_YES (1) or VL_BIGTIFF_NO (2) */
  int32_t jpegQuality; /**< JPEG quality 1 to 100; 0 the writer's own (the source chart header's, else 75) */
  int32_t level;       /**< Deflate 1 to 12, ZSTD 1 to 22, LZMA 1 to 9; 0 the codec's default (6, 9, 6) */
  int32_t predictor;   /**< LZW, Deflate, ZSTD: 1 none, 2 horizontal differencing, 3 floating point; 0 none */
} VLWriteOptions;

enum {
  /** BigTIFF when the file may pass 4 GiB: the image passes 4 GiB less 32 MiB uncompressed, or 2 GiB compressed
   *  (a codec can make data it cannot compress larger). */
  VL_BIGTIFF_IF_NEEDED = 0,
  VL_BIGTIFF_YES = 1,
  VL_BIGTIFF_NO = 2
};

/**
 * \brief Sets the file form and encoder settings of the calling thread's writes from now on (TIF_WriteFile,
 * WriteTIFHdr, the savers and re-encoders); null goes back to the defaults.
 *
 * A value out of its range is refused here (TIF_WRITE_BAD_ARGUMENTS, last-error text naming it, nothing
 * changed). A setting that does not suit a write's codec or samples (a level for LZW, a JPEG quality for
 * Deflate, horizontal differencing of 1-bit samples) makes that write fail before anything is written. A
 * re-encode with any setting given codes every tile anew instead of copying tiles that are coded alike.
 * \return 0, or TIF_WRITE_BAD_ARGUMENTS.
 */
TIFF60VL_API int32_t TIF_SetWriteOptions(const VLWriteOptions* options);
/** \brief The calling thread's settings (all zero for the defaults). */
TIFF60VL_API void TIF_GetWriteOptions(VLWriteOptions* options);

/** \brief How the calling thread's TIF_WriteFile (and the savers and re-encoders through it) lays out its file
 *  (TIF_SetWriteLayout). All zero: the one image as written, as always. */
typedef struct VLWriteLayout {
  int32_t layout;     /**< VL_LAYOUT_PLAIN (0), or VL_LAYOUT_COG (1): tiles, overviews, every directory before the
                           image data, the smallest overview's data first, the full resolution's last */
  int32_t overviews;  /**< VL_OVERVIEWS_NONE (0), VL_OVERVIEWS_AUTO (1) or VL_OVERVIEWS_LEVELS (2) */
  int32_t resampling; /**< 0 nearest for a palette chart and average otherwise, 1 nearest, 2 average, 3 mode */
  int32_t levelCount; /**< decimation factors in levels, for VL_OVERVIEWS_LEVELS */
  const uint32_t* levels; /**< each at least 2, increasing; copied by TIF_SetWriteLayout */
} VLWriteLayout;

enum {
  VL_LAYOUT_PLAIN = 0,
  VL_LAYOUT_COG = 1,
  /** None; with VL_LAYOUT_COG as VL_OVERVIEWS_AUTO, but none for an image within one tile or of samples other
   *  than 8 or 16 bits. */
  VL_OVERVIEWS_NONE = 0,
  /** The levels of the re-encoded source when it has reduced-resolution images, else 2, 4, 8, ... until a
   *  level fits in one tile. */
  VL_OVERVIEWS_AUTO = 1,
  VL_OVERVIEWS_LEVELS = 2
};

/**
 * \brief Sets the layout of the calling thread's writes from now on; null goes back to the plain layout.
 *
 * Reduced-resolution images (NewSubfileType 1, the tiling, codec and palette of the image, as buildOverviews
 * makes them) are added to the new file before it takes the output's place, so a failure at any step leaves the
 * previous file of that name as it was. A write the layout cannot hold (a cloud-optimised layout or overviews
 * of an image in strips, overviews of samples other than 8 or 16 bits, a level larger than the image, averaged
 * palette indices) fails before anything is written. A value out of its range is refused here.
 * \return 0, or TIF_WRITE_BAD_ARGUMENTS (last-error text naming the value, nothing changed).
 */
TIFF60VL_API int32_t TIF_SetWriteLayout(const VLWriteLayout* layout);
/** \brief The calling thread's layout (levels point at the thread's own copy, valid until the next set). */
TIFF60VL_API void TIF_GetWriteLayout(VLWriteLayout* layout);

/** \brief Installs the I/O callback of the calling thread's next write (none clears it); returns routine. */
TIFF60VL_API TIFFIOCallbackRoutine SetTIFFIOCallbackRoutine(TIFFIOCallbackRoutine routine);

/**
 * \brief Sets how many threads the image writers use (process-wide); returns the count now in force.
 *
 * Tiles and strips are read, converted and compressed by that many worker threads and written in order
 * by the calling thread; the file is byte for byte the one a single thread writes. 1 writes on the calling
 * thread alone. 0 (or less) goes back to the default: the environment variable TIFF60VL_THREADS, else the
 * value Threads of section [TIFF60VL] in the settings file, else every hardware thread. At most 256.
 * The I/O and tile callbacks are always called on the calling thread, in tile order.
 */
TIFF60VL_API int32_t TIF_SetWriterThreads(int32_t threads);
/** \brief The number of threads the image writers use now (at least 1). */
TIFF60VL_API int32_t TIF_GetWriterThreads(void);

/**
 * \brief Writes one chart TIFF file; mode 1 writes a provisional directory first.
 *
 * The file is made under a temporary name beside the output and renamed over it only when it
 * is complete: a failure leaves no output and any previous file of that name as it was.
 * \return 0; -1 on failure; -6463 when the I/O callback stopped the write; or the system error
 * recorded by the image writers.
 */
TIFF60VL_API int32_t TIF_WriteFile(VLWriteRequest* request, int32_t mode);

/** \brief The open output with every tag set (and, for chart-file and description sources, the chart header
 *  attached), or none. The output is written to request->path directly; TIF_WriteFile is the safe way to write.
 *
 * For a description source whose output extension does not name the chart kind written (.oph oblique photo,
 * .sph aerial photo), request->path is replaced by the path with the right extension; that text stays valid
 * until the next write on the same thread. */
TIFF60VL_API TIFF* WriteTIFHdr(VLWriteRequest* request);

/* --- Saving from bitmaps ------------------------------------------------------------ */

/** \brief The 40-byte header of a packed device-independent bitmap in memory (little-endian). */
typedef struct VLBitmapInfoHeader {
  uint32_t biSize;          /**< 40 */
  int32_t biWidth;
  int32_t biHeight;         /**< positive: rows bottom-up */
  uint16_t biPlanes;        /**< 1 */
  uint16_t biBitCount;      /**< 1, 4, 8 or 24 */
  uint32_t biCompression;   /**< 0: uncompressed */
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;       /**< palette entries (B, G, R, pad) behind the header */
  uint32_t biClrImportant;
} VLBitmapInfoHeader;

/** \brief A reference point of the application (24 bytes). */
typedef struct TAPPL_REFPOINT {
  double lat;
  double lon;
  int32_t y;
  int32_t x;
} TAPPL_REFPOINT;

/** \brief Kinds of reference points; the savers accept and ignore them. */
typedef int32_t REF_PT_TYPE;

/**
 * \brief Writes a packed bitmap (header, palette, bottom-up rows) with the application's georeference.
 *
 * bitmapSize is the size of the bitmap block in bytes: a header, palette or rows reaching beyond it are
 * refused. The I/O callback installed before the call (SetTIFFIOCallbackRoutine) is called after each tile
 * or strip is in the file, in file order on the calling thread, with the percent of them written; an answer
 * of 0 stops the save, which then leaves no file. Like every write, the save clears the callback.
 * \return 0; -1000 for rejected arguments; -6463 when the I/O callback stopped the save; else the recorded
 * system error, or -1.
 */
TIFF60VL_API int32_t TIFLib_Save(const char* pszFilePath, const void* bitmap, size_t bitmapSize, int32_t nProjection,
                                 int32_t nDatum, int32_t nNumProjParams, const double* projParams,
                                 int32_t nRefPoints, REF_PT_TYPE refPointType, const TAPPL_REFPOINT* refPoints,
                                 int32_t nChartScale, int32_t nCompression, int32_t nImageRes, int32_t tileWidth,
                                 int32_t tileHeight, int32_t erefUnit, int32_t erepType, int32_t tiled);

/** \brief Stores the rotation settings for this and every later write of the calling thread, then TIFLib_Save,
 * stripped. */
TIFF60VL_API int32_t TIF_Save(const char* pszFilePath, const void* bitmap, size_t bitmapSize, int32_t nProjection,
                              int32_t nDatum, int32_t nNumProjParams, const double* projParams, int32_t nRefPoints,
                              REF_PT_TYPE refPointType, const TAPPL_REFPOINT* refPoints, int32_t nChartScale,
                              int32_t nCompression, int32_t nImageRes, int32_t erefUnit, int32_t erepType,
                              int32_t rotate, double rotationAngle);

/** \brief TIFLib_Save, tiled. */
TIFF60VL_API int32_t TIF_Save_Tiled(const char* pszFilePath, const void* bitmap, size_t bitmapSize,
                                    int32_t nProjection, int32_t nDatum, int32_t nNumProjParams,
                                    const double* projParams, int32_t nRefPoints, REF_PT_TYPE refPointType,
                                    const TAPPL_REFPOINT* refPoints, int32_t nChartScale, int32_t nCompression,
                                    int32_t nImageRes, int32_t tileWidth, int32_t tileHeight, int32_t erefUnit,
                                    int32_t erepType);

/**
 * \brief Re-encodes a tiled chart TIFF into a new tiled file with the given compression.
 * \return 0; -5000 when the display mode is not 1 or 2; -6463 when the callback stopped the copy;
 * the recorded system error; else -1. A failure leaves no output.
 */
TIFF60VL_API int32_t TIF_SaveCvtJPEG(const char* sourcePath, const char* outputPath, int32_t compression,
                                     TIFFIOCallbackRoutine callback);

/** \brief TIF_SaveCvtJPEG for every tiled chart: a chart without a colour map (24-bit RGB or YCbCr) is read
 * in true colour whatever the display mode, and RGB into JPEG is written as a YCbCr JPEG chart with the
 * source's chart header and GeoTIFF tags. A chart with a colour map is re-encoded by TIF_SaveCvtJPEG (so
 * display mode 1 or 2 is needed for it, -5000 otherwise). Results as TIF_SaveCvtJPEG's. */
TIFF60VL_API int32_t TIF_SaveCvtChart(const char* sourcePath, const char* outputPath, int32_t compression,
                                      TIFFIOCallbackRoutine callback);

/**
 * \brief Re-encodes a tiled 24-bit chart with a ColorMap into an 8-bit palette chart of the same tiles.
 *
 * Each tile goes through the display conversion (nearest colour or error diffusion, as the conversion
 * mode says) against the chart's ColorMap, which becomes the output's. A palette chart is re-encoded as
 * it is. The compression must keep palette indices: JPEG and WebP give -1000 and write nothing.
 * \return as TIF_SaveCvtJPEG.
 */
TIFF60VL_API int32_t TIF_SaveCvtPalette(const char* sourcePath, const char* outputPath, int32_t compression,
                                        TIFFIOCallbackRoutine callback);

TIFF60VL_EXTERN_C_END

#ifdef __cplusplus
namespace vl {

/** \brief Pixels as they lie in a caller's memory, for a write that reads them in place (no copy of the image).
 *
 * Samples of a pixel side by side, pixels of a row side by side, each sample in the machine's byte order; rows
 * rowStride bytes apart (0: packed, width * samples * bits / 8), the first row the top one unless topDown is
 * false. Every row lies within the size bytes from data. */
struct PixelBuffer {
  const void* data = nullptr;
  size_t size = 0;
  uint32_t width = 0, height = 0;
  uint16_t samples = 1;              /**< 1 grey or palette, 2 grey and alpha, 3 RGB, 4 RGB and alpha */
  uint16_t bits = 8;                 /**< 8, 16, 32 or 64 */
  uint16_t format = 1;               /**< SAMPLEFORMAT_UINT (1), _INT (2) or _IEEEFP (3: 32 or 64 bits) */
  ptrdiff_t rowStride = 0;
  bool topDown = true;
  /** \brief Bytes of one row's pixels. */
  size_t rowBytes() const { return static_cast<size_t>(width) * samples * (bits / 8u); }
  /** \brief Whether a chart header can describe the image: 8-bit palette indices or 8-bit RGB. */
  bool chartLayout() const { return format == 1 && bits == 8 && (samples == 1 || samples == 3); }
};

/** \brief Of the calling thread's last write: what its layout left out that the user would expect, such as the
 * overviews of a cloud-optimised file whose samples no level is made of; empty when nothing was left out. */
TIFF60VL_API std::string lastLayoutNote();

}  // namespace vl
#endif

#ifdef __cplusplus
static_assert(sizeof(VLBitmapInfoHeader) == 40, "VLBitmapInfoHeader layout");
static_assert(sizeof(TAPPL_REFPOINT) == 24, "TAPPL_REFPOINT layout");
#endif


#endif
