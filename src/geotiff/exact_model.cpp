// GeoTIFF raster-to-model transformation and CRS resolution (libgeotiff's normalised definition, PROJ).
#include "geotiff/exact_model.h"

#include <geotiff/geo_normalize.h>
#include <geotiff/geo_simpletags.h>
#include <geotiff/geo_tiffp.h>
#include <geotiff/geotiff.h>
#include <geotiff/geovalues.h>
#include <proj.h>

#include "geotiff/crs_keys.h"
#include "geotiff/proj_operations.h"

#include <tiff60vl/coords.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace vl {
namespace {

constexpr int kUserDefined = KvUserDefined;

// The CRS part of an exact model as resolved from one set of GeoKey tags, or why it failed.
struct CrsResolution {
  bool ok = false;
  std::string why;
  ExactModel model;  // the CRS part only: raster type, angular unit, definition and summary
};

// CRS resolutions are kept by the GeoKey tags they came from, in the thread and for all threads, so that
// files on the same CRS do not resolve it again.
struct ResolutionCache {
  std::vector<std::pair<std::string, CrsResolution>> entries;
};

ResolutionCache& threadResolutions() {
  thread_local ResolutionCache cache;
  return cache;
}

SharedOnce<CrsResolution>& sharedResolutions() {
  static SharedOnce<CrsResolution> table;
  return table;
}

constexpr size_t kCachedResolutions = 16;
constexpr size_t kCachedSteps = 16;

std::string text(const char* s) { return s != nullptr ? std::string(s) : std::string(); }

// GeoTIFF coordinate transformation codes to the projection codes of the chart vocabulary.
struct ProjectionCode {
  int coordTrans;
  int32_t code;
};
constexpr std::array<ProjectionCode, 20> kProjectionCodes = {{
    {CT_TransverseMercator, 3},
    {CT_TransvMercator_SouthOriented, 106},
    {CT_Mercator, 2},
    {CT_LambertConfConic_2SP, 18},
    {CT_LambertConfConic_1SP, 18},
    {CT_Polyconic, 23},
    {CT_Equirectangular, 10},
    {CT_ObliqueMercator, 4},
    {CT_MillerCylindrical, 15},
    {CT_EquidistantConic, 17},
    {CT_AlbersEqualArea, 20},
    {CT_Sinusoidal, 29},
    {CT_Robinson, 49},
    {CT_Gnomonic, 53},
    {CT_Stereographic, 54},
    {CT_PolarStereographic, 102},
    {CT_ObliqueStereographic, 103},
    {CT_Orthographic, 55},
    {CT_AzimuthalEquidistant, 57},
    {CT_LambertAzimEqualArea, 58},
}};

constexpr int32_t kProjectionUTM = 101;

int32_t projectionCode(const GTIFDefn& defn) {
  if (defn.MapSys == MapSys_UTM_North || defn.MapSys == MapSys_UTM_South) return kProjectionUTM;
  for (const auto& row : kProjectionCodes)
    if (row.coordTrans == defn.CTProjection) return row.code;
  return 0;
}

void gtifQuiet(GTIF*, int, const char*, ...) {}

// Keys that make a geographic CRS of their own beside an EPSG code.
// Whether the EPSG geographic CRS `code` is on a moving frame (WGS 84 and its realizations): a geographic model
// on one is read as the registry defines it, whatever keys sit beside its code, as GDAL reads such a file (its
// tie points are degrees even beside a GeogAngularUnitsGeoKey of grads). A code on a fixed datum takes the keys
// beside it, as GDAL takes them.
bool movingFrame(PJ_CONTEXT* ctx, int code) {
  PjPtr crs(proj_create_from_database(ctx, "EPSG", std::to_string(code).c_str(), PJ_CATEGORY_CRS, 0, nullptr));
  if (!crs) return false;
  if (PjPtr datum(proj_crs_get_datum(ctx, crs.get())); datum)
    return proj_get_type(datum.get()) == PJ_TYPE_DYNAMIC_GEODETIC_REFERENCE_FRAME;
  PjPtr ensemble(proj_crs_get_datum_ensemble(ctx, crs.get()));
  if (!ensemble) return false;
  const int members = proj_datum_ensemble_get_member_count(ctx, ensemble.get());
  for (int i = 0; i < members; ++i) {
    PjPtr member(proj_datum_ensemble_get_member(ctx, ensemble.get(), i));
    if (member && proj_get_type(member.get()) == PJ_TYPE_DYNAMIC_GEODETIC_REFERENCE_FRAME) return true;
  }
  return false;
}

bool geodeticKeys(GTIF* gtif) {
  for (geokey_t key : {GeogGeodeticDatumGeoKey, GeogEllipsoidGeoKey, GeogSemiMajorAxisGeoKey, GeogSemiMinorAxisGeoKey,
                       GeogInvFlatteningGeoKey, GeogPrimeMeridianGeoKey, GeogPrimeMeridianLongGeoKey, GeogTOWGS84GeoKey}) {
    int size = 0;
    tagtype_t type = TYPE_UNKNOWN;
    if (GTIFKeyInfo(gtif, key, &size, &type) > 0) return true;
  }
  return false;
}

struct GtifResources {
  ST_TIFF* tags = nullptr;
  GTIF* gtif = nullptr;
  GTIFDefn* defn = nullptr;
  ~GtifResources() {
    if (defn != nullptr) GTIFFreeDefn(defn);
    if (gtif != nullptr) GTIFFree(gtif);
    if (tags != nullptr) ST_Destroy(tags);
  }
};

bool finite(std::initializer_list<double> values) {
  for (double v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

// The affine map through several tie points, when one passes through all of them: GDAL's own reading of
// control points is such a least-squares plane, and points that lie on one place every pixel exactly.
bool affineThroughTiePoints(const double* t, int32_t count, double a[6]) {
  double mean[4] = {};
  for (int32_t n = 0; n < count; ++n)
    for (int k = 0; k < 2; ++k) mean[k] += t[6 * n + k] / count, mean[2 + k] += t[6 * n + 3 + k] / count;
  // Normal equations of model = c + p * (I - mean I) + q * (J - mean J), for X and for Y.
  double sii = 0, sij = 0, sjj = 0, six[2] = {}, sjx[2] = {};
  for (int32_t n = 0; n < count; ++n) {
    const double* tie = t + 6 * n;
    const double di = tie[0] - mean[0], dj = tie[1] - mean[1];
    sii += di * di, sij += di * dj, sjj += dj * dj;
    for (int k = 0; k < 2; ++k) six[k] += di * (tie[3 + k] - mean[2 + k]), sjx[k] += dj * (tie[3 + k] - mean[2 + k]);
  }
  const double det = sii * sjj - sij * sij;
  if (!(det > 1e-12 * (sii * sjj)) || !std::isfinite(det)) return false;  // the points lie on one line
  for (int k = 0; k < 2; ++k) {
    const double p = (six[k] * sjj - sjx[k] * sij) / det, q = (sjx[k] * sii - six[k] * sij) / det;
    a[3 * k + 1] = p;
    a[3 * k + 2] = q;
    a[3 * k] = mean[2 + k] - p * mean[0] - q * mean[1];
  }
  const double d = a[1] * a[5] - a[2] * a[4];
  if (!finite({a[0], a[1], a[2], a[3], a[4], a[5], d}) || d == 0.0) return false;
  // Every tie point must come back to its own raster position within a thousandth of a pixel.
  for (int32_t n = 0; n < count; ++n) {
    const double* tie = t + 6 * n;
    const double dx = tie[3] - (a[0] + a[1] * tie[0] + a[2] * tie[1]);
    const double dy = tie[4] - (a[3] + a[4] * tie[0] + a[5] * tie[1]);
    const double di = (a[5] * dx - a[2] * dy) / d, dj = (-a[4] * dx + a[1] * dy) / d;
    if (!(std::hypot(di, dj) <= 1e-3)) return false;
  }
  return true;
}

// The raster-to-model part: one tie point with a pixel scale, else a ModelTransformation, else control points.
bool rasterModel(const GeoTIFFValues& v, ExactModel& model, std::string& why) {
  const double* s = v.pixelScale;
  const bool scale = s != nullptr && s[0] != 0.0 && s[1] != 0.0 && finite({s[0], s[1]});
  double* a = model.toModel;
  if (v.tieCount == 1 && scale) {
    const double* t = v.tiePoints;
    if (!finite({t[0], t[1], t[3], t[4]})) {
      why = "the tie point is not a number";
      return false;
    }
    a[0] = t[3] - t[0] * s[0];
    a[1] = s[0];
    a[2] = 0.0;
    a[3] = t[4] + t[1] * s[1];
    a[4] = 0.0;
    a[5] = -s[1];
  } else if (v.transformation != nullptr) {
    const double* m = v.transformation;
    a[0] = m[3];
    a[1] = m[0];
    a[2] = m[1];
    a[3] = m[7];
    a[4] = m[4];
    a[5] = m[5];
  } else if (v.tieCount > 3 && affineThroughTiePoints(v.tiePoints, v.tieCount, a)) {
    // Control points on one plane: the plane is the exact model between them. Three points always lie on
    // one; a fourth is needed to show that the file means a plane.
  } else if (v.tieCount > 1) {
    model.kind = RasterModel::ControlPoints;
    return true;
  } else if (v.tieCount == 1) {
    why = "one tie point without a pixel scale places no pixel but its own";
    return false;
  } else {
    why = "no tie point, pixel scale or model transformation";
    return false;
  }
  // Raster (0, 0) is the centre of the first pixel when pixels are points: half a pixel in from the corner.
  if (model.pixelIsPoint) {
    a[0] -= 0.5 * (a[1] + a[2]);
    a[3] -= 0.5 * (a[4] + a[5]);
  }
  const double det = a[1] * a[5] - a[2] * a[4];
  if (!finite({a[0], a[1], a[2], a[3], a[4], a[5], det}) || det == 0.0 || !std::isfinite(1.0 / det)) {
    why = "the raster-to-model transformation cannot be inverted";
    return false;
  }
  double* b = model.toPixel;
  b[1] = a[5] / det;
  b[2] = -a[2] / det;
  b[4] = -a[4] / det;
  b[5] = a[1] / det;
  b[0] = -(b[1] * a[0] + b[2] * a[3]);
  b[3] = -(b[4] * a[0] + b[5] * a[3]);
  model.kind = RasterModel::Affine;
  return true;
}

// The EPSG code of an object, 0 when it has none.
int32_t epsgOf(const PJ* object) {
  const char* authority = proj_get_id_auth_name(object, 0);
  const char* code = proj_get_id_code(object, 0);
  if (authority == nullptr || code == nullptr || std::strcmp(authority, "EPSG") != 0) return 0;
  char* end = nullptr;
  const long value = std::strtol(code, &end, 10);
  return (end != code && *end == '\0' && value > 0 && value < 1000000) ? static_cast<int32_t>(value) : 0;
}

bool describeCrs(PJ_CONTEXT* ctx, const std::string& definition, bool geographicModel, CrsSummary& crs,
                 std::string& why) {
  PjPtr object = createCrs(ctx, definition);
  if (!object) {
    why = "PROJ cannot make a CRS of \"" + definition + "\"";
    return false;
  }
  const PJ_TYPE type = proj_get_type(object.get());
  const bool geographic = type == PJ_TYPE_GEOGRAPHIC_2D_CRS || type == PJ_TYPE_GEOGRAPHIC_3D_CRS;
  if (geographic != geographicModel || (!geographic && type != PJ_TYPE_PROJECTED_CRS)) {
    why = "the GeoKeys describe a CRS of another kind than the model type (" + text(proj_get_name(object.get())) +
          ")";
    return false;
  }
  crs.geographic = geographic;
  crs.epsg = epsgOf(object.get());
  crs.name = text(proj_get_name(object.get()));
  // Web Mercator (EPSG method 1024) applies spherical formulas to ellipsoidal coordinates.
  if (!geographic) {
    PjPtr conversion(proj_crs_get_coordoperation(ctx, object.get()));
    const char* authority = nullptr;
    const char* code = nullptr;
    if (conversion && proj_coordoperation_get_method_info(ctx, conversion.get(), nullptr, &authority, &code) &&
        authority != nullptr && code != nullptr && std::strcmp(authority, "EPSG") == 0 && std::strcmp(code, "1024") == 0)
      crs.webMercator = true;
  }
  PjPtr base(proj_crs_get_geodetic_crs(ctx, object.get()));
  if (base) {
    crs.geographicType = epsgOf(base.get());
    PjPtr meridian(proj_get_prime_meridian(ctx, base.get()));
    double longitude = 0.0, toRadians = 0.0;
    if (meridian && proj_prime_meridian_get_parameters(ctx, meridian.get(), &longitude, &toRadians, nullptr))
      crs.primeMeridian = longitude * toRadians * (180.0 / M_PI);
    PjPtr cs(proj_crs_get_coordinate_system(ctx, base.get()));
    double unit = 0.0;
    if (cs && proj_cs_get_axis_info(ctx, cs.get(), 0, nullptr, nullptr, nullptr, &unit, nullptr, nullptr, nullptr) &&
        unit > 0.0)
      crs.geodeticUnit = unit * (180.0 / M_PI);
    PjPtr datum(proj_crs_get_datum_forced(ctx, base.get()));
    if (datum) crs.datumName = text(proj_get_name(datum.get()));
  }
  // Only the geographic CRS codes the datum table is linked to name a datum.
  if (crs.geographicType >= 4000 && crs.geographicType < 5000)
    crs.datum = GetVelmoraValForGeoTIFFDatum(crs.geographicType);
  return true;
}

// What the three GeoKey tags alone decide: the CRS, its definition, the raster type and angular unit.
bool resolveCrs(const GeoTIFFValues& v, PJ_CONTEXT* ctx, ExactModel& model, std::string& why) {
  GtifResources r;
  r.tags = ST_Create();
  if (r.tags == nullptr) {
    why = "out of memory";
    return false;
  }
  // The simple-tags store copies what it is given.
  std::vector<uint16_t> keys(v.keys, v.keys + v.keyWords);
  ST_SetKey(r.tags, 34735, static_cast<int>(keys.size()), STT_SHORT, keys.data());
  std::vector<double> doubles;
  if (v.doubles != nullptr && v.doubleCount > 0) {
    doubles.assign(v.doubles, v.doubles + v.doubleCount);
    ST_SetKey(r.tags, 34736, static_cast<int>(doubles.size()), STT_DOUBLE, doubles.data());
  }
  std::string ascii;
  if (v.ascii != nullptr && v.asciiLength > 0) {
    ascii.assign(v.ascii, v.asciiLength);
    ascii = ascii.c_str();  // the text ends at its first NUL, as the tag's reader sees it
    ST_SetKey(r.tags, 34737, static_cast<int>(ascii.size() + 1), STT_ASCII, ascii.data());
  }
  TIFFMethod methods;
  GTIFSetSimpleTagsMethods(&methods);
  r.gtif = GTIFNewWithMethodsEx(r.tags, &methods, gtifQuiet, nullptr);
  if (r.gtif == nullptr) {
    why = "the GeoKey directory cannot be read";
    return false;
  }
  GTIFAttachPROJContext(r.gtif, ctx);
  r.defn = GTIFAllocDefn();
  if (r.defn == nullptr) {
    why = "out of memory";
    return false;
  }
  if (!GTIFGetDefn(r.gtif, r.defn) || !r.defn->DefnSet) {
    why = "the GeoKeys define no CRS";
    return false;
  }
  // A key of another type than its own (a DOUBLE raster type) would be copied past a SHORT.
  if (const std::optional<int> rasterType = keyCode(r.gtif, GTRasterTypeGeoKey))
    model.pixelIsPoint = *rasterType == RasterPixelIsPoint;

  const GTIFDefn& d = *r.defn;
  if (d.Model != ModelTypeProjected && d.Model != ModelTypeGeographic) {
    why = d.Model == ModelTypeGeocentric ? "a geocentric model has no latitude/longitude plane"
                                         : "the GeoKeys give no model type";
    return false;
  }
  const bool geographic = d.Model == ModelTypeGeographic;
  // A geographic model may count in grads or radians; PROJ's geographic CRSs here count in degrees.
  if (geographic && std::isfinite(d.UOMAngleInDegrees) && d.UOMAngleInDegrees > 0.0 && d.UOMAngleInDegrees < 1e3)
    model.angularUnit = d.UOMAngleInDegrees;
  // An EPSG code is taken whole (its name and exact definition) unless other keys change it; a user-defined
  // CRS is built from its keys.
  const int code = geographic ? d.GCS : d.PCS;
  const bool coded = code > 0 && code != kUserDefined;
  const bool registry = geographic && coded && movingFrame(ctx, code);
  if (coded && (registry || (geographic ? !geodeticKeys(r.gtif) : !keysOverrideProjectedCode(r.gtif, d, ctx)))) {
    model.definition = "EPSG:" + std::to_string(code);
    PjPtr probe = createCrs(ctx, model.definition);
    if (!probe) model.definition.clear();
  }
  if (model.definition.empty() && !crsFromKeys(r.gtif, d, ctx, model.definition, why)) {
    // A projected code PROJ does not know leaves no method to build: the code is what the file names.
    if (coded && !geographic && !keyCode(r.gtif, ProjCoordTransGeoKey) &&
        (d.CTProjection <= 0 || d.CTProjection == kUserDefined))
      why = "PROJ does not know EPSG:" + std::to_string(code);
    return false;
  }
  if (!describeCrs(ctx, model.definition, geographic, model.crs, why)) return false;
  if (registry && model.definition == "EPSG:" + std::to_string(code)) model.angularUnit = model.crs.geodeticUnit;
  // A user-defined CRS on a geographic CRS or datum of EPSG's (as GDAL writes one) takes the datum from the keys;
  // the datums of the four geographic CRSs the vocabulary links to have the codes of those CRSs + 2000.
  if (model.crs.geographicType == 0) {
    if (d.GCS > 0 && d.GCS != kUserDefined)
      model.crs.geographicType = d.GCS;
    else if (d.Datum == 6267 || d.Datum == 6269 || d.Datum == 6322 || d.Datum == 6326)
      model.crs.geographicType = d.Datum - 2000;
    if (model.crs.geographicType >= 4000 && model.crs.geographicType < 5000)
      model.crs.datum = GetVelmoraValForGeoTIFFDatum(model.crs.geographicType);
  }
  if (!geographic) {
    model.crs.projection = projectionCode(d);
    // Web Mercator's spherical formulas on ellipsoidal coordinates are not the Mercator projection.
    if (model.crs.webMercator) model.crs.projection = 0;
    if (model.crs.projection == kProjectionUTM && d.PCS > 0 && d.PCS != kUserDefined) model.crs.utmGrid = d.PCS;
  }
  if (operationFor(model.definition) == nullptr) {
    why = "PROJ has no conversion from " + model.crs.name + " to its geographic CRS";
    return false;
  }
  return true;
}

// The GeoKey tags as one text: equal texts resolve to the same CRS.
std::string geoKeyText(const GeoTIFFValues& v) {
  const size_t counts[3] = {v.keyWords, v.doubles != nullptr ? v.doubleCount : 0, v.ascii != nullptr ? v.asciiLength : 0};
  std::string key(reinterpret_cast<const char*>(counts), sizeof counts);
  key.append(reinterpret_cast<const char*>(v.keys), v.keyWords * sizeof(uint16_t));
  if (counts[1] > 0) key.append(reinterpret_cast<const char*>(v.doubles), counts[1] * sizeof(double));
  if (counts[2] > 0) key.append(v.ascii, counts[2]);
  return key;
}

}  // namespace

bool resolveExactModel(const GeoTIFFValues& v, ExactModel& model, std::string& why) {
  model = ExactModel{};
  if (v.keys == nullptr || v.keyWords < 4) {
    why = "the file has no GeoKey directory";
    return false;
  }
  PJ_CONTEXT* ctx = projContext();
  if (ctx == nullptr) {
    why = "PROJ cannot be started";
    return false;
  }
  ResolutionCache& cache = threadResolutions();
  // A library of charts holds a few CRSs many times over, and resolving one asks PROJ's database
  // several questions: resolutions are kept by the GeoKeys they came from, in the thread and for all.
  std::string key = geoKeyText(v);
  auto known = std::find_if(cache.entries.begin(), cache.entries.end(), [&](const auto& c) { return c.first == key; });
  if (known == cache.entries.end()) {
    CrsResolution made = sharedResolutions().get(key, [&] {
      CrsResolution r;
      r.ok = resolveCrs(v, ctx, r.model, r.why);
      return r;
    });
    if (cache.entries.size() >= kCachedResolutions) cache.entries.erase(cache.entries.begin());
    cache.entries.emplace_back(std::move(key), std::move(made));
    known = cache.entries.end() - 1;
  }
  if (!known->second.ok) {
    why = known->second.why;
    return false;
  }
  model = known->second.model;
  return rasterModel(v, model, why);
}

std::string crsDescription(const ExactModel& model, CrsText what) {
  PJ_CONTEXT* ctx = projContext();
  if (ctx == nullptr) return {};
  PjPtr crs = createCrs(ctx, model.definition);
  if (!crs) return {};
  if (what == CrsText::Wkt) return text(proj_as_wkt(ctx, crs.get(), PJ_WKT2_2019, nullptr));
  return text(proj_as_proj_string(ctx, crs.get(), PJ_PROJ_5, nullptr));
}

namespace {

// The affine steps both ways, one expression each, shared by the one-point and the block conversions so
// that both give the same bits.
inline void applyAffine(const double* t, double u, double v, double& x, double& y) {
  x = t[0] + t[1] * u + t[2] * v;
  y = t[3] + t[4] * u + t[5] * v;
}

// A geographic model's values in the unit of the CRS's own geographic CRS, which PROJ converts from.
inline double unitOf(const ExactModel& model) {
  return model.crs.geographic ? model.angularUnit / model.crs.geodeticUnit : 1.0;
}

// Some projections answer a point they cannot show (the far pole of a polar stereographic) with a number
// far beyond any map of the Earth rather than an error.
constexpr double kBeyondAnyMap = 1e9;

// Longitudes come out between -180 and 180, whatever turn of the Earth a geographic model counts on, as
// the polynomials and PROJ's projections give them.
inline double outputLongitude(double lon) { return std::fabs(lon) > 180.0 ? std::remainder(lon, 360.0) : lon; }

// A longitude given, on the turn of the Earth of a geographic model's image.
inline double modelLongitude(const ExactModel& model, double lon) {
  if (!model.crs.geographic || !std::isfinite(model.longitudeCentre)) return lon;
  // Half a turn from the centre is both edges of a world chart: the western one, as GDAL counts it.
  return lon + 360.0 * std::ceil((model.longitudeCentre - lon) / 360.0 - 0.5);
}

inline bool latitudeOk(double lon, double lat) { return finite({lon, lat}) && std::fabs(lat) <= 90.0; }
inline bool modelOk(double x, double y) {
  return finite({x, y}) && std::fabs(x) <= kBeyondAnyMap && std::fabs(y) <= kBeyondAnyMap;
}

const ExactTarget kChartGeographic{};

// One direction of conversion between a model and a target: what is checked and scaled before PROJ is
// asked and after it answered, the same for a point alone and for a point of a block.
struct Conversion {
  const ExactModel& model;
  const ExactTarget& target;
  bool forward;
  bool pixels;  // the model side is pixels (else model coordinates)
  PJ* op;
  double unit;

  Conversion(const ExactModel& m, const ExactTarget& t, bool f, bool p)
      : model(m), target(t), forward(f), pixels(p), op(operationFor(m.definition, t.crs)), unit(unitOf(m)) {}

  bool chart() const { return target.crs.empty(); }

  // PROJ hands a geographic system's longitude back within half a turn of the system's own meridian, but a
  // chart may run on past that edge (tie points from 179.7 to 180.2): x goes on the turn nearest the image
  // centre, as a longitude given is taken, so that the pixels past the edge are the chart's and not a turn away.
  double modelX(double x) const {
    if (!model.crs.geographic || !std::isfinite(model.longitudeCentre)) return x;
    const double turn = 360.0 / model.angularUnit;
    const double centre = (model.longitudeCentre - model.crs.primeMeridian) / model.angularUnit;
    return x + turn * std::ceil((centre - x) / turn - 0.5);
  }

  // The point (a, b) as PROJ takes it (x, y), or why it is not converted.
  int32_t prepare(double a, double b, double& x, double& y) const {
    if (forward) {
      if (!finite({a, b})) return kExactNotANumber;
      if (pixels && model.kind != RasterModel::Affine) return kExactNoModel;
      double ma = a, mb = b;
      if (pixels) applyAffine(model.toModel, a, b, ma, mb);
      if (!finite({ma, mb})) return kExactNotANumber;
      x = ma * unit;
      y = mb * unit;
    } else {
      if (pixels && model.kind != RasterModel::Affine) return finite({a, b}) ? kExactNoModel : kExactNotANumber;
      if (!finite({a, b})) return kExactNotANumber;
      if (chart()) {  // latitude, longitude
        if (std::fabs(a) > 90.0 || std::fabs(b) > 360.0) return kExactOutOfRange;
        x = modelLongitude(model, b);
        y = a;
      } else {  // longitude, latitude or easting, northing
        if (target.geographic ? std::fabs(b) > 90.0 || std::fabs(a) > 360.0 : !modelOk(a, b)) return kExactOutOfRange;
        x = a;
        y = b;
      }
    }
    return op != nullptr ? kExactOk : kExactNotConvertible;
  }

  // PROJ's answer (x, y) as the caller's (ra, rb), or why there is none.
  int32_t finish(double x, double y, double& ra, double& rb) const {
    ra = rb = std::nan("");
    if (forward) {
      if (target.geographic ? !latitudeOk(x, y) : !modelOk(x, y)) return kExactNotConvertible;
      if (chart()) {
        ra = y;
        rb = outputLongitude(x);
      } else {
        ra = target.geographic ? outputLongitude(x) : x;
        rb = y;
      }
      return kExactOk;
    }
    if (!modelOk(x, y)) return kExactNotConvertible;
    ra = modelX(x / unit);
    rb = y / unit;
    if (pixels) {
      const double mx = ra, my = rb;
      applyAffine(model.toPixel, mx, my, ra, rb);
      if (!finite({ra, rb})) {
        ra = rb = std::nan("");
        return kExactNotConvertible;
      }
    }
    return kExactOk;
  }

  int32_t one(double a, double b, double& ra, double& rb) const {
    ra = rb = std::nan("");
    double x = 0.0, y = 0.0;
    const int32_t s = prepare(a, b, x, y);
    if (s != kExactOk) return s;
    proj_errno_reset(op);
    const PJ_COORD out = proj_trans(op, forward ? PJ_FWD : PJ_INV, proj_coord(x, y, 0.0, 0.0));
    if (proj_errno(op) != 0) return kExactNotConvertible;
    return finish(out.xy.x, out.xy.y, ra, rb);
  }
};

// Most operations from a projected CRS to latitude/longitude are the projection's inverse and a step from
// radians to degrees, some with a step from the CRS's linear unit to metres before. PROJ's pipeline around
// them costs a quarter of such a conversion, so a block goes through the projection alone and is scaled
// here, with the unit steps' own factors: the same operations on the same numbers, so the same bits. Whether
// it is so is not taken on trust: a factor must scale every value of a spread as PROJ's unit step does (by
// multiplying one way, dividing the other), and the first block a thread converts so is converted through
// the whole operation too and compared.
struct ProjectionStep {
  PjPtr step;              // the projection alone, in the thread's context; null: the whole operation converts
  double toMetres = 0.0;   // what a unit step before the projection multiplies by; 0 when there is none
  double toDegrees = 0.0;  // what the unit step after it multiplies radians by
  bool positiveZero = false;  // the unit step turns degrees of -0 into radians of +0
  bool compared = false;      // a block has given the whole operation's bits through the step
};

// A block is small enough for the stack and large enough that PROJ's per-call cost vanishes.
constexpr size_t kBlock = 256;

// What PROJ's unit step `definition` does: multiply by a factor forward and divide by it backward, for every
// value of a spread within `limit` (radians or the linear unit; beyond half a turn an angle is wrapped, as
// the projection after the step wraps it anyway). 0 when it does otherwise.
double unitFactor(PJ* unit, double limit) {
  const double factor = proj_trans(unit, PJ_FWD, proj_coord(1.0, 1.0, 0.0, 0.0)).xy.x;
  if (!std::isfinite(factor) || factor <= 0.0) return 0.0;
  for (int k = -40; k <= 40; ++k) {
    const double value = limit * (k / 41.0 + 1e-3 * std::sin(k)), other = value * factor;
    const PJ_COORD forward = proj_trans(unit, PJ_FWD, proj_coord(value, -value, 0.0, 0.0));
    const PJ_COORD back = proj_trans(unit, PJ_INV, proj_coord(other, -other, 0.0, 0.0));
    if (forward.xy.x != value * factor || forward.xy.y != -value * factor || back.xy.x != other / factor ||
        back.xy.y != -other / factor)
      return 0.0;
  }
  return factor;
}

// The steps of a PROJ pipeline text ("+proj=pipeline +step A +step B"), none for any other text.
std::vector<std::string> pipelineSteps(const std::string& text) {
  constexpr const char* kHead = "+proj=pipeline +step ";
  constexpr const char* kStep = " +step ";
  std::vector<std::string> steps;
  if (text.rfind(kHead, 0) != 0) return steps;
  for (size_t at = std::strlen(kHead);;) {
    const size_t next = text.find(kStep, at);
    steps.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
    if (next == std::string::npos) return steps;
    at = next + std::strlen(kStep);
  }
}

// The projection step of the operation from `definition` to `target`, kept for the thread; one without a
// step when the operation is of another form.
ProjectionStep& projectionStepOf(const std::string& definition, const std::string& target, PJ* op) {
  struct Entry {
    std::string definition, target;
    ProjectionStep step;
  };
  thread_local std::vector<std::unique_ptr<Entry>> entries;
  for (auto& entry : entries)
    if (entry->definition == definition && entry->target == target) return entry->step;
  auto made = std::make_unique<Entry>();
  made->definition = definition;
  made->target = target;
  PJ_CONTEXT* ctx = projContext();
  const char* text = ctx != nullptr ? proj_as_proj_string(ctx, op, PJ_PROJ_5, nullptr) : nullptr;
  std::vector<std::string> steps = pipelineSteps(text != nullptr ? text : "");
  ProjectionStep& step = made->step;
  // [a unit step of the CRS's linear unit to metres,] the projection's inverse, radians to degrees.
  const std::string linear = "+proj=unitconvert +xy_in=", metres = " +xy_out=m", inverse = "+inv +proj=";
  const bool toMetres = steps.size() == 3 && steps[0].rfind(linear, 0) == 0 && steps[0].size() > metres.size() &&
                        steps[0].compare(steps[0].size() - metres.size(), metres.size(), metres) == 0 &&
                        steps[0].find(' ', linear.size()) == steps[0].size() - metres.size();
  if ((steps.size() == 2 || toMetres) && steps.back() == "+proj=unitconvert +xy_in=rad +xy_out=deg") {
    const std::string& projection = steps[steps.size() - 2];
    // One projection, nothing in it that acts as a step would, longitudes wrapped as the unit step wraps them.
    if (projection.rfind(inverse, 0) == 0 && projection.find("+inv", inverse.size()) == std::string::npos &&
        projection.find("+omit") == std::string::npos && projection.find("+over") == std::string::npos) {
      PjPtr angular(proj_create(ctx, steps.back().c_str())), linearUnit;
      if (toMetres) linearUnit.reset(proj_create(ctx, steps[0].c_str()));
      step.toDegrees = angular ? unitFactor(angular.get(), 0.99 * M_PI) : 0.0;
      if (toMetres) step.toMetres = linearUnit ? unitFactor(linearUnit.get(), 1e7) : 0.0;
      if (step.toDegrees > 0.0) {
        // Forward, a zero keeps its sign; backward the step may add the prime meridian and central longitude
        // it has (none), which turns -0 into +0.
        const PJ_COORD zero = proj_trans(angular.get(), PJ_FWD, proj_coord(-0.0, -0.0, 0.0, 0.0));
        const PJ_COORD back = proj_trans(angular.get(), PJ_INV, proj_coord(-0.0, -0.0, 0.0, 0.0));
        step.positiveZero = !std::signbit(back.xy.x);
        if (!std::signbit(zero.xy.x) || !std::signbit(zero.xy.y) || !std::signbit(back.xy.y)) step.toDegrees = 0.0;
      }
      if (step.toDegrees > 0.0 && (!toMetres || step.toMetres > 0.0))
        step.step.reset(proj_create(ctx, projection.substr(std::strlen("+inv ")).c_str()));
      if (step.step && proj_is_crs(step.step.get())) step.step.reset();
    }
  }
  if (entries.size() >= kCachedSteps) entries.erase(entries.begin());
  entries.push_back(std::move(made));
  return entries.back()->step;
}

// PROJ converts the n points (x, y) in place, as proj_coord(x, y, 0, 0) each; false when one of them set
// PROJ's error number (it keeps one for the whole call).
bool convertBlock(PJ* op, PJ_DIRECTION direction, double* x, double* y, size_t n) {
  proj_errno_reset(op);
  double z = 0.0, t = 0.0;
  proj_trans_generic(op, direction, x, sizeof(double), n, y, sizeof(double), n, &z, 0, 1, &t, 0, 1);
  return proj_errno(op) == 0;
}

// A block of n points through the conversion's operation, or through its projection step when it has one;
// false when a point set PROJ's error number.
bool convertBlock(const Conversion& conversion, ProjectionStep* projection, double* x, double* y, size_t n) {
  const PJ_DIRECTION direction = conversion.forward ? PJ_FWD : PJ_INV;
  if (projection == nullptr || !projection->step) return convertBlock(conversion.op, direction, x, y, n);
  double wholeX[kBlock], wholeY[kBlock];
  const bool compare = !projection->compared && n <= kBlock;
  if (compare) {
    std::copy(x, x + n, wholeX);
    std::copy(y, y + n, wholeY);
  }
  // The unit steps as PROJ takes them: multiplied by their factors forward, divided by them backward.
  const double f = projection->toDegrees, m = projection->toMetres;
  if (conversion.forward && m > 0.0)
    for (size_t j = 0; j < n; ++j) x[j] *= m, y[j] *= m;
  if (!conversion.forward) {
    for (size_t j = 0; j < n; ++j) x[j] /= f, y[j] /= f;
    if (projection->positiveZero)
      for (size_t j = 0; j < n; ++j) x[j] += 0.0;
  }
  const bool clean = convertBlock(projection->step.get(), conversion.forward ? PJ_INV : PJ_FWD, x, y, n);
  if (conversion.forward)
    for (size_t j = 0; j < n; ++j) x[j] *= f, y[j] *= f;
  if (!conversion.forward && m > 0.0)
    for (size_t j = 0; j < n; ++j) x[j] /= m, y[j] /= m;
  if (!compare || !clean) return clean;
  const bool wholeClean = convertBlock(conversion.op, direction, wholeX, wholeY, n);
  const bool same = wholeClean && std::memcmp(x, wholeX, n * sizeof(double)) == 0 &&
                    std::memcmp(y, wholeY, n * sizeof(double)) == 0;
  if (same) {
    projection->compared = true;
    return true;
  }
  projection->step.reset();  // not the operation's bits: the thread converts through the whole operation
  std::copy(wholeX, wholeX + n, x);
  std::copy(wholeY, wholeY + n, y);
  return wholeClean;
}

}  // namespace

int32_t modelToGeographic(const ExactModel& model, double x, double y, double& lat, double& lon) {
  return Conversion(model, kChartGeographic, true, false).one(x, y, lat, lon);
}

void setModelImage(ExactModel& model, uint32_t width, uint32_t length) {
  if (!model.crs.geographic || model.kind != RasterModel::Affine) return;
  double x = 0.0, y = 0.0;
  applyAffine(model.toModel, width / 2.0, length / 2.0, x, y);
  model.longitudeCentre = x * model.angularUnit + model.crs.primeMeridian;
}

int32_t geographicToModel(const ExactModel& model, double lat, double lon, double& x, double& y) {
  return Conversion(model, kChartGeographic, false, false).one(lat, lon, x, y);
}

int32_t pixelToGeographic(const ExactModel& model, double column, double row, double& lat, double& lon) {
  return Conversion(model, kChartGeographic, true, true).one(column, row, lat, lon);
}

int32_t geographicToPixel(const ExactModel& model, double lat, double lon, double& column, double& row) {
  return Conversion(model, kChartGeographic, false, true).one(lat, lon, column, row);
}

size_t convertExactRange(const ExactModel& model, ExactDirection direction, size_t count, PointsIn in, PointsOut out,
                         int32_t* status, const ExactTarget& target) {
  const Conversion conversion(model, target, direction == ExactDirection::PixelToGeographic, true);
  ProjectionStep* projection =
      conversion.op != nullptr ? &projectionStepOf(model.definition, target.crs, conversion.op) : nullptr;
  size_t converted = 0;
  double x[kBlock], y[kBlock];      // what PROJ converts in place
  double inA[kBlock], inB[kBlock];  // the points as given, for the one-point path
  size_t index[kBlock];
  for (size_t start = 0; start < count; start += kBlock) {
    const size_t n = std::min(kBlock, count - start);
    size_t pending = 0;
    for (size_t i = 0; i < n; ++i) {
      const size_t k = start + i;
      const double a = in.a[k * in.stride], b = in.b[k * in.stride];
      out.a[k * out.stride] = out.b[k * out.stride] = std::nan("");
      const int32_t s = conversion.prepare(a, b, x[pending], y[pending]);
      if (status != nullptr) status[k] = s;
      if (s != kExactOk) continue;
      inA[pending] = a;
      inB[pending] = b;
      index[pending++] = k;
    }
    if (pending == 0) continue;
    // PROJ keeps one error number for the whole call: when a point set it, the points of the block go one at a
    // time, so that each gets the verdict it gets alone.
    const bool oneByOne = !convertBlock(conversion, projection, x, y, pending);
    for (size_t j = 0; j < pending; ++j) {
      const size_t k = index[j];
      double& ra = out.a[k * out.stride];
      double& rb = out.b[k * out.stride];
      const int32_t s = oneByOne ? conversion.one(inA[j], inB[j], ra, rb) : conversion.finish(x[j], y[j], ra, rb);
      if (status != nullptr) status[k] = s;
      if (s == kExactOk) ++converted;
    }
  }
  return converted;
}

}  // namespace vl
