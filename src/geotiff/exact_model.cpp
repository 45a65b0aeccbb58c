// GeoTIFF raster-to-model transformation and CRS resolution (libgeotiff's normalised definition, PROJ).
#include "geotiff/exact_model.h"

#include <geotiff/geo_normalize.h>
#include <geotiff/geo_simpletags.h>
#include <geotiff/geo_tiffp.h>
#include <geotiff/geotiff.h>
#include <geotiff/geovalues.h>
#include <proj.h>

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

// One PROJ context per thread, kept for the thread's life: a context (with the objects made in it) may
// serve one thread at a time only. Transformations are kept by the definition they were made from, and
// CRS resolutions by the GeoKey tags they came from, so that files on the same CRS do not make them again.
struct ProjThreadState {
  PJ_CONTEXT* context = nullptr;
  std::vector<std::pair<std::string, PJ*>> operations;
  std::vector<std::pair<std::string, CrsResolution>> crsResolutions;

  ~ProjThreadState() {
    for (auto& entry : operations) proj_destroy(entry.second);
    if (context != nullptr) proj_context_destroy(context);
  }
};

// What one thread learnt from PROJ's database, for all threads: the questions a CRS asks of the database
// cost as much as describing a hundred small charts, once in every thread. A value is made once, by the
// first thread that asks for its key (the others wait for it); plain values only, never PROJ objects.
template <class Value>
class SharedOnce {
 public:
  template <class Make>
  Value get(const std::string& key, Make make) {
    std::shared_ptr<Entry> entry;
    {
      std::lock_guard guard(lock_);
      auto it = entries_.find(key);
      if (it != entries_.end()) {
        entry = it->second;
      } else if (entries_.size() < kMaxEntries) {
        entry = std::make_shared<Entry>();
        entries_.emplace(key, entry);
      }
    }
    if (!entry) return make();  // a process of this many CRSs makes the rest in each thread
    std::call_once(entry->once, [&] { entry->value = make(); });
    return entry->value;
  }

 private:
  static constexpr size_t kMaxEntries = 4096;
  struct Entry {
    std::once_flag once;
    Value value;
  };
  std::mutex lock_;
  std::map<std::string, std::shared_ptr<Entry>> entries_;
};

SharedOnce<CrsResolution>& sharedResolutions() {
  static SharedOnce<CrsResolution> table;
  return table;
}

// Transformations go between threads as their PROJ pipeline text, which a thread instantiates in its own
// context without questions to the database; the thread that made one converts through the instance of its
// text too, so that every thread converts alike.
SharedOnce<std::string>& sharedPipelines() {
  static SharedOnce<std::string> table;
  return table;
}

constexpr size_t kCachedOperations = 16;

ProjThreadState& projState() {
  thread_local ProjThreadState state;
  if (state.context == nullptr) {
    state.context = proj_context_create();
    if (state.context != nullptr) {
      proj_log_level(state.context, PJ_LOG_NONE);
      proj_context_set_enable_network(state.context, 0);
    }
  }
  return state;
}

struct PjDeleter {
  void operator()(PJ* p) const { proj_destroy(p); }
};
using PjPtr = std::unique_ptr<PJ, PjDeleter>;

std::string text(const char* s) { return s != nullptr ? std::string(s) : std::string(); }

// The CRS of a definition, without a bound datum transformation, as model coordinates are on the CRS itself.
PjPtr createCrs(PJ_CONTEXT* ctx, const std::string& definition) {
  PjPtr crs(proj_create(ctx, definition.c_str()));
  if (crs && proj_get_type(crs.get()) == PJ_TYPE_BOUND_CRS) crs.reset(proj_get_source_crs(ctx, crs.get()));
  return crs;
}

// Model (the CRS's own axis order made easting/northing or longitude/latitude) to the CRS's geographic CRS
// as longitude/latitude in degrees.
PjPtr createOperation(PJ_CONTEXT* ctx, const std::string& definition) {
  PjPtr crs = createCrs(ctx, definition);
  if (!crs) return nullptr;
  PjPtr geographic(proj_crs_get_geodetic_crs(ctx, crs.get()));
  if (!geographic) return nullptr;
  PjPtr raw(proj_create_crs_to_crs_from_pj(ctx, crs.get(), geographic.get(), nullptr, nullptr));
  if (!raw) return nullptr;
  return PjPtr(proj_normalize_for_visualization(ctx, raw.get()));
}

PJ* operationFor(const std::string& definition) {
  ProjThreadState& state = projState();
  if (state.context == nullptr) return nullptr;
  for (auto& entry : state.operations)
    if (entry.first == definition) return entry.second;
  const std::string pipeline = sharedPipelines().get(definition, [&] {
    PjPtr made = createOperation(state.context, definition);
    return made ? text(proj_as_proj_string(state.context, made.get(), PJ_PROJ_5, nullptr)) : std::string();
  });
  PjPtr op(pipeline.empty() ? nullptr : proj_create(state.context, pipeline.c_str()));
  if (!op) op = createOperation(state.context, definition);  // none, or one that no pipeline text expresses
  if (!op) return nullptr;
  if (state.operations.size() >= kCachedOperations) {
    proj_destroy(state.operations.front().second);
    state.operations.erase(state.operations.begin());
  }
  state.operations.emplace_back(definition, op.get());
  return op.release();
}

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

// libgeotiff writes the PROJ string of a user-defined CRS into a fixed buffer with "%f"-style numbers: a
// hostile parameter of 1e300 would run past it. Real parameters are angles, scales and lengths far below these.
bool plausibleDefinition(const GTIFDefn& d) {
  const auto within = [](double v, double limit) { return std::isfinite(v) && std::fabs(v) <= limit; };
  for (int i = 0; i < d.nParms && i < MAX_GTIF_PROJPARMS; ++i)
    if (!within(d.ProjParm[i], 1e9)) return false;
  if (!within(d.SemiMajor, 1e9) || !within(d.SemiMinor, 1e9) || !within(d.PMLongToGreenwich, 360.0)) return false;
  if (!within(d.UOMLengthInMeters, 1e6) || !within(d.UOMAngleInDegrees, 1e6)) return false;
  for (int i = 0; i < d.TOWGS84Count && i < 7; ++i)
    if (!within(d.TOWGS84[i], 1e7)) return false;
  return true;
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
    PjPtr datum(proj_crs_get_datum_forced(ctx, base.get()));
    if (datum) crs.datumName = text(proj_get_name(datum.get()));
  }
  // Only the geographic CRS codes the datum table is linked to name a datum.
  if (crs.geographicType >= 4000 && crs.geographicType < 5000)
    crs.datum = GetVelmoraValForGeoTIFFDatum(crs.geographicType);
  return true;
}

// What the three GeoKey tags alone decide: the CRS, its definition, the raster type and angular unit.
bool resolveCrs(const GeoTIFFValues& v, ProjThreadState& state, ExactModel& model, std::string& why) {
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
  GTIFAttachPROJContext(r.gtif, state.context);
  r.defn = GTIFAllocDefn();
  if (r.defn == nullptr) {
    why = "out of memory";
    return false;
  }
  if (!GTIFGetDefn(r.gtif, r.defn) || !r.defn->DefnSet) {
    why = "the GeoKeys define no CRS";
    return false;
  }
  unsigned short rasterType = 0;
  if (GTIFKeyGet(r.gtif, GTRasterTypeGeoKey, &rasterType, 0, 1) == 1) model.pixelIsPoint = rasterType == RasterPixelIsPoint;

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
  // An EPSG code is taken whole (its name and exact definition); a user-defined CRS through its keys.
  const int code = geographic ? d.GCS : d.PCS;
  if (code > 0 && code != kUserDefined) {
    model.definition = "EPSG:" + std::to_string(code);
    PjPtr probe = createCrs(state.context, model.definition);
    if (!probe) model.definition.clear();
  }
  if (model.definition.empty()) {
    if (!plausibleDefinition(d)) {
      why = "the GeoKeys hold projection parameters out of any real range";
      return false;
    }
    char* proj4 = GTIFGetProj4Defn(r.defn);
    const std::string definition = text(proj4);
    if (proj4 != nullptr) GTIFFreeMemory(proj4);
    if (definition.find("+proj=") == std::string::npos) {
      why = code > 0 && code != kUserDefined ? "PROJ does not know EPSG:" + std::to_string(code)
                                             : "the GeoKeys give no projection PROJ knows";
      return false;
    }
    model.definition = definition + " +type=crs";
  }
  if (!describeCrs(state.context, model.definition, geographic, model.crs, why)) return false;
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
  ProjThreadState& state = projState();
  if (state.context == nullptr) {
    why = "PROJ cannot be started";
    return false;
  }
  // A library of charts holds a few CRSs many times over, and resolving one asks PROJ's database
  // several questions: resolutions are kept by the GeoKeys they came from, in the thread and for all.
  std::string key = geoKeyText(v);
  auto known = std::find_if(state.crsResolutions.begin(), state.crsResolutions.end(),
                            [&](const auto& c) { return c.first == key; });
  if (known == state.crsResolutions.end()) {
    CrsResolution made = sharedResolutions().get(key, [&] {
      CrsResolution r;
      r.ok = resolveCrs(v, state, r.model, r.why);
      return r;
    });
    if (state.crsResolutions.size() >= kCachedOperations) state.crsResolutions.erase(state.crsResolutions.begin());
    state.crsResolutions.emplace_back(std::move(key), std::move(made));
    known = state.crsResolutions.end() - 1;
  }
  if (!known->second.ok) {
    why = known->second.why;
    return false;
  }
  model = known->second.model;
  return rasterModel(v, model, why);
}

std::string crsDescription(const ExactModel& model, CrsText what) {
  ProjThreadState& state = projState();
  if (state.context == nullptr) return {};
  PjPtr crs = createCrs(state.context, model.definition);
  if (!crs) return {};
  if (what == CrsText::Wkt) return text(proj_as_wkt(state.context, crs.get(), PJ_WKT2_2019, nullptr));
  return text(proj_as_proj_string(state.context, crs.get(), PJ_PROJ_5, nullptr));
}

namespace {

// The affine steps both ways, one expression each, shared by the one-point and the block conversions so
// that both give the same bits.
inline void applyAffine(const double* t, double u, double v, double& x, double& y) {
  x = t[0] + t[1] * u + t[2] * v;
  y = t[3] + t[4] * u + t[5] * v;
}

// The CRS's angular unit scales a geographic model to degrees.
inline double unitOf(const ExactModel& model) { return model.crs.geographic ? model.angularUnit : 1.0; }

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

}  // namespace

int32_t modelToGeographic(const ExactModel& model, double x, double y, double& lat, double& lon) {
  lat = lon = std::nan("");
  if (!finite({x, y})) return kExactNotANumber;
  PJ* op = operationFor(model.definition);
  if (op == nullptr) return kExactNotConvertible;
  proj_errno_reset(op);
  const double u = unitOf(model);
  const PJ_COORD out = proj_trans(op, PJ_FWD, proj_coord(x * u, y * u, 0.0, 0.0));
  if (proj_errno(op) != 0 || !latitudeOk(out.xy.x, out.xy.y)) return kExactNotConvertible;
  lon = outputLongitude(out.xy.x);
  lat = out.xy.y;
  return kExactOk;
}

void setModelImage(ExactModel& model, uint32_t width, uint32_t length) {
  if (!model.crs.geographic || model.kind != RasterModel::Affine) return;
  double x = 0.0, y = 0.0;
  applyAffine(model.toModel, width / 2.0, length / 2.0, x, y);
  model.longitudeCentre = x * unitOf(model);
}

int32_t geographicToModel(const ExactModel& model, double lat, double lon, double& x, double& y) {
  x = y = std::nan("");
  if (!finite({lat, lon})) return kExactNotANumber;
  if (std::fabs(lat) > 90.0 || std::fabs(lon) > 360.0) return kExactOutOfRange;
  PJ* op = operationFor(model.definition);
  if (op == nullptr) return kExactNotConvertible;
  proj_errno_reset(op);
  const PJ_COORD out = proj_trans(op, PJ_INV, proj_coord(modelLongitude(model, lon), lat, 0.0, 0.0));
  if (proj_errno(op) != 0 || !modelOk(out.xy.x, out.xy.y)) return kExactNotConvertible;
  const double u = unitOf(model);
  x = out.xy.x / u;
  y = out.xy.y / u;
  return kExactOk;
}

int32_t pixelToGeographic(const ExactModel& model, double column, double row, double& lat, double& lon) {
  lat = lon = std::nan("");
  if (!finite({column, row})) return kExactNotANumber;
  if (model.kind != RasterModel::Affine) return kExactNoModel;
  double x = 0.0, y = 0.0;
  applyAffine(model.toModel, column, row, x, y);
  return modelToGeographic(model, x, y, lat, lon);
}

int32_t geographicToPixel(const ExactModel& model, double lat, double lon, double& column, double& row) {
  column = row = std::nan("");
  if (model.kind != RasterModel::Affine) return finite({lat, lon}) ? kExactNoModel : kExactNotANumber;
  double x = 0.0, y = 0.0;
  const int32_t status = geographicToModel(model, lat, lon, x, y);
  if (status != kExactOk) return status;
  applyAffine(model.toPixel, x, y, column, row);
  return finite({column, row}) ? kExactOk : kExactNotConvertible;
}

size_t convertExactRange(const ExactModel& model, ExactDirection direction, size_t count, PointsIn in, PointsOut out,
                         int32_t* status) {
  // A block is small enough for the stack and large enough that PROJ's per-call cost vanishes.
  constexpr size_t kBlock = 256;
  const bool forward = direction == ExactDirection::PixelToGeographic;
  const double u = unitOf(model);
  PJ* op = operationFor(model.definition);
  size_t converted = 0;
  double x[kBlock], y[kBlock];    // what PROJ converts in place
  double inA[kBlock], inB[kBlock];  // the points given to PROJ as the one-point functions take them
  size_t index[kBlock];
  for (size_t start = 0; start < count; start += kBlock) {
    const size_t n = std::min(kBlock, count - start);
    size_t pending = 0;
    // Everything the one-point functions decide before PROJ is asked, in their order.
    for (size_t i = 0; i < n; ++i) {
      const size_t k = start + i;
      const double a = in.a[k * in.stride], b = in.b[k * in.stride];
      out.a[k * out.stride] = out.b[k * out.stride] = std::nan("");
      int32_t s = kExactOk;
      double pa = a, pb = b;
      if (forward) {
        if (!finite({a, b})) {
          s = kExactNotANumber;
        } else if (model.kind != RasterModel::Affine) {
          s = kExactNoModel;
        } else {
          applyAffine(model.toModel, a, b, pa, pb);
          if (!finite({pa, pb})) s = kExactNotANumber;
        }
      } else if (model.kind != RasterModel::Affine) {
        s = finite({a, b}) ? kExactNoModel : kExactNotANumber;
      } else if (!finite({a, b})) {
        s = kExactNotANumber;
      } else if (std::fabs(a) > 90.0 || std::fabs(b) > 360.0) {
        s = kExactOutOfRange;
      }
      if (s == kExactOk && op == nullptr) s = kExactNotConvertible;
      if (status != nullptr) status[k] = s;
      if (s != kExactOk) continue;
      inA[pending] = pa;
      inB[pending] = pb;
      // PROJ takes longitude, latitude; a geographic model is scaled to degrees first.
      x[pending] = forward ? pa * u : modelLongitude(model, b);
      y[pending] = forward ? pb * u : a;
      index[pending++] = k;
    }
    if (pending == 0) continue;
    proj_errno_reset(op);
    double z = 0.0, t = 0.0;  // as proj_coord(x, y, 0, 0) of the one-point path
    proj_trans_generic(op, forward ? PJ_FWD : PJ_INV, x, sizeof(double), pending, y, sizeof(double), pending, &z, 0,
                       1, &t, 0, 1);
    // PROJ keeps one error number for the whole call: when a point set it, the points of the block go one at a
    // time, so that each gets the verdict it gets alone.
    const bool oneByOne = proj_errno(op) != 0;
    for (size_t j = 0; j < pending; ++j) {
      const size_t k = index[j];
      double& ra = out.a[k * out.stride];
      double& rb = out.b[k * out.stride];
      int32_t s = kExactNotConvertible;
      if (oneByOne) {
        s = forward ? modelToGeographic(model, inA[j], inB[j], ra, rb) : geographicToPixel(model, inA[j], inB[j], ra, rb);
      } else if (forward) {
        if (latitudeOk(x[j], y[j])) {
          ra = y[j];
          rb = outputLongitude(x[j]);
          s = kExactOk;
        }
      } else if (modelOk(x[j], y[j])) {
        applyAffine(model.toPixel, x[j] / u, y[j] / u, ra, rb);
        if (finite({ra, rb}))
          s = kExactOk;
        else
          ra = rb = std::nan("");
      }
      if (status != nullptr) status[k] = s;
      if (s == kExactOk) ++converted;
    }
  }
  return converted;
}

}  // namespace vl
