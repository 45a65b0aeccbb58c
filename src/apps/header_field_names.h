// The chart header's field names as the field API spells them (without the VLF_ prefix).
#pragma once

#include <tiff60vl/header.h>

namespace vl {

// Pairs the field numbers of a chart header with their text names, so that a number can be turned
// into a name or a name into a number. It is plain data with no lookup of its own: a user walks
// the table and compares the member it already knows. Being inline constexpr, the table is one
// constant object shared by the sources that include it. header_json.cpp declares another
// FieldName in an unnamed namespace inside vl, so including this header there would make the
// unqualified name in headerJson ambiguous.
struct FieldName {
  // Rows are found by comparing this member, not by using the number as an index, because nothing
  // here ties a row's position to the value of its enumerator. The rows are filled by position, so
  // this member has to stay first: with the two swapped, the table would no longer compile. No
  // check at compile time covers completeness either. A new enumerator without a row still builds
  // and is then not found, and a field entered twice also builds, with a forward search stopping
  // at the first of the two rows.
  VLField field;
  // A string literal, so it lives as long as the program and is not freed. The spelling is that of
  // the enumerator after its prefix, capitals included: VLF_DIBbits gives DIBbits and VLF_UTMGrid
  // gives UTMGrid. Compare characters, not pointers, and compare the whole name: Palette is also
  // the start of PaletteDAY, Version the start of VersionMinor, and NOTMgr differs from NOTEMgr by
  // one letter. The rows are not in alphabetical order (Width comes before Height), so a binary
  // search by name would miss entries.
  const char* name;
};

// clang-format off
inline constexpr FieldName kHeaderFieldNames[] = {
  {VLF_Version, "Version"}, {VLF_VersionMinor, "VersionMinor"}, {VLF_SrcFmt, "SrcFmt"},
  {VLF_Width, "Width"}, {VLF_Height, "Height"}, {VLF_TileWidth, "TileWidth"},
  {VLF_TileHeight, "TileHeight"}, {VLF_ChartScale, "ChartScale"}, {VLF_ResX, "ResX"},
  {VLF_ResY, "ResY"}, {VLF_AreaResX, "AreaResX"}, {VLF_AreaResY, "AreaResY"},
  {VLF_MaxColors, "MaxColors"}, {VLF_ActualColors, "ActualColors"}, {VLF_Palette, "Palette"},
  {VLF_PaletteDAY, "PaletteDAY"}, {VLF_PaletteDSK, "PaletteDSK"}, {VLF_PaletteNGT, "PaletteNGT"},
  {VLF_PaletteNGR, "PaletteNGR"}, {VLF_PalettePRG, "PalettePRG"}, {VLF_PalettePRC, "PalettePRC"},
  {VLF_PaletteGRY, "PaletteGRY"}, {VLF_Compression, "Compression"}, {VLF_DepthUnit, "DepthUnit"},
  {VLF_DepthUnitName, "DepthUnitName"}, {VLF_AltUnit, "AltUnit"}, {VLF_AltUnitName, "AltUnitName"},
  {VLF_DepthContourRange, "DepthContourRange"}, {VLF_AltContourRange, "AltContourRange"}, {VLF_ChartType, "ChartType"},
  {VLF_SubType, "SubType"}, {VLF_ChartDataLink, "ChartDataLink"}, {VLF_ImageFormat, "ImageFormat"},
  {VLF_Datum, "Datum"}, {VLF_DatumName, "DatumName"}, {VLF_DatumShortName, "DatumShortName"},
  {VLF_SoundingDatum, "SoundingDatum"}, {VLF_VerticalDatumCode, "VerticalDatumCode"}, {VLF_Projection, "Projection"},
  {VLF_ProjectionName, "ProjectionName"}, {VLF_EllipseCode, "EllipseCode"}, {VLF_UTMGrid, "UTMGrid"},
  {VLF_PrimaryParallel, "PrimaryParallel"}, {VLF_SecondParallel, "SecondParallel"}, {VLF_MidLat, "MidLat"},
  {VLF_CentralMeridian, "CentralMeridian"}, {VLF_ProjParam1, "ProjParam1"}, {VLF_ProjParam2, "ProjParam2"},
  {VLF_ProjParam3, "ProjParam3"}, {VLF_ProjParam4, "ProjParam4"}, {VLF_ProjParam5, "ProjParam5"},
  {VLF_ProjParam6, "ProjParam6"}, {VLF_StatePlane, "StatePlane"}, {VLF_StatePlaneCode, "StatePlaneCode"},
  {VLF_MagVar, "MagVar"}, {VLF_DeclByYear, "DeclByYear"}, {VLF_YrEst, "YrEst"},
  {VLF_NumNavBoundaries, "NumNavBoundaries"}, {VLF_NavBoundaries, "NavBoundaries"}, {VLF_LatInterval, "LatInterval"},
  {VLF_LonInterval, "LonInterval"}, {VLF_PhaseShift, "PhaseShift"}, {VLF_LatDatumShift, "LatDatumShift"},
  {VLF_LonDatumShift, "LonDatumShift"}, {VLF_OriginShift, "OriginShift"}, {VLF_OriginShiftX, "OriginShiftX"},
  {VLF_OriginShiftY, "OriginShiftY"}, {VLF_ChartName, "ChartName"}, {VLF_ChartNumber, "ChartNumber"},
  {VLF_InsetQARPName, "InsetQARPName"}, {VLF_InsetNum, "InsetNum"}, {VLF_InsetString, "InsetString"},
  {VLF_NumInsets, "NumInsets"}, {VLF_FileName, "FileName"}, {VLF_FileExt, "FileExt"},
  {VLF_Edition, "Edition"}, {VLF_EditionDate, "EditionDate"}, {VLF_LastChangeDate, "LastChangeDate"},
  {VLF_ClearedDate, "ClearedDate"}, {VLF_BaseDate, "BaseDate"}, {VLF_ExpirationDate, "ExpirationDate"},
  {VLF_ScanDate, "ScanDate"}, {VLF_EditionNum, "EditionNum"}, {VLF_BaseVersion, "BaseVersion"},
  {VLF_BaseVersionMajor, "BaseVersionMajor"}, {VLF_BaseVersionMinor, "BaseVersionMinor"}, {VLF_UpdateVersion, "UpdateVersion"},
  {VLF_UpdateVersionMajor, "UpdateVersionMajor"}, {VLF_UpdateVersionMinor, "UpdateVersionMinor"}, {VLF_BaseHeader, "BaseHeader"},
  {VLF_ReleaseVersionNum, "ReleaseVersionNum"}, {VLF_Agency, "Agency"}, {VLF_AgencyName, "AgencyName"},
  {VLF_Vendor, "Vendor"}, {VLF_CGDistrict, "CGDistrict"}, {VLF_CDRegion, "CDRegion"},
  {VLF_ChartAngle, "ChartAngle"}, {VLF_TextAngle, "TextAngle"}, {VLF_SrcVersion, "SrcVersion"},
  {VLF_RefMode, "RefMode"}, {VLF_SrcFileVersion, "SrcFileVersion"}, {VLF_SrcFileVersionMajor, "SrcFileVersionMajor"},
  {VLF_SrcFileVersionMinor, "SrcFileVersionMinor"}, {VLF_UpdateText, "UpdateText"}, {VLF_PatchInstaller, "PatchInstaller"},
  {VLF_Manufacturer, "Manufacturer"}, {VLF_EncryptKey, "EncryptKey"}, {VLF_Privileges, "Privileges"},
  {VLF_AgencyMgr, "AgencyMgr"}, {VLF_AgencyCount, "AgencyCount"}, {VLF_AgencyList, "AgencyList"},
  {VLF_AREMgr, "AREMgr"}, {VLF_ARECount, "ARECount"}, {VLF_AREList, "AREList"},
  {VLF_NOTMgr, "NOTMgr"}, {VLF_NOTCount, "NOTCount"}, {VLF_NOTList, "NOTList"},
  {VLF_SpareMgr, "SpareMgr"}, {VLF_SpareCount, "SpareCount"}, {VLF_SpareList, "SpareList"},
  {VLF_NOTEMgr, "NOTEMgr"}, {VLF_NOTECount, "NOTECount"}, {VLF_NOTEList, "NOTEList"},
  {VLF_LINKMgr, "LINKMgr"}, {VLF_LINKCount, "LINKCount"}, {VLF_LINKList, "LINKList"},
  {VLF_PatchRectMgr, "PatchRectMgr"}, {VLF_PatchRectCount, "PatchRectCount"}, {VLF_PatchRectList, "PatchRectList"},
  {VLF_PhotoPart, "PhotoPart"}, {VLF_PhotoRefPoints, "PhotoRefPoints"}, {VLF_PatchPolicy, "PatchPolicy"},
  {VLF_PatchdTileMgr, "PatchdTileMgr"}, {VLF_PatchdTileCount, "PatchdTileCount"}, {VLF_PatchdTileMap, "PatchdTileMap"},
  {VLF_PatchdTileArraySlots, "PatchdTileArraySlots"}, {VLF_PatchdTileList, "PatchdTileList"}, {VLF_ChartInfoCacheMgr, "ChartInfoCacheMgr"},
  {VLF_ChartInfoCacheCount, "ChartInfoCacheCount"}, {VLF_ChartInfoCacheList, "ChartInfoCacheList"}, {VLF_DatumIndex, "DatumIndex"},
  {VLF_StaticHdSize, "StaticHdSize"}, {VLF_PatchdHdSize, "PatchdHdSize"}, {VLF_PatchdHdOff, "PatchdHdOff"},
  {VLF_WhiteValIndex, "WhiteValIndex"}, {VLF_JPEGQuality, "JPEGQuality"}, {VLF_DIBbits, "DIBbits"},
  {VLF_DIBBounding, "DIBBounding"}, {VLF_DisplayVersion, "DisplayVersion"}, {VLF_StripPatchTable, "StripPatchTable"},
  {VLF_GeoStruct, "GeoStruct"}, {VLF_NumRefPoints, "NumRefPoints"}, {VLF_NumResiduals, "NumResiduals"},
  {VLF_RefPoints, "RefPoints"}, {VLF_Residuals, "Residuals"}, {VLF_ExtendedInfo, "ExtendedInfo"},
  {VLF_XKind, "XKind"}, {VLF_XSize, "XSize"}, {VLF_XColorCvtTableFile, "XColorCvtTableFile"},
  {VLF_XBlock1, "XBlock1"}, {VLF_XBlock2, "XBlock2"}, {VLF_XBlock3, "XBlock3"},
  {VLF_XBlock4, "XBlock4"}, {VLF_XFeatureName, "XFeatureName"}, {VLF_XPhotographer, "XPhotographer"},
  {VLF_XCaption, "XCaption"}, {VLF_XPhotoYear, "XPhotoYear"}, {VLF_XFilmType, "XFilmType"},
  {VLF_XNumFeatureTypes, "XNumFeatureTypes"}, {VLF_XFeatureTypes, "XFeatureTypes"}, {VLF_XPhotoLast, "XPhotoLast"},
  {VLF_PaletteEntryCount, "PaletteEntryCount"},
};
// clang-format on

}  // namespace vl
