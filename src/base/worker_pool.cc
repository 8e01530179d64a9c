#include "base/worker_pool.h"

#include <thread>

namespace celqor {

// Lives as long as the longest-lived worker, which may outlive the pool object.
struct WorkerPool::Shared {
  std::mutex mutex;
  std::condition_variable work_ready;
  std::condition_variable all_done;
  std::deque<std::function<void()>> queue;
  size_t idle = 0;
  size_t busy = 0;
  std::chrono::milliseconds keep_alive;
};

WorkerPool::WorkerPool(std::chrono::milliseconds keep_alive) : shared_(std::make_shared<Shared>()) {
  shared_->keep_alive = keep_alive;
}

void WorkerPool::submit(std::function<void()> job) {
  bool start_thread = false;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->queue.push_back(std::move(job));
    // Every queued job beyond the idle workers gets a thread of its own; the new worker counts as
    // idle until it takes a job.
    if (shared_->queue.size() > shared_->idle) {
      start_thread = true;
      ++shared_->idle;
    }
  }
  if (start_thread) {
    std::thread(&WorkerPool::work, shared_).detach();
  } else {
    shared_->work_ready.notify_one();
  }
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
