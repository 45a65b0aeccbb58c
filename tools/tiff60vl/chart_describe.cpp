// Chart descriptions shared by the index command and the Python module.
#include "chart_describe.h"

#include "conversion.h"
#include "header_field_names.h"
#include "header_json.h"

#include <tiff60vl/tiff60vl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace vlcli {

using nlohmann::json;

void prepareForThreads() { prepareLibrary(); }

namespace {

// Points along each edge of the footprint: enough that a projected chart's curved outline in
// lat/lon stays within a small fraction of a pixel of its straight-edged polygon.
constexpr int kFootprintSamples = 16;

json textOf(VelmoraPrivHeaders* h, VLField field) {
  const char* t = GetCharPtrVLField(h, field);
  if (!t || t == GetVLUndefinedFieldMarker()) return nullptr;
  return latin1ToUtf8(t);
}

json fieldValue(VelmoraPrivHeaders* h, VLField field) {
  switch (GetVLHeaderFieldType(field, h)) {
    case 4: case 8: case 9: case 15: {
      int32_t v = 0;
      return GetIntegerVal(h, field, v) ? json(v) : json(nullptr);
    }
    case 11: case 12: {
      double v = 0;
      return GetRealVal(h, field, v) && std::isfinite(v) ? json(v) : json(nullptr);
    }
    case 14: return textOf(h, field);
    default: return nullptr;
  }
}

std::string nameOr(const char* name, VelmoraPrivHeaders* h, VLField textField) {
  if (name) return name;
  json t = textOf(h, textField);
  return t.is_string() ? t.get<std::string>() : std::string();
}

template <class T>
T tag(TIFF* tif, uint32_t tagNumber, T fallback) {
  T value{};
  return TIFFGetField(tif, tagNumber, &value) ? value : fallback;
}

using Ring = std::vector<std::pair<double, double>>;  // (lon, lat), closed

json ringJson(const Ring& ring) {
  json out = json::array();
  for (auto [lon, lat] : ring) out.push_back({lon, lat});
  return out;
}

// The part of a ring west (or east) of the meridian `at`, closed; points on it belong to both sides.
Ring clipAt(const Ring& ring, double at, bool west) {
  auto inside = [&](const std::pair<double, double>& p) { return west ? p.first <= at : p.first >= at; };
  Ring out;
  for (size_t i = 0; i + 1 < ring.size(); ++i) {
    const auto& a = ring[i];
    const auto& b = ring[i + 1];
    if (inside(a)) out.push_back(a);
    if (inside(a) != inside(b)) {
      const double t = (at - a.first) / (b.first - a.first);
      out.emplace_back(at, a.second + t * (b.second - a.second));
    }
  }
  if (!out.empty()) out.push_back(out.front());
  return out;
}

// GeoJSON keeps longitudes within +-180 and wants a shape across the antimeridian cut there into a
// MultiPolygon. Longitudes are made continuous along the ring (a converter may give 180.5 or -179.5 for
// the same side), moved by whole turns so that the ring starts east of -180, and a ring that then
// reaches past 180 is clipped on both sides of it, the eastern part moved back a turn. A ring around a
// pole (its longitudes gain a whole turn) is left as it is.
json geometryOf(Ring ring) {
  auto polygon = [](const Ring& r) { return json{{"type", "Polygon"}, {"coordinates", json::array({ringJson(r)})}}; };
  // A wild fit may give longitudes no turn can bring near the others.
  for (auto [lon, lat] : ring)
    if (!std::isfinite(lon) || !std::isfinite(lat) || std::fabs(lon) > 1e6) return polygon(ring);
  Ring continuous = ring;
  for (size_t i = 1; i < continuous.size(); ++i) {
    double& lon = continuous[i].first;
    lon -= 360.0 * std::round((lon - continuous[i - 1].first) / 360.0);
  }
  auto [low, high] = std::minmax_element(continuous.begin(), continuous.end());
  const double shift = 360.0 * std::floor((low->first + 180.0) / 360.0);
  const bool aroundPole = std::fabs(continuous.back().first - continuous.front().first) > 180.0;
  if (aroundPole || high->first - shift > 540.0) return polygon(ring);
  if (shift != 0.0)
    for (auto& p : continuous) p.first -= shift;
  if (high->first <= 180.0) return polygon(continuous);
  Ring east = clipAt(continuous, 180.0, false);
  for (auto& p : east) p.first -= 360.0;
  json parts = json::array();
  for (const Ring& part : {clipAt(continuous, 180.0, true), east})
    if (part.size() >= 4) parts.push_back(json::array({ringJson(part)}));
  return {{"type", "MultiPolygon"}, {"coordinates", std::move(parts)}};
}

// Through the model xy2ll converts with by default, so that the outline lies where xy2ll says.
json footprint(const ChartFile& file, uint32_t width, uint32_t height) {
  if (!convertible(file) || width == 0 || height == 0) return nullptr;
  const Converter convert = makeConverter(file, true);
  Ring ring;
  for (auto [x, y] : outlinePixels(width, height, kFootprintSamples)) {
    const Converted p = convert(x, y);
    if (!p.ok) return nullptr;
    ring.emplace_back(p.b, p.a);
  }
  return geometryOf(std::move(ring));
}

namespace fs = std::filesystem;

bool isTiffName(const fs::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".tif" || ext == ".tiff";
}

}  // namespace

// Sorting makes the catalogue independent of the order a file system lists a folder in.
bool collectChartFiles(const std::vector<std::string>& inputs, std::vector<std::string>& files, std::string& error) {
  for (const std::string& input : inputs) {
    std::error_code ec;
    if (!fs::is_directory(input, ec)) {
      files.push_back(input);
      continue;
    }
    std::vector<std::string> found;
    fs::recursive_directory_iterator it(input, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec))
      if (it->is_regular_file(ec) && isTiffName(it->path())) found.push_back(it->path().string());
    if (ec) {
      error = input + ": " + ec.message();
      return false;
    }
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
  }
  return true;
}

std::string notAChartText(const std::string& path) {
  return path + ": no chart header and no GeoTIFF georeference";
}

json headerFields(VelmoraPrivHeaders* header) {
  json fields = json::object();
  if (!header) return fields;
  for (const FieldName& f : kHeaderFieldNames) {
    if (GetVLHeaderFieldType(f.field, header) < 0) continue;
    json v = fieldValue(header, f.field);
    if (!v.is_null()) fields[f.name] = std::move(v);
  }
  return fields;
}

std::string exactCrsText(TIFF* tif, int32_t what) {
  const int32_t n = GEO_GetExactCrsText(tif, what, nullptr, 0);
  if (n <= 0) return std::string();
  std::string out(static_cast<size_t>(n) + 1, '\0');
  GEO_GetExactCrsText(tif, what, out.data(), out.size());
  out.resize(static_cast<size_t>(n));
  return out;
}

bool convertible(const ChartFile& file) { return file.georeferenced() || hasExactModel(file); }

std::optional<std::string> crsOf(const ChartFile& file) {
  if (hasExactModel(file)) {
    const int32_t epsg = GEO_GetExactCrsEpsg(file.tiff());
    if (epsg > 0) return "EPSG:" + std::to_string(epsg);
    std::string definition = exactCrsText(file.tiff(), GEO_CRS_DEFINITION);
    if (!definition.empty()) return definition;
  }
  const TIFFChartDirExt* record = file.record();
  if (!record || !record->GeoKeyDirectory) return std::nullopt;
  GeoKeyDirInfo keys{};
  if (ParseGeoKeyDirectorySized(&keys, record->GeoKeyDirectory, record->GeoKeyDirectoryLength) < 0)
    return std::nullopt;
  // 0 is undefined and 32767 user-defined: neither names a registered CRS.
  for (int32_t code : {keys.projectedCSType, keys.geographicType})
    if (code > 0 && code < 32767) return "EPSG:" + std::to_string(code);
  return std::nullopt;
}

std::vector<std::pair<double, double>> outlinePixels(uint32_t width, uint32_t height, int samplesPerEdge) {
  const double w = width, h = height;
  // Top-left, down the left edge, along the bottom, up the right edge and back along the top:
  // counter-clockwise once the rows run south.
  const double corners[5][2] = {{0, 0}, {0, h}, {w, h}, {w, 0}, {0, 0}};
  std::vector<std::pair<double, double>> ring;
  for (int edge = 0; edge < 4; ++edge)
    for (int i = 0; i < samplesPerEdge; ++i) {
      const double t = static_cast<double>(i) / samplesPerEdge;
      ring.emplace_back(corners[edge][0] + t * (corners[edge + 1][0] - corners[edge][0]),
                        corners[edge][1] + t * (corners[edge + 1][1] - corners[edge][1]));
    }
  ring.emplace_back(0.0, 0.0);
  return ring;
}

json catalogFeature(const std::string& path) {
  // Every feature carries every property (null where unknown), so that readers see one schema.
  json properties = {{"path", path},          {"chart_name", nullptr},   {"chart_number", nullptr},
                     {"scale", nullptr},      {"edition", nullptr},      {"datum", nullptr},
                     {"projection", nullptr}, {"crs", nullptr},          {"width", nullptr},
                     {"height", nullptr},     {"compression", nullptr},  {"source_format", nullptr},
                     {"georeferenced", false}, {"error", nullptr}};
  json geometry = nullptr;
  {
    std::string error;
    auto file = openChart(path, error);
    if (!file) {
      properties["error"] = error;
    } else {
      TIFF* tif = file->tiff();
      const uint32_t width = tag<uint32_t>(tif, TIFFTAG_IMAGEWIDTH, 0);
      const uint32_t height = tag<uint32_t>(tif, TIFFTAG_IMAGELENGTH, 0);
      const uint16_t compression = tag<uint16_t>(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
      properties["width"] = width;
      properties["height"] = height;
      properties["compression"] = GetCompressionString(compression);
      if (auto crs = crsOf(*file)) properties["crs"] = *crs;
      if (VelmoraPrivHeaders* h = file->header()) {
        int32_t format = 0, datum = 0, projection = 0;
        properties["chart_name"] = textOf(h, VLF_ChartName);
        properties["chart_number"] = textOf(h, VLF_ChartNumber);
        properties["scale"] = fieldValue(h, VLF_ChartScale);
        json edition = fieldValue(h, VLF_Edition);
        properties["edition"] = edition.is_string() && !edition.get<std::string>().empty()
                                    ? edition : fieldValue(h, VLF_EditionNum);
        properties["datum"] = GetIntegerVal(h, VLF_Datum, datum)
                                  ? json(nameOr(GetDisplayNameForDatumVal(datum), h, VLF_DatumName)) : json(nullptr);
        properties["projection"] =
            GetIntegerVal(h, VLF_Projection, projection)
                ? json(nameOr(GetDisplayNameForProjectionVal(projection), h, VLF_ProjectionName)) : json(nullptr);
        properties["source_format"] = GetIntegerVal(h, VLF_SrcFmt, format) ? json(PrintVLType(format, nullptr))
                                                                          : json(nullptr);
        properties["georeferenced"] = convertible(*file);
        geometry = footprint(*file, width, height);
      } else {
        properties["error"] = notAChartText(path);
      }
    }
  }
  return {{"type", "Feature"}, {"geometry", std::move(geometry)}, {"properties", std::move(properties)}};
}

const char* catalogHead() { return "{\"type\":\"FeatureCollection\",\"features\":["; }
const char* catalogSeparator(size_t index) { return index ? ",\n" : "\n"; }
const char* catalogTail() { return "\n]}\n"; }

std::string catalogText(const std::vector<std::string>& features) {
  size_t size = 64;
  for (const std::string& f : features) size += f.size() + 2;
  std::string text;
  text.reserve(size);
  text += catalogHead();
  for (size_t i = 0; i < features.size(); ++i) (text += catalogSeparator(i)) += features[i];
  return text += catalogTail();
}

}  // namespace vlcli
