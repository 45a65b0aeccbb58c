// tiff60vl index: a GeoJSON catalogue of chart files (footprints and header facts), built in threads.
#include "chart_describe.h"
#include "cli.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vlcli {
namespace {

std::vector<std::string> describeAll(const std::vector<std::string>& files, unsigned threads, bool progress,
                                     size_t& failed) {
  std::vector<std::string> features(files.size());
  std::atomic<size_t> errors{0};
  std::mutex progressMutex;
  std::atomic<size_t> next{0}, done{0};
  auto work = [&] {
    for (size_t i; (i = next.fetch_add(1)) < files.size();) {
      const nlohmann::json feature = catalogFeature(files[i]);
      if (!feature["properties"]["error"].is_null()) ++errors;
      features[i] = feature.dump(-1, ' ', false, kNotUtf8);
      const size_t finished = ++done;
      if (progress) {
        std::lock_guard<std::mutex> lock(progressMutex);
        std::fprintf(stderr, "\r%zu/%zu charts", finished, files.size());
        std::fflush(stderr);
      }
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads && t < files.size(); ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  if (progress) std::fputs("\n", stderr);
  failed = errors;
  return features;
}

// The catalogue goes under a temporary name beside the output and is renamed over it when whole.
bool writeFile(const std::string& path, const std::string& text, std::string& error) {
  const std::string temporary = path + ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out) {
      error = path + ": cannot be written";
      std::remove(temporary.c_str());
      return false;
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    error = path + ": cannot be written";
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

void setupIndex(CLI::App& app, Context& ctx) {
  auto* cmd = app.add_subcommand("index", "Write a GeoJSON catalogue of chart files: footprints and header facts");
  cmd->footer("Example: tiff60vl index charts/ -o catalog.geojson");
  struct Args {
    std::vector<std::string> inputs;
    std::string output;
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
    const bool progress = !args->output.empty() && ::isatty(STDERR_FILENO) == 1;
    prepareForThreads();
    size_t failed = 0;
    const std::string text = catalogText(describeAll(files, args->threads, progress, failed));
    if (args->output.empty()) {
      ctx.out << text;
      return;
    }
    if (!writeFile(args->output, text, error)) return ctx.fail(error);
    if (ctx.json)
      ctx.out << nlohmann::json{{"output", args->output}, {"charts", files.size()}, {"failed", failed}}.dump(2, ' ', false, kNotUtf8) << "\n";
    else
      ctx.out << "indexed " << files.size() << " files (" << failed << " not described) into " << args->output << "\n";
  });
}

}  // namespace
TIFF60VL_CLI_COMMAND(index, setupIndex);
}  // namespace vlcli
