// GeoKeys to a CRS as PROJJSON: EPSG method and parameter codes, the file's own units, full precision.
#include "geotiff/crs_keys.h"

#include "geotiff/crs_methods.h"
#include "geotiff/proj_operations.h"

#include <geotiff/geovalues.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace vl {
namespace {

using Json = nlohmann::ordered_json;

constexpr int kUserDefined = KvUserDefined;
constexpr double kPi = 3.14159265358979323846;

std::string text(const char* s) { return s != nullptr ? std::string(s) : std::string(); }

std::string number(double v) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.15g", v);
  return buffer;
}

std::string keyName(int key) { return text(GTIFKeyName(static_cast<geokey_t>(key))); }

// A key's one value as a double, whether the file stores it as DOUBLE or as SHORT.
std::optional<double> keyValue(GTIF* gtif, int key) {
  int size = 0;
  tagtype_t type = TYPE_UNKNOWN;
  if (GTIFKeyInfo(gtif, static_cast<geokey_t>(key), &size, &type) < 1) return std::nullopt;
  if (type == TYPE_DOUBLE) {
    double v = 0.0;
    if (GTIFKeyGet(gtif, static_cast<geokey_t>(key), &v, 0, 1) == 1) return v;
  } else if (type == TYPE_SHORT) {
    unsigned short v = 0;
    if (GTIFKeyGet(gtif, static_cast<geokey_t>(key), &v, 0, 1) == 1) return static_cast<double>(v);
  }
  return std::nullopt;
}

}  // namespace

std::optional<int> keyCode(GTIF* gtif, int key) {
  unsigned short v = 0;
  int size = 0;
  tagtype_t type = TYPE_UNKNOWN;
  if (GTIFKeyInfo(gtif, static_cast<geokey_t>(key), &size, &type) < 1 || type != TYPE_SHORT) return std::nullopt;
  if (GTIFKeyGet(gtif, static_cast<geokey_t>(key), &v, 0, 1) != 1) return std::nullopt;
  return v;
}

std::string keyText(GTIF* gtif, int key) {
  int size = 0;
  tagtype_t type = TYPE_UNKNOWN;
  const int count = GTIFKeyInfo(gtif, static_cast<geokey_t>(key), &size, &type);
  // libgeotiff copies count values of the key's own type: only text goes into a text buffer.
  if (count < 1 || type != TYPE_ASCII) return {};
  std::string text(static_cast<size_t>(count) + 1, '\0');
  if (GTIFKeyGet(gtif, static_cast<geokey_t>(key), text.data(), 0, count) <= 0) return {};
  text.resize(std::strlen(text.c_str()));
  return text;
}

namespace {

// A unit of measure in PROJJSON: its name and its size in radians or metres.
struct Unit {
  std::string name;
  double toBase = 1.0;  // radians or metres per unit
  double inDegrees() const { return toBase * (180.0 / kPi); }
  Json json(const char* type) const {
    if (name == "degree" || name == "metre") return name;
    return Json{{"type", type}, {"name", name}, {"conversion_factor", toBase}};
  }
};

// The angular unit of a GeogAngularUnits or GeogAzimuthUnits code, by EPSG's definition where it has one.
Unit angularUnit(int code, double degreesPerUnit) {
  switch (code) {
    case 9101: return {"radian", 1.0};
    case 9102: return {"degree", kPi / 180.0};
    case 9103: return {"arc-minute", kPi / 10800.0};
    case 9104: return {"arc-second", kPi / 648000.0};
    case 9105: return {"grad", kPi / 200.0};
    case 9106: return {"gon", kPi / 200.0};
    case 9109: return {"microradian", 1e-6};
    default: break;
  }
  if (degreesPerUnit == 1.0) return {"degree", kPi / 180.0};
  return {"unknown", degreesPerUnit * (kPi / 180.0)};
}

Unit linearUnit(int code, double metresPerUnit) {
  switch (code) {
    case 9001: return {"metre", 1.0};
    case 9002: return {"foot", 0.3048};
    case 9003: return {"US survey foot", 1200.0 / 3937.0};
    case 9036: return {"kilometre", 1000.0};
    case 9030: return {"nautical mile", 1852.0};
    default: break;
  }
  if (metresPerUnit == 1.0) return {"metre", 1.0};
  return {"unknown", metresPerUnit};
}

// The names GDAL's citation keys give ("GCS Name = ...|Datum = ...|Ellipsoid = ...|Primem = ...|").
std::string citationPart(GTIF* gtif, int key, const std::string& label) {
  const std::string citation = keyText(gtif, key);
  const size_t at = citation.find(label + " = ");
  if (at == std::string::npos) return {};
  const size_t from = at + label.size() + 3;
  const size_t to = citation.find('|', from);
  return citation.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// The geographic CRS's name: GDAL's "GCS Name = " part of the citation, or a citation that is a name alone.
std::string geographicName(GTIF* gtif) {
  const std::string named = citationPart(gtif, GeogCitationGeoKey, "GCS Name");
  if (!named.empty()) return named;
  const std::string citation = keyText(gtif, GeogCitationGeoKey);
  return citation.find(" = ") == std::string::npos ? citation : std::string();
}

std::string nameOr(const std::string& name, const char* fallback) { return name.empty() ? fallback : name; }

// The PROJJSON of an object of PROJ's database, for embedding; null when PROJ has none.
Json databaseJson(PJ_CONTEXT* ctx, int code, PJ_CATEGORY category) {
  PjPtr object(proj_create_from_database(ctx, "EPSG", std::to_string(code).c_str(), category, 0, nullptr));
  if (!object) return nullptr;
  const char* json = proj_as_projjson(ctx, object.get(), nullptr);
  if (json == nullptr) return nullptr;
  Json parsed = Json::parse(json, nullptr, false);
  if (parsed.is_discarded()) return nullptr;
  parsed.erase("$schema");
  return parsed;
}

bool within(double v, double limit) { return std::isfinite(v) && std::fabs(v) <= limit; }

// The ellipsoid and prime meridian of the keys, checked against the real range of each.
struct Geodetic {
  double semiMajor = 0.0;
  double inverseFlattening = 0.0;  // 0 for a sphere
  double meridian = 0.0;           // degrees east of Greenwich
  Unit angular;
};

bool readGeodetic(GTIF* gtif, const GTIFDefn& d, Geodetic& g, std::string& why) {
  g.angular = angularUnit(d.UOMAngle, d.UOMAngleInDegrees);
  if (!(g.angular.toBase > 0.0) || !within(g.angular.toBase, 10.0)) {
    why = "GeogAngularUnitsGeoKey gives an angular unit of " + number(d.UOMAngleInDegrees) + " degrees";
    return false;
  }
  g.semiMajor = d.SemiMajor;
  // The flattening as the file gives it, not as a semi-minor axis made from it.
  const std::optional<double> inverse = keyValue(gtif, GeogInvFlatteningGeoKey);
  if (d.SemiMajor == 0.0 && !keyValue(gtif, GeogSemiMajorAxisGeoKey)) {
    // No datum and no ellipsoid at all: WGS 84's, as GDAL takes it.
    g.semiMajor = 6378137.0;
    g.inverseFlattening = 298.257223563;
  } else if (inverse) {
    g.inverseFlattening = *inverse;
  } else if (d.SemiMinor != d.SemiMajor && d.SemiMajor > d.SemiMinor) {
    g.inverseFlattening = d.SemiMajor / (d.SemiMajor - d.SemiMinor);
  }
  // Real bodies lie between a small moon and a gas giant; an ellipsoid is never flatter than 1:1.
  if (!(g.semiMajor >= 1e3) || !within(g.semiMajor, 1e9)) {
    why = "GeogSemiMajorAxisGeoKey is " + number(g.semiMajor) + " m, outside 1e3..1e9";
    return false;
  }
  if (!(g.inverseFlattening == 0.0 || (g.inverseFlattening >= 1.0 && within(g.inverseFlattening, 1e12)))) {
    why = "GeogInvFlatteningGeoKey is " + number(g.inverseFlattening) + ", neither 0 (a sphere) nor 1..1e12";
    return false;
  }
  g.meridian = d.PMLongToGreenwich;
  if (!within(g.meridian, 360.0)) {
    why = "the prime meridian (GeogPrimeMeridianLongGeoKey) is " + number(g.meridian) + " degrees, outside -360..360";
    return false;
  }
  return true;
}

Json ellipsoidalCs(const Unit& unit) {
  return Json{{"subtype", "ellipsoidal"},
              {"axis",
               Json::array({Json{{"name", "Geodetic latitude"}, {"abbreviation", "Lat"}, {"direction", "north"},
                                 {"unit", unit.json("AngularUnit")}},
                            Json{{"name", "Geodetic longitude"}, {"abbreviation", "Lon"}, {"direction", "east"},
                                 {"unit", unit.json("AngularUnit")}}})}};
}

// The geographic CRS of the keys: EPSG's own when the keys name one and change nothing of it, else one made of
// the datum (EPSG's when named and unchanged), ellipsoid, prime meridian and angular unit the keys give.
bool geographicCrs(GTIF* gtif, const GTIFDefn& d, PJ_CONTEXT* ctx, Json& crs, std::string& why) {
  Geodetic g;
  if (!readGeodetic(gtif, d, g, why)) return false;
  // Whether a geographic CRS or datum of PROJ's database has the keys' ellipsoid and prime meridian.
  const auto sameGeodetic = [&](int code, PJ_CATEGORY category) {
    PjPtr object(proj_create_from_database(ctx, "EPSG", std::to_string(code).c_str(), category, 0, nullptr));
    if (!object) return false;
    PjPtr ellipsoid(proj_get_ellipsoid(ctx, object.get()));
    PjPtr meridian(proj_get_prime_meridian(ctx, object.get()));
    double a = 0.0, b = 0.0, rf = 0.0, pm = 0.0, factor = 0.0;
    int computed = 0;
    if (!ellipsoid || !meridian || !proj_ellipsoid_get_parameters(ctx, ellipsoid.get(), &a, &b, &computed, &rf) ||
        !proj_prime_meridian_get_parameters(ctx, meridian.get(), &pm, &factor, nullptr))
      return false;
    if (a == b) rf = 0.0;
    pm *= factor * (180.0 / kPi);
    return std::fabs(a - g.semiMajor) <= 1e-6 && std::fabs(rf - g.inverseFlattening) <= 1e-9 * std::max(1.0, rf) &&
           std::fabs(pm - g.meridian) <= 1e-9;
  };
  if (d.GCS > 0 && d.GCS != kUserDefined) {
    Json epsg = sameGeodetic(d.GCS, PJ_CATEGORY_CRS) ? databaseJson(ctx, d.GCS, PJ_CATEGORY_CRS) : Json();
    if (epsg.is_object()) {
      // The unit is the file's, which may differ from EPSG's for the same datum.
      epsg["coordinate_system"] = ellipsoidalCs(g.angular);
      crs = std::move(epsg);
      return true;
    }
  }
  Json datum;
  if (d.Datum > 0 && d.Datum != kUserDefined) {
    Json epsg = sameGeodetic(d.Datum, PJ_CATEGORY_DATUM) ? databaseJson(ctx, d.Datum, PJ_CATEGORY_DATUM) : Json();
    if (epsg.is_object() && epsg.value("type", "") == "GeodeticReferenceFrame") datum = epsg;
  }
  if (datum.is_null()) {
    const std::string ellipsoidName =
        nameOr(citationPart(gtif, GeogCitationGeoKey, "Ellipsoid"), g.inverseFlattening == 0.0 ? "sphere" : "unknown");
    Json ellipsoid{{"name", ellipsoidName}};
    if (g.inverseFlattening == 0.0) {
      ellipsoid["radius"] = g.semiMajor;
    } else {
      ellipsoid["semi_major_axis"] = g.semiMajor;
      ellipsoid["inverse_flattening"] = g.inverseFlattening;
    }
    // The prime meridian in degrees, as libgeotiff gives it whatever unit the key counts in.
    datum = Json{{"type", "GeodeticReferenceFrame"},
                 {"name", nameOr(citationPart(gtif, GeogCitationGeoKey, "Datum"), "unknown")},
                 {"ellipsoid", ellipsoid},
                 {"prime_meridian",
                  Json{{"name", nameOr(citationPart(gtif, GeogCitationGeoKey, "Primem"),
                                       g.meridian == 0.0 ? "Greenwich" : "unknown")},
                       {"longitude", Json{{"value", g.meridian}, {"unit", "degree"}}}}}};
  }
  crs = Json{{"type", "GeographicCRS"},
             {"name", nameOr(geographicName(gtif), "unknown")},
             {"datum", datum},
             {"coordinate_system", ellipsoidalCs(g.angular)}};
  return true;
}

const CoordTransMethod* methodOf(GTIF* gtif, const GTIFDefn& d, std::string& why) {
  int code = d.CTProjection;
  if (const std::optional<int> key = keyCode(gtif, ProjCoordTransGeoKey)) code = *key;
  if (code == CT_Mercator && keyValue(gtif, ProjStdParallel1GeoKey)) code = kMercatorB;
  if (code == CT_PolarStereographic) {
    // At a pole with a scale: variant A; a standard parallel, or a latitude of origin off the pole: variant B.
    const std::optional<double> latitude = keyValue(gtif, ProjNatOriginLatGeoKey);
    const bool atPole = latitude && std::fabs(std::fabs(*latitude) - 90.0) < 1e-9;
    if (keyValue(gtif, ProjStdParallel1GeoKey) || (latitude && !atPole)) code = kPolarStereographicB;
  }
  for (const CoordTransMethod& m : kCoordTransMethods)
    if (m.coordTrans == code) return &m;
  const std::string name = text(GTIFValueName(ProjCoordTransGeoKey, code));
  why = "ProjCoordTransGeoKey " + std::to_string(code) + (name.empty() || name[0] == 'U' ? "" : " (" + name + ")") +
        " is no coordinate transformation PROJ implements";
  return nullptr;
}

// A parameter from the first of its keys the file holds, in the file's unit; else from libgeotiff's
// normalised reading (degrees, metres), else its default.
struct ParamValue {
  double value = 0.0;
  Json unit;
  int key = 0;  // the GeoKey it came from, 0 when none
};

bool parameterValue(GTIF* gtif, const GTIFDefn& d, const MethodParam& p, const Unit& linear, ParamValue& out,
                    std::string& why) {
  // Angles are degrees whatever GeogAngularUnits says: GDAL writes them so and libgeotiff reads them so.
  static const Unit kDegree{"degree", kPi / 180.0};
  const Unit* unit = p.kind == ParamKind::Length ? &linear : p.kind == ParamKind::Scale ? nullptr : &kDegree;
  out = ParamValue{};
  for (uint16_t key : p.keys) {
    if (key == 0) break;
    if (const std::optional<double> v = keyValue(gtif, key)) {
      out.value = *v;
      out.key = key;
      break;
    }
  }
  Unit normalised = p.kind == ParamKind::Length ? Unit{"metre", 1.0} : Unit{"degree", kPi / 180.0};
  if (out.key == 0) {
    // EPSG's parameters of a projection code (ProjectionGeoKey), which libgeotiff reads for us.
    for (int i = 0; i < d.nParms && i < MAX_GTIF_PROJPARMS && out.key == 0; ++i)
      for (uint16_t key : p.keys)
        if (key != 0 && d.ProjParmId[i] == key) {
          out.value = d.ProjParm[i];
          out.key = -key;
          break;
        }
    if (unit != nullptr && out.key != 0) unit = &normalised;
  }
  if (out.key == 0) out.value = p.absent;
  out.unit = unit != nullptr ? unit->json(p.kind == ParamKind::Length ? "LinearUnit" : "AngularUnit") : Json("unity");
  // Real values: latitudes within a quarter turn, angles within a turn, scales near 1, lengths within
  // a thousand Earth radii.
  const double inBase = unit != nullptr ? out.value * (p.kind == ParamKind::Length ? unit->toBase : unit->inDegrees())
                                        : out.value;
  bool ok = true;
  std::string range;
  switch (p.kind) {
    case ParamKind::Latitude: ok = within(inBase, 90.0), range = "-90..90 degrees"; break;
    case ParamKind::Longitude:
    case ParamKind::Azimuth: ok = within(inBase, 360.0) || out.value == kSameAsAzimuth, range = "-360..360 degrees"; break;
    case ParamKind::Scale: ok = std::isfinite(inBase) && inBase > 0.0 && inBase <= 10.0, range = "(0, 10]"; break;
    case ParamKind::Length: ok = within(inBase, 1e9), range = "-1e9..1e9 m"; break;
  }
  if (!ok) {
    const int key = out.key < 0 ? -out.key : out.key;
    why = (key != 0 ? keyName(key) : std::string(p.name)) + " (" + p.name + ") is " + number(out.value) +
          (unit != nullptr ? " " + unit->name : std::string()) + ", outside " + range;
    return false;
  }
  return true;
}

Json cartesianCs(const Unit& unit, bool southOriented) {
  const Json u = unit.json("LinearUnit");
  if (southOriented)
    return Json{{"subtype", "Cartesian"},
                {"axis", Json::array({Json{{"name", "Westing"}, {"abbreviation", "W"}, {"direction", "west"}, {"unit", u}},
                                      Json{{"name", "Southing"}, {"abbreviation", "S"}, {"direction", "south"}, {"unit", u}}})}};
  return Json{{"subtype", "Cartesian"},
              {"axis", Json::array({Json{{"name", "Easting"}, {"abbreviation", "E"}, {"direction", "east"}, {"unit", u}},
                                    Json{{"name", "Northing"}, {"abbreviation", "N"}, {"direction", "north"}, {"unit", u}}})}};
}

bool projectedCrs(GTIF* gtif, const GTIFDefn& d, PJ_CONTEXT* ctx, Json& crs, std::string& why) {
  Json base;
  if (!geographicCrs(gtif, d, ctx, base, why)) return false;
  const CoordTransMethod* method = methodOf(gtif, d, why);
  if (method == nullptr) return false;
  const Unit linear = linearUnit(d.UOMLength, d.UOMLengthInMeters);
  if (!(linear.toBase > 0.0) || !within(linear.toBase, 1e7)) {
    why = "ProjLinearUnitsGeoKey gives a linear unit of " + number(d.UOMLengthInMeters) + " m";
    return false;
  }
  Json parameters = Json::array();
  double azimuthValue = 0.0;
  Json azimuthUnit;
  for (const MethodParam& p : method->params) {
    if (p.epsg == 0) break;
    ParamValue v;
    if (!parameterValue(gtif, d, p, linear, v, why)) return false;
    if (p.epsg == 8813) azimuthValue = v.value, azimuthUnit = v.unit;
    if (v.value == kSameAsAzimuth) v.value = azimuthValue, v.unit = azimuthUnit;
    Json row{{"name", p.name}, {"value", v.value}};
    if (!v.unit.is_null()) row["unit"] = v.unit;
    row["id"] = Json{{"authority", "EPSG"}, {"code", p.epsg}};
    parameters.push_back(std::move(row));
  }
  Json methodJson{{"name", method->name}};
  if (method->epsg != 0) methodJson["id"] = Json{{"authority", "EPSG"}, {"code", method->epsg}};
  const std::string name = keyText(gtif, GTCitationGeoKey);
  crs = Json{{"type", "ProjectedCRS"},
             {"name", nameOr(name, "unknown")},
             {"base_crs", base},
             {"conversion", Json{{"name", "unknown"}, {"method", methodJson}, {"parameters", parameters}}},
             {"coordinate_system", cartesianCs(linear, method->coordTrans == CT_TransvMercator_SouthOriented)}};
  return true;
}

// A datum shift the keys give (GeogTOWGS84GeoKey) binds the CRS to WGS 84, as PROJ's +towgs84 does.
bool boundToWgs84(const GTIFDefn& d, PJ_CONTEXT* ctx, Json& crs, std::string& why) {
  if (d.TOWGS84Count != 3 && d.TOWGS84Count != 7) return true;
  for (int i = 0; i < d.TOWGS84Count; ++i)
    if (!within(d.TOWGS84[i], i < 3 ? 1e5 : 1e4)) {
      why = "GeogTOWGS84GeoKey value " + std::to_string(i + 1) + " is " + number(d.TOWGS84[i]) + ", outside any datum shift";
      return false;
    }
  Json wgs84 = databaseJson(ctx, 4326, PJ_CATEGORY_CRS);
  if (wgs84.is_null()) return true;
  static const char* const kNames[7] = {"X-axis translation", "Y-axis translation", "Z-axis translation", "X-axis rotation",
                                        "Y-axis rotation",    "Z-axis rotation",    "Scale difference"};
  Json parameters = Json::array();
  for (int i = 0; i < d.TOWGS84Count; ++i)
    parameters.push_back(Json{{"name", kNames[i]},
                              {"value", d.TOWGS84[i]},
                              {"unit", i < 3 ? Json("metre") : i < 6 ? Json{{"type", "AngularUnit"}, {"name", "arc-second"}, {"conversion_factor", kPi / 648000.0}}
                                                             : Json{{"type", "ScaleUnit"}, {"name", "parts per million"}, {"conversion_factor", 1e-6}}},
                              {"id", Json{{"authority", "EPSG"}, {"code", 8605 + i}}}});
  const bool seven = d.TOWGS84Count == 7;
  crs = Json{{"type", "BoundCRS"},
             {"source_crs", crs},
             {"target_crs", wgs84},
             {"transformation",
              Json{{"name", "Transformation to WGS 84"},
                   {"method", Json{{"name", seven ? "Position Vector transformation (geog2D domain)"
                                                  : "Geocentric translations (geog2D domain)"},
                                   {"id", Json{{"authority", "EPSG"}, {"code", seven ? 9606 : 9603}}}}},
                   {"parameters", parameters}}}};
  return true;
}

}  // namespace

bool keysOverrideProjectedCode(GTIF* gtif, const GTIFDefn& d, PJ_CONTEXT* ctx) {
  if (keyCode(gtif, ProjCoordTransGeoKey)) return true;
  for (int key = ProjStdParallel1GeoKey; key <= keys::GridAngle; ++key)
    if (keyValue(gtif, key)) return true;
  PjPtr crs(proj_create_from_database(ctx, "EPSG", std::to_string(d.PCS).c_str(), PJ_CATEGORY_CRS, 0, nullptr));
  if (!crs) return false;
  // A unit or a geographic CRS of its own beside the code.
  PjPtr cs(proj_crs_get_coordinate_system(ctx, crs.get()));
  double toMetres = 0.0;
  if (keyCode(gtif, ProjLinearUnitsGeoKey) && cs &&
      proj_cs_get_axis_info(ctx, cs.get(), 0, nullptr, nullptr, nullptr, &toMetres, nullptr, nullptr, nullptr) &&
      std::fabs(toMetres - d.UOMLengthInMeters) > 1e-12 * toMetres)
    return true;
  // Geodetic keys beside the code change it only when they give another datum, ellipsoid or meridian.
  PjPtr base(proj_crs_get_geodetic_crs(ctx, crs.get()));
  const char* baseCode = base ? proj_get_id_code(base.get(), 0) : nullptr;
  Json geographic;
  std::string why;
  if (baseCode == nullptr || !geographicCrs(gtif, d, ctx, geographic, why) || !geographic.contains("id")) return true;
  const Json& id = geographic["id"];
  return !(id.contains("code") && id["code"].is_number() && std::to_string(id["code"].get<int>()) == baseCode);
}

bool crsFromKeys(GTIF* gtif, const GTIFDefn& d, PJ_CONTEXT* ctx, std::string& definition, std::string& why) {
  Json crs;
  const bool ok = d.Model == ModelTypeGeographic ? geographicCrs(gtif, d, ctx, crs, why) : projectedCrs(gtif, d, ctx, crs, why);
  if (!ok || !boundToWgs84(d, ctx, crs, why)) return false;
  crs["$schema"] = "https://proj.org/schemas/v0.5/projjson.schema.json";
  // Citations are bytes of any code page: what is not UTF-8 becomes U+FFFD rather than a failure.
  definition = crs.dump(-1, ' ', false, Json::error_handler_t::replace);
  return true;
}

}  // namespace vl
