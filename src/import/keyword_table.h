// The keywords shared by the photo description and DOQ metadata readers, and their lookup.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

class CMappedFile;

namespace vl {

struct HeaderKeyword {
  const char* text;
  int32_t length;  // a trailing blank counts where the keyword has one
  int32_t code;    // the row number
};

/// Row numbers the readers refer to by name.
enum KeywordCode : int32_t {
  kKwMarks = 0, kKwMark = 1, kKwName = 2, kKwType = 3, kKwRoute = 4, kKwDesc = 5, kKwLatLon = 6,
  kKwFeature = 7, kKwPOV = 8, kKwFirstFeatureType = 9, kKwLastFeatureType = 35,
  kKwBeginDOQ = 36, kKwFileName = 37, kKwQuadrangleName = 38, kKwQuadrant = 39, kKwWestLongitude = 40,
  kKwEastLongitude = 41, kKwNorthLatitude = 42, kKwSouthLatitude = 43, kKwProductionDate = 44,
  kKwRasterOrder = 45, kKwBandOrganization = 46, kKwBandContent = 47, kKwBitsPerPixel = 48,
  kKwSamplesAndLines = 49, kKwHorizontalDatum = 50, kKwHorizontalCoordinateSystem = 51, kKwCoordinateZone = 52,
  kKwHorizontalUnits = 53, kKwHorizontalResolution = 54, kKwSecondaryHorizontalDatum = 55, kKwXYOrigin = 56,
  kKwSecondaryXYOrigin = 57, kKwNation = 58, kKwState = 59, kKwNWQuadCornerXY = 60, kKwNEQuadCornerXY = 61,
  kKwSEQuadCornerXY = 62, kKwSWQuadCornerXY = 63, kKwSecondaryNWQuadXY = 64, kKwSecondaryNEQuadXY = 65,
  kKwSecondarySEQuadXY = 66, kKwSecondarySWQuadXY = 67, kKwRmseXY = 68, kKwImageSource = 69,
  kKwSourceImageID = 70, kKwSourceImageDate = 71, kKwSourceDEMDate = 72, kKwAgency = 73, kKwProducer = 74,
  kKwProductionSystem = 75, kKwCompression = 76, kKwStandardVersion = 77, kKwMetadataDate = 78,
  kKwDataFileSize = 79, kKwByteCount = 80, kKwEndDOQ = 81
};

extern const std::array<HeaderKeyword, 82> kHeaderKeywords;

/// The code of the first row the token matches (see LookupHeaderKeyword), or -1.
int32_t lookupKeyword(std::string_view token);

/// From the file's current offset, the first line whose first token (up to a blank, a record delimiter
/// or the line end) has the code; the offset is left at that line and true returned, else false.
bool findKeywordRecord(CMappedFile& file, int32_t code);

}  // namespace vl
