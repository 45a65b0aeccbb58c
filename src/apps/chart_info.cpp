// What the info command shows of a chart file: its image, chart header, GeoTIFF values, corners, CRS, extent and
// the fit of its header, built once as JSON and given as JSON text or as the lines of text the command prints.
#include <tiff60vl/apps_info.h>

#include <tiff60vl/apps_convert.h>
#include <tiff60vl/apps_json.h>
#include <tiff60vl/tiff60vl.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace vl {
namespace {

using nlohmann::json;

// Texts the header holds in no known encoding are shown with replacement characters rather than refused.
constexpr auto kNotUtf8 = json::error_handler_t::replace;

// One row of the fallback table that compressionName searches from top to bottom; the rows need no
// order, but a code entered twice would show just its first name.
struct CodeName {
  int code;
  const char* name;
};

// Codes of the TIFF registry that the library's name table leaves unnamed.
// clang-format off
constexpr std::array<CodeName, 20> kMoreNames{{
  {8,     "Deflate"},
  {9,     "JBIG (T.85)"},
  {10,    "JBIG (T.43)"},
  {32766, "NeXT 2-bit RLE"},
  {32908, "Pixar companded log"},
  {32909, "Pixar log"},
  {32946, "Deflate (old code)"},
  {32947, "Kodak DCS"},
  {34661, "JBIG"},
  {34676, "SGI LogL"},
  {34677, "SGI LogLuv"},
  {34712, "JPEG 2000"},
  {34887, "LERC"},
  {34892, "Lossy JPEG (DNG)"},
  {34925, "LZMA"},
  {50000, "ZSTD"},
  {50001, "WebP"},
  {50002, "JPEG XL (draft)"},
  {52546, "JPEG XL"},
  {32867, "Kodak KDC"},
}};
// clang-format on

// A name for any compression code: the library's own where it has one, else the scheme's usual name, else
// "compression code N".
std::string compressionName(int code) {
  // The library's answer for code 0 serves as its mark for a code without a name. The texts are
  // compared by content, so equal texts at different addresses still match. If the library has no
  // name for 34925, the table gives "LZMA"; a code such as 60000, absent from both, becomes
  // "compression code 60000".
  const char* own = GetCompressionString(code);
  if (std::strcmp(own, GetCompressionString(0)) != 0) return own;
  for (const CodeName& row : kMoreNames)
    if (row.code == code) return row.name;
  return "compression code " + std::to_string(code);
}

// T has to be the very type libtiff stores for the tag, because TIFFGetField takes untyped
// variable arguments and writes through the pointer: uint32_t for the image width, uint16_t for
// the compression. A wrong width compiles, yet it would overwrite neighbouring memory or fill just
// part of the value.
template <class T>
T tag(TIFF* tif, uint32_t tagNumber, T fallback) {
  T value{};
  return ::TIFFGetField(tif, tagNumber, &value) ? value : fallback;
}

// Builds the "image" object, from which describe later takes width and length for the corners and
// the extent, so these two keys must stay. A dimension that cannot be read is 0, which both of
// those treat as nothing to convert.
json imageInfo(TIFF* tif) {
  json image;
  image["width"] = tag<uint32_t>(tif, TIFFTAG_IMAGEWIDTH, 0);
  image["length"] = tag<uint32_t>(tif, TIFFTAG_IMAGELENGTH, 0);
  image["bits_per_sample"] = tag<uint16_t>(tif, TIFFTAG_BITSPERSAMPLE, 1);
  image["samples_per_pixel"] = tag<uint16_t>(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  // The tile keys and the strip key exclude each other, and printText tells the layouts apart by
  // whether "tile_width" is present.
  if (TIFFIsTiled(tif)) {
    image["tile_width"] = tag<uint32_t>(tif, TIFFTAG_TILEWIDTH, 0);
    image["tile_length"] = tag<uint32_t>(tif, TIFFTAG_TILELENGTH, 0);
  } else {
    image["rows_per_strip"] = tag<uint32_t>(tif, TIFFTAG_ROWSPERSTRIP, 0);
  }
  uint16_t compression = tag<uint16_t>(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  uint16_t photometric = tag<uint16_t>(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  image["compression"] = {{"code", compression}, {"name", compressionName(compression)}};
  image["photometric"] = {{"code", photometric}, {"name", GetPhotoInterpString(photometric)}};
  image["directories"] = TIFFNumberOfDirectories(tif);
  // What the tool cannot do with the pixels of a file it can describe.
  if (const char* limitation = TIF_ReencodeLimitation(tif)) image["pixels_limitation"] = limitation;
  return image;
}

// Gives null when the header has no such value, so that a missing number is not mistaken for a
// real 0.
json intField(VelmoraPrivHeaders* h, VLField field) {
  int32_t v = 0;
  return GetIntegerVal(h, field, v) ? json(v) : json(nullptr);
}

std::string text(VelmoraPrivHeaders* h, VLField field) {
  const char* t = GetCharPtrVLField(h, field);
  // The library marks an undefined text field by returning one particular pointer, so the address
  // is compared, not the characters. A null pointer and the marker both become an empty string,
  // and other text is turned from Latin-1 into UTF-8 for the JSON.
  return t && t != GetVLUndefinedFieldMarker() ? latin1ToUtf8(t) : std::string();
}

json headerInfo(VelmoraPrivHeaders* h) {
  json header;
  MVersionInfo version = GetVLHeaderVersion(h);
  header["version"] = {version.Version, version.Minor};
  // A failed read of the source format leaves its 0 standing, and the entry is still written with
  // that code. Datum and projection differ: without a value their keys are left out, which is why
  // printText asks for them with contains.
  int32_t format = 0, datum = 0, projection = 0;
  GetIntegerVal(h, VLF_SrcFmt, format);
  header["source_format"] = {{"code", format}, {"name", PrintVLType(format, nullptr)}};
  header["chart_scale"] = intField(h, VLF_ChartScale);
  if (GetIntegerVal(h, VLF_Datum, datum)) {
    const char* name = GetDisplayNameForDatumVal(datum);
    header["datum"] = {{"code", datum}, {"name", name ? name : text(h, VLF_DatumName)}};
  }
  if (GetIntegerVal(h, VLF_Projection, projection)) {
    // The vocabulary has no code for a projection it does not know: such a header keeps "None" (-1) and
    // says "unknown" in its text.
    const char* name = GetDisplayNameForProjectionVal(projection);
    // With a null name the header's own text is used below. So code -1 with the text "unknown"
    // shows "unknown", while code -1 with an empty text keeps the vocabulary's name.
    const std::string own = text(h, VLF_ProjectionName);
    if (projection == -1 && !own.empty()) name = nullptr;
    header["projection"] = {{"code", projection}, {"name", name ? name : own}};
  }
  header["utm_grid"] = intField(h, VLF_UTMGrid);
  header["reference_points"] = intField(h, VLF_NumRefPoints);
  header["navigation_boundaries"] = intField(h, VLF_NumNavBoundaries);
  header["chart_name"] = text(h, VLF_ChartName);
  header["chart_number"] = text(h, VLF_ChartNumber);
  return header;
}

// Each key appears only when the file has the matching tag data, so a plain TIFF gives an empty
// object rather than null, and printText can test it with contains.
json geotiffInfo(const TIFFChartDirExt* ext) {
  json geo = json::object();
  if (ext->NumTiePoints > 0 && ext->TiePoints) {
    json ties = json::array();
    // At most 16 tie points are listed, to keep the output short for files with a dense grid,
    // while "count" holds the full number: 200 tie points give count 200 and 16 entries in
    // "first".
    for (int32_t i = 0; i < ext->NumTiePoints && i < 16; ++i) {
      // A tie point is six doubles in a row, raster I, J, K and then model X, Y, Z, so the point
      // with index 2 begins at element 12.
      const double* t = ext->TiePoints + 6 * i;
      ties.push_back({t[0], t[1], t[2], t[3], t[4], t[5]});
    }
    geo["tie_points"] = {{"count", ext->NumTiePoints}, {"first", ties}};
  }
  // One nonzero scale of X or Y is enough. The Z scale does not count here, as it is commonly 0
  // for flat maps.
  if (ext->PixelScale[0] != 0.0 || ext->PixelScale[1] != 0.0)
    geo["pixel_scale"] = {ext->PixelScale[0], ext->PixelScale[1], ext->PixelScale[2]};
  if (ext->GeoKeyDirectory) {
    GeoKeyDirInfo summary;
    int32_t result = ParseGeoKeyDirectorySized(&summary, ext->GeoKeyDirectory, ext->GeoKeyDirectoryLength);
    geo["keys"] = {{"count", summary.NumberOfKeys},
                   {"parse_result", result},
                   {"model_type", summary.modelType},
                   {"raster_type", summary.rasterType},
                   {"projected_cs_type", summary.projectedCSType},
                   {"geographic_type", summary.geographicType},
                   {"utm_zone", summary.utmZone},
                   {"linear_units", summary.linearUnits}};
  }
  return geo;
}

// The corner pixels through the model xy2ll converts with: the exact model where the file has one (the
// header's polynomial may be far off it on a chart over a pole), else the header's fit.
json corners(const ChartFile& file, uint32_t width, uint32_t length) {
  json out = json::array();
  // Without a model or with an empty image the array stays empty instead of becoming null, so
  // printText can call empty() on it directly.
  if (!convertible(file) || width == 0 || length == 0) return out;
  const Converter convert = makeConverter(file, true);
  // These are pixel indices, in the order upper left, lower left, lower right, upper right. An
  // image of 1000 x 500 gives (0, 0), (0, 499), (999, 499) and (999, 0). Subtracting 1.0 moves the
  // unsigned width into double arithmetic.
  const double xs[4] = {0, 0, width - 1.0, width - 1.0};
  const double ys[4] = {0, length - 1.0, length - 1.0, 0};
  for (int i = 0; i < 4; ++i) {
    // A corner that does not convert is dropped, so there may be fewer than four entries; readers
    // should go by the x and y in each entry, not by its position.
    const Converted p = convert(xs[i], ys[i]);
    if (p.ok) out.push_back({{"x", xs[i]}, {"y", ys[i]}, {"lat", p.a}, {"lon", p.b}});
  }
  return out;
}

// The CRS of the file's exact model, as PROJ names it.
json crsInfo(TIFF* tif) {
  // Three outcomes are kept apart: a negative result means no CRS and gives null, 0 means a CRS
  // without an EPSG code, whose "epsg" is null but whose texts are still given, and a positive
  // result is the code itself.
  const int32_t epsg = GEO_GetExactCrsEpsg(tif);
  if (epsg < 0) return nullptr;
  return {{"epsg", epsg == 0 ? json(nullptr) : json(epsg)},
          {"name", exactCrsText(tif, GEO_CRS_NAME)},
          {"datum", exactCrsText(tif, GEO_CRS_DATUM_NAME)},
          {"definition", exactCrsText(tif, GEO_CRS_DEFINITION)},
          {"wkt", exactCrsText(tif, GEO_CRS_WKT)},
          {"proj", exactCrsText(tif, GEO_CRS_PROJ)}};
}

// The image extent through the exact model, at the outer edges of the outer pixels, as gdalinfo gives it.
json extentInfo(TIFF* tif, uint32_t width, uint32_t length) {
  // Unlike the corners, the extent never falls back to the header's fit.
  if (GEO_HasExactModel(tif) != 1 || width == 0 || length == 0) return nullptr;
  // Width and length are used without subtracting 1, since edges are measured: an image of 1000 x
  // 500 has its lower right at (1000, 500) and its center at (500, 250), where the corner list
  // stops at (999, 499).
  const double w = width, l = length;
  const struct {
    const char* name;
    double x, y;
  } points[] = {{"upper_left", 0, 0}, {"lower_left", 0, l}, {"upper_right", w, 0}, {"lower_right", w, l},
                {"center", w / 2, l / 2}};
  json corners = json::object();
  for (const auto& p : points) {
    const double xy[2] = {p.x, p.y};
    double model[2], ll[2];
    int32_t s1 = 0, s2 = 0;
    // Each point is converted twice, to model coordinates and to latitude and longitude, with a
    // status for each. A point may therefore carry "model" without "lat", and printText checks the
    // two separately.
    GEO_XYToModelExact(tif, 1, xy, model, &s1);
    GEO_XYToLatLonExact(tif, 1, xy, ll, &s2);
    json c = {{"x", p.x}, {"y", p.y}};
    if (s1 == GEO_EXACT_OK) c["model"] = {model[0], model[1]};
    if (s2 == GEO_EXACT_OK) c["lat"] = ll[0], c["lon"] = ll[1];
    corners[p.name] = c;
  }
  return {{"pixel_convention", "pixel edges: (0, 0) is the outer corner of the first pixel, (width, length) of the last"},
          {"corners", corners}};
}

// How well the chart header's polynomial holds: its residuals at the reference points (through the
// inverse fit, in pixels) and, where the file has an exact model, its worst deviation from it.
json fitInfo(const ChartFile& file) {
  // Call this for a file whose header has a fit; describe makes sure of it through
  // georeferenced(). Missing reference points give null, and so does a single point that fails to
  // convert, because figures over part of the points would look better than the fit is.
  VelmoraPrivHeaders* h = file.header();
  int32_t count = 0;
  const auto* refs = reinterpret_cast<const RefPoint*>(GetBytePtrVLField(h, VLF_RefPoints));
  if (!GetIntegerVal(h, VLF_NumRefPoints, count) || count <= 0 || refs == nullptr) return nullptr;
  double sum = 0, worst = 0;
  for (int32_t i = 0; i < count; ++i) {
    // The point starts with its latitude and longitude alone; the inverse fit fills in X and Y,
    // which are then compared with the stored pixel position.
    RefPoint p{refs[i].Lat, refs[i].Lon, 0, 0};
    if (!GEO_LatLonToXY2(&p, h)) return nullptr;
    // The residual is the straight distance in pixels: 3 off in x and 4 off in y give 5. If a
    // second point fits exactly, the RMS is sqrt(25 / 2), about 3.54, and the worst is 5.
    const double d = std::hypot(p.X - refs[i].X, p.Y - refs[i].Y);
    sum += d * d;
    worst = std::max(worst, d);
  }
  json fit = {{"reference_points", count}, {"rms_residual_pixels", std::sqrt(sum / count)},
              {"worst_residual_pixels", worst}};
  if (std::optional<double> deviation = polynomialDeviation(file))
    fit["worst_deviation_from_exact_pixels"] = *deviation;
  return fit;
}

// Prints a chosen part of what describe built, so the JSON holds more, such as the chart name and
// the WKT. Since j is const, operator[] must not be used on an absent key: optional keys are
// tested with contains, and those describe always sets with is_null or empty. Texts go through
// get<std::string>() because a JSON string streamed directly would come out in quotes.
void printText(std::ostream& os, const std::string& path, const json& j) {
  const json& img = j["image"];
  os << "File: " << path << "\n";
  os << "Image: " << img["width"] << " x " << img["length"] << ", " << img["samples_per_pixel"] << " x "
     << img["bits_per_sample"] << "-bit samples, ";
  if (img.contains("tile_width"))
    os << "tiles " << img["tile_width"] << " x " << img["tile_length"] << "\n";
  else
    os << "strips of " << img["rows_per_strip"] << " rows\n";
  os << "Compression: " << img["compression"]["code"] << " (" << img["compression"]["name"].get<std::string>()
     << ")\n";
  os << "Photometric: " << img["photometric"]["code"] << " (" << img["photometric"]["name"].get<std::string>()
     << ")\n";
  if (img.contains("pixels_limitation"))
    os << "Pixels: " << img["pixels_limitation"].get<std::string>() << " (translate and jpeg refuse them)\n";
  if (j.contains("chart_header")) {
    const json& h = j["chart_header"];
    os << "Chart header: version " << h["version"][0] << "." << h["version"][1] << ", source format "
       << h["source_format"]["code"] << " (" << h["source_format"]["name"].get<std::string>() << ")\n";
    os << "  Chart scale: " << h["chart_scale"] << "\n";
    if (h.contains("datum"))
      os << "  Datum: " << h["datum"]["code"] << " (" << h["datum"]["name"].get<std::string>() << ")\n";
    if (h.contains("projection"))
      os << "  Projection: " << h["projection"]["code"] << " (" << h["projection"]["name"].get<std::string>()
         << ")\n";
    os << "  Reference points: " << h["reference_points"] << ", navigation boundaries: "
       << h["navigation_boundaries"] << "\n";
  } else {
    os << "Chart header: none\n";
  }
  const json& g = j["geotiff"];
  if (g.contains("tie_points")) os << "GeoTIFF tie points: " << g["tie_points"]["count"] << "\n";
  if (g.contains("pixel_scale"))
    os << "GeoTIFF pixel scale: " << g["pixel_scale"][0] << ", " << g["pixel_scale"][1] << "\n";
  if (g.contains("keys")) {
    const json& k = g["keys"];
    os << "GeoKeys: " << k["count"] << " keys, model " << k["model_type"] << ", projected CS "
       << k["projected_cs_type"] << ", geographic " << k["geographic_type"] << ", UTM zone " << k["utm_zone"]
       << "\n";
  }
  if (!j["crs"].is_null()) {
    const json& c = j["crs"];
    os << "CRS: " << (c["epsg"].is_null() ? std::string("no EPSG code") : "EPSG:" + std::to_string(c["epsg"].get<int>()))
       << ", " << c["name"].get<std::string>() << " (datum " << c["datum"].get<std::string>() << ")\n";
  }
  if (!j["extent"].is_null()) {
    os << "Extent (" << j["extent"]["pixel_convention"].get<std::string>() << "):\n";
    char line[160];
    // The names are listed here to fix the printing order, as a JSON object keeps its keys sorted,
    // and they must match those extentInfo writes.
    for (const char* name : {"upper_left", "lower_left", "upper_right", "lower_right", "center"}) {
      const json& c = j["extent"]["corners"][name];
      std::snprintf(line, sizeof line, "  %-12s (%9.1f, %9.1f)", name, c["x"].get<double>(), c["y"].get<double>());
      os << line;
      if (c.contains("model")) {
        std::snprintf(line, sizeof line, " (%15.3f, %15.3f)", c["model"][0].get<double>(), c["model"][1].get<double>());
        os << line;
      }
      if (c.contains("lat")) {
        std::snprintf(line, sizeof line, " lat %14.9f lon %15.9f", c["lat"].get<double>(), c["lon"].get<double>());
        os << line;
      }
      os << "\n";
    }
  }
  if (!j["fit"].is_null()) {
    const json& f = j["fit"];
    char line[200];
    std::snprintf(line, sizeof line, "Fit: %d reference points, RMS residual %.6f px, worst %.6f px",
                  f["reference_points"].get<int>(), f["rms_residual_pixels"].get<double>(),
                  f["worst_residual_pixels"].get<double>());
    os << line;
    if (f.contains("worst_deviation_from_exact_pixels")) {
      std::snprintf(line, sizeof line, "; polynomial vs exact model: worst %.6f px",
                    f["worst_deviation_from_exact_pixels"].get<double>());
      os << line;
    }
    os << "\n";
  }
  if (!j["corners"].empty()) {
    os << "Corners (x, y: lat, lon):\n";
    char line[128];
    for (const json& c : j["corners"]) {
      std::snprintf(line, sizeof line, "  %8.1f %8.1f: %15.10f %15.10f\n", c["x"].get<double>(),
                    c["y"].get<double>(), c["lat"].get<double>(), c["lon"].get<double>());
      os << line;
    }
  }
}

// The image comes first because the corners and the extent read their size from it. "chart_header"
// is missing when there is no header, whereas "crs", "extent" and "fit" are always set, to null if
// need be; printText relies on this difference.
json describe(const ChartFile& file, const std::string& path) {
  json j;
  j["file"] = path;
  j["image"] = imageInfo(file.tiff());
  if (VelmoraPrivHeaders* h = file.header()) j["chart_header"] = headerInfo(h);
  j["geotiff"] = geotiffInfo(file.record());
  j["corners"] = corners(file, j["image"]["width"], j["image"]["length"]);
  j["crs"] = crsInfo(file.tiff());
  j["extent"] = extentInfo(file.tiff(), j["image"]["width"], j["image"]["length"]);
  j["fit"] = file.georeferenced() ? fitInfo(file) : json(nullptr);
  return j;
}

}  // namespace

std::string chartInfoJson(const ChartFile& file, const std::string& path) {
  // Keys come out in alphabetical order, whatever order describe sets them in, indented by two
  // spaces and with non-ASCII characters left as UTF-8.
  return describe(file, path).dump(2, ' ', false, kNotUtf8);
}

std::string chartInfoText(const ChartFile& file, const std::string& path) {
  std::ostringstream os;
  printText(os, path, describe(file, path));
  return os.str();
}

}  // namespace vl
