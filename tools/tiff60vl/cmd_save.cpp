// tiff60vl save: a BMP image and a georeference description written as a chart TIFF with GeoTIFF tags.
#include "bmp_reader.h"
#include "chart_file.h"
#include "cli.h"
#include "compression_names.h"

#include <tiff60vl/tiff60vl.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vlcli {
namespace {

// Names the georeference file may use in place of the application indices.
const std::map<std::string, int> kProjectionNames = {
    {"no projection", -1}, {"mercator", 2}, {"transverse mercator", 3}, {"lambert conformal conic", 15},
    {"polyconic", 17},     {"utm", 19},     {"rectified", 20},
};
const std::map<std::string, int> kDatumNames = {{"nad27", 1}, {"nad83", 3}, {"wgs84", 8}, {"wgs 84", 8}};

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

int indexOf(const nlohmann::json& value, const std::map<std::string, int>& names, const char* what) {
  if (value.is_number_integer()) return value.get<int>();
  if (value.is_string()) {
    auto it = names.find(lower(value.get<std::string>()));
    if (it != names.end()) return it->second;
    throw std::runtime_error(std::string("unknown ") + what + " \"" + value.get<std::string>() + "\"");
  }
  throw std::runtime_error(std::string(what) + " must be an index or a name");
}

struct Georef {
  int projection = 0;
  int datum = 0;
  std::vector<double> parameters;
  int scale = 0;
  int unit = 0;
  int model = 1;
  std::vector<TAPPL_REFPOINT> points;
};

Georef readGeoref(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error(path + ": cannot be opened");
  const nlohmann::json j = nlohmann::json::parse(in);
  Georef g;
  g.projection = indexOf(j.at("projection"), kProjectionNames, "projection");
  g.datum = indexOf(j.at("datum"), kDatumNames, "datum");
  if (j.contains("parameters")) g.parameters = j.at("parameters").get<std::vector<double>>();
  g.scale = j.at("scale").get<int>();
  g.unit = j.at("unit").get<int>();
  if (j.contains("model")) g.model = j.at("model").get<int>();
  for (const auto& p : j.at("points"))
    g.points.push_back(TAPPL_REFPOINT{p.at("lat").get<double>(), p.at("lon").get<double>(), p.at("y").get<int32_t>(),
                                      p.at("x").get<int32_t>()});
  return g;
}

void setupSave(CLI::App& app, Context& ctx) {
  auto* cmd = app.add_subcommand("save", "Write a BMP image with a georeference as a chart TIFF");
  struct Args {
    std::string image, georef, output, compression = "none";
    std::vector<int> tiled;
    int resolution = 300;
    double rotate = 0.0;
    int threads = 0;
  };
  auto args = std::make_shared<Args>();
  cmd->add_option("IMAGE", args->image, "Uncompressed 1, 4, 8 or 24-bit BMP file")->required();
  cmd->add_option("--georef", args->georef, "Georeference description (JSON)")->required();
  cmd->add_option("-o,--output", args->output, "Output TIFF file")->required();
  cmd->add_option("--tiled", args->tiled, "Tile width and height (multiples of 16)")->expected(2);
  cmd->add_option("--compression", args->compression,
                  "none, lzw, packbits, deflate, zstd, lzma or webp (webp for 24-bit images only)")
      ->check(CLI::IsMember(compressionChoices(losslessCompressions())))
      ->capture_default_str();
  cmd->add_option("--resolution", args->resolution, "Scan resolution in pixels per inch")->capture_default_str();
  auto* rotate = cmd->add_option("--rotate", args->rotate, "Rotation of the chart in degrees");
  addThreadsOption(*cmd, args->threads);
  cmd->callback([&ctx, args, rotate] {
    prepareLibrary();
    applyThreads(args->threads);
    PackedBitmap bitmap;
    std::string error;
    if (!readBmpFile(args->image, bitmap, error)) return ctx.fail(error);
    Georef g;
    try {
      g = readGeoref(args->georef);
    } catch (const std::exception& e) {
      return ctx.fail(args->georef + ": " + e.what());
    }
    Reset_TIFFErrorString();
    if (!args->tiled.empty() && rotate->count() > 0)
      return ctx.fail("--rotate writes a stripped file; it cannot be combined with --tiled");
    const int compression = losslessCompressions().at(args->compression);
    if (compression == COMPRESSION_WEBP && bitmap.info.biBitCount != 24)
      return ctx.fail("--compression webp takes 8-bit RGB images only; " + args->image + " is a " +
                          std::to_string(bitmap.info.biBitCount) + "-bit bitmap",
                      kExitUsage);
    const int n_params = static_cast<int>(g.parameters.size());
    const int n_points = static_cast<int>(g.points.size());
    const double* params = g.parameters.empty() ? nullptr : g.parameters.data();
    const TAPPL_REFPOINT* points = g.points.empty() ? nullptr : g.points.data();
    int32_t rc;
    if (!args->tiled.empty())
      rc = TIF_Save_Tiled(args->output.c_str(), bitmap.data(), bitmap.size(), g.projection, g.datum,
                          n_params, params, n_points, 0, points, g.scale, compression, args->resolution,
                          args->tiled[0], args->tiled[1], g.unit, g.model);
    else
      rc = TIF_Save(args->output.c_str(), bitmap.data(), bitmap.size(), g.projection, g.datum, n_params,
                    params, n_points, 0, points, g.scale, compression, args->resolution, g.unit, g.model,
                    rotate->count() > 0 ? 1 : 0, args->rotate);
    if (rc == -1000)
      return ctx.fail(lastLibraryError(args->output + ": the image or georeference was refused (-1000)"), 2);
    if (rc != 0) return ctx.fail(lastLibraryError(args->output + ": write failed (" + std::to_string(rc) + ")"));
    if (ctx.json)
      ctx.out << nlohmann::json{{"output", args->output},
                                {"width", bitmap.info.biWidth},
                                {"height", bitmap.info.biHeight},
                                {"bits", bitmap.info.biBitCount}}
                     .dump(2)
              << "\n";
    else
      ctx.out << "wrote " << args->output << " (" << bitmap.info.biWidth << " x " << bitmap.info.biHeight << ", "
              << bitmap.info.biBitCount << "-bit)\n";
  });
}

}  // namespace
TIFF60VL_CLI_COMMAND(save, setupSave);
}  // namespace vlcli
