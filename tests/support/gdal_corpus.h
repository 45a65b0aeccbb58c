// GeoTIFFs of every CRS kind, made by GDAL (and geotifcp for what GDAL never writes) at test time, and
// gdaltransform's answer for them, to the file's own geographic CRS.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "support/run_command.h"

namespace vltest {

inline bool haveGdalTools() {
  return std::system("gdal_create --version >/dev/null 2>&1 && geotifcp 2>&1 | grep -q -i usage") == 0;
}

struct CorpusCase {
  const char* name;
  // Shell commands; {out} is the file to make, {dir} a scratch folder.
  const char* make;
  int32_t projection;  // projection code the header is to get
  int32_t datum;       // datum code the header is to get (0: unknown)
  const char* projectionText = nullptr;  // the header's projection name, when not the code's own
};

inline constexpr const char* kCreate = "gdal_create -q -of GTiff -outsize 100 80 -bands 1 -ot Byte ";

// Raster (10, 10) tied to the model and a rotated ModelTransformation: made from a plain file's listgeo text.
inline constexpr const char* kTieAt10 =
    "gdal_create -q -of GTiff -outsize 100 80 -bands 1 -ot Byte -a_srs EPSG:32633 "
    "-a_ullr 500000 5400000 503000 5397600 {dir}/base.tif && listgeo -no_norm {dir}/base.tif | "
    "sed -e 's/^ *0  *0  *0 *$/ 10 10 0/' -e 's/^ *500000  *5400000  *0 *$/ 500300 5399700 0/' > {dir}/tie.txt && "
    "grep -q '500300 5399700' {dir}/tie.txt && geotifcp -g {dir}/tie.txt {dir}/base.tif {out}";
inline constexpr const char* kTransformation =
    "gdal_create -q -of GTiff -outsize 100 80 -bands 1 -ot Byte -a_srs EPSG:32633 "
    "-a_ullr 500000 5400000 503000 5397600 {dir}/base.tif && listgeo -no_norm {dir}/base.tif | "
    "awk '/ModelTiepointTag/{skip=1; print \"ModelTransformationTag (4,4):\"; "
    "print \"28 -10 0 500000\"; print \"-10 -28 0 5400000\"; print \"0 0 0 0\"; print \"0 0 0 1\"; next} "
    "/ModelPixelScaleTag/{skip=1; next} /End_Of_Tags/{skip=0} skip!=1{print}' > {dir}/mt.txt && "
    "geotifcp -g {dir}/mt.txt {dir}/base.tif {out}";

// clang-format off
inline const std::vector<CorpusCase>& gdalCorpus() {
  static const std::string lcc = std::string(kCreate) +
      "-a_srs '+proj=lcc +lat_1=33 +lat_2=45 +lat_0=39 +lon_0=-96 +datum=WGS84 +units=m' "
      "-a_ullr -500000 600000 -470000 576000 {out}";
  static const std::string merc = std::string(kCreate) + "-a_srs EPSG:3395 -a_ullr 1000000 7000000 1030000 6976000 {out}";
  static const std::string polar = std::string(kCreate) + "-a_srs EPSG:3413 -a_ullr -200000 -2000000 -170000 -2024000 {out}";
  static const std::string feet = std::string(kCreate) + "-a_srs EPSG:2227 -a_ullr 6000000 2100000 6030000 2076000 {out}";
  static const std::string laea = std::string(kCreate) + "-a_srs EPSG:3035 -a_ullr 4300000 2800000 4330000 2776000 {out}";
  static const std::string utm30 = std::string(kCreate) + "-a_srs EPSG:32633 -a_ullr 500000 5400000 503000 5397600 {out}";
  static const std::string utm300 = std::string(kCreate) + "-a_srs EPSG:32633 -a_ullr 400000 5400000 430000 5376000 {out}";
  static const std::string utm1k = std::string(kCreate) + "-a_srs EPSG:32633 -a_ullr 400000 5500000 500000 5420000 {out}";
  static const std::string web = std::string(kCreate) + "-a_srs EPSG:3857 -a_ullr 1000000 7000000 1030000 6976000 {out}";
  static const std::string geo4326 = std::string(kCreate) + "-a_srs EPSG:4326 -a_ullr 10 50 11 49.2 {out}";
  static const std::string geo4269 = std::string(kCreate) + "-a_srs EPSG:4269 -a_ullr -100 40 -99 39.2 {out}";
  static const std::string point = std::string(kCreate) +
      "-a_srs EPSG:32633 -a_ullr 500000 5400000 503000 5397600 -mo AREA_OR_POINT=Point {out}";
  static const std::string gcps = std::string(kCreate) + "{dir}/plain.tif && gdal_translate -q -a_srs EPSG:32633 "
      "-gcp 0 0 500000 5400000 -gcp 100 0 503000 5400000 -gcp 100 80 503000 5397600 -gcp 0 80 500000 5397600 "
      "{dir}/plain.tif {out}";
  static const std::vector<CorpusCase> cases = {
    {"lambert_conic",        lcc.c_str(),     18,  119},
    {"mercator",             merc.c_str(),    2,   119},
    {"polar_stereographic",  polar.c_str(),   102, 119},
    {"state_plane_feet",     feet.c_str(),    18,  80},
    {"equal_area",           laea.c_str(),    58,  0},
    {"utm_30m",              utm30.c_str(),   101, 119},
    {"utm_300m",             utm300.c_str(),  101, 119},
    {"utm_1km",              utm1k.c_str(),   101, 119},
    {"web_mercator",         web.c_str(),     -1,  119, "unknown"},
    {"geographic_wgs84",     geo4326.c_str(), -1,  119, ""},
    {"geographic_nad83",     geo4269.c_str(), -1,  80,  ""},
    {"pixel_is_point",       point.c_str(),   101, 119},
    {"projected_gcps",       gcps.c_str(),    101, 119},
    {"tie_point_at_10_10",   kTieAt10,        101, 119},
    {"model_transformation", kTransformation, 101, 119},
  };
  return cases;
}
// clang-format on

inline std::string substitute(std::string text, const std::string& key, const std::string& value) {
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
    text.replace(at, key.size(), value);
  return text;
}

/// Makes a corpus file in `dir`; false when the tools failed.
inline bool makeCorpusFile(const CorpusCase& c, const std::string& dir, const std::string& out) {
  const std::string cmd = substitute(substitute(c.make, "{out}", "'" + out + "'"), "{dir}", "'" + dir + "'");
  return std::system(("(" + cmd + ") >/dev/null 2>&1").c_str()) == 0;
}

/// The WKT of a file's own geographic CRS, as GDAL reads the file.
inline std::string gdalGeographicCrs(const std::string& file) {
  return runCommand("/usr/bin/python3 -c \"import sys; from osgeo import gdal; gdal.UseExceptions(); "
                    "ds = gdal.Open(sys.argv[1]); s = ds.GetSpatialRef() or ds.GetGCPSpatialRef(); "
                    "print(s.CloneGeogCS().ExportToWkt())\" '" + file + "' 2>/dev/null");
}

/// gdaltransform from pixel/line to longitude/latitude on the given CRS (its WKT in a scratch file).
inline std::vector<std::pair<double, double>> gdaltransformToGeographic(
    const std::string& file, const std::string& wkt, const std::vector<std::pair<double, double>>& pixels) {
  // Beside the test's own scratch files, never beside the file: the corpus folder may be read-only or shared.
  const std::string wktFile = (std::filesystem::temp_directory_path() /
                               ("vl_geog_" + std::to_string(::getpid()) + "_" +
                                std::to_string(std::hash<std::string>{}(file)) + ".wkt"))
                                  .string();
  std::ofstream(wktFile) << wkt;
  std::ostringstream cmd;
  cmd.precision(17);
  cmd << "gdaltransform -output_xy -t_srs '" << wktFile << "' '" << file << "' <<'EOF' 2>/dev/null\n";
  for (const auto& [x, y] : pixels) cmd << x << ' ' << y << '\n';
  cmd << "EOF\n";
  std::istringstream in(runCommand(cmd.str()));
  std::vector<std::pair<double, double>> out;
  double a = 0, b = 0;
  while (in >> a >> b) out.emplace_back(a, b);
  std::error_code ignored;
  std::filesystem::remove(wktFile, ignored);
  return out;
}

/// A 9 x 9 grid over an image, its last row and column on the last pixel.
inline std::vector<std::pair<double, double>> nineByNine(double width, double length) {
  std::vector<std::pair<double, double>> pixels;
  for (int i = 0; i <= 8; ++i)
    for (int j = 0; j <= 8; ++j)
      pixels.emplace_back(i == 8 ? width - 1 : width * i / 8.0, j == 8 ? length - 1 : length * j / 8.0);
  return pixels;
}

/// GDAL's latitude/longitude at each pixel with the local change per pixel, to measure errors in pixels.
struct GdalPoint {
  double x, y, lon, lat;
  double dLonDx, dLonDy, dLatDx, dLatDy;
  // How many pixels a latitude/longitude lies from GDAL's at this pixel.
  double pixelsFrom(double otherLat, double otherLon) const {
    // Longitudes a turn of the Earth apart are one place.
    const double dLat = otherLat - lat, dLon = std::remainder(otherLon - lon, 360.0);
    const double det = dLonDx * dLatDy - dLonDy * dLatDx;
    const double dx = (dLatDy * dLon - dLonDy * dLat) / det;
    const double dy = (-dLatDx * dLon + dLonDx * dLat) / det;
    return std::hypot(dx, dy);
  }
};

inline std::vector<GdalPoint> gdalGrid(const std::string& file, double width, double length) {
  const auto grid = nineByNine(width, length);
  std::vector<std::pair<double, double>> ask;
  for (const auto& [x, y] : grid) {
    ask.emplace_back(x, y);
    ask.emplace_back(x + 1, y);
    ask.emplace_back(x, y + 1);
  }
  const auto got = gdaltransformToGeographic(file, gdalGeographicCrs(file), ask);
  std::vector<GdalPoint> out;
  if (got.size() != ask.size()) return out;
  for (size_t k = 0; k < grid.size(); ++k) {
    const auto& p = got[3 * k];
    const auto& px = got[3 * k + 1];
    const auto& py = got[3 * k + 2];
    out.push_back({grid[k].first, grid[k].second, p.first, p.second, px.first - p.first, py.first - p.first,
                   px.second - p.second, py.second - p.second});
  }
  return out;
}

}  // namespace vltest
