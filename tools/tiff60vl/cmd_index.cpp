// tiff60vl index: a GeoJSON catalogue of chart files (footprints and header facts), built in threads.
#include "catalog_writer.h"
#include "chart_describe.h"
#include "cli.h"
#include "output_path.h"
#include "progress.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vlcli {
namespace {

// Collects chart files from the given paths and writes one catalogue of them, to standard output
// or to a file. For a file, the data goes to a temporary that replaces the output only after a
// complete write, so a failure or Ctrl-C leaves an earlier catalogue untouched. The summary is
// printed only in that case, since standard output otherwise carries the catalogue itself.
void setupIndex(CLI::App& app, Context& ctx) {
  auto* cmd = app.add_subcommand("index", "Write a GeoJSON catalogue of chart files: footprints and header facts");
  cmd->footer("Example: tiff60vl index charts/ -o catalog.geojson");
  struct Args {
    std::vector<std::string> inputs;
    std::string output;
    // hardware_concurrency() may return 0 when the number is unknown, hence the lower bound of 1.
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
    // Checked before the charts are described, so that a bad destination fails early.
    if (!args->output.empty() && !outputFolderWritable(args->output, error)) return ctx.fail(error);
    // The counter rewrites its line with a carriage return, which suits only a terminal.
    const bool progress = !args->output.empty() && ::isatty(STDERR_FILENO) == 1;
    prepareForThreads();
    std::function<void(size_t)> showProgress;
    if (progress)
      showProgress = [total = files.size()](size_t done) {
        std::fprintf(stderr, "\r%zu/%zu charts", done, total);
        std::fflush(stderr);
      };
    if (args->output.empty()) {
      writeCatalog(files, args->threads, ctx.out);
      return;
    }
    // The catalogue goes under a temporary name beside the output and is renamed over it when whole.
    const std::string temporary = args->output + ".tmp" + std::to_string(::getpid());
    size_t failed = 0;
    bool written = false;
    {
      // Ctrl-C stops the describing; the temporary is removed below, as after any failed write.
      const WriteProgress interrupt(false);
      std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
      if (out) {
        failed = writeCatalog(files, args->threads, out, showProgress, &WriteProgress::interrupted);
        if (progress) std::fputs("\n", stderr);
        // Forces buffered data out so that a full disk shows in the stream state; an error met
        // first in the destructor would go unnoticed.
        out.flush();
        written = static_cast<bool>(out);
      }
      if (WriteProgress::interrupted()) {
        out.close();
        std::remove(temporary.c_str());
        return ctx.fail("interrupted: " + args->output + " was not written", kExitInterrupted);
      }
    }
    // The stream is closed by now, and the rename is tried only after a good write. Temporary and
    // output share a folder, which lets the rename replace the old file in one step.
    if (!written || std::rename(temporary.c_str(), args->output.c_str()) != 0) {
      // The message is built before the removal, which could change errno.
      const std::string failure = writeFailure(args->output, args->output + ": " + std::strerror(errno));
      std::remove(temporary.c_str());
      return ctx.fail(failure);
    }
    // The chart count includes the failures: 100 files with 3 failed print as "indexed 100 files
    // (3 not described)".
    if (ctx.json)
      ctx.out << nlohmann::json{{"output", args->output}, {"charts", files.size()}, {"failed", failed}}.dump(2, ' ', false, kNotUtf8) << "\n";
    else
      ctx.out << "indexed " << files.size() << " files (" << failed << " not described) into " << args->output << "\n";
  });
}

}  // namespace
TIFF60VL_CLI_COMMAND(index, setupIndex);
}  // namespace vlcli
