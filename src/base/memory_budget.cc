/*
 * Keeps a mutex-guarded count of promised bytes and works out how large such a budget may be.
 * reserve() adds to the count and hands out a Reservation, whose destructor or replacement gives
 * the bytes back through release(). A Reservation holds a plain pointer to its budget, so the
 * budget must outlive it.
 */
#include "base/memory_budget.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace celqor {

// The source is left without a budget, so its destructor releases nothing and the bytes are given
// back once.
MemoryBudget::Reservation::Reservation(Reservation&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}

MemoryBudget::Reservation& MemoryBudget::Reservation::operator=(Reservation&& other) noexcept {
  if (this != &other) {
    if (budget_) budget_->release(bytes_);
    budget_ = std::exchange(other.budget_, nullptr);
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

MemoryBudget::Reservation::~Reservation() {
  if (budget_) budget_->release(bytes_);
}

std::optional<MemoryBudget::Reservation> MemoryBudget::reserve(uint64_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Compares with what is left instead of adding to used_, since a huge request could wrap the sum
  // around and seem to fit.
  if (bytes > total_ - used_) return std::nullopt;
  used_ += bytes;
  return Reservation(this, bytes);
}

uint64_t MemoryBudget::free() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return total_ - used_;
}

void MemoryBudget::release(uint64_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  used_ -= std::min(used_, bytes);
}

uint64_t physical_memory_share(uint64_t cap) {
  uint64_t share = cap;
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGESIZE);
  if (pages > 0 && page_size > 0) {
    share = std::min(share, static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size) / 2);
  }
  // A process limited in address space or data (ulimit, a service manager) has only that, and
  // shares it with its libraries, thread stacks and allocator arenas.
  for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    struct rlimit limit {};
    if (::getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
      share = std::min(share, static_cast<uint64_t>(limit.rlim_cur) / 4);
    }
  }
  return share;
}

}  // namespace celqor
