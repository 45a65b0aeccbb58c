// The exact georeference of a GeoTIFF: raster to model by the file's own tags, model to latitude/longitude
// on the CRS's own geographic datum through PROJ.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include <tiff60vl/georef.h>
#include <tiff60vl/tifflayer.h>

namespace vl {

/// The GeoTIFF values of one directory as the file holds them; null or zero where a tag is missing.
struct GeoTIFFValues {
  const uint16_t* keys = nullptr;
  size_t keyWords = 0;
  const double* doubles = nullptr;
  size_t doubleCount = 0;
  const char* ascii = nullptr;
  size_t asciiLength = 0;
  const double* tiePoints = nullptr;  // tieCount x (I, J, K, X, Y, Z)
  int32_t tieCount = 0;
  const double* pixelScale = nullptr;      // 3 values, or null
  const double* transformation = nullptr;  // 16 values (row-major 4 x 4), or null
};

/// The values of an open file's current directory (also while its header is being built); false without any.
bool geotiffValuesOf(TIFF* file, GeoTIFFValues& values);

/// The CRS as the chart vocabulary and people name it.
struct CrsSummary {
  int32_t epsg = 0;          // EPSG code of the CRS, 0 when it has none
  std::string name;          // PROJ's name of the CRS
  bool webMercator = false;  // spherical Mercator formulas on ellipsoidal coordinates
  bool geographic = false;   // the model is latitude/longitude
  int32_t projection = 0;    // projection code of our vocabulary, 0 when it has none
  int32_t utmGrid = 0;       // EPSG code of a UTM zone CRS, else 0
  int32_t geographicType = 0;// EPSG code of the geographic CRS the coordinates are on, 0 when user-defined
  int32_t datum = 0;         // datum code of our vocabulary, 0 when it has none
  std::string datumName;     // PROJ's name of the datum
  double geodeticUnit = 1.0;   // degrees per angular unit of the geographic CRS, as PROJ counts it
  double primeMeridian = 0.0;  // degrees east of Greenwich of the geographic CRS's prime meridian
};

/// How raster positions become model coordinates.
enum class RasterModel {
  Affine,         // tie point + pixel scale, or ModelTransformation
  ControlPoints,  // several tie points and nothing else: no exact model between them
};

struct ExactModel {
  RasterModel kind = RasterModel::Affine;
  // Pixel (column, row; (0, 0) the outer corner of the first pixel, as GDAL counts) to model and back:
  // model x = a[0] + a[1] * column + a[2] * row, model y = a[3] + a[4] * column + a[5] * row.
  double toModel[6] = {};
  double toPixel[6] = {};
  bool pixelIsPoint = false;
  double angularUnit = 1.0;  // degrees per model unit of a geographic model (GeogAngularUnits)
  // A geographic model's longitude (degrees east of Greenwich) at the image centre, NaN until the image is known: a longitude
  // given is taken on the turn of the Earth nearest to it, so -175 finds a chart from 170 to 190.
  double longitudeCentre = std::numeric_limits<double>::quiet_NaN();
  std::string definition;  // what PROJ builds the CRS from
  CrsSummary crs;
};

/// Resolves a directory's GeoTIFF values; false with the reason in `why` when no exact model can be had.
bool resolveExactModel(const GeoTIFFValues& values, ExactModel& model, std::string& why);

/// Tells a resolved model the size of its image (sets longitudeCentre of a geographic model).
void setModelImage(ExactModel& model, uint32_t width, uint32_t length);

/// resolveExactModel of values read from file, told the size of the file's current image.
bool resolveExactModelOf(TIFF* file, const GeoTIFFValues& values, ExactModel& model, std::string& why);

/// The exact model of an open file's current directory, resolved once per directory and kept with it; null
/// with the reason in `why` when there is none.
const ExactModel* exactModelOf(TIFF* file, std::string& why);

/// WKT2 (2019) of the model's CRS, or its PROJ string (empty when PROJ cannot express it as one); made
/// when asked for, since most users never ask.
enum class CrsText { Wkt, Proj };
std::string crsDescription(const ExactModel& model, CrsText what);

/// Per-point results of the conversions.
enum ExactStatus : int32_t {
  kExactOk = GEO_EXACT_OK,
  kExactNotANumber = GEO_EXACT_NOT_A_NUMBER,
  kExactOutOfRange = GEO_EXACT_OUT_OF_RANGE,
  kExactNotConvertible = GEO_EXACT_NOT_CONVERTIBLE,
  kExactNoModel = GEO_EXACT_NO_MODEL,
};

/// Model coordinates to latitude/longitude (degrees) on the CRS's geographic datum, and back.
int32_t modelToGeographic(const ExactModel& model, double x, double y, double& lat, double& lon);
int32_t geographicToModel(const ExactModel& model, double lat, double lon, double& x, double& y);

/// Pixel to latitude/longitude and back through the affine model; kExactNoModel for control points.
int32_t pixelToGeographic(const ExactModel& model, double column, double row, double& lat, double& lon);
int32_t geographicToPixel(const ExactModel& model, double lat, double lon, double& column, double& row);

enum class ExactDirection { PixelToGeographic, GeographicToPixel };

/// Points in two arrays of doubles: point k is (a[k * stride], b[k * stride]); pairs in one array are
/// a = p, b = p + 1, stride 2.
struct PointsIn {
  const double* a;
  const double* b;
  size_t stride;
};
struct PointsOut {
  double* a;
  double* b;
  size_t stride;
};

/// What the conversions give or take beside pixels: the chart's own latitude/longitude (latitude first,
/// degrees east of Greenwich on the CRS's datum) when crs is empty, else coordinates of the CRS `crs` (a
/// text PROJ reads) in the order PROJ normalises for visualisation: longitude, latitude (degrees) of a
/// geographic CRS, easting, northing otherwise.
struct ExactTarget {
  std::string crs;
  bool geographic = true;  // the target counts longitude and latitude
};

/// Converts count points as pixelToGeographic or geographicToPixel converts each of them (the same numbers
/// to the bit, the same statuses), handing them to PROJ in blocks, to or from the target; status may be
/// null. Returns the number converted. Runs on the calling thread.
size_t convertExactRange(const ExactModel& model, ExactDirection direction, size_t count, PointsIn in, PointsOut out,
                         int32_t* status, const ExactTarget& target = {});

/// What a caller does to points first .. first + count - 1 once they are converted, on the thread that converted
/// them (while they are still in its cache); shares of one call may be done at the same time.
using ConvertedShare = std::function<void(size_t first, size_t count)>;

/// convertExactRange over the library's threads when the array is large enough to gain from them; `then`
/// (when given) is called on every share once converted.
size_t convertExact(const ExactModel& model, ExactDirection direction, size_t count, PointsIn in, PointsOut out,
                    int32_t* status, const ExactTarget& target = {}, const ConvertedShare& then = {});

}  // namespace vl
