#include "dwarf/parallel_for.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace celqor {
namespace {

TEST(RunInParallel, RunsEveryTaskOnce) {
  for (const size_t count : {size_t{0}, size_t{1}, size_t{7}, size_t{1000}}) {
    std::vector<std::atomic<int>> runs(count);
    run_in_parallel(count, [&runs](size_t i) { ++runs[i]; });
    for (size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << i << " of " << count;
  }
}

TEST(RunInParallel, NestedCallsFinish) {
  // Every task starts a call of its own; the helpers of all calls together stay within the
  // allowance, and each call still runs all its tasks (on its own thread if need be).
  std::atomic<int> inner{0};
  run_in_parallel(16, [&inner](size_t) { run_in_parallel(16, [&inner](size_t) { ++inner; }); });
  EXPECT_EQ(inner.load(), 256);
}

TEST(RunInParallel, ThrowsTheTasksErrorOnceAllStartedTasksEnded) {
  std::atomic<int> running{0};
  std::atomic<int> finished{0};
  EXPECT_THROW(run_in_parallel(64,
                               [&](size_t i) {
                                 ++running;
                                 if (i == 3) throw std::runtime_error("task 3");
                                 ++finished;
                                 --running;
                               }),
               std::runtime_error);
  // Only the failed task is still counted as running: none is left behind.
  EXPECT_EQ(running.load(), 1);
  EXPECT_LE(finished.load(), 63);
}

}  // namespace
}  // namespace celqor
