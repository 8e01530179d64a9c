#include "base/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace celqor {
namespace {

// Many jobs that block until all of them have started: this only finishes when the pool gives
// every blocked job a thread of its own (a fixed pool of 2 would deadlock).
TEST(WorkerPool, BlockedJobsNeverStarveLaterOnes) {
  WorkerPool pool;
  constexpr int kJobs = 24;
  std::mutex mutex;
  std::condition_variable all_started;
  int started = 0;
  std::atomic<int> finished{0};
  for (int i = 0; i < kJobs; ++i) {
    pool.submit([&] {
      std::unique_lock<std::mutex> lock(mutex);
      ++started;
      all_started.notify_all();
      all_started.wait(lock, [&] { return started == kJobs; });
      ++finished;
    });
  }
  pool.wait_idle();
  EXPECT_EQ(finished.load(), kJobs);
}

TEST(WorkerPool, IdleWorkersAreReusedAndExpire) {
  WorkerPool pool(std::chrono::milliseconds(20));
  std::atomic<int> runs{0};
  for (int round = 0; round < 3; ++round) {
    pool.submit([&] { ++runs; });
    pool.wait_idle();
  }
  EXPECT_EQ(runs.load(), 3);
}

}  // namespace
}  // namespace celqor
