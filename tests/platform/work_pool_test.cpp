// The shared worker pool: every task of a job runs once, on no more threads than the caller allows, and the
// caller returns only when all of them have returned, with several callers (and callers inside tasks) at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/work_pool.h"

namespace {

struct PoolJob {
  size_t count;
  int32_t threads;
  bool slow;  // tasks that take long enough for every worker to join
};

// Runs a job and checks that each task ran once, that at most `threads` ran at a time, and that what each
// wrote is seen by the caller when it returns.
void expectEachTaskOnce(const PoolJob& run) {
  std::vector<int> ran(run.count, 0);
  std::vector<size_t> written(run.count, 0);
  std::atomic<int32_t> running{0}, most{0};
  vl::runInParallel(run.count, run.threads, [&](size_t k) {
    const int32_t now = ++running;
    int32_t seen = most.load();
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
    if (run.slow) std::this_thread::sleep_for(std::chrono::microseconds(200));
    ++ran[k];  // each task its own element: two tasks on one would be a race the sanitizer names
    written[k] = k + 1;
    --running;
  });
  for (size_t k = 0; k < run.count; ++k) {
    ASSERT_EQ(ran[k], 1) << "task " << k << " of " << run.count;
    ASSERT_EQ(written[k], k + 1) << "task " << k;
  }
  EXPECT_LE(most.load(), std::max(run.threads, 1));
}

TEST(WorkPoolThreads, EveryTaskRunsOnceOnAtMostTheThreadsAllowed) {
  const PoolJob runs[] = {
      {0, 8, false},     {1, 8, false},    {2, 2, true},    {3, 1, true},      {7, 0, false},
      {64, 3, true},     {100, 64, true},  {5000, 16, false}, {100000, 15, false}, {977, 15, true},
  };
  for (const PoolJob& run : runs) {
    SCOPED_TRACE(testing::Message() << run.count << " tasks on " << run.threads << " threads");
    expectEachTaskOnce(run);
  }
}

TEST(WorkPoolThreads, CallersAtOnceAndCallersInsideTasksEachGetTheirOwnJobDone) {
  std::vector<std::thread> callers;
  std::atomic<int> failures{0};
  for (int c = 0; c < 6; ++c)
    callers.emplace_back([&, c] {
      for (int round = 0; round < 20; ++round) {
        const size_t count = 50 + 37 * c + round;
        std::vector<std::atomic<int>> inner(count);
        // Each task starts a job of its own: the pool must not wait on itself.
        vl::runInParallel(count, 4 + c, [&](size_t k) {
          vl::runInParallel(3, 3, [&](size_t) { ++inner[k]; });
        });
        for (size_t k = 0; k < count; ++k)
          if (inner[k].load() != 3) ++failures;
      }
    });
  for (auto& caller : callers) caller.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
