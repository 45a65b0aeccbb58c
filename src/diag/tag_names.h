// Names of the TIFF tags and types in the directory dump.
#pragma once

#include <cstdint>

namespace vl::diag {

// Constant tables give the dump its text for tag numbers, field types and a few baseline values.
// Tags that are spread out sit in rows with their number, while the TIFF/IT tags and the types are
// found by position, as number minus the first number. Compile-time checks guard the row order of
// the two TagName tables and the lengths of the positional ones. ValueName also serves the GeoTIFF
// value tables.
struct TagName {
  uint16_t tag;
  const char* name;
};

// Baseline and extension tags of TIFF 6.0 from 254 to 532 that the dump names.
// clang-format off
inline constexpr TagName kBaselineTagNames[] = {
  {254, "NewSubfileType"}, {255, "SubfileType"}, {256, "ImageWidth"}, {257, "ImageLength"},
  {258, "BitsPerSample"}, {259, "Compression"}, {262, "PhotometricInterpretation"}, {263, "Thresholding"},
  {264, "CellWidth"}, {265, "CellLength"}, {266, "FillOrder"}, {269, "DocumentName"},
  {270, "ImageDescription"}, {271, "Make"}, {272, "Model"}, {273, "StripOffsets"}, {274, "Orientation"},
  {277, "SamplesPerPixel"}, {278, "RowsPerStrip"}, {279, "StripByteCounts"}, {280, "MinSampleValue"},
  {281, "MaxSampleValue"}, {282, "XResolution"}, {283, "YResolution"}, {284, "PlanarConfiguration"},
  {285, "PageName"}, {286, "XPosition"}, {287, "YPosition"}, {288, "FreeOffsets"}, {289, "FreeByteCount"},
  {290, "GrayResponseUnit"}, {291, "GrayResponseCurve"}, {292, "Group3Options"}, {293, "Group4Options"},
  {296, "ResolutionUnit"}, {297, "PageNumber"}, {300, "ColorResponseUnit"},
  {301, "TransferFunction(/ColorResponseCurves)"}, {305, "Software"}, {306, "DateTime"}, {315, "Artist"},
  {316, "HostComputer"}, {317, "Predictor"}, {318, "WhitePoint"}, {319, "PrimaryChromaticities"},
  {320, "ColorMap"}, {322, "TileWidth"}, {323, "TileLength"}, {324, "TileOffsets"}, {325, "TileByteCounts"},
  {330, "SubIFDs"}, {332, "InkSet"}, {333, "InkNames"}, {334, "NumberOfInks"}, {336, "DotRange"},
  {338, "ExtraSamples"}, {339, "SampleFormat"}, {340, "SMinSampleValue"}, {341, "SMaxSampleValue"},
  {342, "TransferRange"}, {347, "JPEGTables(V2)"}, {512, "JPEGProc"}, {513, "JPEGInterchangeFormat"},
  {514, "JPEGInterchangeFormatLength"}, {515, "JPEGRestartInterval"}, {517, "JPEGLosslessPredictors"},
  {518, "JPEGPointTransforms"}, {519, "JPEGQTables"}, {520, "JPEGDCTables"}, {521, "JPEGACTables"},
  {529, "YCbCrCoefficients"}, {530, "YCbCrSubSampling"}, {531, "YCbCrPositioning"},
  {532, "ReferenceBlackWhite"},
};

// Tags of the range that the raw value store does not know either: they print in the unknown form with
// their number.
inline constexpr uint16_t kUnnamedRangeTags[] = {
  260, 261, 267, 268, 275, 276, 294, 295, 298, 299, 302, 303, 304, 307, 308, 309, 310, 311, 312, 313, 314,
  321, 326, 327, 328, 329, 331, 337,
};

// TIFF/IT tags 34016 to 34029, in tag order.
inline constexpr const char* kTiffItTagNames[] = {
  "Site", "ColorSequence", "IT8Header", "RasterPadding", "BitsPerRunLength", "BitsPerExtendedRunLength",
  "ColorTable", "ImageColorIndicator", "BackgroundColorIndicator", "ImageColorValue", "BackgroundColorValue",
  "PixelIntensityRange", "TransparencyIndicator", "ColorCharacterization",
};

// The GeoTIFF 1.0 tags and the two private tags of a chart file.
inline constexpr TagName kPrivateTagNames[] = {
  {33432, "Copyright"},           {33550, "ModelPixelScaleTag"}, {33922, "ModelTiepointTag"},
  {34264, "ModelTransformationTag"}, {34735, "GeoKeyDirectoryTag"}, {34736, "GeoDoubleParamsTag"},
  {34737, "GeoAsciiParamsTag"},   {34968, "VelMora Header"},
};

// Types 1 to 12 of TIFF 6.0, index = type - 1.
inline constexpr const char* kTypeNames[] = {
  " (BYTE)", " (ASCII)", " (SHORT)", " (LONG)", " (RATIONAL)", " (SIGNED BYTE)", " (8BITS UNDEFINED)",
  " (SIGNED SHORT)", " (SIGNED LONG)", " (SIGNED RATIONAL)", " (32BIT FLOAT)", " (64BIT FLOAT)",
};
// Bytes per value, indexed like kTypeNames: type 5, a RATIONAL of two 32-bit numbers, is at index
// 4 and takes 8. Count times width gives the size of a field, so 3 SHORTs take 6 bytes, too many
// for the four-byte value slot of a classic TIFF entry. A type of 0 or above 12 must be refused
// before indexing.
inline constexpr uint8_t kTypeWidths[] = {1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
// clang-format on

static_assert(sizeof kTiffItTagNames / sizeof kTiffItTagNames[0] == 34029 - 34016 + 1);
// A name left out or added would shift the later types onto the wrong text, so the length is fixed
// at 12.
static_assert(sizeof kTypeNames / sizeof kTypeNames[0] == 12);
// No division is needed here because each element is one byte.
static_assert(sizeof kTypeWidths == 12);

// Tells whether the tags rise strictly over n rows. It is constexpr so that the checks below run
// during the build and cost nothing at run time.
constexpr bool sorted_by_tag(const TagName* rows, int n) {
  // Starts at the second row, as each row is compared with the one before it. Equal tags fail too,
  // so a tag cannot have two names.
  for (int i = 1; i < n; ++i)
    if (rows[i - 1].tag >= rows[i].tag) return false;
  // Also reached with no row or a single one, which count as sorted.
  return true;
}
// A new tag has to go in at its numeric place: 300 put behind 301 stops the build.
static_assert(sorted_by_tag(kBaselineTagNames, sizeof kBaselineTagNames / sizeof kBaselineTagNames[0]));
// The same rule for the private tags, where a new 34377 would belong between 34264 and 34735.
static_assert(sorted_by_tag(kPrivateTagNames, sizeof kPrivateTagNames / sizeof kPrivateTagNames[0]));

// Interpretations of a few baseline values.
struct ValueName {
  // Wider than a tag number, so that a value from a LONG field fits as well as one from a SHORT.
  uint32_t value;
  const char* name;
};

// clang-format off
inline constexpr ValueName kCompressionNames[] = {
  {1, "No Compression (BytePacked)"}, {2, "Huffman RunLength Encoded"}, {3, "Group 3 FAX"},
  {4, "Group 4 FAX"}, {5, "LZW (Limpel-Ziv-Welch)"}, {6, "JPEG"}, {7, "JPEG TIFF/V2"},
  {32542, "Pegasus Prop. Compression"}, {32543, "LZ (Limpel-Ziv)"}, {32771, "No Compression (WordBound)"},
  {32773, "PackBits"}, {32895, "No Compression/But WordPadded"},
  {32896, "IT8.2 RunLength Encoded (palette color)"}, {32897, "TIFF/IT HC RunLength Encoded (full color)"},
  {32898, "IT8.5 RunLength Encoded (binary)"},
};
// Values of tag 284: with 1 the samples of a pixel lie together, as in RGBRGB, with 2 each
// component has its own plane.
inline constexpr ValueName kPlanarNames[] = {{1, "Pixel Interleaved"}, {2, "Separate Planes"}};
// Values of tag 296, the unit for tags 282 and 283. With 1 these two give only the pixel's aspect
// ratio.
inline constexpr ValueName kResolutionUnitNames[] = {
  {1, "No Absolute Measure"}, {2, "Inch"}, {3, "Centimeter"},
};
// Values of tag 317. With 2 a sample is stored as its difference from the same component of the
// pixel to its left, so a row of 10, 12, 13 becomes 10, 2, 1.
inline constexpr ValueName kPredictorNames[] = {{1, "No Predicition"}, {2, "Horizontal Differencing"}};
// clang-format on

}  // namespace vl::diag
