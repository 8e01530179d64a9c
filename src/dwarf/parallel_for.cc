#include "dwarf/parallel_for.h"

#include <sched.h>

#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace celqor {
namespace {

// Helper threads running now, over all calls.
std::atomic<size_t> helpers_running{0};

// Takes up to `wanted` helper places of the process-wide allowance; answers how many it got.
size_t take_helpers(size_t wanted) {
  const size_t allowed = usable_processors() - 1;
  size_t running = helpers_running.load();
  while (true) {
    const size_t room = running < allowed ? allowed - running : 0;
    const size_t taken = wanted < room ? wanted : room;
    if (taken == 0) return 0;
    if (helpers_running.compare_exchange_weak(running, running + taken)) return taken;
  }
}

}  // namespace

size_t usable_processors() {
  static const size_t count = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0) {
      return static_cast<size_t>(CPU_COUNT(&set));
    }
    const unsigned online = std::thread::hardware_concurrency();
    return online > 0 ? static_cast<size_t>(online) : size_t{1};
  }();
  return count;
}

void run_in_parallel(size_t count, const std::function<void(size_t)>& task) {
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr first_error;
  std::mutex error_mutex;
  auto take_tasks = [&] {
    for (size_t i = next++; i < count && !failed.load(); i = next++) {
      try {
        task(i);
      } catch (...) {
        std::lock_guard<std::mutex> lock(error_mutex);
        if (!first_error) first_error = std::current_exception();
        failed = true;
      }
    }
  };
  const size_t places = count > 1 ? take_helpers(count - 1) : 0;
  std::vector<std::thread> helpers;
  try {
    helpers.reserve(places);
    // A helper gives its place back as soon as no task is left for it, not when it is joined.
    for (size_t i = 0; i < places; ++i) {
      helpers.emplace_back([&take_tasks] {
        take_tasks();
        --helpers_running;
      });
    }
  } catch (const std::exception&) {
    // No memory or no thread to be had: the tasks run on the threads that did start.
  }
  helpers_running -= places - helpers.size();
  take_tasks();
  for (std::thread& helper : helpers) helper.join();
  if (first_error) std::rethrow_exception(first_error);
}

}  // namespace celqor
