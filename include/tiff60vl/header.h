/* The chart header record: layouts, field access, stored form, update records, dumps and tile geometry. */
#ifndef TIFF60VL_HEADER_H
#define TIFF60VL_HEADER_H

#include <tiff60vl/export.h>

#include <stdint.h>

/* Provisional record types until the record layouts are merged in. */
typedef union VelmoraPrivHeaders VelmoraPrivHeaders;
typedef struct MVersionInfo {
  int16_t version;
  int16_t minor;
} MVersionInfo;
typedef struct ImageHeader3 PrivateExtendedHeader3;

/* ---- Field access by number ---------------------------------------------------------------- */

/** \brief Numbers of the chart header fields, the same in both record versions. */
typedef enum VLField {
  VLF_Version = 0,
  VLF_VersionMinor = 1,
  VLF_SrcFmt = 2,
  VLF_Width = 3,
  VLF_Height = 4,
  VLF_TileWidth = 5,
  VLF_TileHeight = 6,
  VLF_ChartScale = 7,
  VLF_ResX = 8,
  VLF_ResY = 9,
  VLF_AreaResX = 10,
  VLF_AreaResY = 11,
  VLF_MaxColors = 12,
  VLF_ActualColors = 13,
  VLF_Palette = 14,
  VLF_PaletteDAY = 15,
  VLF_PaletteDSK = 16,
  VLF_PaletteNGT = 17,
  VLF_PaletteNGR = 18,
  VLF_PalettePRG = 19,
  VLF_PalettePRC = 20,
  VLF_PaletteGRY = 21,
  VLF_Compression = 22,
  VLF_DepthUnit = 23,
  VLF_DepthUnitName = 24,
  VLF_AltUnit = 25,
  VLF_AltUnitName = 26,
  VLF_DepthContourRange = 27,
  VLF_AltContourRange = 28,
  VLF_ChartType = 29,
  VLF_SubType = 30,
  VLF_ChartDataLink = 31,
  VLF_ImageFormat = 32,
  VLF_Datum = 33,
  VLF_DatumName = 34,
  VLF_DatumShortName = 35,
  VLF_SoundingDatum = 36,
  VLF_VerticalDatumCode = 37,
  VLF_Projection = 38,
  VLF_ProjectionName = 39,
  VLF_EllipseCode = 40,
  VLF_UTMGrid = 41,
  VLF_PrimaryParallel = 42,
  VLF_SecondParallel = 43,
  VLF_MidLat = 44,
  VLF_CentralMeridian = 45,
  VLF_ProjParam1 = 46,
  VLF_ProjParam2 = 47,
  VLF_ProjParam3 = 48,
  VLF_ProjParam4 = 49,
  VLF_ProjParam5 = 50,
  VLF_ProjParam6 = 51,
  VLF_StatePlane = 52,
  VLF_StatePlaneCode = 53,
  VLF_MagVar = 54,
  VLF_DeclByYear = 55,
  VLF_YrEst = 56,
  VLF_NumNavBoundaries = 57,
  VLF_NavBoundaries = 58,
  VLF_LatInterval = 59,
  VLF_LonInterval = 60,
  VLF_PhaseShift = 61,
  VLF_LatDatumShift = 62,
  VLF_LonDatumShift = 63,
  VLF_OriginShift = 64,
  VLF_OriginShiftX = 65,
  VLF_OriginShiftY = 66,
  VLF_ChartName = 67,
  VLF_ChartNumber = 68,
  VLF_InsetQARPName = 69,
  VLF_InsetNum = 70,
  VLF_InsetString = 71,
  VLF_NumInsets = 72,
  VLF_FileName = 73,
  VLF_FileExt = 74,
  VLF_Edition = 75,
  VLF_EditionDate = 76,
  VLF_LastChangeDate = 77,
  VLF_ClearedDate = 78,
  VLF_BaseDate = 79,
  VLF_ExpirationDate = 80,
  VLF_ScanDate = 81,
  VLF_EditionNum = 82,
  VLF_BaseVersion = 83,
  VLF_BaseVersionMajor = 84,
  VLF_BaseVersionMinor = 85,
  VLF_UpdateVersion = 86,
  VLF_UpdateVersionMajor = 87,
  VLF_UpdateVersionMinor = 88,
  VLF_BaseHeader = 89,
  VLF_ReleaseVersionNum = 90,
  VLF_Agency = 91,
  VLF_AgencyName = 92,
  VLF_Vendor = 93,
  VLF_CGDistrict = 94,
  VLF_CDRegion = 95,
  VLF_ChartAngle = 96,
  VLF_TextAngle = 97,
  VLF_SrcVersion = 98,
  VLF_RefMode = 99,
  VLF_SrcFileVersion = 100,
  VLF_SrcFileVersionMajor = 101,
  VLF_SrcFileVersionMinor = 102,
  VLF_UpdateText = 103,
  VLF_PatchInstaller = 104,
  VLF_Manufacturer = 105,
  VLF_EncryptKey = 106,
  VLF_Privileges = 107,
  VLF_AgencyMgr = 108,
  VLF_AgencyCount = 109,
  VLF_AgencyList = 110,
  VLF_AREMgr = 111,
  VLF_ARECount = 112,
  VLF_AREList = 113,
  VLF_NOTMgr = 114,
  VLF_NOTCount = 115,
  VLF_NOTList = 116,
  VLF_SpareMgr = 117,
  VLF_SpareCount = 118,
  VLF_SpareList = 119,
  VLF_NOTEMgr = 120,
  VLF_NOTECount = 121,
  VLF_NOTEList = 122,
  VLF_LINKMgr = 123,
  VLF_LINKCount = 124,
  VLF_LINKList = 125,
  VLF_PatchRectMgr = 126,
  VLF_PatchRectCount = 127,
  VLF_PatchRectList = 128,
  VLF_PhotoPart = 129,
  VLF_PhotoRefPoints = 130,
  VLF_Unplaced131 = 131,
  VLF_PatchPolicy = 132,
  VLF_PatchdTileMgr = 133,
  VLF_PatchdTileCount = 134,
  VLF_PatchdTileMap = 135,
  VLF_PatchdTileArraySlots = 136,
  VLF_PatchdTileList = 137,
  VLF_ChartInfoCacheMgr = 138,
  VLF_ChartInfoCacheCount = 139,
  VLF_ChartInfoCacheList = 140,
  VLF_DatumIndex = 141,
  VLF_StaticHdSize = 142,
  VLF_PatchdHdSize = 143,
  VLF_PatchdHdOff = 144,
  VLF_WhiteValIndex = 145,
  VLF_JPEGQuality = 146,
  VLF_DIBbits = 147,
  VLF_DIBBounding = 148,
  VLF_Reserved149 = 149,
  VLF_Reserved150 = 150,
  VLF_DisplayVersion = 151,
  VLF_StripPatchTable = 152,
  VLF_GeoStruct = 153,
  VLF_NumRefPoints = 154,
  VLF_NumResiduals = 155,
  VLF_RefPoints = 156,
  VLF_Residuals = 157,
  VLF_Unplaced158 = 158,
  VLF_Unplaced159 = 159,
  VLF_Unplaced160 = 160,
  VLF_Unplaced161 = 161,
  VLF_Unplaced162 = 162,
  VLF_ExtendedInfo = 163,
  VLF_XKind = 164,
  VLF_XSize = 165,
  VLF_XColorCvtTableFile = 166,
  VLF_XBlock1 = 167,
  VLF_XBlock2 = 168,
  VLF_XBlock3 = 169,
  VLF_XBlock4 = 170,
  VLF_XFeatureName = 171,
  VLF_XPhotographer = 172,
  VLF_XCaption = 173,
  VLF_XPhotoYear = 174,
  VLF_XFilmType = 175,
  VLF_XNumFeatureTypes = 176,
  VLF_XFeatureTypes = 177,
  VLF_XPhotoLast = 178,
  VLF_PaletteEntryCount = 179,
} VLField;

/** \brief Type codes of GetVLHeaderFieldType: 1 to 12 are the TIFF data types, 13 to 15 the header's own. */
enum {
  VLFT_BYTE = 1,
  VLFT_ASCII = 2,
  VLFT_SHORT = 3,
  VLFT_LONG = 4,
  VLFT_RATIONAL = 5,
  VLFT_SBYTE = 6,
  VLFT_UNDEFINED = 7,
  VLFT_SSHORT = 8,
  VLFT_SLONG = 9,
  VLFT_SRATIONAL = 10,
  VLFT_FLOAT = 11,
  VLFT_DOUBLE = 12,
  VLFT_BLOCK_REF = 13,
  VLFT_TEXT_REF = 14,
  VLFT_CHAR_CODE = 15
};

TIFF60VL_EXTERN_C_BEGIN

/** \brief The static text "Undefined Field" whose address GetVLField returns for a field without a position. */
TIFF60VL_API const char* GetVLUndefinedFieldMarker(void);

/** \brief Address of a field's first byte in the record, or the undefined marker when the record's version has no such field. */
TIFF60VL_API unsigned char* GetVLField(VelmoraPrivHeaders* header, VLField field);
/** \brief GetVLField typed as a 32-bit integer (no type check). */
TIFF60VL_API int32_t* GetLongVLField(VelmoraPrivHeaders* header, VLField field);
/** \brief GetVLField typed as a 16-bit integer (no type check). */
TIFF60VL_API int16_t* GetShortVLField(VelmoraPrivHeaders* header, VLField field);
/** \brief GetVLField typed as a float (no type check). */
TIFF60VL_API float* GetFloatVLField(VelmoraPrivHeaders* header, VLField field);
/** \brief GetVLField typed as a double (no type check). */
TIFF60VL_API double* GetDoubleVLField(VelmoraPrivHeaders* header, VLField field);
/** \brief GetVLField typed as the two 16-bit version words (no type check). */
TIFF60VL_API MVersionInfo* GetVersionVLField(VelmoraPrivHeaders* header, VLField field);
/** \brief The block a reference field refers to; null when the field has no position or the reference is none. */
TIFF60VL_API unsigned char* GetBytePtrVLField(VelmoraPrivHeaders* header, VLField field);
/** \brief The text a reference field refers to; null when the field has no position or the reference is none. */
TIFF60VL_API char* GetCharPtrVLField(VelmoraPrivHeaders* header, VLField field);

/** \brief Store 1 byte at the field; 0 when the field has no position, else 1. */
TIFF60VL_API int SetCharVLField(VelmoraPrivHeaders* header, VLField field, char value);
/** \brief Store 1 byte at the field; 0 when the field has no position, else 1. */
TIFF60VL_API int SetByteVLField(VelmoraPrivHeaders* header, VLField field, unsigned char value);
/** \brief Store 2 bytes at the field; 0 when the field has no position, else 1. */
TIFF60VL_API int SetShortVLField(VelmoraPrivHeaders* header, VLField field, int16_t value);
/** \brief Store 2 bytes at the field; 0 when the field has no position, else 1. */
TIFF60VL_API int SetUShortVLField(VelmoraPrivHeaders* header, VLField field, uint16_t value);
/** \brief Store 4 bytes at the field; 0 when the field has no position, else 1. */
TIFF60VL_API int SetLongVLField(VelmoraPrivHeaders* header, VLField field, int32_t value);
/** \brief Store 4 bytes at the field; 0 when the field has no position, else 1. */
TIFF60VL_API int SetULongVLField(VelmoraPrivHeaders* header, VLField field, uint32_t value);
/** \brief Store the 4 bytes of a float at the field; 0 when the field has no position, else 1. */
TIFF60VL_API int SetFloatVLField(VelmoraPrivHeaders* header, VLField field, float value);
/** \brief Store the 8 bytes of a double at the field; 0 when the field has no position, else 1. */
TIFF60VL_API int SetDoubleVLField(VelmoraPrivHeaders* header, VLField field, double value);
/** \brief Point a reference field at a text inside the header block (or the shared empty text, or none); 0 when refused. */
TIFF60VL_API int SetCharPtrVLField(VelmoraPrivHeaders* header, VLField field, const char* text);
/** \brief Point a reference field at a block inside the header block (or none); 0 when refused. */
TIFF60VL_API int SetBytePtrVLField(VelmoraPrivHeaders* header, VLField field, const unsigned char* block);

/** \brief Type code of a field (VLFT_…), -1 for a number outside 0 to 179 or a field that a version-2 record lacks. */
TIFF60VL_API int GetVLHeaderFieldType(VLField field, VelmoraPrivHeaders* header);
/** \brief A printing support value of a field (see the header dump); the fallback when it cannot be read. */
TIFF60VL_API int DeterminePrintMode(VLField field, int fallback, VelmoraPrivHeaders* header);
/** \brief The upper (high != 0) or lower 16 bits of value, sign-extended. */
TIFF60VL_API int DerivePrintMode(int value, int high);
/** \brief Up to four ASCII letters read from the field in memory order; one static buffer. */
TIFF60VL_API const char* GetCharCodeVLField(VelmoraPrivHeaders* header, VLField field);
/** \brief A four-character code printed from its most significant byte down; static buffers 0, 1 and 2. */
TIFF60VL_API const char* GetPrintableDigestCode(const uint32_t* code, int slot);
/** \brief "Undefined", "Base", "Updated", "StaticUpdate" or "UNKNOWN VAL" for a source version kind. */
TIFF60VL_API const char* GetVersionString(int32_t kind);
/** \brief Bytes a text takes in a header block: length plus NUL, rounded up to even. */
TIFF60VL_API uint32_t GetVLStringSize(const char* text);

TIFF60VL_EXTERN_C_END

#ifdef __cplusplus
/** \brief A field as a 32-bit integer; 0 when the field has no position or is not of an integer or reference type. */
TIFF60VL_API int GetIntegerVal(VelmoraPrivHeaders* header, VLField field, int32_t& out);
/** \brief A field as a double; 0 when the field has no position or is not of a numeric type 1 to 12. */
TIFF60VL_API int GetRealVal(VelmoraPrivHeaders* header, VLField field, double& out);
#endif

/* ---- Tile geometry and file names ------------------------------------------------------------ */

TIFF60VL_EXTERN_C_BEGIN

/** \brief Tile of pixel (x, y): column in the low 16 bits, row in the high 16 bits; 0 for a tile size of 0. */
TIFF60VL_API uint32_t GetTileAddr(VelmoraPrivHeaders* header, int32_t tileWidth, int32_t tileHeight, int32_t x,
                                  int32_t y);
/** \brief Top-left pixel of tile (column, row): x in the low 32 bits, y in the high 32 bits. */
TIFF60VL_API uint64_t GetPixelAddr(VelmoraPrivHeaders* header, int32_t column, int32_t row);
/** \brief Tiles across and down of the header's image and their product; -1 for a null header. */
TIFF60VL_API int GetTileSpecs(VelmoraPrivHeaders* header, int32_t* tilesAcross, int32_t* tilesDown);
/** \brief 1 when tile (column, row), counted from 1, is patched in the display tile map, else 0. */
TIFF60VL_API int IsTileUpdated(int32_t column, int32_t row, VelmoraPrivHeaders* header);
/** \brief Size of one tile-to-patch cross-reference element in 16-bit slots. */
TIFF60VL_API int GetTileToPatchXRefElemSize(VelmoraPrivHeaders* header, uint32_t unused, int32_t count);
/** \brief Capacity of a text field that may be padded with "VLPad" behind its NUL; flag 1 when padded. */
TIFF60VL_API int GetASCIIFieldLen(const char* text, int* padded);

TIFF60VL_EXTERN_C_END

/* ---- Header dumps -------------------------------------------------------------------------- */

TIFF60VL_EXTERN_C_BEGIN

/** \brief Dump a header as text lines (mode 0 overview, 1 full, 2 with stored offsets); fileOffset -1 for an
 *  in-memory header, else a stored header of storedSize bytes. Returns the number of reference points. */
TIFF60VL_API int PrintVelMoraHeader3(VelmoraPrivHeaders* header, int mode, int storedSize, int fileOffset,
                                     char* buffer, int byteOrder, VelmoraPrivHeaders* printModes,
                                     int defaultPrintMode);
/** \brief PrintVelMoraHeader3 with no print-mode record and default print mode 1. */
TIFF60VL_API int PrintVelMoraHeader(VelmoraPrivHeaders* header, int mode, int storedSize, int fileOffset,
                                    char* buffer, int byteOrder);
/** \brief Dump an in-memory header into buffer (or a buffer of its own) and, with a log path, append it to the log. */
TIFF60VL_API int PrintVLHdrToFile3(VelmoraPrivHeaders* header, char* buffer, const char* logPath, int mode,
                                   VelmoraPrivHeaders* printModes, int defaultPrintMode);
/** \brief PrintVLHdrToFile3 with no print-mode record and default print mode 1. */
TIFF60VL_API int PrintVLHdrToFile(VelmoraPrivHeaders* header, char* buffer, const char* logPath, int mode);
/** \brief The name of a source format, written into buffer or a static 128-byte buffer. */
TIFF60VL_API char* PrintVLType(int32_t sourceFormat, char* buffer);
/** \brief Print a palette block's entries, four per line; the number of entries. */
TIFF60VL_API int PrintLogicalPalette(const unsigned char* palette, char* buffer, const char* logPath);

/** \brief Dump the Agency records of a version-3 header behind the text in buffer; bytes written. */
TIFF60VL_API int PrintADNMgr(PrivateExtendedHeader3* header, char* buffer, char** end);
/** \brief Dump the ARE records of a version-3 header behind the text in buffer; bytes written. */
TIFF60VL_API int PrintAREMgr(PrivateExtendedHeader3* header, char* buffer, char** end);
/** \brief Dump the NOT records of a version-3 header behind the text in buffer; bytes written. */
TIFF60VL_API int PrintNOTMgr(PrivateExtendedHeader3* header, char* buffer, char** end);
/** \brief Dump the note records of a version-3 header behind the text in buffer; bytes written. */
TIFF60VL_API int PrintNOTEMgr(PrivateExtendedHeader3* header, char* buffer, char** end);
/** \brief Dump the link records of a version-3 header behind the text in buffer; bytes written. */
TIFF60VL_API int PrintLINKMgr(PrivateExtendedHeader3* header, char* buffer, char** end);
/** \brief Dump the display tile map and patched tile records of a version-3 header; bytes written. */
TIFF60VL_API int PrintDisplayTileXRefMgr(PrivateExtendedHeader3* header, char* buffer, char** end);

TIFF60VL_EXTERN_C_END

#endif
