// tiff60vl xy2ll / ll2xy: pixel to latitude/longitude and back through a file's georeference.
#include "apps_names.h"
#include "bounded_read.h"
#include "cli.h"
#include "output_path.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vlcli {
namespace {

struct Args {
  std::string path;
  std::vector<double> pair;
  bool polynomial = false;
  std::string crs;  // the CRS of the latitude/longitude or easting/northing side, empty for the chart's own
};

// The names of the two sides' numbers: pixel x, y and the other side's pair.
struct PairNames {
  const char* a;
  const char* b;
};
constexpr PairNames kPixel{"x", "y"}, kLatLon{"lat", "lon"}, kEastNorth{"easting", "northing"};

// Two numbers and nothing else on a line; false with the reason otherwise.
bool parsePair(const std::string& line, double& a, double& b, std::string& reason) {
  const char* p = line.c_str();
  char* end = nullptr;
  a = std::strtod(p, &end);
  if (end == p) return reason = "expected two numbers, got \"" + line + "\"", false;
  p = end;
  b = std::strtod(p, &end);
  if (end == p) return reason = "expected two numbers, got \"" + line + "\"", false;
  for (p = end; *p; ++p)
    if (*p != ' ' && *p != '\t' && *p != '\r') return reason = "unexpected text after two numbers: \"" + line + "\"", false;
  if (!std::isfinite(a) || !std::isfinite(b)) return reason = "the numbers must be finite", false;
  return true;
}

// One line of input waiting for its conversion.
struct PendingLine {
  long number = 0;
  bool parsed = false;
  double a = 0, b = 0;
  std::string reason;  // why the line does not parse
};

/// Writes the conversion of each line of ctx.in, in input order; a line that fails gives "* *" in its
/// place and its number and reason on standard error. Lines are converted in blocks of what is already
/// waiting (at most kBlockLines), so a pipe of many lines goes through the array conversion while a person
/// typing gets each answer at once. Returns the number of failed lines.
int streamLines(Context& ctx, const Converter& convert, const BatchConverter& convertAll, bool toGeographic,
                PairNames other) {
  constexpr size_t kBlockLines = 65536;
  const char* inA = toGeographic ? kPixel.a : other.a;
  const char* inB = toGeographic ? kPixel.b : other.b;
  const char* outA = toGeographic ? other.a : kPixel.a;
  const char* outB = toGeographic ? other.b : kPixel.b;
  int failed = 0;
  bool first = true;
  std::vector<PendingLine> block;
  std::vector<double> a, b, ra, rb;
  const auto writeBlock = [&] {
    a.clear();
    b.clear();
    for (const PendingLine& p : block)
      if (p.parsed) a.push_back(p.a), b.push_back(p.b);
    ra.resize(a.size());
    rb.resize(a.size());
    convertAll(a.size(), a.data(), b.data(), ra.data(), rb.data());
    size_t k = 0;
    for (const PendingLine& p : block) {
      Converted r;
      r.reason = p.reason;
      if (p.parsed) {
        r.ok = !std::isnan(ra[k]);
        r.a = ra[k];
        r.b = rb[k++];
        // The one-point conversion gives the same verdict, and the reason with it.
        if (!r.ok) r = convert(p.a, p.b);
      }
      if (!r.ok) {
        ++failed;
        ctx.err << "tiff60vl: line " << p.number << ": " << r.reason << "\n";
      }
      if (ctx.json) {
        nlohmann::ordered_json j;
        j["line"] = p.number;
        j[inA] = p.parsed ? nlohmann::ordered_json(p.a) : nullptr;
        j[inB] = p.parsed ? nlohmann::ordered_json(p.b) : nullptr;
        j[outA] = r.ok ? nlohmann::ordered_json(r.a) : nullptr;
        j[outB] = r.ok ? nlohmann::ordered_json(r.b) : nullptr;
        if (!r.ok) j["error"] = r.reason;
        ctx.out << (first ? "\n  " : ",\n  ") << j.dump(-1, ' ', false, kNotUtf8);
        first = false;
      } else if (r.ok) {
        char text[96];
        std::snprintf(text, sizeof text, "%.10f %.10f\n", r.a, r.b);
        ctx.out << text;
      } else {
        ctx.out << "* *\n";
      }
    }
    block.clear();
  };
  if (ctx.json) ctx.out << "[";
  std::string line;
  bool tooLong = false;
  for (long number = 1; getLineCapped(ctx.in, line, kInputLineCap, tooLong); ++number) {
    if (tooLong) {
      PendingLine p;
      p.number = number;
      p.reason = "longer than " + std::to_string(kInputLineCap) + " characters, the most a line of one pair may hold";
      block.push_back(std::move(p));
    } else if (line.find_first_not_of(" \t\r") != std::string::npos) {
      PendingLine p;
      p.number = number;
      p.parsed = parsePair(line, p.a, p.b, p.reason);
      block.push_back(std::move(p));
    }
    // The results go out as soon as no more input is waiting, so a pipe sees them at once.
    const bool waiting = ctx.in.rdbuf()->in_avail() > 0;
    if (!waiting || block.size() >= kBlockLines) writeBlock();
    if (!waiting) ctx.out.flush();
  }
  writeBlock();
  if (ctx.json) ctx.out << (first ? "]\n" : "\n]\n");
  return failed;
}

void runTransform(Context& ctx, const Args& args, bool toGeographic) {
  std::string error;
  if (!readableFile(args.path, error)) return ctx.fail(error);
  auto file = openChart(args.path, error);
  if (!file) return ctx.fail(error);
  if (const std::optional<std::string> refusal = noGeoreference(*file, args.path, args.polynomial))
    return ctx.fail(*refusal);
  if (args.polynomial) {
    // Past half a pixel the polynomial names another pixel than the file's own georeference does.
    const std::optional<double> deviation = polynomialDeviation(*file);
    if (deviation && *deviation > 0.5) {
      char text[64];
      std::snprintf(text, sizeof text, "%.1f", *deviation);
      ctx.err << "tiff60vl: warning: " << args.path << ": the chart header's polynomial is up to " << text
              << " px off the file's GeoTIFF georeference; without --polynomial the exact model converts\n";
    }
  }
  std::optional<TargetCrs> crs;
  if (!args.crs.empty()) {
    std::string why;
    if (args.polynomial)
      return ctx.fail("--crs converts through the file's own georeference (its exact model, else its header's fit), "
                      "not with --polynomial");
    crs = targetCrs(args.crs, why);
    if (!crs) return ctx.fail("--crs " + args.crs + ": " + why);
    // No point yet: whether the file's georeference reaches the CRS at all (a header's datum without an EPSG
    // geographic CRS does not).
    if (GEO_XYToCrsArrays(file->tiff(), crs->text.c_str(), 0, nullptr, nullptr, nullptr, nullptr, nullptr) < 0)
      return ctx.fail(args.path + ": --crs " + args.crs + ": " + lastLibraryError("no conversion to it"));
  }
  const PairNames other = crs && !crs->geographic ? kEastNorth : kLatLon;
  const Converter convert = crs ? makeConverter(*file, toGeographic, *crs) : makeConverter(*file, toGeographic, args.polynomial);

  if (args.pair.size() != 2) {
    const BatchConverter all =
        crs ? makeBatchConverter(*file, toGeographic, *crs) : makeBatchConverter(*file, toGeographic, args.polynomial);
    if (streamLines(ctx, convert, all, toGeographic, other) > 0) ctx.exitCode = kExitFailed;
    return;
  }
  const Converted r = convert(args.pair[0], args.pair[1]);
  if (!r.ok) return ctx.fail(r.reason);
  if (ctx.json) {
    const PairNames in = toGeographic ? kPixel : other, out = toGeographic ? other : kPixel;
    ctx.out << nlohmann::ordered_json{{in.a, args.pair[0]}, {in.b, args.pair[1]}, {out.a, r.a}, {out.b, r.b}}.dump(
                   2, ' ', false, kNotUtf8)
            << "\n";
  } else {
    char text[96];
    std::snprintf(text, sizeof text, "%.10f %.10f\n", r.a, r.b);
    ctx.out << text;
  }
}

void addTransform(CLI::App& app, Context& ctx, const char* name, const char* help, const char* pairHelp,
                  const char* example, bool toGeographic) {
  auto* cmd = app.add_subcommand(name, help);
  cmd->footer(example);
  auto args = std::make_shared<Args>();
  cmd->add_option("FILE", args->path, "Chart or GeoTIFF file")->required();
  cmd->add_option("PAIR", args->pair, pairHelp)->expected(2);
  cmd->add_flag("--polynomial", args->polynomial,
                "Use the chart header's polynomial instead of the file's exact GeoTIFF model");
  cmd->add_option("--crs", args->crs,
                  "Latitude/longitude (or easting/northing) of this CRS instead of the chart's own: an EPSG code "
                  "(EPSG:4326), WKT or a PROJ string; converted through PROJ from the file's exact GeoTIFF model");
  cmd->callback([&ctx, args, toGeographic] { runTransform(ctx, *args, toGeographic); });
}

void setupTransforms(CLI::App& app, Context& ctx) {
  addTransform(app, ctx, "xy2ll",
               "Pixel (X Y) to latitude/longitude, from the arguments or one pair per line of standard input",
               "X Y (pixel column and row)",
               "Example: printf '0 0\\n63 63\\n' | tiff60vl xy2ll chart.tif\n"
               "A line that cannot be converted prints \"* *\"; its number and reason go to standard error.",
               true);
  addTransform(app, ctx, "ll2xy",
               "Latitude/longitude to pixel (X Y), from the arguments or one pair per line of standard input",
               "LAT LON (decimal degrees, north and east positive)",
               "Example: tiff60vl ll2xy chart.tif -- 48.75 15.01\n"
               "A line that cannot be converted prints \"* *\"; its number and reason go to standard error.",
               false);
}

}  // namespace
TIFF60VL_CLI_COMMAND(transform, setupTransforms);
}  // namespace vlcli
