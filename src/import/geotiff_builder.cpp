// The chart header of a GeoTIFF file that has none: built from its keys, tie points and pixel scale.
#include "import/builders.h"

#include <tiff60vl/coords.h>
#include <tiff60vl/frame.h>
#include <tiff60vl/georef.h>
#include <tiff60vl/geotiff.h>
#include <tiff60vl/writer.h>

#include <array>
#include <cmath>
#include <string>

#include "frame/frame_settings.h"
#include "import/header_layout.h"
#include "import/product_title.h"

namespace vl {
namespace {

constexpr int32_t kProjectionUTM = 101;
constexpr int32_t kGridSide = 5;
constexpr int32_t kTiePointChartScale = 500000;
constexpr float kAssumedResolution = 72.0f;
// Reference points are counted in 16 bits in the header.
constexpr int32_t kMaxPoints = 32767;

struct Directory {
  uint32_t width = 0, length = 0, tileWidth = 0, tileLength = 0;
  float resX = 0.0f, resY = 0.0f;
};

Directory readDirectory(TIFF* file) {
  Directory d;
  ::TIFFGetField(file, TIFFTAG_IMAGEWIDTH, &d.width);
  ::TIFFGetField(file, TIFFTAG_IMAGELENGTH, &d.length);
  if (TIFFIsTiled(file)) {
    ::TIFFGetField(file, TIFFTAG_TILEWIDTH, &d.tileWidth);
    ::TIFFGetField(file, TIFFTAG_TILELENGTH, &d.tileLength);
  }
  // A file without resolution tags (GDAL writes none) is taken at the 72 pixels per inch
  // that TIFF readers assume for such files, so that its chart scale can be worked out.
  if (!::TIFFGetField(file, TIFFTAG_XRESOLUTION, &d.resX)) d.resX = kAssumedResolution;
  if (!::TIFFGetField(file, TIFFTAG_YRESOLUTION, &d.resY)) d.resY = kAssumedResolution;
  return d;
}

int16_t truncatedResolution(float value) {
  if (!(value >= 0.0f) || value > 32767.0f) return 0;
  return static_cast<int16_t>(value);
}

// The chart scale of a projected model; false when the pixel sizes and resolutions give no valid scale.
bool projectedModelScale(const Directory& d, const double pixelScale[2], int32_t& scale) {
  int16_t resX = truncatedResolution(d.resX);
  int16_t resY = truncatedResolution(d.resY);
  const int32_t aux = auxResolution();
  if (aux > 0) resX = resY = static_cast<int16_t>(aux > 32767 ? 32767 : aux);
  int32_t check = 0;
  const auto sizeX = static_cast<float>(pixelScale[0]);
  const auto sizeY = static_cast<float>(pixelScale[1]);
  if (!GEO_GetChartScale(sizeX, resX, &check) ||
      !GEO_GetChartScale2(sizeX, resX, static_cast<int32_t>(d.width), &check) ||
      !GEO_GetChartScale(sizeY, resY, &check) ||
      !GEO_GetChartScale2(sizeY, resY, static_cast<int32_t>(d.length), &check))
    return false;
  const double sx = std::trunc(pixelScale[0] * 10000.0);
  const double sy = std::trunc(pixelScale[1] * 10000.0);
  const double larger = sx > sy ? sx : sy;
  if (!(larger >= 0.0 && larger <= 2147483647.0)) return false;
  scale = static_cast<int32_t>(larger);
  return true;
}

}  // namespace

void* buildFromGeoTIFF(VLHeaderWrapper* request) {
  const GeoTIFFSourceRequest source = geoTIFFSource(request);
  if (source.file == nullptr || source.tiePoints == nullptr || source.keys == nullptr) return nullptr;
  TIFFChartDirExt* record = TIFFGetChartDirExt(source.file);
  if (record == nullptr) return nullptr;
  GeoTIFFRefPtSet& ties = *source.tiePoints;
  if (ties.kind != VL_REFPTS_GEOTIFF || ties.count < 1 || ties.points == nullptr) return nullptr;

  // 1, 2: the key summary, read no further than the words the directory record holds. A key directory
  // in the caller's own memory has no recorded length: its header gives it (4 words, and 4 per key).
  GeoKeyDirInfo summary{};
  const size_t words = source.keys == record->GeoKeyDirectory ? record->GeoKeyDirectoryLength
                                                              : 4u + 4u * static_cast<size_t>(source.keys[3]);
  const int32_t parsed = ParseGeoKeyDirectorySized(&summary, source.keys, words);
  const bool projectedModel = ties.count == 1 && parsed == 0 && summary.modelType == 1 && record->PixelScale[0] > 0.0 &&
                              record->PixelScale[1] > 0.0;
  const int32_t n = projectedModel ? kGridSide * kGridSide : ties.count;
  if (n > kMaxPoints) return nullptr;

  // 3: texts.
  HeaderStringSet texts;
  std::string path = TIFFFileName(source.file) ? TIFFFileName(source.file) : "";
  std::string name, extension;
  ParseFileName(path, name, extension);
  texts.Set(VLS_FileName, name);
  texts.Set(VLS_ChartNumber, name);
  texts.Set(VLS_FileExt, extension);
  char* description = nullptr;
  ::TIFFGetField(source.file, TIFFTAG_IMAGEDESCRIPTION, &description);
  ProductTitle title;
  bool recognised = false;
  if (description != nullptr) {
    PaddedText field(description, 256, 0);
    if (field.text != nullptr) recognised = recognizeProductTitle(field.text, title);
  }
  if (!recognised) title.quadrangle.clear();
  texts.Set(VLS_ChartName, title.quadrangle);
  texts.Set(VLS_InsetQARPName, title.quadrangle);
  texts.Set(VLS_AgencyName, recognised ? "USGS" : "");
  texts.Set(VLS_InsetString, "");
  // Room for an in-place patch of the two texts later on.
  PaddedText editionDate("", 30, 1);
  PaddedText vendor("", 128, 1);
  if (editionDate.text == nullptr || vendor.text == nullptr) return nullptr;
  texts.SetChars(VLS_EditionDate, editionDate.text, editionDate.size);
  texts.SetChars(VLS_Vendor, vendor.text, vendor.size);
  texts.Set(VLS_ExpirationDate, "N/A");
  for (VLHeaderStringField empty : {VLS_ScanDate, VLS_StatePlane, VLS_DepthUnitName, VLS_AltUnitName})
    texts.Set(empty, "");
  texts.Set(VLS_ProjectionName, summary.projectedCSType > 0 ? GetDisplayNameForProjectionVal(kProjectionUTM) : "");
  const int32_t datum = GetVelmoraValForGeoTIFFDatum(summary.geographicType);
  const char* datumName = datum != 0 ? GetDisplayNameForDatumVal(datum) : nullptr;
  texts.Set(VLS_DatumName, datumName ? datumName : "");

  // 4: the fixed part.
  const size_t size =
      kFixedAndPalette2 + texts.TotalSize() + static_cast<size_t>(2 * n + 4) * sizeof(RefPoint) + kAlignmentSlack;
  HeaderLayout2 layout(size);
  if (!layout.allocated()) return nullptr;
  ImageHeader2& h = layout.fixed();
  const Directory dir = readDirectory(source.file);
  h.VersionMinor = 0;
  h.SrcFmt = SRC_GENERIC_GEOTIFF;
  h.Width = static_cast<int32_t>(dir.width);
  h.Height = static_cast<int32_t>(dir.length);
  h.TileWidth = static_cast<int32_t>(dir.tileWidth);
  h.TileHeight = static_cast<int32_t>(dir.tileLength);
  h.MaxColors = 256;
  h.ActualColors = 256;
  h.Datum = static_cast<uint32_t>(datum);
  if (summary.utmZone != -1) {
    h.Projection = kProjectionUTM;
    h.UTMGrid = static_cast<uint32_t>(summary.projectedCSType);
  }

  // 5, 6: palette and texts.
  layout.align(8);
  std::array<uint8_t, 256 * 4> palette{};
  if (Convert_TIFF_Palette(source.file, TIFFPaletteRGBPad, palette.data(), nullptr) < 0) palette.fill(0);
  layout.placePalette(palette.data(), 256);
  layout.placeTexts(texts);

  // 7: reference points, residuals, navigation boundaries.
  layout.align(8);
  RefPoint* refPoints = layout.placePoints(VLF_RefPoints, nullptr, static_cast<size_t>(n));
  RefPoint* residuals = layout.placePoints(VLF_Residuals, nullptr, static_cast<size_t>(n));
  RefPoint* bounds = layout.placePoints(VLF_NavBoundaries, nullptr, 4);
  if (layout.overflowed()) return malformedRequest();
  h.NumRefPoints = static_cast<int16_t>(n);
  h.NumResiduals = static_cast<int16_t>(n);
  h.NumNavBoundaries = 4;
  ties.file = refPoints;

  // 8: the reference points and the chart scale.
  int32_t chartScale = kTiePointChartScale;
  int32_t points = n;
  if (projectedModel) {
    h.AreaResX = static_cast<float>(record->PixelScale[0]);
    h.AreaResY = static_cast<float>(record->PixelScale[1]);
    if (!projectedModelScale(dir, record->PixelScale, chartScale)) return nullptr;
    points = ConvertGeoTIFFProjectedModelToVelMoraRefPts(&ties, kGridSide, kGridSide, source.file, &summary);
    // A projected model other than UTM gives no grid: such a file has no header rather than a wrong one.
    if (points < 1) return nullptr;
    h.NumRefPoints = h.NumResiduals = static_cast<int16_t>(points);
  } else {
    ConvertGeoTIFFRefPtsToVelMora(&ties);
  }

  // 9, 10: the fit and the four corners, through the application's hooks.
  TIFFTransformCoefficients(points, refPoints, residuals, &h.GeoStruct, 0, 0, 1, 2, 2, chartScale);
  h.ChartScale = chartScale;
  const double w = static_cast<double>(dir.width) - 1.0;
  const double l = static_cast<double>(dir.length) - 1.0;
  const std::array<std::array<double, 2>, 4> corners = {{{0.0, 0.0}, {0.0, l}, {w, l}, {w, 0.0}}};
  for (size_t i = 0; i < corners.size(); ++i) {
    bounds[i] = RefPoint{0.0, 0.0, corners[i][1], corners[i][0]};
    TIFFXYToLatLon(&bounds[i], &h.GeoStruct, 0, 0);
  }

  // 11.
  h.ExtendedInfo = 0;
  request->Size = static_cast<uint32_t>(layout.used());
  return layout.release();
}

}  // namespace vl
