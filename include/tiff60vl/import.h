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

/** \brief Releases the chart-correction table and what goes with it; returns 1. */
TIFF60VL_API int32_t ReleaseCorrectionResources(void);

TIFF60VL_EXTERN_C_END

#endif
