// Names printed by the header dump: source formats, photo feature types and extra palettes.
#ifndef TIFF60VL_SRC_HEADER_DUMP_TABLES_H
#define TIFF60VL_SRC_HEADER_DUMP_TABLES_H

#include <array>
#include <cstdint>
#include <string_view>

namespace vl {

// Turns numeric codes of a chart header into constant names for printing. Both lookups use the
// code, less the table's first code, as a row index instead of searching, which works only while
// the rows stay in code order without gaps. Compile-time checks walk both tables and stop the
// build if a row is out of place. A code outside its table gets a fallback name, so the lookups
// return a text for every int32_t. The palette titles are plain data with no lookup here.
struct SourceFormatName {
  int32_t format;
  std::string_view name;
};

// clang-format off
inline constexpr std::array<SourceFormatName, 17> kSourceFormatNames = {{
    {0, "Unspecified Format"},
    {1, "NVX Header"},
    {2, "Velmora GeoTIFF"},
    {3, "Truchart Header"},
    {4, "RML Header"},
    {5, "PCX Header"},
    {6, "Generic (NOT-Geo) TIFF"},
    {7, "Generic GeoTIFF"},
    {8, "Velmora Oblique Photo (TIFF)"},
    {9, "Velmora Ground Photo (TIFF)"},
    {10, "Velmora Aerial (GeoTIFF) Photo"},
    {11, "Velmora Aeronautical GeoTIFF"},
    {12, "Velmora GeoTIFF HdrInfo Only"},
    {13, "Velmora TopoMap"},
    {14, "Illegal Value for Format"},  // 14 names no format
    {15, "NVX Graphic Header"},
    {16, "NVX PatchFile Header"},
}};
// clang-format on
inline constexpr std::string_view kIllegalSourceFormat = "Illegal Value for Format";

// Compares each row's code with its index. Row 14 must stay even though it names no format, or the
// two rows behind it would move up.
constexpr bool SourceFormatsInOrder() {
  for (size_t i = 0; i < kSourceFormatNames.size(); ++i)
    if (kSourceFormatNames[i].format != static_cast<int32_t>(i)) return false;
  return true;
}
static_assert(SourceFormatsInOrder(), "the row index is the source format");

constexpr std::string_view SourceFormatText(int32_t format) {
  // The sign is tested first, because a negative format cast to size_t would index far past the
  // table. Format 17 is the first one too high.
  if (format < 0 || format >= static_cast<int32_t>(kSourceFormatNames.size())) return kIllegalSourceFormat;
  return kSourceFormatNames[static_cast<size_t>(format)].name;
}

struct FeatureTypeName {
  int32_t code;
  std::string_view name;
};

// Feature types of a photo's extended information block.
// clang-format off
inline constexpr std::array<FeatureTypeName, 28> kFeatureTypeNames = {{
    {8, "Other"},           {9, "Inlet"},          {10, "Canal"},      {11, "OtherWaterWay"},
    {12, "Island"},         {13, "Bay"},           {14, "Beach"},      {15, "OtherNaturalFeature"},
    {16, "Bridge"},         {17, "Building"},      {18, "Port"},       {19, "OtherCulturalFeature"},
    {20, "Fort"},           {21, "Windmill"},      {22, "Church"},     {23, "Tank"},
    {24, "Silo"},           {25, "Tower"},         {26, "Monument"},   {27, "OtherLandmark"},
    {28, "LightHouse"},     {29, "Buoy"},          {30, "OtherNavAid"}, {31, "Marina"},
    {32, "Restaurant"},     {33, "Lodging"},       {34, "OtherService"}, {35, "PortPlan"},
}};
// clang-format on
inline constexpr std::string_view kUndefinedFeatureType = "UndefinedType";

// Adds the first code, 8, to the row index, so a new first code has to be changed here as well.
constexpr bool FeatureTypesContiguous() {
  for (size_t i = 0; i < kFeatureTypeNames.size(); ++i)
    if (kFeatureTypeNames[i].code != static_cast<int32_t>(8 + i)) return false;
  return true;
}
static_assert(FeatureTypesContiguous(), "feature type codes run from 8 to 35 in row order");

constexpr std::string_view FeatureTypeText(int32_t code) {
  // Widened to 64 bits because subtracting 8 from the lowest int32_t would overflow. Code 16 gives
  // row 8, "Bridge", and code 7 gives -1, which the next line turns away.
  const int64_t row = int64_t{code} - kFeatureTypeNames.front().code;
  if (row < 0 || row >= static_cast<int64_t>(kFeatureTypeNames.size())) return kUndefinedFeatureType;
  return kFeatureTypeNames[static_cast<size_t>(row)].name;
}

// Titles of the seven further palettes of a version-3 header (fields 15 to 21).
// clang-format off
inline constexpr std::array<std::string_view, 7> kExtraPaletteNames = {
    "DAYColors", "DSKColors", "NGTColors", "NGRColors", "PRGColors", "PRCColors", "GRYColors"};
// clang-format on
inline constexpr std::string_view kUnknownPaletteName = "UnKnown";

}  // namespace vl

#endif
