// A catalogue of many chart files described on several threads, written as it is made.
#include "apps/catalog_feature.h"

#include <tiff60vl/apps_catalog.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

namespace vl {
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

namespace {

// Files a describing thread may hold open at once: the chart itself, and the PROJ database a thread's
// context opens beside it.
constexpr rlim_t kFilesPerThread = 4;
// Kept free for the catalogue, standard streams and the library's own files.
constexpr rlim_t kFilesReserved = 8;

rlim_t openFiles() {
  std::error_code error;
  rlim_t count = 0;
  for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end; it.increment(error))
    ++count;
  return error || count == 0 ? 3 : count;
}

// As many threads as asked, but no more than the process's limit of open files lets describe side by side:
// past it every open fails with "Too many open files" and the charts go undescribed.
unsigned threadsWithinFileLimit(unsigned threads) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return threads;
  const rlim_t used = openFiles() + kFilesReserved;
  const rlim_t room = limit.rlim_cur > used ? (limit.rlim_cur - used) / kFilesPerThread : 0;
  return static_cast<unsigned>(std::clamp<rlim_t>(room, 1, threads));
}

// A feature whose file could not be opened for want of a resource of the process (descriptors, memory),
// which another try, once the other threads are done, may well get.
bool shortOfResources(const nlohmann::json& feature) {
  const nlohmann::json& error = feature["properties"]["error"];
  if (!error.is_string()) return false;
  const std::string& text = error.get_ref<const std::string&>();
  for (const int code : {EMFILE, ENFILE, ENOMEM})
    if (text.find(std::strerror(code)) != std::string::npos) return true;
  return false;
}

}  // namespace

size_t writeCatalog(const std::vector<std::string>& files, const CatalogOptions& options, std::ostream& out,
                    std::string* resourceFailure) {
  const std::function<void(size_t done)>& onDone = options.progress;
  const std::function<bool()>& stop = options.stop;
  const std::function<bool()>& memoryShort = options.memoryShort;
  unsigned threads = std::max(1u, options.threads);
  out << catalogHead();
  OrderedFeatures features(out, files.size());
  std::atomic<size_t> errors{0};
  std::mutex doneMutex;
  std::atomic<size_t> next{0}, done{0};
  std::atomic<bool> outOfMemory{false};
  std::atomic<size_t> outOfMemoryAt{files.size()};
  std::mutex retryMutex;
  std::vector<size_t> retry;  // files to describe again on one thread, once the others are done
  std::string stillShort;     // the first of them that could not be opened then either
  size_t shortCount = 0;
  auto finished = [&] {
    const size_t count = ++done;
    if (onDone) {
      std::lock_guard<std::mutex> lock(doneMutex);
      onDone(count);
    }
  };
  auto describe = [&](size_t i, bool last) {
    try {
      nlohmann::json feature = catalogFeatureValue(files[i]);
      if (memoryShort && memoryShort()) throw std::bad_alloc();
      if (shortOfResources(feature)) {
        std::lock_guard<std::mutex> lock(retryMutex);
        if (!last) {
          retry.push_back(i);
          return;
        }
        // Not even alone could it be opened: the catalogue would leave it out for a reason of this process.
        if (stillShort.empty()) stillShort = feature["properties"]["error"].get<std::string>();
        ++shortCount;
      }
      if (!feature["properties"]["error"].is_null()) ++errors;
      features.put(i, feature.dump(-1, ' ', false, kCatalogNotUtf8));
      finished();
    } catch (const std::bad_alloc&) {
      // Nothing more can be described with what is left; the catalogue would be incomplete.
      size_t none = files.size();
      outOfMemoryAt.compare_exchange_strong(none, i);
      outOfMemory = true;
    }
  };
  auto work = [&] {
    for (size_t i; !features.broken() && !outOfMemory && !(stop && stop()) && (i = next.fetch_add(1)) < files.size();)
      describe(i, false);
  };
  std::vector<std::thread> pool;
  threads = threadsWithinFileLimit(threads);
  for (unsigned t = 1; t < threads && t < files.size(); ++t) {
    try {
      pool.emplace_back(work);
    } catch (const std::exception&) {
      break;  // the system gives no more threads: those it gave, and this one, do the work
    }
  }
  work();
  for (std::thread& t : pool) t.join();
  for (const size_t i : retry) {
    if (features.broken() || outOfMemory || (stop && stop())) break;
    describe(i, true);
  }
  features.flush();
  out << catalogTail();
  if (resourceFailure != nullptr && outOfMemory)
    *resourceFailure = files[outOfMemoryAt] + ": there is not enough memory to describe it (" +
                       std::strerror(ENOMEM) + "); raise the memory limit (ulimit -v) or " + options.fewerThreads;
  else if (resourceFailure != nullptr && shortCount > 0)
    *resourceFailure = std::to_string(shortCount) + " of " + std::to_string(files.size()) +
                       " charts could not be opened even one at a time, the first: " + stillShort +
                       "; raise the limit of open files (ulimit -n)";
  return errors;
}

}  // namespace vl
