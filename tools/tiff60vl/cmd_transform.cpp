// tiff60vl xy2ll / ll2xy: pixel to latitude/longitude and back through a file's georeference.
#include "chart_file.h"
#include "cli.h"

#include <cstdio>
#include <sstream>
#include <vector>

namespace vlcli {
namespace {

struct Args {
  std::string path;
  std::vector<double> pair;
};

// One conversion; toGeographic reads (x, y) and writes (lat, lon), else the reverse.
bool convert(const ChartFile& file, bool toGeographic, double a, double b, double& outA, double& outB) {
  RefPoint p{};
  if (toGeographic) {
    p.X = a;
    p.Y = b;
    if (!GEO_XYToLatLon2(&p, file.header())) return false;
    outA = p.Lat;
    outB = p.Lon;
  } else {
    p.Lat = a;
    p.Lon = b;
    if (!GEO_LatLonToXY2(&p, file.header())) return false;
    outA = p.X;
    outB = p.Y;
  }
  return true;
}

void runTransform(Context& ctx, const Args& args, bool toGeographic) {
  std::string error;
  auto file = ChartFile::open(args.path, error);
  if (!file) return ctx.fail(error);
  if (!file->georeferenced()) return ctx.fail(args.path + ": the file has no georeference to convert with");

  std::vector<std::pair<double, double>> input;
  if (args.pair.size() == 2) {
    input.emplace_back(args.pair[0], args.pair[1]);
  } else {
    std::string line;
    for (int number = 1; std::getline(ctx.in, line); ++number) {
      std::istringstream fields(line);
      double a, b;
      if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
      if (!(fields >> a >> b))
        return ctx.fail("line " + std::to_string(number) + ": expected two numbers, got \"" + line + "\"");
      input.emplace_back(a, b);
    }
  }
  nlohmann::json results = nlohmann::json::array();
  char text[96];
  for (auto [a, b] : input) {
    double outA = 0, outB = 0;
    if (!convert(*file, toGeographic, a, b, outA, outB)) return ctx.fail(args.path + ": conversion failed");
    if (ctx.json) {
      results.push_back(toGeographic ? nlohmann::json{{"x", a}, {"y", b}, {"lat", outA}, {"lon", outB}}
                                     : nlohmann::json{{"lat", a}, {"lon", b}, {"x", outA}, {"y", outB}});
    } else {
      std::snprintf(text, sizeof text, "%.10f %.10f\n", outA, outB);
      ctx.out << text;
    }
  }
  if (ctx.json) ctx.out << results.dump(2) << "\n";
}

void addTransform(CLI::App& app, Context& ctx, const char* name, const char* help, const char* pairHelp,
                  bool toGeographic) {
  auto* cmd = app.add_subcommand(name, help);
  auto args = std::make_shared<Args>();
  cmd->add_option("FILE", args->path, "Chart or GeoTIFF file")->required();
  cmd->add_option("PAIR", args->pair, pairHelp)->expected(2);
  cmd->callback([&ctx, args, toGeographic] {
    runTransform(ctx, *args, toGeographic);
  });
}

void setupTransforms(CLI::App& app, Context& ctx) {
  addTransform(app, ctx, "xy2ll",
               "Pixel (X Y) to latitude/longitude, from the arguments or one pair per line of standard input",
               "X Y (pixel column and row)", true);
  addTransform(app, ctx, "ll2xy",
               "Latitude/longitude to pixel (X Y), from the arguments or one pair per line of standard input",
               "LAT LON (decimal degrees, north and east positive)", false);
}

}  // namespace
TIFF60VL_CLI_COMMAND(transform, setupTransforms);
}  // namespace vlcli
