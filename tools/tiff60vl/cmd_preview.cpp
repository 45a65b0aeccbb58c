// tiff60vl preview: a PNG of a chart with its georeference drawn on it, to check the georeference by eye.
#include "apps_names.h"
#include "cli.h"
#include "output_path.h"
#include "progress.h"

#include <tiff60vl/apps_preview.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace vlcli {
namespace {

// Draws a chart into an RGB buffer through the library, encodes it as a PNG, writes that file and
// then reports what was drawn. The parser fills one Options object, which the subcommand's
// callback hands to runPreview. Control runs straight down from there: check the paths, render,
// encode, write, report, and a step that fails before the report ends the command through
// ctx.fail. The report is built from the JSON summary that comes with the drawing, and is printed
// as JSON or as one sentence.
struct Options {
  std::string path, output;
  int size = 1024;
};

void runPreview(Context& ctx, const Options& o) {
  std::string error;
  // Both paths are checked first, so a bad one ends the command before the rendering is paid for.
  if (!outputFolderWritable(o.output, error)) return ctx.fail(error);
  if (!readableFile(o.path, error)) return ctx.fail(error);
  vl::PreviewDrawing drawing;
  {
    // The bar is drawn for large images only (the library calls back for those) and ends before the summary.
    ProgressBar bar(progressWanted(ctx.json));
    vl::PreviewRenderOptions options;
    options.size = o.size;
    // The lambda holds bar by reference, which works because options is destroyed in the same
    // block. With no bar shown, options.progress keeps its default.
    if (bar.shown()) options.progress = [&bar](int32_t percent) {
      bar.update(percent);
      return true;
    };
    if (!vl::renderPreview(o.path, options, drawing, error)) return ctx.fail(error);
  }
  std::vector<uint8_t> png;
  if (!vl::encodePreviewPng(drawing.rgb.data(), drawing.width, drawing.height, png, error))
    return ctx.fail(o.output + ": the PNG cannot be encoded: " + error);
  if (!writeAtomically(o.output, png.data(), png.size(), error)) return ctx.fail(error);

  // The library's summary with the output named after the file.
  const auto drawn = nlohmann::ordered_json::parse(drawing.summary);
  // The object keeps insertion order: file and output come first and the loop appends the rest,
  // skipping the file key already placed.
  nlohmann::ordered_json summary = {{"file", drawn["file"]}, {"output", o.output}};
  for (const auto& [key, value] : drawn.items())
    if (key != "file") summary[key] = value;
  const int cw = static_cast<int>(drawing.width), ch = static_cast<int>(drawing.height);
  if (ctx.json) {
    ctx.out << summary.dump(2, ' ', false, kNotUtf8) << "\n";
    return;
  }
  ctx.out << "wrote " << o.output << " (" << cw << " x " << ch << ")";
  if (summary["graticule"].is_object()) {
    // Rounds to whole seconds and takes the largest unit that divides them: 2.0 is 7200 s, "2
    // degrees"; 0.5 is 1800 s, "30'"; 0.0125 is 45 s, written as seconds.
    auto interval = [](double step) {
      const long seconds = std::lround(step * 3600);
      return seconds % 3600 == 0 ? std::to_string(seconds / 3600) + " degrees"
                                 : seconds % 60 == 0 ? std::to_string(seconds / 60) + "'" : std::to_string(seconds) + "\"";
    };
    const double parallels = summary["graticule"]["interval_degrees"].get<double>();
    const double meridians = summary["graticule"]["meridian_interval_degrees"].get<double>();
    ctx.out << ", graticule every " << interval(parallels);
    if (meridians != parallels) ctx.out << " (meridians every " << interval(meridians) << ")";
  }
  if (summary["reference_points"].get<size_t>() > 0)
    ctx.out << ", " << summary["reference_points"].get<size_t>() << " reference points (residuals x"
            << std::lround(summary["residual_exaggeration"].get<double>()) << ")";
  if (!summary["georeferenced"].get<bool>()) ctx.out << "; the file has no georeference to draw";
  ctx.out << "\n";
}

void setupPreview(CLI::App& app, Context& ctx) {
  auto* cmd = app.add_subcommand(
      "preview", "Draw a chart as a PNG with its graticule, reference points, residuals and navigation boundary");
  cmd->footer("Example: tiff60vl preview chart.tif -o chart.png --size 800");
  // The options are bound by reference and read at parse time, after this function has returned,
  // so the callback shares ownership of them.
  auto o = std::make_shared<Options>();
  cmd->add_option("FILE", o->path, "Chart or GeoTIFF file")->required();
  cmd->add_option("-o,--output", o->output, "PNG file to write")->required();
  cmd->add_option("--size", o->size, "Largest side of the PNG in pixels (the chart is never enlarged)")
      ->check(CLI::Range(16, 16384))
      ->capture_default_str();
  cmd->callback([&ctx, o] { runPreview(ctx, *o); });
}

}  // namespace
TIFF60VL_CLI_COMMAND(preview, setupPreview);
}  // namespace vlcli
