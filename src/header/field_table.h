// Where every chart header field lies in each record version, and its type code.
#ifndef TIFF60VL_SRC_HEADER_FIELD_TABLE_H
#define TIFF60VL_SRC_HEADER_FIELD_TABLE_H

#include <array>
#include <cstdint>

namespace vl {

// Type codes of header fields: 1 to 12 are the TIFF 6.0 data type numbers, 13 to 15 our own.
enum class FieldType : uint8_t {
  kByte = 1,
  kAscii = 2,
  kShort = 3,
  kLong = 4,
  kRational = 5,
  kSByte = 6,
  kUndefined = 7,
  kSShort = 8,
  kSLong = 9,
  kSRational = 10,
  kFloat = 11,
  kDouble = 12,
  kBlockRef = 13,
  kTextRef = 14,
  kCharCode = 15,
};

// Width in bytes of a value of each type code (index = code; 0 unused).
// clang-format off
inline constexpr std::array<uint8_t, 16> kFieldTypeWidth = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 4, 4};
// clang-format on

// What the offset of a field is counted from.
enum class FieldBase : uint8_t {
  kFixed,         // the record's fixed part; offsets per version, -1 where the version has no such field
  kExtHead,       // the extended information block, any kind
  kExtPhoto,      // the extended information block, photo kind (1) only
  kPaletteBlock,  // the default palette block
};

struct FieldPlace {
  uint8_t type;      // FieldType code
  int16_t offsetV2;  // byte offset in a version-2 record (or in the block named by base)
  int16_t offsetV3;  // byte offset in a version-3 record (or in the block named by base)
  FieldBase base;
};

inline constexpr int kFieldCount = 180;
inline constexpr int kNoOffset = -1;

inline constexpr uint32_t kFixedSizeV2 = 696;
inline constexpr uint32_t kFixedSizeV3 = 1020;
inline constexpr uint32_t kExtHeadColorCvt = 28;
inline constexpr uint32_t kExtHeadPhoto = 60;

// One row per field number; both offsets name the same bytes where a field number is a second name
// (projection parameters, the composite version words and record managers).
// clang-format off
inline constexpr std::array<FieldPlace, kFieldCount> kFieldPlaces = {{
  { 8,    0,    0, FieldBase::kFixed},  // 0 VLF_Version
  { 8,    2,    2, FieldBase::kFixed},  // 1 VLF_VersionMinor
  { 4,    4,    4, FieldBase::kFixed},  // 2 VLF_SrcFmt
  { 9,    8,    8, FieldBase::kFixed},  // 3 VLF_Width
  { 9,   12,   12, FieldBase::kFixed},  // 4 VLF_Height
  { 9,   16,   16, FieldBase::kFixed},  // 5 VLF_TileWidth
  { 9,   20,   20, FieldBase::kFixed},  // 6 VLF_TileHeight
  { 9,   24,   24, FieldBase::kFixed},  // 7 VLF_ChartScale
  {11,   28,   28, FieldBase::kFixed},  // 8 VLF_ResX
  {11,   32,   32, FieldBase::kFixed},  // 9 VLF_ResY
  {11,   36,   36, FieldBase::kFixed},  // 10 VLF_AreaResX
  {11,   40,   40, FieldBase::kFixed},  // 11 VLF_AreaResY
  { 8,   44,   44, FieldBase::kFixed},  // 12 VLF_MaxColors
  { 8,   46,   46, FieldBase::kFixed},  // 13 VLF_ActualColors
  {13,   48,   48, FieldBase::kFixed},  // 14 VLF_Palette
  {13,   -1,   52, FieldBase::kFixed},  // 15 VLF_PaletteDAY
  {13,   -1,   56, FieldBase::kFixed},  // 16 VLF_PaletteDSK
  {13,   -1,   60, FieldBase::kFixed},  // 17 VLF_PaletteNGT
  {13,   -1,   64, FieldBase::kFixed},  // 18 VLF_PaletteNGR
  {13,   -1,   68, FieldBase::kFixed},  // 19 VLF_PalettePRG
  {13,   -1,   72, FieldBase::kFixed},  // 20 VLF_PalettePRC
  {13,   -1,   76, FieldBase::kFixed},  // 21 VLF_PaletteGRY
  { 4,   52,   80, FieldBase::kFixed},  // 22 VLF_Compression
  { 4,   56,   84, FieldBase::kFixed},  // 23 VLF_DepthUnit
  {14,   60,   88, FieldBase::kFixed},  // 24 VLF_DepthUnitName
  { 4,   64,   92, FieldBase::kFixed},  // 25 VLF_AltUnit
  {14,   68,   96, FieldBase::kFixed},  // 26 VLF_AltUnitName
  { 8,   72,  100, FieldBase::kFixed},  // 27 VLF_DepthContourRange
  { 8,   74,  102, FieldBase::kFixed},  // 28 VLF_AltContourRange
  { 4,   76,  104, FieldBase::kFixed},  // 29 VLF_ChartType
  { 4,   80,  108, FieldBase::kFixed},  // 30 VLF_SubType
  { 4,   84,  112, FieldBase::kFixed},  // 31 VLF_ChartDataLink
  { 4,   88,  116, FieldBase::kFixed},  // 32 VLF_ImageFormat
  {15,   92,  120, FieldBase::kFixed},  // 33 VLF_Datum
  {14,   96,  124, FieldBase::kFixed},  // 34 VLF_DatumName
  {14,   -1,  128, FieldBase::kFixed},  // 35 VLF_DatumShortName
  {15,  100,  132, FieldBase::kFixed},  // 36 VLF_SoundingDatum
  { 4,   -1,  136, FieldBase::kFixed},  // 37 VLF_VerticalDatumCode
  {15,  104,  144, FieldBase::kFixed},  // 38 VLF_Projection
  {14,  108,  148, FieldBase::kFixed},  // 39 VLF_ProjectionName
  { 4,   -1,  140, FieldBase::kFixed},  // 40 VLF_EllipseCode
  { 4,  112,  152, FieldBase::kFixed},  // 41 VLF_UTMGrid
  {12,  116,  164, FieldBase::kFixed},  // 42 VLF_PrimaryParallel
  {12,  124,  172, FieldBase::kFixed},  // 43 VLF_SecondParallel
  {12,  132,  180, FieldBase::kFixed},  // 44 VLF_MidLat
  {12,  140,  156, FieldBase::kFixed},  // 45 VLF_CentralMeridian
  {12,   -1,  156, FieldBase::kFixed},  // 46 VLF_ProjParam1
  {12,   -1,  164, FieldBase::kFixed},  // 47 VLF_ProjParam2
  {12,   -1,  172, FieldBase::kFixed},  // 48 VLF_ProjParam3
  {12,   -1,  180, FieldBase::kFixed},  // 49 VLF_ProjParam4
  {12,   -1,  188, FieldBase::kFixed},  // 50 VLF_ProjParam5
  {12,   -1,  196, FieldBase::kFixed},  // 51 VLF_ProjParam6
  {14,  148,  204, FieldBase::kFixed},  // 52 VLF_StatePlane
  {15,   -1,  208, FieldBase::kFixed},  // 53 VLF_StatePlaneCode
  {12,  152,  212, FieldBase::kFixed},  // 54 VLF_MagVar
  {12,  160,  220, FieldBase::kFixed},  // 55 VLF_DeclByYear
  { 8,  168,  228, FieldBase::kFixed},  // 56 VLF_YrEst
  { 8,  170,  230, FieldBase::kFixed},  // 57 VLF_NumNavBoundaries
  {13,  172,  232, FieldBase::kFixed},  // 58 VLF_NavBoundaries
  {11,  176,  236, FieldBase::kFixed},  // 59 VLF_LatInterval
  {11,  180,  240, FieldBase::kFixed},  // 60 VLF_LonInterval
  {12,  184,  244, FieldBase::kFixed},  // 61 VLF_PhaseShift
  {12,  192,  252, FieldBase::kFixed},  // 62 VLF_LatDatumShift
  {12,  200,  260, FieldBase::kFixed},  // 63 VLF_LonDatumShift
  {11,   -1,  268, FieldBase::kFixed},  // 64 VLF_OriginShift
  {11,   -1,  268, FieldBase::kFixed},  // 65 VLF_OriginShiftX
  {11,   -1,  272, FieldBase::kFixed},  // 66 VLF_OriginShiftY
  {14,  208,  276, FieldBase::kFixed},  // 67 VLF_ChartName
  {14,  212,  280, FieldBase::kFixed},  // 68 VLF_ChartNumber
  {14,  216,  284, FieldBase::kFixed},  // 69 VLF_InsetQARPName
  { 9,  220,  288, FieldBase::kFixed},  // 70 VLF_InsetNum
  {14,  224,  292, FieldBase::kFixed},  // 71 VLF_InsetString
  { 9,  228,  296, FieldBase::kFixed},  // 72 VLF_NumInsets
  {14,  232,  300, FieldBase::kFixed},  // 73 VLF_FileName
  {14,  236,  304, FieldBase::kFixed},  // 74 VLF_FileExt
  {14,   -1,  308, FieldBase::kFixed},  // 75 VLF_Edition
  {14,  240,  312, FieldBase::kFixed},  // 76 VLF_EditionDate
  {14,   -1,  316, FieldBase::kFixed},  // 77 VLF_LastChangeDate
  {14,   -1,  320, FieldBase::kFixed},  // 78 VLF_ClearedDate
  {14,   -1,  324, FieldBase::kFixed},  // 79 VLF_BaseDate
  {14,  244,  328, FieldBase::kFixed},  // 80 VLF_ExpirationDate
  {14,  248,  332, FieldBase::kFixed},  // 81 VLF_ScanDate
  { 8,  252,  336, FieldBase::kFixed},  // 82 VLF_EditionNum
  { 4,   -1,  338, FieldBase::kFixed},  // 83 VLF_BaseVersion
  { 8,   -1,  338, FieldBase::kFixed},  // 84 VLF_BaseVersionMajor
  { 8,   -1,  340, FieldBase::kFixed},  // 85 VLF_BaseVersionMinor
  { 4,   -1,  342, FieldBase::kFixed},  // 86 VLF_UpdateVersion
  { 8,   -1,  342, FieldBase::kFixed},  // 87 VLF_UpdateVersionMajor
  { 8,   -1,  344, FieldBase::kFixed},  // 88 VLF_UpdateVersionMinor
  {13,   -1,  346, FieldBase::kFixed},  // 89 VLF_BaseHeader
  { 8,  254,  350, FieldBase::kFixed},  // 90 VLF_ReleaseVersionNum
  { 4,  256,  352, FieldBase::kFixed},  // 91 VLF_Agency
  {14,  260,  356, FieldBase::kFixed},  // 92 VLF_AgencyName
  {14,  264,  360, FieldBase::kFixed},  // 93 VLF_Vendor
  { 4,  268,  364, FieldBase::kFixed},  // 94 VLF_CGDistrict
  {14,   -1,  368, FieldBase::kFixed},  // 95 VLF_CDRegion
  {11,  272,  372, FieldBase::kFixed},  // 96 VLF_ChartAngle
  {11,  276,  376, FieldBase::kFixed},  // 97 VLF_TextAngle
  { 4,   -1,  380, FieldBase::kFixed},  // 98 VLF_SrcVersion
  { 4,   -1,  384, FieldBase::kFixed},  // 99 VLF_RefMode
  { 4,   -1,  388, FieldBase::kFixed},  // 100 VLF_SrcFileVersion
  { 8,   -1,   -1, FieldBase::kFixed},  // 101 VLF_SrcFileVersionMajor
  { 8,   -1,   -1, FieldBase::kFixed},  // 102 VLF_SrcFileVersionMinor
  {14,   -1,   -1, FieldBase::kFixed},  // 103 VLF_UpdateText
  {14,   -1,  396, FieldBase::kFixed},  // 104 VLF_PatchInstaller
  {14,   -1,  400, FieldBase::kFixed},  // 105 VLF_Manufacturer
  { 4,   -1,  404, FieldBase::kFixed},  // 106 VLF_EncryptKey
  { 4,   -1,  408, FieldBase::kFixed},  // 107 VLF_Privileges
  { 8,   -1,  412, FieldBase::kFixed},  // 108 VLF_AgencyMgr
  { 8,   -1,  412, FieldBase::kFixed},  // 109 VLF_AgencyCount
  {13,   -1,  414, FieldBase::kFixed},  // 110 VLF_AgencyList
  { 8,   -1,  418, FieldBase::kFixed},  // 111 VLF_AREMgr
  { 8,   -1,  418, FieldBase::kFixed},  // 112 VLF_ARECount
  {13,   -1,  420, FieldBase::kFixed},  // 113 VLF_AREList
  { 8,   -1,  424, FieldBase::kFixed},  // 114 VLF_NOTMgr
  { 8,   -1,  424, FieldBase::kFixed},  // 115 VLF_NOTCount
  {13,   -1,  426, FieldBase::kFixed},  // 116 VLF_NOTList
  { 8,   -1,  430, FieldBase::kFixed},  // 117 VLF_SpareMgr
  { 8,   -1,  430, FieldBase::kFixed},  // 118 VLF_SpareCount
  {13,   -1,  432, FieldBase::kFixed},  // 119 VLF_SpareList
  { 8,   -1,  436, FieldBase::kFixed},  // 120 VLF_NOTEMgr
  { 8,   -1,  436, FieldBase::kFixed},  // 121 VLF_NOTECount
  {13,   -1,  438, FieldBase::kFixed},  // 122 VLF_NOTEList
  { 8,   -1,  442, FieldBase::kFixed},  // 123 VLF_LINKMgr
  { 8,   -1,  442, FieldBase::kFixed},  // 124 VLF_LINKCount
  {13,   -1,  444, FieldBase::kFixed},  // 125 VLF_LINKList
  { 8,   -1,  448, FieldBase::kFixed},  // 126 VLF_PatchRectMgr
  { 8,   -1,  448, FieldBase::kFixed},  // 127 VLF_PatchRectCount
  {13,   -1,  450, FieldBase::kFixed},  // 128 VLF_PatchRectList
  {13,   -1,   -1, FieldBase::kFixed},  // 129 VLF_PhotoPart
  {13,   -1,   -1, FieldBase::kFixed},  // 130 VLF_PhotoRefPoints
  {13,   -1,   -1, FieldBase::kFixed},  // 131 VLF_Unplaced131
  { 4,   -1,  462, FieldBase::kFixed},  // 132 VLF_PatchPolicy
  { 8,   -1,  466, FieldBase::kFixed},  // 133 VLF_PatchdTileMgr
  { 8,   -1,  466, FieldBase::kFixed},  // 134 VLF_PatchdTileCount
  {13,   -1,  468, FieldBase::kFixed},  // 135 VLF_PatchdTileMap
  { 8,   -1,  472, FieldBase::kFixed},  // 136 VLF_PatchdTileArraySlots
  {13,   -1,  474, FieldBase::kFixed},  // 137 VLF_PatchdTileList
  { 8,   -1,  478, FieldBase::kFixed},  // 138 VLF_ChartInfoCacheMgr
  { 8,   -1,  478, FieldBase::kFixed},  // 139 VLF_ChartInfoCacheCount
  {13,   -1,  480, FieldBase::kFixed},  // 140 VLF_ChartInfoCacheList
  { 9,   -1,  484, FieldBase::kFixed},  // 141 VLF_DatumIndex
  { 9,   -1,  488, FieldBase::kFixed},  // 142 VLF_StaticHdSize
  { 9,   -1,  492, FieldBase::kFixed},  // 143 VLF_PatchdHdSize
  { 9,   -1,  496, FieldBase::kFixed},  // 144 VLF_PatchdHdOff
  { 9,   -1,  500, FieldBase::kFixed},  // 145 VLF_WhiteValIndex
  { 9,   -1,  504, FieldBase::kFixed},  // 146 VLF_JPEGQuality
  { 9,   -1,  508, FieldBase::kFixed},  // 147 VLF_DIBbits
  { 9,   -1,  512, FieldBase::kFixed},  // 148 VLF_DIBBounding
  { 4,   -1,  516, FieldBase::kFixed},  // 149 VLF_Reserved149
  { 4,   -1,  520, FieldBase::kFixed},  // 150 VLF_Reserved150
  { 4,   -1,  524, FieldBase::kFixed},  // 151 VLF_DisplayVersion
  {13,   -1,   -1, FieldBase::kFixed},  // 152 VLF_StripPatchTable
  { 9,  296,  532, FieldBase::kFixed},  // 153 VLF_GeoStruct
  { 8,  680,  948, FieldBase::kFixed},  // 154 VLF_NumRefPoints
  { 8,  682,  950, FieldBase::kFixed},  // 155 VLF_NumResiduals
  {13,  684,  952, FieldBase::kFixed},  // 156 VLF_RefPoints
  {13,  688,  956, FieldBase::kFixed},  // 157 VLF_Residuals
  {12,   -1,   -1, FieldBase::kFixed},  // 158 VLF_Unplaced158
  {12,   -1,   -1, FieldBase::kFixed},  // 159 VLF_Unplaced159
  { 4,   -1,   -1, FieldBase::kFixed},  // 160 VLF_Unplaced160
  { 4,   -1,   -1, FieldBase::kFixed},  // 161 VLF_Unplaced161
  {12,   -1,   -1, FieldBase::kFixed},  // 162 VLF_Unplaced162
  {13,  692, 1016, FieldBase::kFixed},  // 163 VLF_ExtendedInfo
  { 4,    0,    0, FieldBase::kExtHead},  // 164 VLF_XKind
  { 9,    4,    4, FieldBase::kExtHead},  // 165 VLF_XSize
  {14,    8,    8, FieldBase::kExtHead},  // 166 VLF_XColorCvtTableFile
  {13,   12,   12, FieldBase::kExtHead},  // 167 VLF_XBlock1
  {13,   16,   16, FieldBase::kExtHead},  // 168 VLF_XBlock2
  {13,   20,   20, FieldBase::kExtHead},  // 169 VLF_XBlock3
  {13,   24,   24, FieldBase::kExtHead},  // 170 VLF_XBlock4
  {14,   28,   28, FieldBase::kExtPhoto},  // 171 VLF_XFeatureName
  {14,   32,   32, FieldBase::kExtPhoto},  // 172 VLF_XPhotographer
  {14,   36,   36, FieldBase::kExtPhoto},  // 173 VLF_XCaption
  {14,   40,   40, FieldBase::kExtPhoto},  // 174 VLF_XPhotoYear
  { 4,   44,   44, FieldBase::kExtPhoto},  // 175 VLF_XFilmType
  { 9,   48,   48, FieldBase::kExtPhoto},  // 176 VLF_XNumFeatureTypes
  {13,   52,   52, FieldBase::kExtPhoto},  // 177 VLF_XFeatureTypes
  {13,   56,   56, FieldBase::kExtPhoto},  // 178 VLF_XPhotoLast
  { 8,    2,    2, FieldBase::kPaletteBlock},  // 179 VLF_PaletteEntryCount
}};
// clang-format on

static_assert(kFieldPlaces[45].offsetV3 == kFieldPlaces[46].offsetV3, "projection parameter 1 is the central meridian");
static_assert(kFieldPlaces[83].offsetV3 == kFieldPlaces[84].offsetV3 && kFieldPlaces[83].offsetV3 == 338);
static_assert(kFieldPlaces[116].offsetV3 == 426 && kFieldPlaces[117].offsetV3 == 430);
static_assert(kFieldPlaces[22].offsetV2 == 52 && kFieldPlaces[22].offsetV3 == 80);
static_assert(kFieldPlaces[163].offsetV2 == 692 && kFieldPlaces[163].offsetV3 == 1016);

constexpr bool FieldsFitFixedParts() {
  for (int f = 0; f < kFieldCount; ++f) {
    const FieldPlace& p = kFieldPlaces[f];
    if (p.base != FieldBase::kFixed) continue;
    // The georeference block is one field of 384 (version 2) or 416 bytes (version 3).
    const int widthV2 = f == 153 ? 384 : kFieldTypeWidth[p.type];
    const int widthV3 = f == 153 ? 416 : kFieldTypeWidth[p.type];
    if (p.offsetV2 != kNoOffset && (p.offsetV2 % 2 != 0 || p.offsetV2 + widthV2 > int(kFixedSizeV2))) return false;
    if (p.offsetV3 != kNoOffset && (p.offsetV3 % 2 != 0 || p.offsetV3 + widthV3 > int(kFixedSizeV3))) return false;
  }
  return true;
}
static_assert(FieldsFitFixedParts(), "every field lies inside its version's fixed part, on an even offset");

}  // namespace vl

#endif
