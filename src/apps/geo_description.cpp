// Checking a georeference description before anything is written: each key's kind and range, each
// projection's parameters in their order, the unit against the projection, the points against the model.
#include <tiff60vl/apps.h>

#include <nlohmann/json.hpp>
#include <proj.h>

#include "geotiff/proj_operations.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace vl {
namespace {

using nlohmann::json;

// Turns the JSON text of a georeference description into a GeoDescription, or into one message
// saying what is wrong with it. parseGeoDescription parses the text and hands it to read, which
// takes the coordinate system from readCrs or readProjection and the placing from readTransform or
// readPoints, then checks the points against model and zone. The tables of projections and datums
// drive the checks on names, parameter order, units and zones. A failed check throws Failure
// through fail, so the first fault found ends the reading. Values collect in a local description
// that reaches the caller once the whole of it has passed.
struct Parameter {
  const char* name;
  // Selects the range test in checkParameter. An offset has no range: a finite number passes.
  enum Kind { kLatitude, kLongitude, kScaleFactor, kOffset, kZone } kind;
};

// The order of `parameters` is the order of the list in the JSON: the value at position i is
// checked against, and named after, entry i here.
struct Projection {
  int index;
  const char* name;
  bool projected;              // takes a linear unit; otherwise an angular one
  bool anyUnit;                // either kind of unit
  std::vector<Parameter> parameters;
  bool allOrNone;              // the parameters are written only when all of them are given
  size_t required;             // parameters that must be given
};

// The table is static, so the reference choose returns into it, and the pointer read keeps to a
// row, stay valid after readProjection has returned.
const std::vector<Projection>& projections() {
  using P = Parameter;
  static const std::vector<Projection> table = {
      {-1, "No Projection", false, false, {}, false, 0},
      {2, "Mercator", true, false,
       {{"latitude of true scale", P::kLatitude}, {"central meridian", P::kLongitude},
        {"false easting", P::kOffset}, {"false northing", P::kOffset}},
       true, 0},
      {3, "Transverse Mercator", true, false,
       {{"latitude of origin", P::kLatitude}, {"central meridian", P::kLongitude},
        {"scale factor at the central meridian", P::kScaleFactor}, {"false easting", P::kOffset},
        {"false northing", P::kOffset}},
       false, 0},
      {15, "Lambert Conformal Conic", true, false,
       {{"first standard parallel", P::kLatitude}, {"second standard parallel", P::kLatitude},
        {"latitude of origin", P::kLatitude}, {"central meridian", P::kLongitude}, {"false easting", P::kOffset},
        {"false northing", P::kOffset}},
       false, 0},
      {17, "Polyconic", true, false, {{"central meridian", P::kLongitude}, {"latitude of origin", P::kLatitude}}, false, 0},
      {19, "UTM", true, false, {{"zone", P::kZone}}, false, 1},
      {20, "Rectified", false, true, {}, false, 0},
  };
  return table;
}

// The zone limits let checkUtmZone refuse a zone and hemisphere for which the datum has no
// projected system.
struct Datum {
  int index;
  const char* name;
  int lastNorthZone;  // the last UTM zone with a projected system on this datum, north of the equator
  int lastSouthZone;  // 0: none south
};

const std::vector<Datum>& datums() {
  static const std::vector<Datum> table = {{1, "NAD27", 22, 0}, {3, "NAD83", 23, 0}, {8, "WGS84", 60, 60}};
  return table;
}

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char holding a non-ASCII byte may have.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Ten significant digits keep the largest pixel position, 2147483647, whole in a message, and
// 0.9996 prints without a tail of rounding digits.
std::string shown(double v) {
  char text[48];
  std::snprintf(text, sizeof text, "%.10g", v);
  return text;
}

// Values from the description appear as JSON, so a string keeps its quotes: the text "5" given for
// the number 5 can be told apart in the message.
std::string shown(const json& v) { return v.dump(); }

// Carries the message from whichever check failed up to the catch in parseGeoDescription.
struct Failure {
  std::string message;
};

// Since this does not return, code after a check may rely on what was checked, and choose can end
// in a call to it without returning a row.
[[noreturn]] void fail(const std::string& message) { throw Failure{message}; }

// For the datums this gives "NAD27" (1), "NAD83" (3), "WGS84" (8): both spellings choose accepts.
template <class Row>
std::string namesOf(const std::vector<Row>& rows) {
  std::string text;
  for (const Row& r : rows) text += (text.empty() ? "\"" : ", \"") + std::string(r.name) + "\" (" + std::to_string(r.index) + ")";
  return text;
}

// A row chosen by its index or (any case) its name.
template <class Row>
const Row& choose(const json& value, const std::vector<Row>& rows, const char* key) {
  // A number written as 3.0 is not an integer to the JSON library, so it falls through to the last
  // message even though row 3 exists.
  if (value.is_number_integer()) {
    for (const Row& r : rows)
      if (r.index == value.get<int>()) return r;
    fail(std::string(key) + " " + shown(value) + " is not one save writes; give one of " + namesOf(rows));
  }
  if (value.is_string()) {
    // Spaces do not count: "WGS 84" is WGS84, "transverse mercator" is Transverse Mercator.
    auto squeezed = [](const std::string& s) {
      std::string t;
      for (char c : lower(s))
        if (c != ' ' && c != '_' && c != '-') t += c;
      return t;
    };
    // The table's names are squeezed in the same way as the given one, so "Transverse_Mercator"
    // and the row's "Transverse Mercator" both become "transversemercator" and match.
    const std::string given = squeezed(value.get<std::string>());
    for (const Row& r : rows)
      if (squeezed(r.name) == given) return r;
    fail(std::string("unknown ") + key + " " + shown(value) + "; give one of " + namesOf(rows));
  }
  fail(std::string(key) + " must be a name or an index, not " + shown(value));
}

// Integers and fractions both come back as double. `what` begins the message, so callers put the
// key or the point's number into it.
double number(const json& value, const std::string& what) {
  if (!value.is_number()) fail(what + " must be a number, not " + shown(value));
  const double v = value.get<double>();
  if (!std::isfinite(v)) fail(what + " must be finite");
  return v;
}

// Works on the value rather than its spelling: 80000, 80000.0 and 8e4 are the same scale. The
// range is tested before the cast, which would be undefined for a double too large for the target
// type; callers pass bounds that also fit an int.
long long wholeNumber(const json& value, const std::string& what, long long lo, long long hi) {
  const double v = number(value, what);
  if (v != std::floor(v)) fail(what + " must be a whole number, not " + shown(value));
  if (v < static_cast<double>(lo) || v > static_cast<double>(hi))
    fail(what + " " + shown(value) + " is outside " + std::to_string(lo) + ".." + std::to_string(hi));
  return static_cast<long long>(v);
}

// A pixel position, whole or fractional, within what the savers' 32-bit pixel numbers can hold.
double pixelPosition(const json& value, const std::string& what) {
  const double v = number(value, what);
  if (!(std::fabs(v) <= 2147483647.0)) fail(what + " " + shown(v) + " is outside -2147483647..2147483647");
  return v;
}

// Expects a finite v, which number has ensured, and an i that is an index into proj.parameters.
// The message counts from 1, so i = 0 is reported as parameter 1.
void checkParameter(const Parameter& p, double v, size_t i, const Projection& proj) {
  const std::string what = proj.name + std::string(" parameter ") + std::to_string(i + 1) + " (" + p.name + ")";
  switch (p.kind) {
    case Parameter::kLatitude:
      // Strictly less than 90: 89.9 passes, 90 and -90 do not. Latitudes of reference points,
      // checked in readPoints, may lie on a pole.
      if (!(std::fabs(v) < 90.0)) fail(what + " " + shown(v) + " is outside -90..90 (the poles excluded)");
      break;
    case Parameter::kLongitude:
      if (!(v >= -180.0 && v <= 180.0)) fail(what + " " + shown(v) + " is outside -180..180");
      break;
    case Parameter::kScaleFactor:
      // Zero is excluded and 2 is included.
      if (!(v > 0.0 && v <= 2.0)) fail(what + " " + shown(v) + " is outside 0..2 (0.9996 for UTM-like zones)");
      break;
    case Parameter::kZone:
      // The zone must be whole here because checkUtmZone later casts it to int.
      if (v != std::floor(v) || v < 1 || v > 60) fail(what + " " + shown(v) + " is not a zone of 1..60");
      break;
    case Parameter::kOffset:
      break;
  }
}

// Holds the keys of both ways to name a coordinate system; readCrs itself turns away those that do
// not go with "crs".
constexpr const char* kKeys[] = {"projection", "datum", "parameters", "scale", "unit", "model", "points", "crs",
                                 "transform"};
constexpr const char* kPointKeys[] = {"lat", "lon", "x", "y"};

// An unknown key is an error rather than ignored, since some keys are optional: a misspelt "model"
// would otherwise leave the default model in place without a word.
void checkKeys(const json& object, const std::vector<std::string>& allowed, const std::string& where) {
  for (const auto& [key, value] : object.items()) {
    if (std::find(allowed.begin(), allowed.end(), key) != allowed.end()) continue;
    std::string message = where + "unknown key \"" + key + "\"";
    // Suggests one close key if there is one; otherwise the message lists the allowed keys.
    if (auto near = nearestWord(key, allowed)) message += "; did you mean \"" + *near + "\"?";
    else {
      message += "; the keys are";
      for (const auto& k : allowed) message += " \"" + k + "\"";
    }
    fail(message);
  }
}

// The result refers into `object` and is valid as long as that lives. `hint` tells the user what
// to write for the missing key.
const json& required(const json& object, const char* key, const std::string& where, const char* hint) {
  auto it = object.find(key);
  if (it == object.end()) fail(where + "the key \"" + key + "\" is missing (" + hint + ")");
  return *it;
}

// The unit codes the savers take: 9001..9015 linear, 9101..9108 angular.
constexpr int kFirstLinear = 9001, kLastLinear = 9015, kFirstAngular = 9101, kLastAngular = 9108;

// `linear` false means angular; unitMeaning returns nothing for a unit of another category.
struct UnitMeaning {
  std::string name;
  bool linear = false;
};

// A unit code as PROJ's EPSG database defines it, with a size to count coordinates in; nothing for a code it
// does not define.
std::optional<UnitMeaning> unitMeaning(int code) {
  const char* name = nullptr;
  const char* category = nullptr;
  double factor = 0.0;
  PJ_CONTEXT* ctx = projContext();
  // The lookup gives 0 for a code the database lacks. A unit without a positive factor counts as
  // undefined too, since coordinates cannot be counted in it.
  if (ctx == nullptr ||
      !proj_uom_get_info_from_database(ctx, "EPSG", std::to_string(code).c_str(), &name, &factor, &category) ||
      !(factor > 0.0) || category == nullptr)
    return std::nullopt;
  const bool linear = std::strcmp(category, "linear") == 0;
  if (!linear && std::strcmp(category, "angular") != 0) return std::nullopt;
  // The name is copied because PROJ keeps its string just until the next unit lookup on the
  // context, and unitChoices makes several in a row.
  return UnitMeaning{name != nullptr ? name : "", linear};
}

// The codes of one kind that the savers take and PROJ defines, for the messages: "9001 metre, 9002 foot, ...".
std::string unitChoices(bool linear) {
  std::string text;
  // Makes a database lookup for each code in the range. Callers build this text inside the
  // arguments of fail, so a valid description does not pay for it.
  for (int code = linear ? kFirstLinear : kFirstAngular; code <= (linear ? kLastLinear : kLastAngular); ++code)
    if (const std::optional<UnitMeaning> unit = unitMeaning(code); unit && unit->linear == linear)
      text += (text.empty() ? "" : ", ") + std::to_string(code) + " " + unit->name;
  return text;
}

// readProjection hands back the chosen rows through its last two arguments. They stay null when
// the description uses "crs", which is how read tells the two cases apart.
void readProjection(const json& j, GeoDescription& g, const Projection*& projection, const Datum*& datumRow);
void readPoints(const json& j, GeoDescription& g);
void checkModelPoints(const GeoDescription& g, bool linear);
void checkUtmZone(const GeoDescription& g, const Datum& datum);

// A coordinate system by EPSG code, WKT or PROJ string: taken as text here, resolved through PROJ when saved.
void readCrs(const json& j, GeoDescription& g) {
  for (const char* key : {"projection", "datum", "parameters", "unit"})
    if (j.contains(key))
      fail(std::string("\"crs\" names the whole coordinate system: give no \"") + key + "\" with it");
  const json& crs = j["crs"];
  if (!crs.is_string() || crs.get<std::string>().empty())
    fail("crs must be an EPSG code (\"EPSG:32633\"), a WKT or a PROJ string, not " + shown(crs));
  g.crs = crs.get<std::string>();
  // The scale is required with "crs" too, as the coordinate system does not tell it. The upper
  // limit of 1000000000 fits a 32-bit int.
  g.scale = static_cast<int>(wholeNumber(required(j, "scale", "", "the natural scale denominator, 80000 for 1:80000"),
                                         "scale", 1, 1000000000));
}

// An affine from pixels to the model's coordinates, in the order of the affine package and rasterio:
// x = a column + b row + c, y = d column + e row + f; (0, 0) is the outer corner of the first pixel.
void readTransform(const json& value, GeoDescription& g) {
  if (!value.is_array() || value.size() != 6)
    fail("transform must be a list of 6 numbers [a, b, c, d, e, f] (x = a column + b row + c, y = d column + e row + "
         "f), not " + shown(value));
  // Appends, so g.transform must be empty on entry; the description made in parseGeoDescription
  // is.
  for (size_t i = 0; i < 6; ++i) g.transform.push_back(number(value[i], "transform value " + std::to_string(i + 1)));
  // The determinant a e - b d. For [10, 0, 500000, 0, -10, 4600000] it is -100, and the sign does
  // not matter. For [1, 2, 0, 2, 4, 0] it is 1 * 4 - 2 * 2 = 0: columns and rows run along the
  // same line, so pixels could not be told apart. Finite entries can still overflow here, as 1e200
  // * 1e200 does, hence the second test.
  const double det = g.transform[0] * g.transform[4] - g.transform[1] * g.transform[3];
  if (!(std::fabs(det) > 0.0) || !std::isfinite(det))
    fail("transform " + shown(value) + " maps the image onto a line or a point (a e - b d is " + shown(det) + ")");
}

// The order matters: the keys are checked first, the coordinate system fills projection and unit,
// and the point checks at the end depend on those and on the model.
void read(const json& j, GeoDescription& g) {
  if (!j.is_object()) fail("the description must be a JSON object {\"projection\": ..., \"points\": [...]}");
  checkKeys(j, {std::begin(kKeys), std::end(kKeys)}, "");
  const Projection* projection = nullptr;
  const Datum* datum = nullptr;
  if (j.contains("crs"))
    readCrs(j, g);
  else
    readProjection(j, g, projection, datum);
  // Without the key, g.model keeps the default of GeoDescription.
  if (auto it = j.find("model"); it != j.end()) g.model = static_cast<int>(wholeNumber(*it, "model", 1, 3));
  if (auto it = j.find("transform"); it != j.end()) {
    readTransform(*it, g);
    if (j.contains("points"))
      fail("the transform places the chart: give no \"points\" with it (or points without a transform)");
    // Leaving here skips the model and zone checks, which work on points, and a transform comes
    // with none.
    return;
  }
  readPoints(j, g);
  // Null means "crs" was given. readPoints has then already asked for three points, so only the
  // model is left to check.
  if (projection == nullptr) {
    if (g.model == 1)
      fail("with \"crs\", model 1 has no pixel size to place the chart by: give a \"transform\", or control "
           "points with model 2 or 3");
    return;
  }
  // readProjection has confined the unit to the linear or the angular range, so a unit that is not
  // linear is angular.
  checkModelPoints(g, g.unit >= kFirstLinear && g.unit <= kLastLinear);
  // The datum is set whenever the projection is. checkUtmZone reads the first parameter and the
  // first point: the required count of 1 for UTM ensures the one, checkModelPoints the other.
  if (projection->index == 19) checkUtmZone(g, *datum);
}

// The projection, datum, parameters and unit of a description in the savers' own vocabulary.
void readProjection(const json& j, GeoDescription& g, const Projection*& projection, const Datum*& datumRow) {
  const Projection& proj = choose(required(j, "projection", "", "a projection name or index, or a \"crs\""),
                                  projections(), "projection");
  const Datum& datum = choose(required(j, "datum", "", "\"NAD27\", \"NAD83\" or \"WGS84\""), datums(), "datum");
  g.projection = proj.index;
  g.datum = datum.index;

  // A missing list and an empty one mean the same: no parameters.
  if (auto it = j.find("parameters"); it != j.end()) {
    if (!it->is_array()) fail("parameters must be a list of numbers, not " + shown(*it));
    for (size_t i = 0; i < it->size(); ++i) g.parameters.push_back(number((*it)[i], "parameter " + std::to_string(i + 1)));
  }
  const size_t n = g.parameters.size();
  if (n > proj.parameters.size()) {
    fail(std::string(proj.name) + " takes " + (proj.parameters.empty() ? "no parameters" : "at most " + std::to_string(proj.parameters.size()) + " parameters") +
         ", not " + std::to_string(n) + (proj.parameters.empty() ? "; give \"parameters\": []" : " (see docs/formats/geo-json.md)"));
  }
  // The text speaks of a zone because UTM is the one row in the table that requires a parameter.
  if (n < proj.required)
    fail(std::string(proj.name) + " needs its " + proj.parameters[0].name + ": give \"parameters\": [ZONE] with a zone of 1..60");
  // Mercator thus takes 0 or 4 values; 1 to 3 are refused.
  if (proj.allOrNone && n != 0 && n != proj.parameters.size())
    fail(std::string(proj.name) + " takes all " + std::to_string(proj.parameters.size()) + " parameters or none, not " +
         std::to_string(n) + " (a partial set would be dropped)");
  // Runs after the count checks, which keep i within proj.parameters.
  for (size_t i = 0; i < n; ++i) checkParameter(proj.parameters[i], g.parameters[i], i, proj);

  g.scale = static_cast<int>(wholeNumber(required(j, "scale", "", "the natural scale denominator, 80000 for 1:80000"), "scale", 1, 1000000000));
  // The wide range 0..99999 lets a wrong code such as 9036 through to the tests below, whose
  // messages name the codes that are accepted.
  g.unit = static_cast<int>(wholeNumber(required(j, "unit", "", "an EPSG unit code: 9001 metre, 9102 degree"), "unit", 0, 99999));
  const bool linear = g.unit >= kFirstLinear && g.unit <= kLastLinear;
  const bool angular = g.unit >= kFirstAngular && g.unit <= kLastAngular;
  if (!linear && !angular)
    fail("unit " + std::to_string(g.unit) + " is not an EPSG unit code of 9001..9015 (linear) or 9101..9108 (angular)");
  // Codes of those ranges that EPSG never defined or has withdrawn would be written as a unit no reader knows.
  const std::optional<UnitMeaning> meaning = unitMeaning(g.unit);
  if (!meaning || meaning->linear != linear)
    fail("unit " + std::to_string(g.unit) + " is no " + (linear ? "linear" : "angular") +
         " unit of EPSG's that PROJ knows with a size; give one of " + unitChoices(linear));
  // Mercator with 9102 fails here, and No Projection with 9001 fails in the next test. Rectified
  // sets anyUnit and passes both.
  if (!proj.anyUnit && proj.projected && !linear)
    fail(std::string(proj.name) + " is a projected model and takes a linear unit (" + unitChoices(true) + "), not " +
         std::to_string(g.unit));
  if (!proj.anyUnit && !proj.projected && linear)
    fail(std::string(proj.name) + " is a geographic model and takes an angular unit (" + unitChoices(false) + "), not " +
         std::to_string(g.unit));
  // Set last, once the checks have passed; both point into static tables, not to locals.
  projection = &proj;
  datumRow = &datum;
}

void readPoints(const json& j, GeoDescription& g) {
  const json& points = required(j, "points", "", "a list of {\"lat\", \"lon\", \"x\", \"y\"}, or a \"transform\"");
  if (!points.is_array()) fail("points must be a list of {\"lat\", \"lon\", \"x\", \"y\"}, not " + shown(points));
  for (size_t i = 0; i < points.size(); ++i) {
    // Points are counted from 1 in messages, and the prefix goes before the complaints about this
    // point, unknown keys included.
    const std::string where = "point " + std::to_string(i + 1) + ": ";
    const json& p = points[i];
    if (!p.is_object()) fail(where + "must be {\"lat\", \"lon\", \"x\", \"y\"}, not " + shown(p));
    checkKeys(p, {std::begin(kPointKeys), std::end(kPointKeys)}, where);
    const double lat = number(required(p, "lat", where, "degrees north"), where + "lat");
    const double lon = number(required(p, "lon", where, "degrees east"), where + "lon");
    if (!(lat >= -90.0 && lat <= 90.0)) fail(where + "latitude " + shown(lat) + " is outside -90..90");
    if (!(lon >= -180.0 && lon <= 180.0)) fail(where + "longitude " + shown(lon) + " is outside -180..180");
    const double x = pixelPosition(required(p, "x", where, "pixel column"), where + "x");
    const double y = pixelPosition(required(p, "y", where, "pixel row"), where + "y");
    // y goes in before x, the reverse of the order in which they are read. The four values are
    // doubles, so a swap would still compile.
    g.points.push_back(RefPoint{lat, lon, y, x});
  }
  // With "crs" three points are needed whatever the model. Without it the number depends on model
  // and unit, which checkModelPoints decides.
  if (!g.crs.empty() && g.points.size() < 3)
    fail("control points with a \"crs\" need at least 3 reference points, the description gives " +
         std::to_string(g.points.size()));
}

void checkModelPoints(const GeoDescription& g, bool linear) {
  // What each model does with the points: model 1 takes the first and a pixel scale (from two points for a
  // geographic model), model 2 fits all of them as control points.
  const size_t needed = g.model == 2 ? 3 : (g.model == 1 && !linear ? 2 : 1);
  if (g.points.size() < needed)
    fail("model " + std::to_string(g.model) + " needs at least " + std::to_string(needed) + " reference point" +
         (needed > 1 ? "s" : "") + ", the description gives " + std::to_string(g.points.size()));
  if (g.model == 1 && !linear) {
    bool dx = false, dy = false;
    // Comparing with the first point is enough: if no point differs from it in x, they all share
    // one x and give no scale in that direction. The same holds for y.
    for (const auto& p : g.points) dx |= p.X != g.points[0].X, dy |= p.Y != g.points[0].Y;
    if (!dx || !dy)
      fail("model 1 with an angular unit takes its pixel scale from the points: give two points that differ in x and in y");
  }
}

void checkUtmZone(const GeoDescription& g, const Datum& datum) {
  {
    const int zone = static_cast<int>(g.parameters[0]);
    // The first point decides the hemisphere for the whole chart; a latitude of exactly 0 counts
    // as north.
    const bool south = g.points[0].Lat < 0.0;
    const int last = south ? datum.lastSouthZone : datum.lastNorthZone;
    // NAD27 ends at zone 22 in the north, so its zone 23 fails. A last zone of 0, as for NAD83 in
    // the south, refuses any zone, since zones start at 1.
    if (zone > last)
      fail("UTM zone " + std::to_string(zone) + (south ? " south" : " north") + " on " + datum.name +
           " has no EPSG projected system (" + datum.name +
           (last > 0 ? " has zones 1.." + std::to_string(last) : std::string(" has none")) + (south ? " south" : " north") +
           "); give WGS84 for it");
    // A transverse Mercator is good a few degrees either side of its meridian; points far beyond are in another zone.
    const double meridian = zone * 6.0 - 183.0;
    for (size_t i = 0; i < g.points.size(); ++i) {
      double off = std::fabs(g.points[i].Lon - meridian);
      // Takes the shorter way round the Earth. Zone 1 has its meridian at -177; a point at 179
      // gives 356, then 360 - 356 = 4 degrees, and passes.
      off = std::min(off, 360.0 - off);
      // A zone reaches 3 degrees from its meridian, so 9 still admits the whole of the
      // neighbouring zones. The zone suggested for longitude 10 is floor(190 / 6) + 1 = 32; the
      // remainder by 60 makes longitude 180 zone 1 instead of 61.
      if (off > 9.0)
        fail("point " + std::to_string(i + 1) + " at longitude " + shown(g.points[i].Lon) + " lies " + shown(off) +
             " degrees from the central meridian of UTM zone " + std::to_string(zone) + " (" + shown(meridian) +
             "); its zone is " + std::to_string(static_cast<int>(std::floor((g.points[i].Lon + 180.0) / 6.0)) % 60 + 1));
    }
  }
}

}  // namespace

// On failure `error` is set and `out` keeps its former value; on success `error` is left as it
// was.
bool parseGeoDescription(const std::string& text, GeoDescription& out, std::string& error) {
  json j;
  try {
    // The handler for parse_error has to come before the one for json::exception, its base class,
    // or syntax errors would lose their line and column.
    j = json::parse(text);
  } catch (const json::parse_error& e) {
    // Where the text stops being JSON, in lines and columns as an editor counts them.
    const size_t at = std::min<size_t>(e.byte > 0 ? e.byte - 1 : 0, text.size());
    size_t line = 1, column = 1;
    for (size_t i = 0; i < at; ++i) {
      if (text[i] == '\n')
        ++line, column = 1;
      else
        ++column;
    }
    error = "not valid JSON at line " + std::to_string(line) + ", column " + std::to_string(column);
    return false;
  } catch (const json::exception& e) {
    // Valid JSON the parser still cannot hold, such as a number beyond the range of a double.
    error = std::string("not a usable description: ") + e.what();
    return false;
  }
  GeoDescription g;
  try {
    read(j, g);
  } catch (const Failure& f) {
    error = f.message;
    return false;
  }
  // Reached only when read returned normally, so the caller does not see a half-filled
  // description.
  out = std::move(g);
  return true;
}

}  // namespace vl
