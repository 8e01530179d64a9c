#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "base/result.h"

namespace celqor {

// An elastic pool for work that may block for seconds (captures, dialogs, ELF parsing). A job does
// not wait behind a blocked one while the pool is below its thread cap and threads can be made:
// when no worker is idle, submit() starts a new thread. At the cap, or when the system refuses
// another thread, jobs queue until a worker is free. Workers idle for longer than the keep-alive
// end themselves, down to none. Threads are detached, so ending the process never joins a worker
// blocked in I/O; jobs still running then are abandoned.
class WorkerPool {
 public:
  // Enough for every command the page can have in flight at once; a flood of blocked calls
  // (captures waiting on a silent target) queues instead of taking a thread, and a stack, each.
  static constexpr size_t kDefaultMaxThreads = 64;

  // Starts `body` on a new detached thread; an error text when no thread can be created.
  using StartThread = std::function<Status(std::function<void()> body)>;

  explicit WorkerPool(std::chrono::milliseconds keep_alive = std::chrono::seconds(10),
                      size_t max_threads = kDefaultMaxThreads, StartThread start_thread = {});
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues `job`. When it needs a new worker and the thread cannot be created (no memory for its
  // stack, the process's thread limit), the job waits for a running worker; only when the pool has
  // no worker at all is it dropped and the error text answered. The process never aborts for want
  // of a thread.
  Status submit(std::function<void()> job);

  // Blocks until no job is queued or running (used by tests and by the harness at end of input).
  void wait_idle();

 private:
  struct Shared;
  static void work(std::shared_ptr<Shared> shared);
  std::shared_ptr<Shared> shared_;
  StartThread start_thread_;
};

// Starts a detached std::thread; the error text carries the operating system's reason.
Status start_detached_thread(std::function<void()> body);

}  // namespace celqor
