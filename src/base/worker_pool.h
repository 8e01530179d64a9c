#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace celqor {

// An elastic pool for work that may block for seconds (captures, dialogs, ELF parsing). A job never
// waits behind a blocked one: when no worker is idle, submit() starts a new thread. Workers idle for
// longer than the keep-alive end themselves, down to none. Threads are detached, so ending the
// process never joins a worker blocked in I/O; jobs still running then are abandoned.
class WorkerPool {
 public:
  explicit WorkerPool(std::chrono::milliseconds keep_alive = std::chrono::seconds(10));
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void submit(std::function<void()> job);

  // Blocks until no job is queued or running (used by tests and by the harness at end of input).
  void wait_idle();

 private:
  struct Shared;
  static void work(std::shared_ptr<Shared> shared);
  std::shared_ptr<Shared> shared_;
};

}  // namespace celqor
