// Worker threads shared by every caller: jobs queue up, each worker takes a task of a job that has room for
// another helper, the caller works on its own job too.
#include "platform/work_pool.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace vl {
namespace {

struct Job {
  const std::function<void(size_t)>* task = nullptr;
  size_t count = 0;
  // Tasks are handed out without the pool's lock: a job of many short tasks would otherwise have every
  // thread queue on that lock between two of them.
  std::atomic<size_t> next{0};
  int32_t helpers = 0;     // workers on the job now (under the pool's lock)
  int32_t maxHelpers = 0;  // the caller's thread limit, less the caller
  std::condition_variable done;

  bool open() const { return next.load(std::memory_order_relaxed) < count; }
  // Runs tasks until none is left to hand out.
  void drain() {
    for (size_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < count;) (*task)(k);
  }
};

class Pool {
 public:
  explicit Pool(unsigned workers) {
    // The threads run until the process ends: joining them from a static destructor would race the
    // destruction of the libraries their tasks use.
    for (unsigned k = 0; k < workers; ++k) {
      try {
        std::thread([this] { work(); }).detach();
      } catch (const std::system_error&) {
        break;  // the system gives no more threads (a memory or process limit): the caller works with fewer
      }
    }
  }

  void run(size_t count, int32_t threads, const std::function<void(size_t)>& task) {
    Job job;
    job.task = &task;
    job.count = count;
    job.maxHelpers = std::max(0, threads - 1);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      jobs_.push_back(&job);
    }
    wake_.notify_all();
    job.drain();
    // No helper joins once the job is off the list, and a helper leaves only when its last task has
    // returned: with none left on it, every task is done.
    std::unique_lock<std::mutex> lock(mutex_);
    jobs_.erase(std::remove(jobs_.begin(), jobs_.end(), &job), jobs_.end());
    job.done.wait(lock, [&] { return job.helpers == 0; });
  }

 private:
  // A job with a task left and room for one more helper; null when there is none.
  Job* open() const {
    for (Job* job : jobs_)
      if (job->open() && job->helpers < job->maxHelpers) return job;
    return nullptr;
  }

  void work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      Job* job = nullptr;
      wake_.wait(lock, [&] { return (job = open()) != nullptr; });
      ++job->helpers;
      lock.unlock();
      job->drain();
      lock.lock();
      // Told while the lock is held: the caller cannot see no helpers (and end the job) before this is done.
      if (--job->helpers == 0) job->done.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<Job*> jobs_;
};

std::atomic<Pool*> pool{nullptr};

// The child of a fork has none of the parent's workers, and the pool's lock may have been held at the
// fork: the old pool is left behind, the child makes its own when it first needs one.
void forgetPoolInChild() { pool.store(nullptr); }

Pool& sharedPool() {
  Pool* p = pool.load(std::memory_order_acquire);
  if (p != nullptr) return *p;
  static std::once_flag registered;
  std::call_once(registered, [] { pthread_atfork(nullptr, nullptr, forgetPoolInChild); });
  const unsigned hardware = std::max(2u, std::thread::hardware_concurrency());
  auto* made = new Pool(hardware - 1);
  if (pool.compare_exchange_strong(p, made, std::memory_order_acq_rel)) return *made;
  // Another thread made one first; this one's workers wait for jobs that never come, which costs nothing.
  return *p;
}

}  // namespace

void runInParallel(size_t count, int32_t threads, const std::function<void(size_t)>& task) {
  if (count == 0) return;
  if (threads <= 1 || count == 1) {
    for (size_t k = 0; k < count; ++k) task(k);
    return;
  }
  sharedPool().run(count, threads, task);
}

}  // namespace vl
