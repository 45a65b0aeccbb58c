// tiff60vl index: a GeoJSON catalogue of chart files (footprints and header facts), built in threads.
#include "chart_describe.h"
#include "cli.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vlcli {
namespace {

// Features go out in file order as soon as they and all before them are made, so that writing the
// catalogue overlaps describing the charts instead of following it. One thread writes at a time, outside
// the lock: the others only leave their feature and go on.
class OrderedFeatures {
 public:
  OrderedFeatures(std::ostream& out, size_t count) : out_(out), features_(count), made_(count, false) {}

  void put(size_t index, std::string feature) {
    std::unique_lock lock(mutex_);
    features_[index] = std::move(feature);
    made_[index] = true;
    if (writing_) return;  // the writer takes it up before it stops
    writing_ = true;
    std::vector<std::string> batch;
    for (;;) {
      const size_t first = next_;
      while (next_ < features_.size() && made_[next_]) batch.push_back(std::move(features_[next_++]));
      if (batch.empty()) break;
      lock.unlock();
      for (size_t k = 0; k < batch.size(); ++k) out_ << catalogSeparator(first + k) << batch[k];
      batch.clear();
      lock.lock();
    }
    writing_ = false;
  }

 private:
  std::ostream& out_;
  std::mutex mutex_;
  std::vector<std::string> features_;
  std::vector<bool> made_;
  size_t next_ = 0;
  bool writing_ = false;
};

// Describes every file on `threads` threads and writes the catalogue to out; the count of files not described.
size_t describeAll(const std::vector<std::string>& files, unsigned threads, bool progress, std::ostream& out) {
  out << catalogHead();
  OrderedFeatures features(out, files.size());
  std::atomic<size_t> errors{0};
  std::mutex progressMutex;
  std::atomic<size_t> next{0}, done{0};
  auto work = [&] {
    for (size_t i; (i = next.fetch_add(1)) < files.size();) {
      const nlohmann::json feature = catalogFeature(files[i]);
      if (!feature["properties"]["error"].is_null()) ++errors;
      features.put(i, feature.dump(-1, ' ', false, kNotUtf8));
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
  out << catalogTail();
  return errors;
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
    if (args->output.empty()) {
      describeAll(files, args->threads, progress, ctx.out);
      return;
    }
    // The catalogue goes under a temporary name beside the output and is renamed over it when whole.
    const std::string temporary = args->output + ".tmp" + std::to_string(::getpid());
    size_t failed = 0;
    bool written = false;
    {
      std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
      if (out) {
        failed = describeAll(files, args->threads, progress, out);
        out.flush();
        written = static_cast<bool>(out);
      }
    }
    if (!written || std::rename(temporary.c_str(), args->output.c_str()) != 0) {
      std::remove(temporary.c_str());
      return ctx.fail(args->output + ": cannot be written");
    }
    if (ctx.json)
      ctx.out << nlohmann::json{{"output", args->output}, {"charts", files.size()}, {"failed", failed}}.dump(2, ' ', false, kNotUtf8) << "\n";
    else
      ctx.out << "indexed " << files.size() << " files (" << failed << " not described) into " << args->output << "\n";
  });
}

}  // namespace
TIFF60VL_CLI_COMMAND(index, setupIndex);
}  // namespace vlcli
