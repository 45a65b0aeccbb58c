// tiff60vl info: what a chart file is, its chart header and georeference, as text or JSON.
#include "apps_names.h"
#include "cli.h"
#include "output_path.h"

#include <tiff60vl/apps_info.h>

#include <string>

namespace vlcli {
namespace {

void setupInfo(CLI::App& app, Context& ctx) {
  auto* cmd = app.add_subcommand("info", "Describe a chart file: image, chart header, GeoTIFF values, corners");
  cmd->footer("Example: tiff60vl info chart.tif --json");
  auto path = std::make_shared<std::string>();
  cmd->add_option("FILE", *path, "Chart or GeoTIFF file")->required();
  cmd->callback([&ctx, path] {
    std::string error;
    if (!readableFile(*path, error)) return ctx.fail(error);
    auto file = openChart(*path, error);
    if (!file) return ctx.fail(error);
    if (ctx.json)
      ctx.out << vl::chartInfoJson(*file, *path) << "\n";
    else
      ctx.out << vl::chartInfoText(*file, *path);
  });
}

}  // namespace
TIFF60VL_CLI_COMMAND(info, setupInfo);
}  // namespace vlcli
