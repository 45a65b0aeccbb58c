// tiff60vl overviews: reduced-resolution images added to a tiled chart TIFF in place.
#include "apps_names.h"
#include "threads_option.h"
#include "cli.h"
#include "output_path.h"
#include "progress.h"

#include <tiff60vl/apps.h>
#include <tiff60vl/tiff60vl.h>

#include <memory>
#include <string>
#include <vector>

namespace vlcli {
namespace {

// Adds overviews to a chart TIFF in place and reports the levels built. The callback prepares the
// library and thread count, checks the file both as source and as destination, and hands the
// options to buildOverviews. Its return code and the stop flag then decide between an
// interruption, a usage error, a write failure and the report. The report is printed as JSON or
// text from what the builder filled in, not from the arguments.
void setupOverviews(CLI::App& app, Context& ctx) {
  auto* cmd = app.add_subcommand("overviews", "Add reduced-resolution images (overviews) to a chart TIFF, in place");
  cmd->footer(
      "Example: tiff60vl overviews chart.tif 2 4 8 16\n"
      "Without levels: 2, 4, 8, ... until a level fits in one tile (128 x 128 for a file in strips).\nThe "
      "overviews the file held are replaced; "
      "the file changes only when the new one is whole.");
  struct Args {
    std::string file, resampling;
    std::vector<uint32_t> levels;
    int threads = 0;
  };
  auto args = std::make_shared<Args>();
  cmd->add_option("FILE", args->file, "Chart TIFF (tiles or strips, samples side by side or in planes)")->required();
  cmd->add_option("LEVELS", args->levels, "Decimation factors, 2 or more, in increasing order");
  cmd->add_option("--resampling", args->resampling,
                  "nearest, average or mode (default: nearest for palette charts, average for grey and RGB; "
                  "average is refused for palette charts)")
      ->check(CLI::IsMember({"nearest", "average", "mode"}));
  addThreadsOption(*cmd, args->threads);
  cmd->callback([&ctx, args] {
    // Comes first because it forgets the messages of an earlier operation, which could otherwise
    // turn up in this one's error text.
    prepareLibrary();
    applyThreads(args->threads);
    std::string problem;
    if (!readableFile(args->file, problem) || !outputFolderWritable(args->file, problem)) return ctx.fail(problem);
    vl::OverviewOptions options;
    options.levels = args->levels;
    // The result can be ignored because the option check lets through only the three known words.
    // Without the option, the default of OverviewOptions stands.
    if (!args->resampling.empty()) vl::parseResampling(args->resampling, options.resampling);
    vl::OverviewReport report;
    std::string error;
    int32_t rc;
    // Declared outside the block because progress, which supplies it, ends with the block. The
    // messages below are thus printed once the progress display is gone.
    bool stopped;
    {
      WriteProgress progress(progressWanted(ctx.json));
      // Adapts the integer result of the shared progress callback to the bool this option expects;
      // any nonzero value becomes true.
      options.progress = [](int32_t percent) { return WriteProgress::callback(nullptr, percent) != 0; };
      rc = vl::buildOverviews(args->file, options, report, error);
      stopped = progress.stopped(rc);
    }
    // Has to precede the tests of rc, since a stopped build may also return an error code and
    // would then be reported as a failed write.
    if (stopped) return ctx.fail("interrupted: " + args->file + " was left as it was", kExitInterrupted);
    // This code is kept apart from other failures: it ends with 2, the usage exit code, while the
    // rest go through writeFailure and end with 1.
    if (rc == -1000) return ctx.fail(error + "; nothing was written", 2);
    if (rc != 0) return ctx.fail(writeFailure(args->file, error));
    if (ctx.json) {
      nlohmann::json levels = nlohmann::json::array();
      // Taken from the report because args->levels is empty when the user leaves the choice of
      // levels to the builder.
      for (const auto& l : report.levels) levels.push_back({{"factor", l.factor}, {"width", l.width}, {"height", l.height}});
      ctx.out << nlohmann::json{{"file", args->file},
                                {"resampling", vl::resamplingWord(report.resampling)},
                                {"levels", levels},
                                {"replaced", report.replaced}}
                     .dump(2, ' ', false, kNotUtf8)
              << "\n";
      return;
    }
    ctx.out << args->file << ": " << report.levels.size() << " overviews (" << vl::resamplingWord(report.resampling)
            << "):";
    for (const auto& l : report.levels) ctx.out << " " << l.factor << " (" << l.width << " x " << l.height << ")";
    ctx.out << "\n";
    // The text form mentions replaced overviews only when there were some; the JSON form carries
    // the count even when it is 0.
    if (report.replaced > 0) ctx.out << "replaced the " << report.replaced << " overviews it held\n";
  });
}

}  // namespace
TIFF60VL_CLI_COMMAND(overviews, setupOverviews);
}  // namespace vlcli
