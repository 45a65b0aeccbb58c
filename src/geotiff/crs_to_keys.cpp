// A CRS as user-defined GeoKeys, read from PROJ's objects through the method table the reader uses.
#include "geotiff/crs_to_keys.h"

#include "geotiff/crs_methods.h"
#include "geotiff/proj_operations.h"

#include <geotiff/geokeys.h>
#include <proj_experimental.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace vl {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRadiansPerDegree = kPi / 180.0;
constexpr uint16_t kUserDefined = 32767;

GeoKeyToWrite shortValue(uint16_t key, int code) {
  GeoKeyToWrite v;
  v.key = key;
  v.kind = GeoKeyToWrite::Short;
  v.code = static_cast<uint16_t>(code);
  return v;
}

GeoKeyToWrite doubleValue(uint16_t key, std::vector<double> values) {
  GeoKeyToWrite v;
  v.key = key;
  v.kind = GeoKeyToWrite::Double;
  v.doubles = std::move(values);
  return v;
}

// A name as a GeoKey text: '|' ends a text in GeoAsciiParams, so none may stand inside one.
GeoKeyToWrite textValue(uint16_t key, const char* name) {
  GeoKeyToWrite v;
  v.key = key;
  v.kind = GeoKeyToWrite::Ascii;
  v.text = name != nullptr ? name : "";
  std::replace(v.text.begin(), v.text.end(), '|', '/');
  return v;
}

std::string text(const char* s) { return s != nullptr ? std::string(s) : std::string(); }

bool sameName(const std::string& a, const char* b) {
  if (b == nullptr || a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// An object's EPSG code where a SHORT GeoKey can hold it, else 0.
int epsgCode(const PJ* object) {
  const char* authority = proj_get_id_auth_name(object, 0);
  const char* code = proj_get_id_code(object, 0);
  if (authority == nullptr || code == nullptr || std::strcmp(authority, "EPSG") != 0) return 0;
  const long value = std::strtol(code, nullptr, 10);
  return value > 0 && value < kUserDefined ? static_cast<int>(value) : 0;
}

struct AxisUnit {
  double toBase = 1.0;  // metres or radians per unit
  int code = 0;         // EPSG code, 0 when it has none
};

bool firstAxisUnit(PJ_CONTEXT* ctx, const PJ* crs, AxisUnit& unit) {
  PjPtr cs(proj_crs_get_coordinate_system(ctx, crs));
  const char* authority = nullptr;
  const char* code = nullptr;
  if (!cs || !proj_cs_get_axis_info(ctx, cs.get(), 0, nullptr, nullptr, nullptr, &unit.toBase, nullptr, &authority, &code))
    return false;
  unit.code = authority != nullptr && code != nullptr && std::strcmp(authority, "EPSG") == 0 ? std::atoi(code) : 0;
  return unit.toBase > 0.0 && std::isfinite(unit.toBase);
}

// The EPSG code of a unit of this size, among those GeoTIFF readers know, with the sizes from PROJ's
// database: a WKT names its units by size alone, and readers take a user-defined angular unit for degrees.
int codeOfSize(PJ_CONTEXT* ctx, double toBase, bool angular) {
  static constexpr int kAngular[] = {9102, 9101, 9103, 9104, 9105, 9106, 9109};
  static constexpr int kLinear[] = {9001, 9002, 9003, 9005, 9014, 9030, 9036};
  for (int code : angular ? std::span<const int>(kAngular) : std::span<const int>(kLinear)) {
    double factor = 0.0;
    if (proj_uom_get_info_from_database(ctx, "EPSG", std::to_string(code).c_str(), nullptr, &factor, nullptr) &&
        std::fabs(factor - toBase) <= 1e-12 * factor)
      return code;
  }
  return 0;
}

// The unit keys: EPSG's code where it has one, else user-defined with the unit's size. EPSG's degree of
// its own CRSs (9122, "supplier to define representation") is GeoTIFF's degree, 9102.
void unitKeys(PJ_CONTEXT* ctx, const AxisUnit& unit, bool angular, std::vector<GeoKeyToWrite>& keys) {
  const uint16_t codeKey = angular ? GeogAngularUnitsGeoKey : ProjLinearUnitsGeoKey;
  const uint16_t sizeKey = angular ? GeogAngularUnitSizeGeoKey : ProjLinearUnitSizeGeoKey;
  int code = unit.code == 9122 ? 9102 : unit.code;
  if (code <= 0 || code >= kUserDefined) code = codeOfSize(ctx, unit.toBase, angular);
  if (code > 0) {
    keys.push_back(shortValue(codeKey, code));
  } else {
    keys.push_back(shortValue(codeKey, kUserDefined));
    keys.push_back(doubleValue(sizeKey, {unit.toBase}));
  }
}

// EPSG's prime meridian at this longitude (radians east of Greenwich), 0 when none: a WKT names the meridian
// by its longitude alone, and readers know a meridian counted in grads best by its code.
int meridianOfLongitude(PJ_CONTEXT* ctx, double radians) {
  if (radians == 0.0) return 8901;
  for (int code = 8902; code <= 8914; ++code) {
    PjPtr meridian(proj_create_from_database(ctx, "EPSG", std::to_string(code).c_str(), PJ_CATEGORY_PRIME_MERIDIAN, 0, nullptr));
    double longitude = 0.0, toRadians = 0.0;
    if (meridian && proj_prime_meridian_get_parameters(ctx, meridian.get(), &longitude, &toRadians, nullptr) &&
        std::fabs(longitude * toRadians - radians) <= 1e-12)
      return code;
  }
  return 0;
}

// The geographic part: EPSG's geographic CRS by its code; else user-defined, with the datum, ellipsoid and
// prime meridian by code where EPSG has them and the ellipsoid's axes and the meridian's longitude always.
bool geographicKeys(PJ_CONTEXT* ctx, const PJ* geographic, std::vector<GeoKeyToWrite>& keys, std::string& why) {
  AxisUnit angular;
  if (!firstAxisUnit(ctx, geographic, angular)) {
    why = "its geographic CRS has no angular unit";
    return false;
  }
  if (const int code = epsgCode(geographic)) {
    keys.push_back(shortValue(GeographicTypeGeoKey, code));
    unitKeys(ctx, angular, true, keys);
    return true;
  }
  keys.push_back(shortValue(GeographicTypeGeoKey, kUserDefined));
  keys.push_back(textValue(GeogCitationGeoKey, proj_get_name(geographic)));
  PjPtr datum(proj_crs_get_datum_forced(ctx, geographic));
  const int datumCode = datum ? epsgCode(datum.get()) : 0;
  keys.push_back(shortValue(GeogGeodeticDatumGeoKey, datumCode != 0 ? datumCode : kUserDefined));
  unitKeys(ctx, angular, true, keys);

  PjPtr ellipsoid(proj_get_ellipsoid(ctx, geographic));
  double a = 0.0, b = 0.0, inverseFlattening = 0.0;
  int computed = 0;
  if (!ellipsoid || !proj_ellipsoid_get_parameters(ctx, ellipsoid.get(), &a, &b, &computed, &inverseFlattening)) {
    why = "its datum has no ellipsoid";
    return false;
  }
  const int ellipsoidCode = epsgCode(ellipsoid.get());
  keys.push_back(shortValue(GeogEllipsoidGeoKey, ellipsoidCode != 0 ? ellipsoidCode : kUserDefined));
  keys.push_back(doubleValue(GeogSemiMajorAxisGeoKey, {a}));
  if (a != b && inverseFlattening > 0.0)
    keys.push_back(doubleValue(GeogInvFlatteningGeoKey, {inverseFlattening}));
  else
    keys.push_back(doubleValue(GeogSemiMinorAxisGeoKey, {b}));

  PjPtr meridian(proj_get_prime_meridian(ctx, geographic));
  double longitude = 0.0, toRadians = 0.0;
  if (!meridian || !proj_prime_meridian_get_parameters(ctx, meridian.get(), &longitude, &toRadians, nullptr)) {
    why = "its datum has no prime meridian";
    return false;
  }
  int meridianCode = epsgCode(meridian.get());
  if (meridianCode == 0) meridianCode = meridianOfLongitude(ctx, longitude * toRadians);
  keys.push_back(shortValue(GeogPrimeMeridianGeoKey, meridianCode != 0 ? meridianCode : kUserDefined));
  // The meridian's longitude counts in the angular unit of the keys (a user-defined one is read as degrees).
  const double unitToRadians = angular.code != 0 || codeOfSize(ctx, angular.toBase, true) != 0 ? angular.toBase : kRadiansPerDegree;
  if (longitude != 0.0 && toRadians != unitToRadians) longitude = longitude * toRadians / unitToRadians;
  keys.push_back(doubleValue(GeogPrimeMeridianLongGeoKey, {longitude}));
  return true;
}

const CoordTransMethod* methodRow(int epsg, const std::string& name) {
  for (const CoordTransMethod& m : kCoordTransMethods)
    if (epsg != 0 && m.epsg == epsg) return &m;
  for (const CoordTransMethod& m : kCoordTransMethods)
    if (sameName(name, m.name)) return &m;
  return nullptr;
}

// A parameter's value in the unit its keys count in: degrees for angles, the CRS's unit for lengths. A value
// PROJ holds in that unit already is taken as it is, so that no digit is lost to a round trip through radians.
double inKeyUnit(const MethodParam& p, double value, double toBase, const AxisUnit& linear) {
  switch (p.kind) {
    case ParamKind::Latitude:
    case ParamKind::Longitude:
    case ParamKind::Azimuth:
      return toBase == kRadiansPerDegree || toBase == 0.0 ? value : value * toBase / kRadiansPerDegree;
    case ParamKind::Scale:
      return toBase == 1.0 || toBase == 0.0 ? value : value * toBase;
    case ParamKind::Length:
      return toBase == linear.toBase || toBase == 0.0 ? value : value * toBase / linear.toBase;
  }
  return value;
}

bool projectedKeys(PJ_CONTEXT* ctx, const PJ* crs, std::vector<GeoKeyToWrite>& keys, std::string& why) {
  PjPtr base(proj_crs_get_geodetic_crs(ctx, crs));
  PjPtr conversion(proj_crs_get_coordoperation(ctx, crs));
  const char* methodName = nullptr;
  const char* methodAuthority = nullptr;
  const char* methodCode = nullptr;
  if (!base || !conversion ||
      !proj_coordoperation_get_method_info(ctx, conversion.get(), &methodName, &methodAuthority, &methodCode)) {
    why = "it has no geographic CRS and conversion a GeoTIFF can hold";
    return false;
  }
  const int epsg = methodAuthority != nullptr && methodCode != nullptr && std::strcmp(methodAuthority, "EPSG") == 0
                       ? std::atoi(methodCode)
                       : 0;
  const CoordTransMethod* method = methodRow(epsg, text(methodName));
  if (method == nullptr) {
    why = "its method \"" + text(methodName) + "\"" + (epsg != 0 ? " (EPSG " + std::to_string(epsg) + ")" : "") +
          " has no GeoTIFF coordinate transformation code";
    return false;
  }
  AxisUnit linear;
  if (!firstAxisUnit(ctx, crs, linear)) {
    why = "it has no linear unit";
    return false;
  }
  if (!geographicKeys(ctx, base.get(), keys, why)) return false;
  keys.push_back(shortValue(GTModelTypeGeoKey, ModelTypeProjected));
  keys.push_back(textValue(GTCitationGeoKey, proj_get_name(crs)));
  keys.push_back(shortValue(ProjectedCSTypeGeoKey, kUserDefined));
  keys.push_back(shortValue(ProjectionGeoKey, kUserDefined));
  // Mercator B and polar stereographic B share their code with variant A: the keys they are written to tell.
  keys.push_back(shortValue(ProjCoordTransGeoKey, std::abs(method->coordTrans)));
  unitKeys(ctx, linear, false, keys);

  const int count = proj_coordoperation_get_param_count(ctx, conversion.get());
  for (int i = 0; i < count; ++i) {
    const char* name = nullptr;
    const char* authority = nullptr;
    const char* code = nullptr;
    double value = 0.0, toBase = 0.0;
    if (!proj_coordoperation_get_param(ctx, conversion.get(), i, &name, &authority, &code, &value, nullptr, &toBase,
                                       nullptr, nullptr, nullptr, nullptr)) {
      why = "PROJ gives no value for parameter " + std::to_string(i + 1) + " of its method";
      return false;
    }
    const int parameter = authority != nullptr && code != nullptr && std::strcmp(authority, "EPSG") == 0 ? std::atoi(code) : 0;
    const MethodParam* row = nullptr;
    for (const MethodParam& p : method->params)
      if (p.epsg != 0 && (p.epsg == parameter || (parameter == 0 && sameName(text(name), p.name)))) row = &p;
    if (row == nullptr) {
      // A parameter the GeoKeys cannot hold changes nothing only at its neutral value.
      if (value == 0.0) continue;
      why = "its parameter \"" + text(name) + "\" of " + method->name + " has no GeoKey";
      return false;
    }
    keys.push_back(doubleValue(row->keys[row->written], {inKeyUnit(*row, value, toBase, linear)}));
  }
  return true;
}

}  // namespace

bool geoKeysFromCrs(PJ_CONTEXT* ctx, const PJ* given, std::vector<GeoKeyToWrite>& keys, std::string& why) {
  keys.clear();
  PjPtr source;
  const PJ* crs = given;
  std::vector<double> toWgs84;
  if (proj_get_type(given) == PJ_TYPE_BOUND_CRS) {
    source.reset(proj_get_source_crs(ctx, given));
    PjPtr target(proj_get_target_crs(ctx, given));
    PjPtr shift(proj_crs_get_coordoperation(ctx, given));
    double values[7] = {};
    if (!source || !target || !shift) {
      why = "its datum shift cannot be read";
      return false;
    }
    // GeogTOWGS84GeoKey holds a Helmert shift to WGS 84 alone; any other datum shift stays out of the keys.
    if (epsgCode(target.get()) == 4326 && proj_coordoperation_get_towgs84_values(ctx, shift.get(), values, 7, 0)) {
      const bool translationOnly = values[3] == 0.0 && values[4] == 0.0 && values[5] == 0.0 && values[6] == 0.0;
      toWgs84.assign(values, values + (translationOnly ? 3 : 7));
    }
    crs = source.get();
  }
  const PJ_TYPE type = proj_get_type(crs);
  bool ok = false;
  if (type == PJ_TYPE_PROJECTED_CRS) {
    ok = projectedKeys(ctx, crs, keys, why);
  } else if (type == PJ_TYPE_GEOGRAPHIC_2D_CRS) {
    ok = geographicKeys(ctx, crs, keys, why);
    // The model coordinates count in the angular unit, which readers know by its EPSG code alone.
    for (const GeoKeyToWrite& k : keys)
      if (ok && k.key == GeogAngularUnitSizeGeoKey) {
        why = "its angular unit of " + std::to_string(k.doubles[0]) +
              " radians has no EPSG code, and GeoTIFF readers would take its coordinates for degrees";
        ok = false;
      }
    keys.push_back(shortValue(GTModelTypeGeoKey, ModelTypeGeographic));
  } else {
    why = "it is not a projected or two-dimensional geographic CRS";
  }
  if (!ok) return false;
  keys.push_back(shortValue(GTRasterTypeGeoKey, RasterPixelIsArea));
  if (!toWgs84.empty()) keys.push_back(doubleValue(GeogTOWGS84GeoKey, toWgs84));
  return true;
}

bool geographicKeysInUnit(PJ_CONTEXT* ctx, int geographicCode, int unitCode, std::vector<GeoKeyToWrite>& keys,
                          std::string& why) {
  const std::string unit = std::to_string(unitCode);
  const char* name = nullptr;
  double toRadians = 0.0;
  PjPtr base(proj_create_from_database(ctx, "EPSG", std::to_string(geographicCode).c_str(), PJ_CATEGORY_CRS, 0, nullptr));
  if (!base || !proj_uom_get_info_from_database(ctx, "EPSG", unit.c_str(), &name, &toRadians, nullptr) || !(toRadians > 0.0)) {
    why = "PROJ knows no EPSG geographic CRS " + std::to_string(geographicCode) + " or angular unit " + unit;
    return false;
  }
  PjPtr altered(proj_crs_alter_cs_angular_unit(ctx, base.get(), name, toRadians, "EPSG", unit.c_str()));
  if (!altered) {
    why = "PROJ cannot count the geographic CRS " + std::to_string(geographicCode) + " in unit " + unit;
    return false;
  }
  return geoKeysFromCrs(ctx, altered.get(), keys, why);
}

}  // namespace vl
