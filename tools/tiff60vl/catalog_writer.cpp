// A catalogue of many chart files described on several threads, written as it is made.
#include "catalog_writer.h"

#include "chart_describe.h"
#include "cli.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace vlcli {
namespace {

// Features go out in file order as soon as they and all before them are made, so that writing the
// catalogue overlaps describing the charts instead of following it. One thread writes at a time, outside
// the lock: the others only leave their feature and go on.
class OrderedFeatures {
 public:
  OrderedFeatures(std::ostream& out, size_t count)
      : out_(out), features_(count), made_(count, false), broken_(!out) {}

  // True once the stream has failed: what is still to be described would only be thrown away.
  bool broken() const { return broken_.load(std::memory_order_relaxed); }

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
      for (size_t k = 0; k < batch.size(); ++k) (pending_ += catalogSeparator(first + k)) += batch[k];
      batch.clear();
      // A stream hands a piece of a kilobyte or more straight to the system: features go in blocks.
      if (pending_.size() >= kBlock) flush();
      lock.lock();
    }
    writing_ = false;
  }

  // What is still held back; once every thread is done.
  void flush() {
    out_ << pending_;
    pending_.clear();
    if (!out_) broken_ = true;
  }

 private:
  std::ostream& out_;
  std::mutex mutex_;
  std::vector<std::string> features_;
  std::vector<bool> made_;
  size_t next_ = 0;
  bool writing_ = false;
  static constexpr size_t kBlock = 256 * 1024;
  std::string pending_;  // the writer's alone
  std::atomic<bool> broken_;
};

}  // namespace

size_t writeCatalog(const std::vector<std::string>& files, unsigned threads, std::ostream& out,
                    const std::function<void(size_t done)>& onDone, const std::function<bool()>& stop) {
  out << catalogHead();
  OrderedFeatures features(out, files.size());
  std::atomic<size_t> errors{0};
  std::mutex doneMutex;
  std::atomic<size_t> next{0}, done{0};
  auto work = [&] {
    for (size_t i; !features.broken() && !(stop && stop()) && (i = next.fetch_add(1)) < files.size();) {
      const nlohmann::json feature = catalogFeature(files[i]);
      if (!feature["properties"]["error"].is_null()) ++errors;
      features.put(i, feature.dump(-1, ' ', false, kNotUtf8));
      const size_t finished = ++done;
      if (onDone) {
        std::lock_guard<std::mutex> lock(doneMutex);
        onDone(finished);
      }
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads && t < files.size(); ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  features.flush();
  out << catalogTail();
  return errors;
}

}  // namespace vlcli
