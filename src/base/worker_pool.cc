#include "base/worker_pool.h"

#include <system_error>
#include <thread>

#include "base/os_error.h"

namespace celqor {

// Lives as long as the longest-lived worker, which may outlive the pool object.
struct WorkerPool::Shared {
  std::mutex mutex;
  std::condition_variable work_ready;
  std::condition_variable all_done;
  std::deque<std::function<void()>> queue;
  size_t idle = 0;
  size_t busy = 0;
  size_t max_threads = 0;
  std::chrono::milliseconds keep_alive;
};

Status start_detached_thread(std::function<void()> body) {
  try {
    std::thread(std::move(body)).detach();
  } catch (const std::system_error& e) {
    return make_error("cannot create a worker thread: " + os_error_text(e.code().value()));
  }
  return {};
}

WorkerPool::WorkerPool(std::chrono::milliseconds keep_alive, size_t max_threads,
                       StartThread start_thread)
    : shared_(std::make_shared<Shared>()),
      start_thread_(start_thread ? std::move(start_thread) : StartThread(&start_detached_thread)) {
  shared_->keep_alive = keep_alive;
  shared_->max_threads = max_threads == 0 ? 1 : max_threads;
}

Status WorkerPool::submit(std::function<void()> job) {
  std::unique_lock<std::mutex> lock(shared_->mutex);
  shared_->queue.push_back(std::move(job));
  // Every queued job beyond the idle workers gets a thread of its own, up to the cap; a new worker
  // counts as idle until it takes a job. Threads are started under the lock, so that when none can
  // start and no worker exists, the job is still the newest one queued and can be taken back.
  // While any worker exists, a job that gets no thread of its own waits for one: the queue only
  // empties through workers, and a worker never ends while jobs are queued.
  Status started;
  while (shared_->queue.size() > shared_->idle &&
         shared_->idle + shared_->busy < shared_->max_threads) {
    ++shared_->idle;
    started = start_thread_([shared = shared_] { work(shared); });
    if (!started) {
      --shared_->idle;
      break;
    }
  }
  if (!started && shared_->idle + shared_->busy == 0) {
    shared_->queue.pop_back();
    if (shared_->queue.empty()) shared_->all_done.notify_all();
    return started;
  }
  lock.unlock();
  shared_->work_ready.notify_one();
  return {};
}

void WorkerPool::work(std::shared_ptr<Shared> shared) {
  std::unique_lock<std::mutex> lock(shared->mutex);
  for (;;) {
    if (!shared->work_ready.wait_for(lock, shared->keep_alive,
                                     [&] { return !shared->queue.empty(); })) {
      --shared->idle;
      return;
    }
    auto job = std::move(shared->queue.front());
    shared->queue.pop_front();
    --shared->idle;
    ++shared->busy;
    lock.unlock();
    job();
    job = nullptr;  // release captured state before reporting done
    lock.lock();
    --shared->busy;
    ++shared->idle;
    if (shared->busy == 0 && shared->queue.empty()) shared->all_done.notify_all();
  }
}

void WorkerPool::wait_idle() {
  std::unique_lock<std::mutex> lock(shared_->mutex);
  shared_->all_done.wait(lock, [&] { return shared_->busy == 0 && shared_->queue.empty(); });
}

}  // namespace celqor
