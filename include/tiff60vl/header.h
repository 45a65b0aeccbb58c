/* The chart header record: layouts, field access, stored form, update records, dumps and tile geometry. */
#ifndef TIFF60VL_HEADER_H
#define TIFF60VL_HEADER_H

#include <tiff60vl/export.h>
#include <tiff60vl/georef.h>

#include <stddef.h>
#include <stdint.h>

/* ==== Chart header record: layouts ========================================================
 * Every byte below is the stored layout, little-endian, packed on 2-byte boundaries. A
 * reference (VLRef) is a 32-bit slot: in the stored bytes the offset of its target from the
 * start of the owning block, 0 for none. In memory it holds the same offset, except that
 * VL_EMPTY_TEXT_REF stands for the library's shared empty text. The owning block is the
 * header for its fixed part and its manager records, the extended information block for
 * the references inside that block, and an embedded base header for its own references.
 * Resolve references only through the library's helpers, never by adding them to a base. */

/** \brief A 32-bit reference slot (offset from the owning block's start; 0 = none). */
typedef uint32_t VLRef;
/** \brief Slot value of the shared empty text in the in-memory form; never stored. */
#define VL_EMPTY_TEXT_REF ((VLRef)0xFFFFFFFFu)

#pragma pack(push, 2)

/** \brief The first 32-bit word of a header: version word, then the second version word. */
typedef struct MVersionInfo {
  int16_t Version;
  int16_t Minor;
} MVersionInfo;

/** \brief Record manager of a version-3 header: count and record array (6 bytes). */
typedef struct VLRecordMgr {
  int16_t Count;
  VLRef List;
} VLRecordMgr;

/** \brief Patched tile manager (12 bytes): tile count, display tile map, slots per record, records. */
typedef struct VLPatchdTileMgr {
  int16_t Count;
  VLRef TileMap;    /**< int16 per image tile in row order; -1 = not patched */
  int16_t ArraySlots;
  VLRef List;       /**< Count records of 6 + 2 * ArraySlots bytes */
} VLPatchdTileMgr;

/** \brief Agency correction record (24 bytes). */
typedef struct ADNRecord {
  VLRef Agency;
  VLRef LastCorrectionDate;
  VLRef LastCorrectionNotice;
  VLRef ClearanceDate;
  VLRef ClearanceNotice;
  int32_t CGDistrict;
} ADNRecord;

/** \brief ARE record (74 bytes). */
typedef struct ARERecord {
  int16_t RecordNum;
  VLRef ID;
  VLRef Action;
  VLRef CharLabel;
  VLRef Name;
  VLRef CGDistrict;
  VLRef SourceAgency;
  VLRef SourceDoc;
  VLRef SourceDocNum;
  VLRef SourceDocDate;
  VLRef DateAdded;
  VLRef Extra[4]; /**< carried and relocated, not printed */
  double Lat;
  double Lon;
} ARERecord;

/** \brief NOT record (54 bytes). */
typedef struct NOTRecord {
  int16_t RecordNum;
  VLRef Chart;
  VLRef CGDistrict;
  VLRef SourceType;
  VLRef SourceDoc;
  VLRef SourceDate;
  VLRef Transaction;
  VLRef Name;
  VLRef Characteristics;
  VLRef Problem;
  double Lat;
  double Lon;
} NOTRecord;

/** \brief Reference mode of notes and links: bit 0 a note here, bit 1 a link here; -1 undefined. */
#define VL_REFMODE_UNDEFINED (-1)
#define VL_REFMODE_NOTE 1
#define VL_REFMODE_LINK 2

/** \brief Note record (44 bytes). */
typedef struct NOTERecord {
  VLRef ID;
  VLRef QARPName;
  int32_t QARPNameLen;
  VLRef QARPFile;
  VLRef Category;
  VLRef Description;
  int32_t RefMode;
  int16_t Corners[8]; /**< x then y of corners 1 to 4 */
} NOTERecord;

/** \brief Link record (40 bytes). */
typedef struct LINKRecord {
  VLRef ID;
  VLRef QARPName;
  int32_t QARPNameLen;
  VLRef NoteID;
  VLRef NoteQARPName;
  int32_t NoteQARPNameLen;
  VLRef QARPFile;
  VLRef Description;
  int32_t RefMode;
  int16_t PosX;
  int16_t PosY;
} LINKRecord;

/** \brief Patch rectangle record (14 bytes); the tile list holds NumTiles pairs of int16 (column, row). */
typedef struct PatchRectRecord {
  int16_t Bounds[4];
  int16_t NumTiles;
  VLRef TileList;
} PatchRectRecord;

/** \brief Head of a patched tile record; ArraySlots uint16 slots follow it. */
typedef struct PatchdTileRecord {
  uint16_t Column;
  uint16_t Row;
  uint16_t UsedSlots;
} PatchdTileRecord;

/** \brief Chart information cache record (8 bytes). */
typedef struct ChartInfoCacheRecord {
  VLRef QARPName;
  int32_t Type;
} ChartInfoCacheRecord;

/** \brief Kinds of extended information block. */
#define VL_XINFO_COLORCVT 0
#define VL_XINFO_PHOTO 1
/** \brief Head sizes of the two kinds. */
#define VL_XINFO_COLORCVT_HEAD 28
#define VL_XINFO_PHOTO_HEAD 60

/** \brief Extended information block, common head (28 bytes; the whole head of kind 0). */
typedef struct ExtendedInfoHeader {
  int32_t Kind;        /**< VL_XINFO_COLORCVT or VL_XINFO_PHOTO */
  int32_t TotalSize;   /**< head, texts and arrays together */
  VLRef ColorCvtFile;  /**< colour conversion table file name */
  VLRef ColorCvtBlock[4];
} ExtendedInfoHeader;

/** \brief Extended information block of kind 1 (60-byte head). */
typedef struct PhotoInfoHeader {
  ExtendedInfoHeader Head;
  VLRef FeatureName;
  VLRef Photographer;
  VLRef Caption;
  VLRef PhotoYear;
  int32_t FilmType;
  int32_t NumFeatureTypes;
  VLRef FeatureTypes; /**< NumFeatureTypes int32 codes */
  VLRef PhotoLast;
} PhotoInfoHeader;

/** \brief Palette block head: version word 0x300 and entry count; 4-byte entries (R, G, B, flag) follow. */
typedef struct VLPaletteHead {
  uint16_t Version;
  int16_t Count;
} VLPaletteHead;
#define VL_PALETTE_VERSION 0x300

/** \brief Version-2 chart header, fixed part (696 bytes). */
typedef struct ImageHeader2 {
  int16_t Version;
  int16_t VersionMinor;
  uint32_t SrcFmt;
  int32_t Width;
  int32_t Height;
  int32_t TileWidth;
  int32_t TileHeight;
  int32_t ChartScale;
  float ResX;
  float ResY;
  float AreaResX;
  float AreaResY;
  int16_t MaxColors;
  int16_t ActualColors;
  VLRef Palette;
  uint32_t Compression;
  uint32_t DepthUnit;
  VLRef DepthUnitName;
  uint32_t AltUnit;
  VLRef AltUnitName;
  int16_t DepthContourRange;
  int16_t AltContourRange;
  uint32_t ChartType;
  uint32_t SubType;
  uint32_t ChartDataLink;
  uint32_t ImageFormat;
  uint32_t Datum;
  VLRef DatumName;
  uint32_t SoundingDatum;
  uint32_t Projection;
  VLRef ProjectionName;
  uint32_t UTMGrid;
  double PrimaryParallel;
  double SecondParallel;
  double MidLat;
  double CentralMeridian;
  VLRef StatePlane;
  double MagVar;
  double DeclByYear;
  int16_t YrEst;
  int16_t NumNavBoundaries;
  VLRef NavBoundaries;
  float LatInterval;
  float LonInterval;
  double PhaseShift;
  double LatDatumShift;
  double LonDatumShift;
  VLRef ChartName;
  VLRef ChartNumber;
  VLRef InsetQARPName;
  int32_t InsetNum;
  VLRef InsetString;
  int32_t NumInsets;
  VLRef FileName;
  VLRef FileExt;
  VLRef EditionDate;
  VLRef ExpirationDate;
  VLRef ScanDate;
  int16_t EditionNum;
  int16_t ReleaseVersionNum;
  uint32_t Agency;
  VLRef AgencyName;
  VLRef Vendor;
  uint32_t CGDistrict;
  float ChartAngle;
  float TextAngle;
  int32_t JPEGQuality;
  uint8_t Reserved[12];
  GeoStruct2 GeoStruct;
  int16_t NumRefPoints;
  int16_t NumResiduals;
  VLRef RefPoints;
  VLRef Residuals;
  VLRef ExtendedInfo;
} ImageHeader2;

/** \brief Version-3 chart header, fixed part (1020 bytes). */
typedef struct ImageHeader3 {
  int16_t Version;
  int16_t VersionMinor;
  uint32_t SrcFmt;
  int32_t Width;
  int32_t Height;
  int32_t TileWidth;
  int32_t TileHeight;
  int32_t ChartScale;
  float ResX;
  float ResY;
  float AreaResX;
  float AreaResY;
  int16_t MaxColors;
  int16_t ActualColors;
  VLRef Palette;
  VLRef PaletteDAY;
  VLRef PaletteDSK;
  VLRef PaletteNGT;
  VLRef PaletteNGR;
  VLRef PalettePRG;
  VLRef PalettePRC;
  VLRef PaletteGRY;
  uint32_t Compression;
  uint32_t DepthUnit;
  VLRef DepthUnitName;
  uint32_t AltUnit;
  VLRef AltUnitName;
  int16_t DepthContourRange;
  int16_t AltContourRange;
  uint32_t ChartType;
  uint32_t SubType;
  uint32_t ChartDataLink;
  uint32_t ImageFormat;
  uint32_t Datum;
  VLRef DatumName;
  VLRef DatumShortName;
  uint32_t SoundingDatum;
  uint32_t VerticalDatumCode;
  uint32_t EllipseCode;
  uint32_t Projection;
  VLRef ProjectionName;
  uint32_t UTMGrid;
  double CentralMeridian; /**< projection parameter 1 */
  double PrimaryParallel; /**< projection parameter 2 */
  double SecondParallel;  /**< projection parameter 3 */
  double MidLat;          /**< projection parameter 4 */
  double ProjParam5;
  double ProjParam6;
  VLRef StatePlane;
  uint32_t StatePlaneCode;
  double MagVar;
  double DeclByYear;
  int16_t YrEst;
  int16_t NumNavBoundaries;
  VLRef NavBoundaries;
  float LatInterval;
  float LonInterval;
  double PhaseShift;
  double LatDatumShift;
  double LonDatumShift;
  float OriginShiftX;
  float OriginShiftY;
  VLRef ChartName;
  VLRef ChartNumber;
  VLRef InsetQARPName;
  int32_t InsetNum;
  VLRef InsetString;
  int32_t NumInsets;
  VLRef FileName;
  VLRef FileExt;
  VLRef Edition;
  VLRef EditionDate;
  VLRef LastChangeDate;
  VLRef ClearedDate;
  VLRef BaseDate;
  VLRef ExpirationDate;
  VLRef ScanDate;
  int16_t EditionNum;
  int16_t BaseVersionMajor;
  int16_t BaseVersionMinor;
  int16_t UpdateVersionMajor;
  int16_t UpdateVersionMinor;
  VLRef BaseHeader; /**< embedded version-3 base header, offset from this header's start */
  int16_t ReleaseVersionNum;
  uint32_t Agency;
  VLRef AgencyName;
  VLRef Vendor;
  uint32_t CGDistrict;
  VLRef CDRegion;
  float ChartAngle;
  float TextAngle;
  uint32_t SrcVersion;
  uint32_t RefMode;
  uint32_t SrcFileVersion;
  VLRef UpdateText;
  VLRef PatchInstaller;
  VLRef Manufacturer;
  uint32_t EncryptKey;
  uint32_t Privileges;
  VLRecordMgr AgencyMgr;   /**< ADNRecord */
  VLRecordMgr AREMgr;      /**< ARERecord */
  VLRecordMgr NOTMgr;      /**< NOTRecord */
  VLRecordMgr SpareMgr;    /**< initialised, never used */
  VLRecordMgr NOTEMgr;     /**< NOTERecord */
  VLRecordMgr LINKMgr;     /**< LINKRecord */
  VLRecordMgr PatchRectMgr; /**< PatchRectRecord */
  VLRef PhotoPart;
  VLRef PhotoRefPoints;
  uint32_t PatchPolicy;
  VLPatchdTileMgr PatchdTileMgr;
  VLRecordMgr ChartInfoCacheMgr; /**< ChartInfoCacheRecord */
  int32_t DatumIndex;
  int32_t StaticHdSize;
  int32_t PatchdHdSize;
  int32_t PatchdHdOff;
  int32_t WhiteValIndex;
  int32_t JPEGQuality;
  int32_t DIBbits;
  int32_t DIBBounding;
  uint32_t Reserved149;
  uint32_t Reserved150;
  uint32_t DisplayVersion;
  VLRef StripPatchTable;
  GeoStruct3 GeoStruct;
  int16_t NumRefPoints;
  int16_t NumResiduals;
  VLRef RefPoints;
  VLRef Residuals;
  uint8_t Reserved[56];
  VLRef ExtendedInfo;
} ImageHeader3;

/** \brief The version-3 record under the name the record-manager dumps use. */
typedef ImageHeader3 PrivateExtendedHeader3;

/** \brief The chart header record; the version word at its start tells the layout. */
typedef union VelmoraPrivHeaders {
  MVersionInfo VersionInfo;
  ImageHeader2 V2;
  ImageHeader3 V3;
} VelmoraPrivHeaders;

#pragma pack(pop)

/** \brief Fixed-part sizes of the two versions. */
#define VL_HEADER2_SIZE 696
#define VL_HEADER3_SIZE 1020

#ifdef __cplusplus
#define TIFF60VL_PIN(type, member, offset) static_assert(offsetof(type, member) == (offset), #type "." #member)
static_assert(sizeof(MVersionInfo) == 4, "MVersionInfo layout");
static_assert(sizeof(VLRecordMgr) == 6 && offsetof(VLRecordMgr, List) == 2, "VLRecordMgr layout");
static_assert(sizeof(VLPatchdTileMgr) == 12, "VLPatchdTileMgr layout");
TIFF60VL_PIN(VLPatchdTileMgr, TileMap, 2);
TIFF60VL_PIN(VLPatchdTileMgr, ArraySlots, 6);
TIFF60VL_PIN(VLPatchdTileMgr, List, 8);
static_assert(sizeof(ADNRecord) == 24 && offsetof(ADNRecord, CGDistrict) == 20, "ADNRecord layout");
TIFF60VL_PIN(ADNRecord, ClearanceNotice, 16);
static_assert(sizeof(ARERecord) == 74, "ARERecord layout");
TIFF60VL_PIN(ARERecord, ID, 2);
TIFF60VL_PIN(ARERecord, DateAdded, 38);
TIFF60VL_PIN(ARERecord, Extra, 42);
TIFF60VL_PIN(ARERecord, Lat, 58);
TIFF60VL_PIN(ARERecord, Lon, 66);
static_assert(sizeof(NOTRecord) == 54, "NOTRecord layout");
TIFF60VL_PIN(NOTRecord, Chart, 2);
TIFF60VL_PIN(NOTRecord, Problem, 34);
TIFF60VL_PIN(NOTRecord, Lat, 38);
TIFF60VL_PIN(NOTRecord, Lon, 46);
static_assert(sizeof(NOTERecord) == 44, "NOTERecord layout");
TIFF60VL_PIN(NOTERecord, QARPNameLen, 8);
TIFF60VL_PIN(NOTERecord, QARPFile, 12);
TIFF60VL_PIN(NOTERecord, Description, 20);
TIFF60VL_PIN(NOTERecord, RefMode, 24);
TIFF60VL_PIN(NOTERecord, Corners, 28);
static_assert(sizeof(LINKRecord) == 40, "LINKRecord layout");
TIFF60VL_PIN(LINKRecord, NoteID, 12);
TIFF60VL_PIN(LINKRecord, NoteQARPNameLen, 20);
TIFF60VL_PIN(LINKRecord, QARPFile, 24);
TIFF60VL_PIN(LINKRecord, Description, 28);
TIFF60VL_PIN(LINKRecord, RefMode, 32);
TIFF60VL_PIN(LINKRecord, PosX, 36);
static_assert(sizeof(PatchRectRecord) == 14, "PatchRectRecord layout");
TIFF60VL_PIN(PatchRectRecord, NumTiles, 8);
TIFF60VL_PIN(PatchRectRecord, TileList, 10);
static_assert(sizeof(PatchdTileRecord) == 6, "PatchdTileRecord layout");
static_assert(sizeof(ChartInfoCacheRecord) == 8 && offsetof(ChartInfoCacheRecord, Type) == 4, "cache layout");
static_assert(sizeof(ExtendedInfoHeader) == VL_XINFO_COLORCVT_HEAD, "ExtendedInfoHeader layout");
TIFF60VL_PIN(ExtendedInfoHeader, TotalSize, 4);
TIFF60VL_PIN(ExtendedInfoHeader, ColorCvtFile, 8);
TIFF60VL_PIN(ExtendedInfoHeader, ColorCvtBlock, 12);
static_assert(sizeof(PhotoInfoHeader) == VL_XINFO_PHOTO_HEAD, "PhotoInfoHeader layout");
TIFF60VL_PIN(PhotoInfoHeader, FeatureName, 28);
TIFF60VL_PIN(PhotoInfoHeader, PhotoYear, 40);
TIFF60VL_PIN(PhotoInfoHeader, FilmType, 44);
TIFF60VL_PIN(PhotoInfoHeader, NumFeatureTypes, 48);
TIFF60VL_PIN(PhotoInfoHeader, FeatureTypes, 52);
TIFF60VL_PIN(PhotoInfoHeader, PhotoLast, 56);
static_assert(sizeof(VLPaletteHead) == 4, "VLPaletteHead layout");

static_assert(sizeof(ImageHeader2) == VL_HEADER2_SIZE && alignof(ImageHeader2) == 2, "ImageHeader2 layout");
TIFF60VL_PIN(ImageHeader2, VersionMinor, 2);
TIFF60VL_PIN(ImageHeader2, SrcFmt, 4);
TIFF60VL_PIN(ImageHeader2, Width, 8);
TIFF60VL_PIN(ImageHeader2, Height, 12);
TIFF60VL_PIN(ImageHeader2, TileWidth, 16);
TIFF60VL_PIN(ImageHeader2, TileHeight, 20);
TIFF60VL_PIN(ImageHeader2, ChartScale, 24);
TIFF60VL_PIN(ImageHeader2, ResX, 28);
TIFF60VL_PIN(ImageHeader2, ResY, 32);
TIFF60VL_PIN(ImageHeader2, AreaResX, 36);
TIFF60VL_PIN(ImageHeader2, AreaResY, 40);
TIFF60VL_PIN(ImageHeader2, MaxColors, 44);
TIFF60VL_PIN(ImageHeader2, ActualColors, 46);
TIFF60VL_PIN(ImageHeader2, Palette, 48);
TIFF60VL_PIN(ImageHeader2, Compression, 52);
TIFF60VL_PIN(ImageHeader2, DepthUnit, 56);
TIFF60VL_PIN(ImageHeader2, DepthUnitName, 60);
TIFF60VL_PIN(ImageHeader2, AltUnit, 64);
TIFF60VL_PIN(ImageHeader2, AltUnitName, 68);
TIFF60VL_PIN(ImageHeader2, DepthContourRange, 72);
TIFF60VL_PIN(ImageHeader2, AltContourRange, 74);
TIFF60VL_PIN(ImageHeader2, ChartType, 76);
TIFF60VL_PIN(ImageHeader2, SubType, 80);
TIFF60VL_PIN(ImageHeader2, ChartDataLink, 84);
TIFF60VL_PIN(ImageHeader2, ImageFormat, 88);
TIFF60VL_PIN(ImageHeader2, Datum, 92);
TIFF60VL_PIN(ImageHeader2, DatumName, 96);
TIFF60VL_PIN(ImageHeader2, SoundingDatum, 100);
TIFF60VL_PIN(ImageHeader2, Projection, 104);
TIFF60VL_PIN(ImageHeader2, ProjectionName, 108);
TIFF60VL_PIN(ImageHeader2, UTMGrid, 112);
TIFF60VL_PIN(ImageHeader2, PrimaryParallel, 116);
TIFF60VL_PIN(ImageHeader2, SecondParallel, 124);
TIFF60VL_PIN(ImageHeader2, MidLat, 132);
TIFF60VL_PIN(ImageHeader2, CentralMeridian, 140);
TIFF60VL_PIN(ImageHeader2, StatePlane, 148);
TIFF60VL_PIN(ImageHeader2, MagVar, 152);
TIFF60VL_PIN(ImageHeader2, DeclByYear, 160);
TIFF60VL_PIN(ImageHeader2, YrEst, 168);
TIFF60VL_PIN(ImageHeader2, NumNavBoundaries, 170);
TIFF60VL_PIN(ImageHeader2, NavBoundaries, 172);
TIFF60VL_PIN(ImageHeader2, LatInterval, 176);
TIFF60VL_PIN(ImageHeader2, LonInterval, 180);
TIFF60VL_PIN(ImageHeader2, PhaseShift, 184);
TIFF60VL_PIN(ImageHeader2, LatDatumShift, 192);
TIFF60VL_PIN(ImageHeader2, LonDatumShift, 200);
TIFF60VL_PIN(ImageHeader2, ChartName, 208);
TIFF60VL_PIN(ImageHeader2, ChartNumber, 212);
TIFF60VL_PIN(ImageHeader2, InsetQARPName, 216);
TIFF60VL_PIN(ImageHeader2, InsetNum, 220);
TIFF60VL_PIN(ImageHeader2, InsetString, 224);
TIFF60VL_PIN(ImageHeader2, NumInsets, 228);
TIFF60VL_PIN(ImageHeader2, FileName, 232);
TIFF60VL_PIN(ImageHeader2, FileExt, 236);
TIFF60VL_PIN(ImageHeader2, EditionDate, 240);
TIFF60VL_PIN(ImageHeader2, ExpirationDate, 244);
TIFF60VL_PIN(ImageHeader2, ScanDate, 248);
TIFF60VL_PIN(ImageHeader2, EditionNum, 252);
TIFF60VL_PIN(ImageHeader2, ReleaseVersionNum, 254);
TIFF60VL_PIN(ImageHeader2, Agency, 256);
TIFF60VL_PIN(ImageHeader2, AgencyName, 260);
TIFF60VL_PIN(ImageHeader2, Vendor, 264);
TIFF60VL_PIN(ImageHeader2, CGDistrict, 268);
TIFF60VL_PIN(ImageHeader2, ChartAngle, 272);
TIFF60VL_PIN(ImageHeader2, TextAngle, 276);
TIFF60VL_PIN(ImageHeader2, JPEGQuality, 280);
TIFF60VL_PIN(ImageHeader2, Reserved, 284);
TIFF60VL_PIN(ImageHeader2, GeoStruct, 296);
TIFF60VL_PIN(ImageHeader2, NumRefPoints, 680);
TIFF60VL_PIN(ImageHeader2, NumResiduals, 682);
TIFF60VL_PIN(ImageHeader2, RefPoints, 684);
TIFF60VL_PIN(ImageHeader2, Residuals, 688);
TIFF60VL_PIN(ImageHeader2, ExtendedInfo, 692);

static_assert(sizeof(ImageHeader3) == VL_HEADER3_SIZE && alignof(ImageHeader3) == 2, "ImageHeader3 layout");
TIFF60VL_PIN(ImageHeader3, VersionMinor, 2);
TIFF60VL_PIN(ImageHeader3, SrcFmt, 4);
TIFF60VL_PIN(ImageHeader3, Width, 8);
TIFF60VL_PIN(ImageHeader3, Height, 12);
TIFF60VL_PIN(ImageHeader3, TileWidth, 16);
TIFF60VL_PIN(ImageHeader3, TileHeight, 20);
TIFF60VL_PIN(ImageHeader3, ChartScale, 24);
TIFF60VL_PIN(ImageHeader3, ResX, 28);
TIFF60VL_PIN(ImageHeader3, ResY, 32);
TIFF60VL_PIN(ImageHeader3, AreaResX, 36);
TIFF60VL_PIN(ImageHeader3, AreaResY, 40);
TIFF60VL_PIN(ImageHeader3, MaxColors, 44);
TIFF60VL_PIN(ImageHeader3, ActualColors, 46);
TIFF60VL_PIN(ImageHeader3, Palette, 48);
TIFF60VL_PIN(ImageHeader3, PaletteDAY, 52);
TIFF60VL_PIN(ImageHeader3, PaletteDSK, 56);
TIFF60VL_PIN(ImageHeader3, PaletteNGT, 60);
TIFF60VL_PIN(ImageHeader3, PaletteNGR, 64);
TIFF60VL_PIN(ImageHeader3, PalettePRG, 68);
TIFF60VL_PIN(ImageHeader3, PalettePRC, 72);
TIFF60VL_PIN(ImageHeader3, PaletteGRY, 76);
TIFF60VL_PIN(ImageHeader3, Compression, 80);
TIFF60VL_PIN(ImageHeader3, DepthUnit, 84);
TIFF60VL_PIN(ImageHeader3, DepthUnitName, 88);
TIFF60VL_PIN(ImageHeader3, AltUnit, 92);
TIFF60VL_PIN(ImageHeader3, AltUnitName, 96);
TIFF60VL_PIN(ImageHeader3, DepthContourRange, 100);
TIFF60VL_PIN(ImageHeader3, AltContourRange, 102);
TIFF60VL_PIN(ImageHeader3, ChartType, 104);
TIFF60VL_PIN(ImageHeader3, SubType, 108);
TIFF60VL_PIN(ImageHeader3, ChartDataLink, 112);
TIFF60VL_PIN(ImageHeader3, ImageFormat, 116);
TIFF60VL_PIN(ImageHeader3, Datum, 120);
TIFF60VL_PIN(ImageHeader3, DatumName, 124);
TIFF60VL_PIN(ImageHeader3, DatumShortName, 128);
TIFF60VL_PIN(ImageHeader3, SoundingDatum, 132);
TIFF60VL_PIN(ImageHeader3, VerticalDatumCode, 136);
TIFF60VL_PIN(ImageHeader3, EllipseCode, 140);
TIFF60VL_PIN(ImageHeader3, Projection, 144);
TIFF60VL_PIN(ImageHeader3, ProjectionName, 148);
TIFF60VL_PIN(ImageHeader3, UTMGrid, 152);
TIFF60VL_PIN(ImageHeader3, CentralMeridian, 156);
TIFF60VL_PIN(ImageHeader3, PrimaryParallel, 164);
TIFF60VL_PIN(ImageHeader3, SecondParallel, 172);
TIFF60VL_PIN(ImageHeader3, MidLat, 180);
TIFF60VL_PIN(ImageHeader3, ProjParam5, 188);
TIFF60VL_PIN(ImageHeader3, ProjParam6, 196);
TIFF60VL_PIN(ImageHeader3, StatePlane, 204);
TIFF60VL_PIN(ImageHeader3, StatePlaneCode, 208);
TIFF60VL_PIN(ImageHeader3, MagVar, 212);
TIFF60VL_PIN(ImageHeader3, DeclByYear, 220);
TIFF60VL_PIN(ImageHeader3, YrEst, 228);
TIFF60VL_PIN(ImageHeader3, NumNavBoundaries, 230);
TIFF60VL_PIN(ImageHeader3, NavBoundaries, 232);
TIFF60VL_PIN(ImageHeader3, LatInterval, 236);
TIFF60VL_PIN(ImageHeader3, LonInterval, 240);
TIFF60VL_PIN(ImageHeader3, PhaseShift, 244);
TIFF60VL_PIN(ImageHeader3, LatDatumShift, 252);
TIFF60VL_PIN(ImageHeader3, LonDatumShift, 260);
TIFF60VL_PIN(ImageHeader3, OriginShiftX, 268);
TIFF60VL_PIN(ImageHeader3, OriginShiftY, 272);
TIFF60VL_PIN(ImageHeader3, ChartName, 276);
TIFF60VL_PIN(ImageHeader3, ChartNumber, 280);
TIFF60VL_PIN(ImageHeader3, InsetQARPName, 284);
TIFF60VL_PIN(ImageHeader3, InsetNum, 288);
TIFF60VL_PIN(ImageHeader3, InsetString, 292);
TIFF60VL_PIN(ImageHeader3, NumInsets, 296);
TIFF60VL_PIN(ImageHeader3, FileName, 300);
TIFF60VL_PIN(ImageHeader3, FileExt, 304);
TIFF60VL_PIN(ImageHeader3, Edition, 308);
TIFF60VL_PIN(ImageHeader3, EditionDate, 312);
TIFF60VL_PIN(ImageHeader3, LastChangeDate, 316);
TIFF60VL_PIN(ImageHeader3, ClearedDate, 320);
TIFF60VL_PIN(ImageHeader3, BaseDate, 324);
TIFF60VL_PIN(ImageHeader3, ExpirationDate, 328);
TIFF60VL_PIN(ImageHeader3, ScanDate, 332);
TIFF60VL_PIN(ImageHeader3, EditionNum, 336);
TIFF60VL_PIN(ImageHeader3, BaseVersionMajor, 338);
TIFF60VL_PIN(ImageHeader3, BaseVersionMinor, 340);
TIFF60VL_PIN(ImageHeader3, UpdateVersionMajor, 342);
TIFF60VL_PIN(ImageHeader3, UpdateVersionMinor, 344);
TIFF60VL_PIN(ImageHeader3, BaseHeader, 346);
TIFF60VL_PIN(ImageHeader3, ReleaseVersionNum, 350);
TIFF60VL_PIN(ImageHeader3, Agency, 352);
TIFF60VL_PIN(ImageHeader3, AgencyName, 356);
TIFF60VL_PIN(ImageHeader3, Vendor, 360);
TIFF60VL_PIN(ImageHeader3, CGDistrict, 364);
TIFF60VL_PIN(ImageHeader3, CDRegion, 368);
TIFF60VL_PIN(ImageHeader3, ChartAngle, 372);
TIFF60VL_PIN(ImageHeader3, TextAngle, 376);
TIFF60VL_PIN(ImageHeader3, SrcVersion, 380);
TIFF60VL_PIN(ImageHeader3, RefMode, 384);
TIFF60VL_PIN(ImageHeader3, SrcFileVersion, 388);
TIFF60VL_PIN(ImageHeader3, UpdateText, 392);
TIFF60VL_PIN(ImageHeader3, PatchInstaller, 396);
TIFF60VL_PIN(ImageHeader3, Manufacturer, 400);
TIFF60VL_PIN(ImageHeader3, EncryptKey, 404);
TIFF60VL_PIN(ImageHeader3, Privileges, 408);
TIFF60VL_PIN(ImageHeader3, AgencyMgr, 412);
TIFF60VL_PIN(ImageHeader3, AREMgr, 418);
TIFF60VL_PIN(ImageHeader3, NOTMgr, 424);
TIFF60VL_PIN(ImageHeader3, SpareMgr, 430);
TIFF60VL_PIN(ImageHeader3, NOTEMgr, 436);
TIFF60VL_PIN(ImageHeader3, LINKMgr, 442);
TIFF60VL_PIN(ImageHeader3, PatchRectMgr, 448);
TIFF60VL_PIN(ImageHeader3, PhotoPart, 454);
TIFF60VL_PIN(ImageHeader3, PhotoRefPoints, 458);
TIFF60VL_PIN(ImageHeader3, PatchPolicy, 462);
TIFF60VL_PIN(ImageHeader3, PatchdTileMgr, 466);
TIFF60VL_PIN(ImageHeader3, ChartInfoCacheMgr, 478);
TIFF60VL_PIN(ImageHeader3, DatumIndex, 484);
TIFF60VL_PIN(ImageHeader3, StaticHdSize, 488);
TIFF60VL_PIN(ImageHeader3, PatchdHdSize, 492);
TIFF60VL_PIN(ImageHeader3, PatchdHdOff, 496);
TIFF60VL_PIN(ImageHeader3, WhiteValIndex, 500);
TIFF60VL_PIN(ImageHeader3, JPEGQuality, 504);
TIFF60VL_PIN(ImageHeader3, DIBbits, 508);
TIFF60VL_PIN(ImageHeader3, DIBBounding, 512);
TIFF60VL_PIN(ImageHeader3, Reserved149, 516);
TIFF60VL_PIN(ImageHeader3, Reserved150, 520);
TIFF60VL_PIN(ImageHeader3, DisplayVersion, 524);
TIFF60VL_PIN(ImageHeader3, StripPatchTable, 528);
TIFF60VL_PIN(ImageHeader3, GeoStruct, 532);
TIFF60VL_PIN(ImageHeader3, NumRefPoints, 948);
TIFF60VL_PIN(ImageHeader3, NumResiduals, 950);
TIFF60VL_PIN(ImageHeader3, RefPoints, 952);
TIFF60VL_PIN(ImageHeader3, Residuals, 956);
TIFF60VL_PIN(ImageHeader3, Reserved, 960);
TIFF60VL_PIN(ImageHeader3, ExtendedInfo, 1016);
static_assert(sizeof(VelmoraPrivHeaders) == VL_HEADER3_SIZE, "VelmoraPrivHeaders layout");
#undef TIFF60VL_PIN
#endif

/* ==== Header wrapper and conversion modes ================================================= */

/** \brief Describes one header block during conversion and while a header is built.
 *  An in-memory record: members are reached by name, pointers are native. */
typedef struct VLHeaderWrapper {
  uint32_t Size;               /**< total size of the header block in bytes */
  VelmoraPrivHeaders* Header;  /**< the header block */
  void* Aux;                   /**< conversion mode 4: where the relocated nested header lies; builders: their own input */
  void* Input[4];              /**< not used by the conversion; the header builders' inputs */
  ExtendedInfoHeader* XtInfo;  /**< extended block to attach while converting to the stored form, or null */
} VLHeaderWrapper;

/** \brief Directions of reference conversion. */
typedef enum VLHdrCvtMode {
  VLCVT_TO_STORED = 0,        /**< new block holding the stored form */
  VLCVT_TO_MEMORY = 1,        /**< stored block to the in-memory form in place */
  VLCVT_COPY_TO_MEMORY = 2,   /**< new block holding the in-memory form of a stored block */
  VLCVT_RELOCATE = 3,         /**< new in-memory copy of an in-memory header */
  VLCVT_RELOCATE_NESTED = 4   /**< relocate a nested header whose copy already lies at Aux */
} VLHdrCvtMode;

/* ==== Header record, stored form and header memory: functions ============================== */

TIFF60VL_EXTERN_C_BEGIN

/** \brief Lays down an empty record of version 2 or 3 with every default; 0 (block untouched) for any other version. */
TIFF60VL_API int32_t InitVLHeader(VelmoraPrivHeaders* header, int32_t version);
/** \brief The record's first 32-bit word; both halves 0xFFFF for a null header. */
TIFF60VL_API MVersionInfo GetVLHeaderVersion(const VelmoraPrivHeaders* header);

/** \brief A zero-filled block for headers and their working data; alignment 1, 2, 4 or 8; null on failure. */
TIFF60VL_API void* AllocateVelmoraTmpMem(int32_t size, int32_t alignment);
/** \brief Frees a block from AllocateVelmoraTmpMem; null, -1 and unknown addresses are ignored. */
TIFF60VL_API void FreeVelmoraHeaderMem(void* block);

/** \brief Converts a header between its stored and in-memory forms (any version); 0 on failure. Mode
 *  VLCVT_TO_MEMORY hands a header back in place only where the library can read it there: one in memory of the
 *  caller's own with references behind its fixed part is refused (VLCVT_COPY_TO_MEMORY copies it). */
TIFF60VL_API VelmoraPrivHeaders* ConvertVelmoraHeaderReferences(VLHeaderWrapper* wrapper, VLHdrCvtMode mode,
                                                                int32_t extra);
/** \brief The same, for version-3 headers only. */
TIFF60VL_API VelmoraPrivHeaders* ConvertVLHeaderReferences(VLHeaderWrapper* wrapper, VLHdrCvtMode mode,
                                                           int32_t extra);
/** \brief Checks the converted header's extended information block; returns the header, 0 when unusable. */
TIFF60VL_API VelmoraPrivHeaders* ConvertXTendedHeaderReferences(VLHeaderWrapper* wrapper, VLHdrCvtMode mode,
                                                                VelmoraPrivHeaders* converted);
/** \brief 1 when every reference of a stored header of storedSize bytes lies inside it, else 0. */
TIFF60VL_API int32_t CheckVLFileOffsets(const void* stored, uint32_t unused, int32_t storedSize);

/** \brief A colour-conversion extended block for source kind 10 naming the table file; null otherwise. */
TIFF60VL_API ExtendedInfoHeader* SetupXTendedInfo(const void* source, int32_t sourceKind);

/** \brief Copies count 32-byte points; returns the address behind the last one. */
TIFF60VL_API RefPoint* CopyRefPoints(const RefPoint* source, RefPoint* destination, int32_t count);
/** \brief Same as CopyRefPoints, under the name used for residual arrays. */
TIFF60VL_API RefPoint* CopyRefPtErrs(const RefPoint* source, RefPoint* destination, int32_t count);
TIFF60VL_API void CopyGeoStruct(const GeoStruct2* source, GeoStruct2* destination);
/** \brief Version-2 block to version 3; Lon and X terms 10 and 11 become 0. */
TIFF60VL_API void CopyV2GeoStructToV3(const GeoStruct2* source, GeoStruct3* destination);
/** \brief Dispatches on the two versions; version 3 to 2 changes nothing. */
TIFF60VL_API void CopyGeoStruct3(int32_t sourceVersion, const GeoStructs* source, int32_t destinationVersion,
                                 GeoStructs* destination);
/** \brief NVX polynomial records (int16 degree at 0, doubles from byte 8) into a coefficient block. */
TIFF60VL_API void CopyNVXCoefficients(const void* xRecord, const void* lonRecord, const void* yRecord,
                                      const void* latRecord, GeoStruct2* destination);
TIFF60VL_API void CopyNVXCoefficients3(const void* xRecord, const void* lonRecord, const void* yRecord,
                                       const void* latRecord, GeoStruct3* destination);

/** \brief An array of pointers to points: Points holds Count pointers. */
typedef struct VLRefPointArray {
  void* Reserved;
  RefPoint** Points;
  int32_t Count;
} VLRefPointArray;

/** \brief Georeference block of the header builders: coefficient area, counts and three point arrays. */
typedef struct VLGeoRefBlock {
  GeoStruct2 GeoStruct;
  int16_t NumBoundaries;
  int16_t NumRefPoints;
  RefPoint* Boundaries;
  RefPoint* RefPoints;
  RefPoint* Residuals;
} VLGeoRefBlock;

/** \brief A new georeference block holding copies of both arrays and room for the residuals. */
TIFF60VL_API VLGeoRefBlock* ConvertRefPointArrays(const VLRefPointArray* boundaries, const VLRefPointArray* refPoints);

typedef struct tiff TIFF;
/** \brief Bytes to reserve in front of a decode buffer: 512 for scheme 32542, else 0. */
TIFF60VL_API int32_t TIFGetBuffPreludeRequirements(TIFF* tif);
/** \brief Bytes to reserve behind a decode buffer: always 0. */
TIFF60VL_API int32_t TIFGetBuffPostludeRequirements(TIFF* tif);

TIFF60VL_EXTERN_C_END

/* ==== end of the header record, stored form and header memory ============================== */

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
  /* Not fields: they make the enumeration a signed 32-bit integer, so that every number a caller
     passes is a value of it (the functions refuse what is out of range). */
  VLF_NoField = -1,
  VLF_Force32Bit = 0x7FFFFFFF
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

/* A header in memory of the caller's own (not from AllocateVelmoraTmpMem) is known by its fixed part alone: a
 * field, dump or conversion that needs what lies behind it refuses (null, the marker, 0 or -1) and says so in
 * the last-error text (RetrieveTIFFErrorString). Convert such a header into library memory first
 * (ConvertVelmoraHeaderReferences, VLCVT_COPY_TO_MEMORY, with its size). */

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
/** \brief Put a path's file name and extension into the header's two file name texts, relocating the header
 *  into a larger block (the wrapper then names it) when they do not fit; their combined length, 0 when nothing was done. */
TIFF60VL_API int TifInsertNewFileName(VLHeaderWrapper* wrapper, const char* path);

TIFF60VL_EXTERN_C_END

/* ---- Header dumps -------------------------------------------------------------------------- */

TIFF60VL_EXTERN_C_BEGIN

/** \brief Dump a header as text lines (mode 0 overview, 1 full, 2 with stored offsets); fileOffset -1 for an
 *  in-memory header, else a stored header of storedSize bytes. Returns the number of reference points; -1 for an
 *  in-memory header in the caller's own memory whose texts or points lie behind its fixed part. */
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
/** \brief Sized form of the in-memory header dump: at most bufferSize - 1 characters and a NUL go into buffer;
 *  returns the length of the whole dump (as snprintf does), -1 when it cannot be made. */
TIFF60VL_API int32_t PrintVLHdrToBuffer(VelmoraPrivHeaders* header, int mode, VelmoraPrivHeaders* printModes,
                                        int defaultPrintMode, char* buffer, uint32_t bufferSize);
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

/* ---- Header version conversion ----------------------------------------------------------- */

TIFF60VL_EXTERN_C_BEGIN

/** \brief A version-3 header made from a version-2 one (laid out anew) or copied from a version-3 one, into
 *  destination or a new block; null for any other target or version. A destination must be a block of the
 *  header allocator (AllocateVelmoraTmpMem) with room for the whole new header; any other destination,
 *  memory of the caller's own included, is refused with null and left unchanged. */
TIFF60VL_API VelmoraPrivHeaders* ConvertVLHeaderVersion(VelmoraPrivHeaders* header, uint32_t unused,
                                                        int32_t targetVersion, VelmoraPrivHeaders* destination);
/** \brief 1 when the header's version word (the default header version for null) is 100 or 101, else 0. */
TIFF60VL_API int32_t IsOldHeaderVersion(const VelmoraPrivHeaders* header);

TIFF60VL_EXTERN_C_END

#endif
