/* Chart header builders: the dispatcher, QAR records and import, other chart sources. */
#ifndef TIFF60VL_IMPORT_H
#define TIFF60VL_IMPORT_H

#include <tiff60vl/export.h>
#include <tiff60vl/header.h>

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#include <array>
#include <string>
#endif

/* ==== Header setup and source formats ======================================================
 * SetupVelmoraHeader builds a chart header from another chart source. The source pointer's
 * form depends on the format: a VLHeaderWrapper for the attribute request (0x8002) and the
 * formats 7 to 10 (Size receives the header's size; Aux and Input[] name the source objects),
 * the NVX request record for format 1, a VLRmlRequest for 3 to 5, a VLBitmapPaletteRecord for
 * the header-info-only request (-1). */

/** \brief Source formats of chart headers, also stored in every header's source-format field. */
typedef enum SRC_CHRT_HDR_FMT {
  HDR_INFO_ONLY_REQUEST = -1,   /**< request code: header info and palette only (builds format 12) */
  SRC_UNSPECIFIED = 0,          /**< "Unspecified Format" */
  SRC_NVX = 1,                  /**< "NVX Header" */
  SRC_VELMORA_GEOTIFF = 2,      /**< "Velmora GeoTIFF" */
  SRC_TRUCHART = 3,             /**< "Truchart Header" */
  SRC_RML = 4,                  /**< "RML Header" */
  SRC_PCX = 5,                  /**< "PCX Header" */
  SRC_GENERIC_TIFF = 6,         /**< "Generic (NOT-Geo) TIFF" */
  SRC_GENERIC_GEOTIFF = 7,      /**< "Generic GeoTIFF" */
  SRC_OBLIQUE_PHOTO = 8,        /**< "Velmora Oblique Photo (TIFF)" */
  SRC_GROUND_PHOTO = 9,         /**< "Velmora Ground Photo (TIFF)" */
  SRC_AERIAL_PHOTO = 10,        /**< "Velmora Aerial (GeoTIFF) Photo" */
  SRC_AERONAUTICAL = 11,        /**< "Velmora Aeronautical GeoTIFF" */
  SRC_HDR_INFO_ONLY = 12,       /**< "Velmora GeoTIFF HdrInfo Only" */
  SRC_TOPO_MAP = 13,            /**< "Velmora TopoMap" */
  SRC_NVX_GRAPHIC = 15,         /**< "NVX Graphic Header" */
  SRC_NVX_PATCHFILE = 16,       /**< "NVX PatchFile Header" */
  ATTRIBUTE_REQUEST = 0x8002    /**< request code: build from a TIFFChartAttributes object at write time */
} SRC_CHRT_HDR_FMT;

/** \brief Request of the RML/PCX builder (formats 3 to 5). */
typedef struct VLRmlRequest {
  const uint8_t* Record;   /**< the raw header record of the RML or PCX chart file */
  size_t RecordSize;       /**< its size in bytes; a record shorter than the layout is refused */
  const char* FileName;    /**< path or name of the chart file, or null */
  int32_t Format;          /**< 4 (RML) or 5 (PCX); 3 is refused */
} VLRmlRequest;

/** \brief Record of the header-info-only request: the shape of a bitmap information header. */
typedef struct VLBitmapPaletteRecord {
  uint32_t ColorTableOffset; /**< bytes from the record's start to its colour table (R, G, B, flag entries) */
  int32_t Width;
  int32_t Height;
  uint16_t Planes;
  uint16_t BitCount;
  uint32_t Compression;
  uint32_t SizeImage;
  int32_t ChartScale;        /**< the horizontal pixels-per-metre member */
  int32_t YPelsPerMeter;
  uint32_t ColorsUsed;
  uint32_t ColorsImportant;
} VLBitmapPaletteRecord;

TIFF60VL_EXTERN_C_BEGIN

/** \brief Builds a chart header from a source of the given format; the caller frees it with
 *  FreeVelmoraHeaderMem. Null when no header could be built; all bits set for a malformed request. */
TIFF60VL_API void* SetupVelmoraHeader(void* source, int format);
/** \brief Source format named by a file's extension (.aer, .sph, .oph, .gph, .tif, .thd, any case); 0 otherwise. */
TIFF60VL_API SRC_CHRT_HDR_FMT GetFileTypeFromName(const char* fileName);
/** \brief 1 when headers of the format carry navigation boundaries, else 0. */
TIFF60VL_API int TIF_Need_NavBounds(SRC_CHRT_HDR_FMT format);
/** \brief 1 when headers of the format carry reference points, else 0. */
TIFF60VL_API int TIF_Need_RefPts(SRC_CHRT_HDR_FMT format);
/** \brief Builds nothing; returns 0. */
TIFF60VL_API int SetupNOAAHeader(void);
/** \brief The midpoint of two values. */
TIFF60VL_API double MidValue(double a, double b);
/** \brief Keyword code (0 to 81) of the first length characters of token, without regard to case; -1 when none. */
TIFF60VL_API int32_t LookupHeaderKeyword(const char* token, int32_t length);

TIFF60VL_EXTERN_C_END

#ifdef __cplusplus
/** \brief Splits a path into the name (up to the first '.') and the extension (after it) of its file part;
 *  the file part's length, or 0 (outputs unchanged) for an empty path. */
TIFF60VL_API int ParseFileName(std::string& path, std::string& name, std::string& extension);
/** \brief ParseFileName into caller buffers, each able to hold the file part and its NUL. */
TIFF60VL_API int ParseFileName2(std::string& path, char* name, char* extension);
/** \brief A text padded into a field of size bytes ('0'-filled, filler copies behind the NUL, last byte NUL)
 *  when it is shorter or allocated is 1 on entry; free such a block with FreeVelmoraHeaderMem. */
TIFF60VL_API char* PadStringField(const char* text, int32_t length, int32_t& size, const char* filler,
                                  int32_t& allocated);

class CMappedFile;

/** \brief Source of the photo builder (formats 8, 9), named by a VLHeaderWrapper's Aux. */
struct VLPhotoSource {
  CMappedFile* Description;   /**< the photo description file, mapped */
  const char* PhotoFileName;  /**< path or name of the photo's image file */
};

/** \brief Source of the metadata builder (format 10), named by a VLHeaderWrapper's Aux. */
struct VLMetadataSource {
  CMappedFile* Metadata;      /**< the DOQ keyword header, mapped */
  const char* PaletteFile;    /**< palette file: one "R G B" line per colour */
  const char* ImageFileName;  /**< path or name of the photo's image file */
  const char* ProductTitle;   /**< the product title (for instance the image description), or null */
};

/** \brief The texts of a header being built, one slot per text field. */
enum VLHeaderStringField : int32_t {
  VLS_ChartName = 0, VLS_ChartNumber = 1, VLS_InsetQARPName = 2, VLS_FileName = 3, VLS_FileExt = 4,
  VLS_Reserved5 = 5, VLS_EditionDate = 6, VLS_ExpirationDate = 7, VLS_ScanDate = 8, VLS_StatePlane = 9,
  VLS_AgencyName = 10, VLS_Vendor = 11, VLS_DepthUnitName = 12, VLS_AltUnitName = 13, VLS_DatumName = 14,
  VLS_DatumShortName = 15, VLS_ProjectionName = 16, VLS_InsetString = 17, VLS_PhotoText18 = 18,
  VLS_PhotoText19 = 19, VLS_PhotoText20 = 20, VLS_Edition = 21, VLS_NoSlot22 = 22, VLS_Reserved23 = 23,
  VLS_Reserved24 = 24, VLS_Reserved25 = 25, VLS_LastChangeDate = 26, VLS_ClearedDate = 27, VLS_BaseDate = 28,
  VLS_CDRegion = 29, VLS_PatchInstaller = 30, VLS_NoSlot31 = 31, VLS_NoSlot32 = 32, VLS_Manufacturer = 33,
  VLS_Reserved34 = 34, VLS_Reserved35 = 35, VLS_Reserved36 = 36, VLS_Reserved37 = 37, VLS_UpdateText = 38,
  VLS_Count = 39
};

/** \brief Collects a header's texts while it is built. Slots point at the callers' texts, which must stay
 *  alive until written; sizes are the length plus NUL rounded up to even. Indices 22, 31, 32 have no slot. */
class TIFF60VL_API HeaderStringSet {
 public:
  HeaderStringSet();
  /** \brief Sets a C string (null is the empty text); the padded size, 0 for an index without a slot. */
  uint32_t Set(int32_t index, const char* text);
  /** \brief Sets a string object's characters (an empty object is the empty text). */
  uint32_t Set(int32_t index, const std::string& text);
  /** \brief Refused: the slot would point into a temporary. */
  uint32_t Set(int32_t index, std::string&& text) = delete;
  /** \brief Sets a character array; trailing blanks and NULs are not counted unless all are such. */
  uint32_t SetChars(int32_t index, const char* chars, int32_t count);
  /** \brief Padded size of one slot. */
  uint32_t Size(int32_t index) const;
  /** \brief Sum of the padded sizes of all slots. */
  uint32_t TotalSize() const;
  /** \brief Copies a slot's text NUL-filled to its padded size; destination + padded size (unchanged when unset). */
  char* Write(int32_t index, char* destination) const;
  /** \brief Every slot set to the empty text; returns the number of slots (36). */
  int32_t ClearAll();
  /** \brief 1 when index has a slot. */
  static int32_t HasSlot(int32_t index);

 private:
  struct HeaderStringSlot {
    const char* text = nullptr;
    uint32_t length = 0;
    uint32_t padded = 0;
    int32_t isCharArray = 0;
  };
  std::array<HeaderStringSlot, VLS_Count> m_slots;
  char m_empty[2] = {0, 0};
};
#endif

TIFF60VL_EXTERN_C_BEGIN

/** \brief Releases the chart-correction table and what goes with it; the number of entries freed. */
TIFF60VL_API int32_t ReleaseCorrectionResources(void);

TIFF60VL_EXTERN_C_END

/* ==== QAR records ==========================================================================
 * A parsed QAR text header. Its layout is the parsing library's own: read it through
 * CQarRecParse and the QAR_ functions below, never by offset. */

/** \brief A parsed QAR text header record (opaque). */
typedef struct _QARHeaderRec _QARHeaderRec;

/** \brief Record types of a parsed QAR header, the numbers the accessors take. */
typedef enum QARRecType {
  QAR_RT_Panel = 0,   /**< chart panels (list) */
  QAR_RT_Update = 1,  /**< update kind and identifier */
  QAR_RT_Image = 2,   /**< raster image: QAR name, inset, width, height, resolution */
  QAR_RT_Comment = 3, /**< free comment of the file's writer (kept, not served) */
  QAR_RT_Title = 4,   /**< chart name and number */
  QAR_RT_Producer = 5,
  QAR_RT_SourceVersion = 6, /**< a double */
  QAR_RT_ChartLink = 7,
  QAR_RT_Restricted = 8, /**< presence only */
  QAR_RT_Privileges = 9,
  QAR_RT_BoundaryPoint = 10, /**< navigation boundary (list) */
  QAR_RT_RefPoint = 11,      /**< reference points (list) */
  QAR_RT_Residual = 12,      /**< their residuals (list) */
  QAR_RT_Geometry = 13,
  QAR_RT_Projection = 14,
  QAR_RT_Edition = 15,
  QAR_RT_RowsPerBlock = 16,
  QAR_RT_Compression = 17,
  QAR_RT_PaletteGrey = 18,
  QAR_RT_PaletteDefault = 19,
  QAR_RT_PaletteDay = 20,
  QAR_RT_PaletteDusk = 21,
  QAR_RT_PaletteNightRed = 22,
  QAR_RT_PaletteNight = 23,
  QAR_RT_PalettePrintColour = 24,
  QAR_RT_PalettePrintGrey = 25,
  QAR_RT_DatumShift = 26,
  QAR_RT_PhaseShift = 27,
  QAR_RT_MagneticVariation = 28,
  QAR_RT_ChangedRectangle = 33, /**< changed rectangles of an update (list) */
  QAR_RT_Vendor = 34,
  QAR_RT_Copyright = 35,
  QAR_RT_Distributor = 36,
  QAR_RT_Licence = 37,
  QAR_RT_RasterOrigin = 38,
  QAR_RT_SourceChart = 39,
  QAR_RT_UpdateNumber = 40,
  QAR_RT_AppliesToRelease = 41,
  QAR_RT_AppliesToVersion = 42,
  QAR_RT_UpdateTotal = 43,
  QAR_RT_LastChange = 44,
  QAR_RT_AgencyRecord = 45, /**< agency correction records (list) */
  QAR_RT_AreaChange = 46,   /**< (list) */
  QAR_RT_NoticeText = 47,   /**< (list) */
  QAR_RT_Discrepancy = 48,  /**< (list) */
  QAR_RT_EditionInfo = 49,
  QAR_RT_Patch = 50,
  QAR_RT_Inset = 51, /**< inset names (list); its value is their number */
  QAR_RT_CoastGuard = 52,
  QAR_RT_AgencyName = 53,
  QAR_RT_Notice = 54, /**< notes and links (list) */
  QAR_RT_PatchCounts = 55,
  QAR_RT_ChangedBlockCount = 56,
  QAR_RT_PatchPolicy = 57,
  QAR_RT_UpdateText = 58,
  QAR_RT_Region = 59, /**< coast guard regions (list) */
  QAR_RT_OriginShift = 60,
  QAR_RT_EncryptionKey = 61,
  QAR_RT_ChartId = 62,
  QAR_RT_Status = 63 /**< the record's status word */
} QARRecType;

/** \brief Field numbers of the accessors. A number names different values in different
 *  record types (the comment gives the first); the accessor tables decide. */
typedef enum QARFieldType {
  QAR_F_Name = 0,   /**< also the image width and the first raster-origin word */
  QAR_F_Number = 1, /**< also the image height and a notice's QARP name */
  QAR_F_Resolution = 2,
  QAR_F_MetresPerPixelX = 3,
  QAR_F_MetresPerPixelY = 4,
  QAR_F_Remarks = 5,
  QAR_F_Scale = 6, /**< also the edition date */
  QAR_F_Unused7 = 7,
  QAR_F_Privileges = 8,
  QAR_F_StatePlane = 9,  /**< also the text angle */
  QAR_F_ChartAngle = 10, /**< also the agency name */
  QAR_F_ProjParam1 = 11, /**< also the vendor text */
  QAR_F_ProjParam2 = 12, /**< also the depth unit name */
  QAR_F_ProjParam3 = 13,
  QAR_F_ProjParam4 = 14,     /**< also the datum text */
  QAR_F_DatumText = 15,      /**< also the grid interval */
  QAR_F_ProjectionName = 16, /**< also the grid interval */
  QAR_F_QarFile = 17,        /**< also the datum code */
  QAR_F_ProjectionCode = 18,
  QAR_F_LatShift = 19,
  QAR_F_LonShift = 20,
  QAR_F_Edition = 21, /**< also the ellipse code */
  QAR_F_VerticalDatum = 22,
  QAR_F_SoundingDatum = 23, /**< also the sounding unit text */
  QAR_F_GridCode = 24,
  QAR_F_Kind = 25,      /**< also the reference mode */
  QAR_F_Lat = 26,       /**< also the last change date */
  QAR_F_Lon = 27,       /**< also the clearance date */
  QAR_F_BaseMajor = 28, /**< also the base edition date */
  QAR_F_BaseMinor = 29,
  QAR_F_Installer = 30, /**< also the patched tile count */
  QAR_F_PatchTool = 31, /**< also the patch rectangle count */
  QAR_F_PatchDate = 32, /**< also the patch byte count */
  QAR_F_OriginX = 33,
  QAR_F_OriginY = 34,      /**< also a notice's ID */
  QAR_F_Variation = 35,    /**< also a notice's QARP file */
  QAR_F_AnnualChange = 36, /**< also a notice's description */
  QAR_F_Category = 37,
  QAR_F_UpdateText = 38,
  QAR_F_ParamName1 = 39,
  QAR_F_ParamName2 = 40,
  QAR_F_ParamName3 = 41,
  QAR_F_ParamName4 = 42,
  QAR_F_Unused43 = 43,
  QAR_F_Unused44 = 44,
  QAR_F_Linked = 45,
  QAR_F_LinkDate = 46,
  QAR_F_UpdateKind = 47,
  QAR_F_UpdateId = 48
} QARFieldType;

/** \brief Parts of an update record (QAR_GetUpdatePart). */
#define QAR_PART_ADD 0
#define QAR_PART_DELETE 1
#define QAR_PART_REVISE 2

/** \brief Codes of the record block pool; -1 names no cell. */
#define QAR_POOL_NONE (-1)
#define QAR_POOL_TEMP 16

TIFF60VL_EXTERN_C_BEGIN

/** \brief A new, empty record block (free with QAR_FreeRecord); null when out of memory. */
TIFF60VL_API _QARHeaderRec* QAR_NewRecord(void);
/** \brief Frees a block from QAR_NewRecord; null is ignored. */
TIFF60VL_API void QAR_FreeRecord(_QARHeaderRec* record);
/** \brief Fills the block from a QAR text header of size bytes; 0, or a parsing status
 *  (-1 to -5, -10) whose line QAR_GetRecordStatus gives. */
TIFF60VL_API int32_t QAR_ParseHeaderText(_QARHeaderRec* record, const char* text, size_t size);
/** \brief Fills the block from a QAR text header file; -6 when it cannot be read. */
TIFF60VL_API int32_t QAR_ParseHeaderFile(_QARHeaderRec* record, const char* path);
/** \brief The record's status word, and the line of a parsing failure (0 for none) in *line. */
TIFF60VL_API int32_t QAR_GetRecordStatus(const _QARHeaderRec* record, int32_t* line);
/** \brief Level (1 chart, 2 raster) and kind (1 base, 2 update) of a parsed record; 0 for null. */
TIFF60VL_API int32_t QAR_GetRecordLevel(const _QARHeaderRec* record, int32_t* kind);
/** \brief A part of an update record (QAR_PART_...), null when the update has none. */
TIFF60VL_API _QARHeaderRec* QAR_GetUpdatePart(const _QARHeaderRec* record, int32_t part);
/** \brief The text of a QAR parsing status (the same table as GetQARStatusMsg). */
TIFF60VL_API const char* QAR_StatusText(int32_t status);

/** \brief The NVX request record of source format 1 (SetupVelmoraHeader, SetupVLHeaderFromNVX).
 *  Version 3 imports a chart (and an update on top of it) from parsed QAR records; version 2 builds a
 *  header from records the caller has already merged (Chart and Raster; no update, no index tables). */
typedef struct VLNvxRequest {
  int32_t Version;                /**< 3 or 2 */
  _QARHeaderRec* Chart;           /**< chart-level record, or null when Existing stands in for it */
  _QARHeaderRec* ChartUpdate;     /**< chart-level update record, or null */
  _QARHeaderRec* Raster;          /**< raster-level record (required) */
  _QARHeaderRec* RasterUpdate;    /**< raster-level update record, or null */
  VelmoraPrivHeaders* Existing;   /**< an existing version-3 header, or null */
  const char* FileName;           /**< the chart's file name (path), or null */
  int32_t Size;                   /**< receives the size of the returned header */
  int32_t IndexFlag;              /**< 1: build the row-block or changed-block index and the update records */
} VLNvxRequest;

/** \brief Status of a request whose update records were not merged although the base chart was built: the
 *  base chart's edition takes no update (it is itself an update), or only one of the two update records was
 *  given. The base chart's header is returned. (An update that does not fit its base chart gives -7.) */
#define QAR_STATUS_UPDATE_NOT_APPLIED (-12)

/** \brief Builds a version-3 header from an NVX request (a VLNvxRequest); null on failure, with the
 *  reason in GetQARParsingStatus. When update records were given and not merged, the base chart's header is
 *  returned with status -7 or QAR_STATUS_UPDATE_NOT_APPLIED. Free the header with FreeVelmoraHeaderMem. */
TIFF60VL_API void* SetupVLHeaderFromNVX(void* request);

/** \brief The last QAR parsing status (0 or negative). */
TIFF60VL_API int32_t GetQARParsingStatus(void);
/** \brief The text of the last QAR parsing status, in a shared 200-byte buffer. */
TIFF60VL_API const char* GetQARStatusMsg(void);

/** \brief QAR tile width (default 320). */
TIFF60VL_API int32_t GetNVXTileWidth(void);
/** \brief QAR tile height (default 240). */
TIFF60VL_API int32_t GetNVXTileHeight(void);
/** \brief Sets the QAR tile width; returns the previous value. */
TIFF60VL_API int32_t SetNVXTileWidth(int32_t width);
/** \brief Sets the QAR tile height; returns the previous value. */
TIFF60VL_API int32_t SetNVXTileHeight(int32_t height);
/** \brief Sets the QAR flags word handed to the update merge; returns the previous value. */
TIFF60VL_API int32_t SetQarFlags(int32_t flags);

/** \brief Stores size as the DIB bits per pixel of a version-3 header and of its base header;
 *  size, or -1 for another header or a size below 1. */
TIFF60VL_API int32_t TIF_SetPixelSizes(VelmoraPrivHeaders* header, int32_t size);
/** \brief The base header of a version-3 header, the header itself without one; null otherwise. */
TIFF60VL_API VelmoraPrivHeaders* SDKN_GetBaseHdr(VelmoraPrivHeaders* header);
/** \brief The header itself when its display version is set, else SDKN_GetBaseHdr. */
TIFF60VL_API VelmoraPrivHeaders* SDKN_GetAppropriateHdr(VelmoraPrivHeaders* header);
/** \brief The row-block index table of the base header; null when it has none. */
TIFF60VL_API uint32_t* SDKN_GetStripPtrs(VelmoraPrivHeaders* header);
/** \brief The header's own index table when it has a base header of its own; else null. */
TIFF60VL_API uint32_t* SDKN_GetPatchPtrs(VelmoraPrivHeaders* header);

/** \brief Closes the source a block still holds open; 1 when there was one, else 0. */
TIFF60VL_API int32_t SDKN_QAR_Close(_QARHeaderRec* block);
/** \brief Adopts block into pool cell code unless it already holds it; 1 when adopted. */
TIFF60VL_API int32_t SDKN_CheckReassigned_QAR_HeaderMem(int32_t code, _QARHeaderRec* block);
/** \brief Closes a block and empties it for reuse (held in cell code) or frees it; 1, 0 for a bad code. */
TIFF60VL_API int32_t SDKN_Clear_QAR_HeaderMem(int32_t code, _QARHeaderRec* block);
/** \brief Frees the block of a pool cell and marks the cell not reusable. */
TIFF60VL_API void SDKN_Release_QAR_HeaderMem(int32_t code);
/** \brief Exchanges the blocks of cell code (1, 2, 4 or 8) and the temporary cell, then clears the temporary one. */
TIFF60VL_API int32_t SDKN_Swap_QAR_TmpHeaderMem(int32_t code);
/** \brief Closes and clears up to four blocks with their pool codes; returns 1. */
TIFF60VL_API int32_t SDKN_QAR_BailOut(_QARHeaderRec* block1, int32_t code1, _QARHeaderRec* block2, int32_t code2,
                                      _QARHeaderRec* block3, int32_t code3, _QARHeaderRec* block4, int32_t code4);

TIFF60VL_EXTERN_C_END

#ifdef __cplusplus
/** \brief A block from pool cell code (1, 2, 4, 8, 16 or 32), or a fresh block outside the
 *  pool with code set to -1 when the cell is busy; null (code -1) for another code. */
TIFF60VL_API _QARHeaderRec* SDKN_Get_QAR_HeaderMem(int32_t& code);
/** \brief Palette which (0 to 7) of the appropriate header and its entry count; null and 0 when absent. */
TIFF60VL_API unsigned char* SDKN_GetPalette(VelmoraPrivHeaders* header, int32_t which, int32_t& count);

/** \brief The NAD27 filter on a QAR chart: for the code NASC, checks it against the raster
 *  record's navigation boundary (with its phase shift) and may replace it (see FilterNAD27).
 *  Any other code: changed 0, result 1. */
TIFF60VL_API int32_t FilterNAD27ForQAR(uint32_t& datumCode, const _QARHeaderRec* raster, int32_t& changed);
/** \brief The old datum shift of a chart from the shift file "NVXDatum.dat" in the chart folder
 *  (which 0 latitude, 1 longitude, in seconds); 1 when shift was set. */
TIFF60VL_API int32_t FilterForOldDatumShifts(const char* chartName, _QARHeaderRec* record, double& shift,
                                             int32_t which);

/** \brief Reads single values out of parsed QAR records. */
class TIFF60VL_API CQarRecParse {
 public:
  CQarRecParse();
  ~CQarRecParse();
  CQarRecParse(const CQarRecParse&) = delete;
  CQarRecParse& operator=(const CQarRecParse&) = delete;

  /** \brief The text of a field (element index of list types) and its length; null and 0 when absent. */
  const char* GetASCIIData(const _QARHeaderRec* record, QARRecType type, QARFieldType field, int32_t& length,
                           int32_t index);
  /** \brief A 32-bit value (types 2 to 63); 1, or 0 with the value at -1. */
  int32_t GetBinaryVal(const _QARHeaderRec* record, QARRecType type, QARFieldType field, uint32_t& value,
                       int32_t index);
  /** \brief A double (types 6 to 28); 1, or 0 with the value at -1e-48, the "no value" mark. */
  int32_t GetRealVal(const _QARHeaderRec* record, QARRecType type, QARFieldType field, double& value, int32_t index);
  /** \brief Non-empty elements of a list type and the index of the last (-1 when none); palettes count one more. */
  int32_t GetRecordCount(const _QARHeaderRec* record, QARRecType type, int32_t& lastIndex);
  /** \brief The count of types 10 to 12 times 32 (their size as RefPoint arrays); 0 for other types. */
  int32_t GetRecordBytes(const _QARHeaderRec* record, QARRecType type);
  /** \brief 1 when any of the update's three parts has records of the type, else 0. */
  int32_t IsTypeInUpdateParts(const _QARHeaderRec* record, QARRecType type);
  /** \brief The highest colour index in use plus one; 0 without colour-use records. */
  int32_t GetHighestColourIndex(const _QARHeaderRec* record);
  /** \brief Number of a panel kind text (INSET 2, BASE 1, ... ; 0 for any other). */
  static int32_t GetChartKind(const char* kindText);

 private:
  char* buffer_;
  int32_t bufferSize_;
  int32_t spare_;
};
#endif

#endif
