// The qar-import command: builds a chart header from QAR text headers (and an update on top) and prints it.
#include <tiff60vl/apps.h>

#include <optional>
#include <string>
#include <vector>

#include "cli.h"
#include "apps_names.h"
#include "output_path.h"

namespace {

// Builds a chart header from a chart-level and a raster-level text header, with an optional pair
// of update headers on top, then prints its dump and can store its bytes in a file. Setup binds
// the options and Run does the work with a single call to the library's import. What follows sorts
// the outcome: bad arguments, no header at all, another failure, a header without its update
// (return code 1), or success. The order of these tests matters, because the later code uses the
// header without testing it again.
struct Options {
  std::string chart, raster, updateChart, updateRaster, output;
  bool index = false;
  int mode = 0;
};

void Run(const Options& o, vlcli::Context& ctx) {
  std::string message;
  // The update headers are accepted as a pair or not at all; one without the other is a usage
  // error, found before the library is called.
  if (!o.updateChart.empty() || !o.updateRaster.empty())
    if (o.updateChart.empty() || o.updateRaster.empty())
      return ctx.fail("--update-chart and --update-raster go together", vlcli::kExitUsage);
  if (!o.output.empty() && !vlcli::outputFolderWritable(o.output, message)) return ctx.fail(message);
  vl::QarImportOptions options;
  options.chart = o.chart, options.raster = o.raster;
  options.updateChart = o.updateChart, options.updateRaster = o.updateRaster;
  options.index = o.index;
  options.dumpMode = o.mode;
  options.updateChartRole = "--update-chart", options.updateRasterRole = "--update-raster";
  options.indexRole = "--index";
  vl::QarImportResult result;
  const int32_t rc = vl::importQar(options, result, message);
  if (rc == TIF_WRITE_BAD_ARGUMENTS) return ctx.fail(message, vlcli::kExitUsage);
  // The header is tested apart from rc, since a nonzero rc can still come with a header that is
  // worth printing.
  if (!result.header) {
    // A header that was never built: a text header that did not parse fails as such, a build as its status.
    if (ctx.json && message.rfind("QAR import failed: ", 0) == 0) {
      // Searching backwards from position 0 matches only at the start of the message, so just the
      // failures with that prefix are reported as a JSON object; others go through ctx.fail.
      ctx.out << nlohmann::ordered_json{{"status", result.status}, {"message", result.message}}.dump(2, ' ', false, vlcli::kNotUtf8) << '\n';
      ctx.exitCode = 1;
      return;
    }
    return ctx.fail(message);
  }
  // Beyond this point a header exists and rc is 0 or 1.
  if (rc != 0 && rc != 1) return ctx.fail(message);

  std::vector<std::string> warnings = result.warnings;
  // The header has no exact model beside it: its reference points are what its polynomial must follow.
  if (std::optional<std::string> off = vlcli::referenceWarning(result.header.get(), o.raster)) warnings.push_back(*off);

  const bool updateLeftOut = rc == 1;
  // The file is written only when rc is 0, so it never receives a header that lacks the update the
  // user asked for.
  if (!o.output.empty() && !updateLeftOut &&
      !vlcli::writeAtomically(o.output, result.stored.data(), result.stored.size(), message))
    return ctx.fail(message);

  if (ctx.json) {
    nlohmann::ordered_json out = {{"status", result.status},
                                  {"message", result.message},
                                  {"size", result.size},
                                  {"updated", result.updated},
                                  {"fields", vlcli::headerFields(result.header.get(), result.size)},
                                  {"dump", result.dump}};
    if (!o.output.empty()) out["output"] = o.output;
    out["warnings"] = warnings;
    ctx.out << out.dump(2, ' ', false, vlcli::kNotUtf8) << '\n';
    // The object already carries the status and message, so only the exit code is set here; the
    // text form calls ctx.fail after printing the dump.
    if (updateLeftOut) ctx.exitCode = vlcli::kExitFailed;
    return;
  }
  // The dump goes to the output stream and the warnings to the error stream, so redirected output
  // holds the dump alone.
  ctx.out << result.dump;
  for (const std::string& w : warnings) ctx.err << "tiff60vl: warning: " << w << "\n";
  // A header built in spite of a problem (an update refused, too few reference points) says why.
  if (updateLeftOut)
    return ctx.fail(message);
  else if (result.status != 0)
    ctx.err << "tiff60vl: " << result.message << " (status " << result.status << ")\n";
}

void Setup(CLI::App& app, vlcli::Context& ctx) {
  auto* cmd = app.add_subcommand("qar-import", "Build a chart header from QAR text headers and print it");
  cmd->footer("Example: tiff60vl qar-import chart.qarh raster.qarh -o chart.hdr");
  auto o = std::make_shared<Options>();
  cmd->add_option("CHART", o->chart, "chart-level QAR text header")->required();
  cmd->add_option("RASTER", o->raster, "raster-level QAR text header")->required();
  cmd->add_option("--update-chart", o->updateChart, "chart-level update header");
  cmd->add_option("--update-raster", o->updateRaster, "raster-level update header");
  cmd->add_flag("--index", o->index, "build the row-block or changed-block index and the update records");
  // Values outside 0 to 2 are refused while the arguments are parsed, so Run passes the mode on
  // unchecked.
  cmd->add_option("--mode", o->mode, "dump mode")->check(CLI::Range(0, 2));
  cmd->add_option("-o,--output", o->output, "write the stored form of the header to this file");
  cmd->callback([&ctx, o] { Run(*o, ctx); });
}

}  // namespace

TIFF60VL_CLI_COMMAND(qar_import, Setup);
