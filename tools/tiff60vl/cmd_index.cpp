// tiff60vl index: a GeoJSON catalogue of chart files (footprints and header facts), built in threads.
#include "apps_names.h"
#include "cli.h"
#include "memory_reserve.h"
#include "output_path.h"
#include "progress.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vlcli {
namespace {

// Builds a GeoJSON catalogue from chart files and folders, on standard output or in a file. The
// inputs are expanded and the output folder checked before any chart is described, then
// writeCatalog does the work under the options set here. A named output is written through
// PendingOutput and appears only on commit, so each early return before that leaves the old file
// in place. prepareForThreads has to run before writeCatalog.
void setupIndex(CLI::App& app, Context& ctx) {
  auto* cmd = app.add_subcommand("index", "Write a GeoJSON catalogue of chart files: footprints and header facts");
  cmd->footer("Example: tiff60vl index charts/ -o catalog.geojson");
  struct Args {
    std::vector<std::string> inputs;
    std::string output;
    // hardware_concurrency may return 0 when the count is unknown, and the maximum keeps the
    // default at one thread.
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  };
  auto args = std::make_shared<Args>();
  cmd->add_option("PATH", args->inputs, "Chart files, or folders searched recursively for .tif/.tiff files")
      ->required();
  cmd->add_option("-o,--output", args->output, "Catalogue file (GeoJSON); standard output without it");
  cmd->add_option("-j,--jobs", args->threads, "Threads (default: one per core)")
      ->check(CLI::Range(1u, 1024u))
      ->capture_default_str();
  cmd->callback([&ctx, args] {
    std::vector<std::string> files;
    std::string error;
    if (!collectChartFiles(args->inputs, files, error)) return ctx.fail(error);
    if (!args->output.empty() && !outputFolderWritable(args->output, error)) return ctx.fail(error);
    // The counter is shown only when the catalogue goes to a file and standard error is a
    // terminal, which keeps carriage returns out of redirected logs.
    const bool progress = !args->output.empty() && ::isatty(STDERR_FILENO) == 1;
    prepareForThreads();
    std::function<void(size_t)> showProgress;
    if (progress)
      showProgress = [total = files.size()](size_t done) {
        // The carriage return makes each count overwrite the one before, as in "12/340 charts".
        std::fprintf(stderr, "\r%zu/%zu charts", done, total);
        std::fflush(stderr);
      };
    CatalogOptions options;
    options.threads = args->threads;
    options.memoryShort = memoryRanOut;
    options.fewerThreads = "give fewer --jobs";
    std::string resourceFailure;
    if (args->output.empty()) {
      // This path writes straight to standard output, without progress or the stop check. A
      // resource failure is therefore reported after whatever part of the catalogue has already
      // gone out.
      writeCatalog(files, options, ctx.out, &resourceFailure);
      if (!resourceFailure.empty()) return ctx.fail(resourceFailure);
      return;
    }
    // The catalogue is made without a name (or under a temporary one) and takes the output's place when
    // whole: nothing is left behind whatever ends the process.
    size_t failed = 0;
    PendingOutput out;
    if (!out.open(args->output, error)) return ctx.fail(error);
    {
      // Ctrl-C stops the describing; the new file is dropped, as after any failed write.
      const WriteProgress interrupt(false);
      options.progress = showProgress;
      options.stop = &WriteProgress::interrupted;
      failed = writeCatalog(files, options, out.stream(), &resourceFailure);
      // Ends the counter's line, so that the message that follows starts on a line of its own.
      if (progress) std::fputs("\n", stderr);
      // Tested before resourceFailure, so a run stopped by Ctrl-C ends with 130 even if a resource
      // failure was recorded too.
      if (WriteProgress::interrupted())
        return ctx.fail("interrupted: " + args->output + " was not written", kExitInterrupted);
    }
    if (!resourceFailure.empty()) return ctx.fail(resourceFailure + "; " + args->output + " was not written");
    if (!out.commit(error)) return ctx.fail(error);
    // The chart count is the number of files collected, including those that failed: 10 files with
    // 2 failures give charts 10 and failed 2. Such failures do not change the exit code.
    if (ctx.json)
      ctx.out << nlohmann::json{{"output", args->output}, {"charts", files.size()}, {"failed", failed}}.dump(2, ' ', false, kNotUtf8) << "\n";
    else
      ctx.out << "indexed " << files.size() << " files (" << failed << " not described) into " << args->output << "\n";
  });
}

}  // namespace
TIFF60VL_CLI_COMMAND(index, setupIndex);
}  // namespace vlcli
