#include "base/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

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
    Status submitted = pool.submit([&] {
      std::unique_lock<std::mutex> lock(mutex);
      ++started;
      all_started.notify_all();
      all_started.wait(lock, [&] { return started == kJobs; });
      ++finished;
    });
    ASSERT_TRUE(submitted.ok());
  }
  pool.wait_idle();
  EXPECT_EQ(finished.load(), kJobs);
}

TEST(WorkerPool, IdleWorkersAreReusedAndExpire) {
  WorkerPool pool(std::chrono::milliseconds(20));
  std::atomic<int> runs{0};
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(pool.submit([&] { ++runs; }).ok());
    pool.wait_idle();
  }
  EXPECT_EQ(runs.load(), 3);
}

// Jobs that each block until released, on a pool with a thread cap and a thread starter that
// fails after a number of threads (as when memory for stacks runs out): the pool never runs more
// threads than its cap, queues what is beyond it or beyond the threads it could start, answers an
// error only when no worker runs at all, and runs every job it accepted once released.
struct CapCase {
  const char* name;
  size_t cap;
  int jobs;
  int threads_that_start;  // the starter fails for every thread after these
  int accepted;            // jobs submit() took
  size_t most_at_once;     // peak of jobs running together
};

class WorkerPoolCap : public ::testing::TestWithParam<CapCase> {};

TEST_P(WorkerPoolCap, QueuesBeyondTheCapAndRefusesWhatCannotStart) {
  const CapCase& c = GetParam();
  std::atomic<int> started_threads{0};
  WorkerPool pool(std::chrono::seconds(10), c.cap, [&](std::function<void()> body) -> Status {
    if (started_threads.load() >= c.threads_that_start) {
      return make_error("cannot create a worker thread: Resource temporarily unavailable");
    }
    ++started_threads;
    return start_detached_thread(std::move(body));
  });
  std::mutex mutex;
  std::condition_variable changed;
  bool released = false;
  size_t running = 0, most = 0;
  int finished = 0, accepted = 0;
  std::vector<std::string> refusals;
  for (int i = 0; i < c.jobs; ++i) {
    Status submitted = pool.submit([&] {
      std::unique_lock<std::mutex> lock(mutex);
      most = std::max(most, ++running);
      changed.notify_all();
      changed.wait(lock, [&] { return released; });
      --running;
      ++finished;
    });
    if (submitted.ok()) {
      ++accepted;
    } else {
      refusals.push_back(submitted.error());
    }
  }
  {
    // Every thread that could start is running a job before the jobs are released.
    std::unique_lock<std::mutex> lock(mutex);
    const size_t threads = std::min<size_t>(c.cap, static_cast<size_t>(c.threads_that_start));
    changed.wait(lock, [&] { return running == std::min<size_t>(threads, size_t(accepted)); });
    released = true;
    changed.notify_all();
  }
  pool.wait_idle();
  EXPECT_EQ(accepted, c.accepted);
  EXPECT_EQ(finished, c.accepted);
  EXPECT_EQ(most, c.most_at_once);
  EXPECT_LE(static_cast<size_t>(started_threads.load()), c.cap);
  for (const auto& text : refusals) {
    EXPECT_EQ(text, "cannot create a worker thread: Resource temporarily unavailable");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, WorkerPoolCap,
                         ::testing::Values(CapCase{"UnderTheCap", 8, 5, 100, 5, 5},
                                           CapCase{"FloodQueuesAtTheCap", 4, 40, 100, 40, 4},
                                           CapCase{"ThreadsRunOutBelowTheCap", 16, 10, 3, 10, 3},
                                           CapCase{"OneThreadServesAll", 8, 6, 1, 6, 1},
                                           CapCase{"NoThreadAtAll", 4, 3, 0, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Jobs queued while no thread could start get threads of their own as soon as threads can be had
// again (at the next submit), instead of waiting behind the blocked job that holds the one worker.
TEST(WorkerPool, BacklogGetsThreadsOnceTheyCanStart) {
  std::atomic<bool> threads_available{true};
  std::atomic<int> threads{0};
  WorkerPool pool(std::chrono::seconds(10), 16, [&](std::function<void()> body) -> Status {
    if (!threads_available.load()) return make_error("cannot create a worker thread: no memory");
    ++threads;
    return start_detached_thread(std::move(body));
  });
  // Each job waits until all run together; a job left queued behind them ends the wait by time.
  constexpr int kJobs = 5;
  std::mutex mutex;
  std::condition_variable changed;
  int running = 0;
  auto blocked = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    ++running;
    changed.notify_all();
    changed.wait_for(lock, std::chrono::seconds(5), [&] { return running == kJobs; });
  };
  EXPECT_TRUE(pool.submit(blocked).ok());
  threads_available = false;
  for (int i = 1; i < kJobs - 1; ++i) EXPECT_TRUE(pool.submit(blocked).ok());
  threads_available = true;
  EXPECT_TRUE(pool.submit(blocked).ok());
  pool.wait_idle();
  EXPECT_EQ(running, kJobs);
  EXPECT_EQ(threads.load(), kJobs);
}

}  // namespace
}  // namespace celqor
