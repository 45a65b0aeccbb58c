// The chart header of a GeoTIFF file that has none: built from its keys, tie points and pixel scale.
#include "import/builders.h"

#include <tiff60vl/coords.h>
#include <tiff60vl/frame.h>
#include <tiff60vl/georef.h>
#include <tiff60vl/geotiff.h>
#include <tiff60vl/writer.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "frame/error_state.h"
#include "frame/frame_settings.h"
#include "geotiff/exact_model.h"
#include "geotiff/model_grid_fit.h"
#include "geotiff/projected_grid.h"
#include "import/header_layout.h"
#include "import/product_title.h"

namespace vl {
namespace {

constexpr const char* kModule = "SetupVelmoraHeaderFromGeoTIFF";
constexpr int32_t kProjectionUTM = 101;
constexpr int32_t kGeographicModel = 2;
constexpr int32_t kPixelIsPoint = 3;  // the summary's raster type of PixelIsPoint
constexpr int32_t kTiePointChartScale = 500000;
constexpr int32_t kCoarsestChartScale = 2147483647;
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

// GeographicTypeGeoKey held in the key directory itself, -1 without it; the words are those read.
int32_t geographicTypeKey(const uint16_t* keys, size_t words) {
  if (keys == nullptr || words < 4) return -1;
  const size_t count = keys[3];
  for (size_t i = 1; i <= count && 4 * i + 3 < words; ++i)
    if (keys[4 * i] == 2048 && keys[4 * i + 1] == 0) return keys[4 * i + 3];
  return -1;
}

// Metres on the ground between two latitude/longitude points, on the mean sphere: enough to rate a pixel.
double groundDistance(double lat1, double lon1, double lat2, double lon2) {
  constexpr double kRadius = 6371008.8;
  constexpr double kRad = 3.14159265358979323846 / 180.0;
  const double dLat = (lat2 - lat1) * kRad;
  const double dLon = std::remainder(lon2 - lon1, 360.0) * kRad;
  const double s = std::sin(dLat / 2) * std::sin(dLat / 2) +
                   std::cos(lat1 * kRad) * std::cos(lat2 * kRad) * std::sin(dLon / 2) * std::sin(dLon / 2);
  return 2.0 * kRadius * std::asin(std::sqrt(s < 1.0 ? s : 1.0));
}

// The ground size of a pixel at the image centre through the exact model (metres across and down).
bool groundPixelSize(const ExactModel& model, const Directory& d, double size[2]) {
  const double cx = d.width / 2.0, cy = d.length / 2.0;
  double lat0, lon0, lat1, lon1, lat2, lon2;
  if (pixelToGeographic(model, cx, cy, lat0, lon0) != kExactOk ||
      pixelToGeographic(model, cx + 1.0, cy, lat1, lon1) != kExactOk ||
      pixelToGeographic(model, cx, cy + 1.0, lat2, lon2) != kExactOk)
    return false;
  size[0] = groundDistance(lat0, lon0, lat1, lon1);
  size[1] = groundDistance(lat0, lon0, lat2, lon2);
  return size[0] > 0.0 && size[1] > 0.0;
}

// Control points in model coordinates become reference points in latitude/longitude; the count made.
int32_t exactControlPoints(const ExactModel& model, const GeoTIFFRefPtSet& ties, RefPoint* points) {
  const auto* t = static_cast<const double*>(ties.points);
  const double shift = model.pixelIsPoint ? 0.5 : 0.0;
  for (int32_t n = 0; n < ties.count; ++n) {
    const double* tie = t + 6 * n;
    double lat = 0.0, lon = 0.0;
    if (modelToGeographic(model, tie[3], tie[4], lat, lon) != kExactOk) return 0;
    points[n] = {lat, lon, tie[1] + shift, tie[0] + shift};
  }
  return ties.count;
}

// The phase shift of a chart from its model at the corners and edge middles of the image.
double modelPhaseShift(const ExactPixelModel& model, const Directory& d) {
  std::vector<RefPoint> samples;
  for (double fx : {0.0, 0.5, 1.0})
    for (double fy : {0.0, 0.5, 1.0}) {
      const double x = fx * (d.width - 1.0), y = fy * (d.length - 1.0);
      double lat = 0.0, lon = 0.0;
      if (model(x, y, lat, lon)) samples.push_back(RefPoint{lat, lon, y, x});
    }
  return phaseShiftFor(samples.data(), samples.size());
}

// Which georeference a file gets: the UTM grid and the geographic tie points of the long-standing path
// where they are right, the exact model through PROJ for everything else.
enum class Route { UtmGrid, GeographicTiePoints, Exact };

Route routeOf(const GeoKeyDirInfo& summary, int32_t parsed, const GeoTIFFRefPtSet& ties, bool projectedModel) {
  const auto* t = static_cast<const double*>(ties.points);
  const bool tieAtOrigin = t[0] == 0.0 && t[1] == 0.0;
  if (projectedModel && summary.utmZone != -1 && tieAtOrigin && summary.rasterType != kPixelIsPoint)
    return Route::UtmGrid;
  if (parsed == 0 && summary.modelType == kGeographicModel && ties.count > 1 && summary.rasterType != kPixelIsPoint)
    return Route::GeographicTiePoints;
  return Route::Exact;
}

// The header of a GeoTIFF directory from its key directory (words long) and tie points: through the exact
// model `given` when there is one, else the model of the file's own values. A chartScale above 0 is the
// chart's scale instead of the one worked out from its pixel size.
void* buildHeader(TIFF* file, const uint16_t* keys, size_t words, GeoTIFFRefPtSet& ties, const ExactModel* given,
                  int32_t chartScaleGiven, uint32_t& headerSize) {
  TIFFChartDirExt* record = TIFFGetChartDirExt(file);
  if (record == nullptr) return nullptr;
  const GeoTIFFSourceRequest source{file, keys, &ties};
  static const double kNoTie[6] = {};
  if (ties.kind != VL_REFPTS_GEOTIFF) return nullptr;
  if (ties.count < 1 || ties.points == nullptr) {
    ties.count = 0;
    ties.points = const_cast<double*>(kNoTie);
  }

  GeoKeyDirInfo summary{};
  const int32_t parsed = ParseGeoKeyDirectorySized(&summary, source.keys, words);
  const bool projectedModel = ties.count == 1 && parsed == 0 && summary.modelType == 1 && record->PixelScale[0] > 0.0 &&
                              record->PixelScale[1] > 0.0;
  Route route = routeOf(summary, parsed, ties, projectedModel);
  ExactModel callerKeysModel;
  const auto resolveModel = [&](std::string& why) -> const ExactModel* {
    if (given != nullptr) return given;
    if (source.keys == record->GeoKeyDirectory) return exactModelOf(source.file, why);
    // A caller's own key directory, with the file's other GeoTIFF values.
    GeoTIFFValues values;
    geotiffValuesOf(source.file, values);
    values.keys = source.keys;
    values.keyWords = words;
    return resolveExactModelOf(source.file, values, callerKeysModel, why) ? &callerKeysModel : nullptr;
  };
  const ExactModel* exactModel = nullptr;
  if (route == Route::GeographicTiePoints) {
    // The long-standing path takes the tie points for degrees east of Greenwich. Tie points counted in
    // another unit or from another meridian (grads from Paris, say) go through the exact model, which
    // turns them into those degrees; where there is none, the long-standing path stays.
    std::string why;
    const ExactModel* model = resolveModel(why);
    if (model != nullptr && (model->angularUnit != 1.0 || model->crs.primeMeridian != 0.0)) {
      route = Route::Exact;
      exactModel = model;
    }
  } else if (route == Route::Exact) {
    std::string why;
    exactModel = resolveModel(why);
    if (exactModel == nullptr) {
      setLastErrorText(kModule, "no georeference: %s", why.c_str());
      return nullptr;
    }
  }
  static const ExactModel kNoModel;
  const ExactModel& exact = exactModel != nullptr ? *exactModel : kNoModel;
  if (route != Route::Exact && ties.count < 1) return nullptr;
  const bool exactGrid = route == Route::Exact && exact.kind == RasterModel::Affine;
  const bool gridRoute = route == Route::UtmGrid || exactGrid;
  const Directory dir = readDirectory(source.file);

  // 8 (first half): a model of the whole image gives its reference points on a grid dense enough for the
  // polynomial to represent it, fitted before the header is laid out for their number.
  int32_t chartScale = chartScaleGiven > 0 ? chartScaleGiven : kTiePointChartScale;
  double groundSize[2] = {};
  // 180 for a chart across the antimeridian, whose longitudes the polynomials would otherwise see jump.
  double phaseShift = 0.0;
  ModelGridFit grid;
  if (route == Route::UtmGrid) {
    groundSize[0] = record->PixelScale[0];
    groundSize[1] = record->PixelScale[1];
    if (!projectedModelScale(dir, record->PixelScale, chartScale)) return nullptr;
    if (chartScaleGiven > 0) chartScale = chartScaleGiven;
    const auto* tie = static_cast<const double*>(ties.points);  // I, J, K, model X, Y, Z
    const UtmPixelModel model(tie[3], tie[4], record->PixelScale[0], record->PixelScale[1], summary);
    phaseShift = modelPhaseShift(model, dir);
    if (!fitModelGrid(dir.width, dir.length, model, chartScale, grid, phaseShift)) return nullptr;
  } else if (exactGrid) {
    if (!groundPixelSize(exact, dir, groundSize)) {
      setLastErrorText(kModule, "no georeference: the image centre cannot be converted");
      return nullptr;
    }
    // A chart whose pixels are too coarse for the scale field (a world in a few pixels) still is one: it
    // takes the coarsest scale the field holds.
    if (!projectedModelScale(dir, groundSize, chartScale)) chartScale = kCoarsestChartScale;
    if (chartScaleGiven > 0) chartScale = chartScaleGiven;
    const ExactPixelModel model = [&exact](double x, double y, double& lat, double& lon) {
      return pixelToGeographic(exact, x, y, lat, lon) == kExactOk;
    };
    phaseShift = modelPhaseShift(model, dir);
    if (!fitModelGrid(dir.width, dir.length, model, chartScale, grid, phaseShift)) {
      setLastErrorText(kModule, "no georeference: a reference point of the image cannot be converted");
      return nullptr;
    }
  }
  const int32_t n = gridRoute ? static_cast<int32_t>(grid.points.size()) : ties.count;
  if (n > kMaxPoints || n < 1) return nullptr;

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
  // Projection and datum by our own codes where the vocabulary has them, "unknown" where it has not.
  int32_t projection = 0;
  int32_t datum = 0;
  const char* projectionName = "";
  const char* datumName = "";
  if (route == Route::Exact) {
    projection = exact.crs.projection;
    datum = exact.crs.datum;
    const char* known = projection != 0 ? GetDisplayNameForProjectionVal(projection) : nullptr;
    if (!exact.crs.geographic) projectionName = known != nullptr ? known : "unknown";
    known = datum != 0 ? GetDisplayNameForDatumVal(datum) : nullptr;
    datumName = known != nullptr ? known : "unknown";
  } else {
    if (route == Route::UtmGrid) {
      projection = kProjectionUTM;
      projectionName = GetDisplayNameForProjectionVal(kProjectionUTM);
    }
    // A geographic model names its datum by GeographicTypeGeoKey, a projected one by its projected CS.
    const int32_t geographicType =
        route == Route::GeographicTiePoints ? geographicTypeKey(source.keys, words) : summary.geographicType;
    datum = GetVelmoraValForGeoTIFFDatum(geographicType);
    const char* known = datum != 0 ? GetDisplayNameForDatumVal(datum) : nullptr;
    datumName = known != nullptr ? known : "";
  }
  texts.Set(VLS_ProjectionName, projectionName);
  texts.Set(VLS_DatumName, datumName);

  // 4: the fixed part.
  const size_t size =
      kFixedAndPalette2 + texts.TotalSize() + static_cast<size_t>(2 * n + 4) * sizeof(RefPoint) + kAlignmentSlack;
  HeaderLayout2 layout(size);
  if (!layout.allocated()) return nullptr;
  ImageHeader2& h = layout.fixed();
  h.VersionMinor = 0;
  h.SrcFmt = SRC_GENERIC_GEOTIFF;
  h.Width = static_cast<int32_t>(dir.width);
  h.Height = static_cast<int32_t>(dir.length);
  h.TileWidth = static_cast<int32_t>(dir.tileWidth);
  h.TileHeight = static_cast<int32_t>(dir.tileLength);
  h.MaxColors = 256;
  h.ActualColors = 256;
  h.Datum = static_cast<uint32_t>(datum);
  if (route == Route::UtmGrid) {
    h.Projection = kProjectionUTM;
    h.UTMGrid = static_cast<uint32_t>(summary.projectedCSType);
  } else if (projection != 0) {
    h.Projection = static_cast<uint32_t>(projection);
    if (projection == kProjectionUTM) h.UTMGrid = static_cast<uint32_t>(exact.crs.utmGrid);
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

  // 8 (second half), 9: the reference points and the fit, through the application's hook.
  if (gridRoute) {
    h.AreaResX = static_cast<float>(groundSize[0]);
    h.AreaResY = static_cast<float>(groundSize[1]);
    std::memcpy(static_cast<void*>(refPoints), grid.points.data(), grid.points.size() * sizeof(RefPoint));
    std::memcpy(static_cast<void*>(residuals), grid.residuals.data(), grid.residuals.size() * sizeof(RefPoint));
    std::memcpy(&h.GeoStruct, &grid.block, sizeof grid.block);
  } else {
    if (route == Route::Exact) {
      if (exactControlPoints(exact, ties, refPoints) < 1) {
        setLastErrorText(kModule, "no georeference: a control point cannot be converted");
        return nullptr;
      }
    } else {
      ConvertGeoTIFFRefPtsToVelMora(&ties);
    }
    phaseShift = phaseShiftFor(refPoints, static_cast<size_t>(n));
    const PhaseWords phase = phaseWords(phaseShift);
    TIFFTransformCoefficients(n, refPoints, residuals, &h.GeoStruct, phase.low, phase.high, 1, 2, 2, chartScale);
  }
  h.PhaseShift = phaseShift;

  // 10: the four corners, through the application's hook.
  h.ChartScale = chartScale;
  const double w = static_cast<double>(dir.width) - 1.0;
  const double l = static_cast<double>(dir.length) - 1.0;
  const std::array<std::array<double, 2>, 4> corners = {{{0.0, 0.0}, {0.0, l}, {w, l}, {w, 0.0}}};
  for (size_t i = 0; i < corners.size(); ++i) {
    bounds[i] = RefPoint{0.0, 0.0, corners[i][1], corners[i][0]};
    const PhaseWords phase = phaseWords(phaseShift);
    TIFFXYToLatLon(&bounds[i], &h.GeoStruct, phase.low, phase.high);
  }

  // 11.
  h.ExtendedInfo = 0;
  headerSize = static_cast<uint32_t>(layout.used());
  return layout.release();
}

}  // namespace

void* buildFromGeoTIFF(VLHeaderWrapper* request) {
  const GeoTIFFSourceRequest source = geoTIFFSource(request);
  if (source.file == nullptr || source.keys == nullptr) return nullptr;
  TIFFChartDirExt* record = TIFFGetChartDirExt(source.file);
  if (record == nullptr) return nullptr;
  // A file placed by its ModelTransformation alone has no tie points.
  GeoTIFFRefPtSet noTies{VL_REFPTS_GEOTIFF, 0, nullptr, nullptr};
  GeoTIFFRefPtSet& ties = source.tiePoints != nullptr ? *source.tiePoints : noTies;
  // 1, 2: the key summary, read no further than the words the directory record holds. A key directory
  // in the caller's own memory has no recorded length: its header gives it (4 words, and 4 per key).
  const size_t words = source.keys == record->GeoKeyDirectory ? record->GeoKeyDirectoryLength
                                                              : 4u + 4u * static_cast<size_t>(source.keys[3]);
  uint32_t size = 0;
  void* header = buildHeader(source.file, source.keys, words, ties, nullptr, 0, size);
  if (size > 0) request->Size = size;
  return header;
}

void* buildFromGeoTIFFValues(TIFF* file, const uint16_t* keys, size_t words, GeoTIFFRefPtSet& ties,
                             const ExactModel& model, int32_t chartScale, uint32_t& size) {
  if (file == nullptr || keys == nullptr || words < 4) return nullptr;
  return buildHeader(file, keys, words, ties, &model, chartScale, size);
}

}  // namespace vl
