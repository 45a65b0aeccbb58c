// Chart descriptions shared by the index command and the Python module.
#include "apps/catalog_feature.h"
#include "apps/header_field_names.h"

#include <tiff60vl/apps.h>
#include <tiff60vl/apps_catalog.h>
#include <tiff60vl/apps_chart.h>
#include <tiff60vl/apps_convert.h>
#include <tiff60vl/apps_json.h>
#include <tiff60vl/chart_outline.h>
#include <tiff60vl/tiff60vl.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace vl {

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
  return ::TIFFGetField(tif, tagNumber, &value) ? value : fallback;
}

json ringJson(const std::vector<LonLat>& ring) {
  json out = json::array();
  for (const LonLat& p : ring) out.push_back({p.lon, p.lat});
  return out;
}

// Through the model xy2ll converts with by default, so that the outline lies where xy2ll says: the exact
// model's on WGS 84, as GeoJSON wants it; a chart with only its header's fit stays on the header's datum.
// The geographic CRS of a chart header's datum, where the vocabulary links the datum to one other than
// WGS 84 ("EPSG:4267" for NAD27): what a header's fit alone gives latitudes and longitudes on.
std::optional<std::string> headerGeographicCrs(VelmoraPrivHeaders* header) {
  int32_t datum = 0;
  if (header == nullptr || !GetIntegerVal(header, VLF_Datum, datum)) return std::nullopt;
  const GeoAttribDescriptor* link = GetGeoTIFFAttribsForDatumVal(datum);
  // One SHORT value: an EPSG geographic 2D CRS code.
  if (link == nullptr || link->Type != 3 || link->Value < 4000 || link->Value > 4999 || link->Value == 4326)
    return std::nullopt;
  return "EPSG:" + std::to_string(link->Value);
}

// Null with the reason in failure when the chart's outline cannot be put on WGS 84 (PROJ without its
// database, a datum it has no operation for): a feature without its geometry must not pass as described.
json footprint(const ChartFile& file, uint32_t width, uint32_t height, json& bbox, std::string& failure) {
  if (!convertible(file) || width == 0 || height == 0) return nullptr;
  Reset_TIFFErrorString();
  PointArrayConversion toLatLon = makeBatchConverter(file, true);
  if (hasExactModel(file))
    toLatLon = [tif = file.tiff()](size_t count, const double* x, const double* y, double* lat, double* lon) {
      // Longitude first, as GIS order has it.
      if (GEO_XYToCrsExactArrays(tif, "EPSG:4326", count, x, y, lon, lat, nullptr) < 0)
        std::fill(lat, lat + count, NAN);
    };
  else if (const std::optional<std::string> datum = headerGeographicCrs(file.header()))
    toLatLon = [fit = toLatLon, from = *datum](size_t count, const double* x, const double* y, double* lat,
                                              double* lon) {
      fit(count, x, y, lat, lon);
      std::vector<double> wgsLon(count), wgsLat(count);
      if (GEO_ConvertCrsArrays(from.c_str(), "EPSG:4326", count, lon, lat, wgsLon.data(), wgsLat.data(), nullptr) < 0) {
        std::fill(lat, lat + count, NAN);
        return;
      }
      std::copy(wgsLon.begin(), wgsLon.end(), lon);
      std::copy(wgsLat.begin(), wgsLat.end(), lat);
    };
  Footprint shape;
  if (!chartFootprint(width, height, toLatLon, kFootprintSamples, shape)) {
    failure = lastLibraryError("its outline could not be converted to WGS 84 longitude and latitude");
    return nullptr;
  }
  bbox = {shape.west, shape.south, shape.east, shape.north};
  if (shape.polygons.size() == 1)
    return {{"type", "Polygon"}, {"coordinates", json::array({ringJson(shape.polygons[0])})}};
  json parts = json::array();
  for (const auto& ring : shape.polygons) parts.push_back(json::array({ringJson(ring)}));
  return {{"type", "MultiPolygon"}, {"coordinates", std::move(parts)}};
}

namespace fs = std::filesystem;

bool isTiffName(const fs::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".tif" || ext == ".tiff";
}

// libtiff's text for a file it could not open says only "Cannot open": the system's reason (no such file,
// no permission, too many open files) is what the user can act on, and tells whether to try again.
void addSystemReason(const std::string& path, json& properties) {
  json& error = properties["error"];
  if (!error.is_string()) return;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd >= 0) {
    ::close(fd);
    return;
  }
  const char* reason = std::strerror(errno);
  if (error.get_ref<const std::string&>().find(reason) == std::string::npos)
    error = error.get<std::string>() + " (" + reason + ")";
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

std::string headerFieldsJson(VelmoraPrivHeaders* header) {
  json fields = json::object();
  if (!header) return "{}";
  for (const FieldName& f : kHeaderFieldNames) {
    if (GetVLHeaderFieldType(f.field, header) < 0) continue;
    json v = fieldValue(header, f.field);
    if (!v.is_null()) fields[f.name] = std::move(v);
  }
  return fields.dump(-1, ' ', false, kCatalogNotUtf8);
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

json catalogFeatureValue(const std::string& path) {
  // Every feature carries every property (null where unknown), so that readers see one schema.
  // "location" is the field GDAL's tile index names a file by, so that its readers find the charts too.
  json properties = {{"path", path},          {"location", path},         {"chart_name", nullptr},   {"chart_number", nullptr},
                     {"scale", nullptr},      {"edition", nullptr},      {"datum", nullptr},
                     {"projection", nullptr}, {"crs", nullptr},          {"width", nullptr},
                     {"height", nullptr},     {"compression", nullptr},  {"source_format", nullptr},
                     {"georeferenced", false}, {"error", nullptr}};
  json geometry = nullptr, bbox = nullptr;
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
      // The word Chart.compression and the CLI's options use; the code where a scheme has none.
      if (const char* word = compressionWord(compression))
        properties["compression"] = word;
      else
        properties["compression"] = compression;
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
      }
      // One rule for every command: a file is georeferenced by its exact model or its header's fit.
      properties["georeferenced"] = convertible(*file);
      if (properties["georeferenced"].get<bool>()) {
        std::string failure;
        geometry = footprint(*file, width, height, bbox, failure);
        if (geometry.is_null()) properties["error"] = path + ": no footprint: " + failure;
      }
      else if (file->header() == nullptr)
        properties["error"] = notAChartText(path);
    }
  }
  addSystemReason(path, properties);
  // A feature with a footprint carries its box (RFC 7946, 5), west to east across the antimeridian.
  if (bbox.is_null())
    return {{"type", "Feature"}, {"geometry", std::move(geometry)}, {"properties", std::move(properties)}};
  return {{"type", "Feature"}, {"bbox", std::move(bbox)}, {"geometry", std::move(geometry)},
          {"properties", std::move(properties)}};
}

std::string catalogFeature(const std::string& path) {
  return catalogFeatureValue(path).dump(-1, ' ', false, kCatalogNotUtf8);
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

}  // namespace vl
