#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

namespace celqor {

// A share of the machine's memory for work whose cost can be known before it starts (parsing a
// large input). Work reserves what it will need and starts only when the reservation is granted,
// so that a crafted input is refused with a text instead of driving the process into the kernel's
// out-of-memory killer. Reservations are released when their holder is destroyed.
class MemoryBudget {
 public:
  explicit MemoryBudget(uint64_t total) : total_(total) {}
  MemoryBudget(const MemoryBudget&) = delete;
  MemoryBudget& operator=(const MemoryBudget&) = delete;

  class Reservation {
   public:
    Reservation() = default;
    Reservation(Reservation&& other) noexcept;
    Reservation& operator=(Reservation&& other) noexcept;
    Reservation(const Reservation&) = delete;
    Reservation& operator=(const Reservation&) = delete;
    ~Reservation();

    uint64_t bytes() const { return bytes_; }

   private:
    friend class MemoryBudget;
    Reservation(MemoryBudget* budget, uint64_t bytes) : budget_(budget), bytes_(bytes) {}
    MemoryBudget* budget_ = nullptr;
    uint64_t bytes_ = 0;
  };

  // A reservation of `bytes`; nullopt when that is more than is free now.
  std::optional<Reservation> reserve(uint64_t bytes);

  uint64_t total() const { return total_; }
  uint64_t free() const;

 private:
  void release(uint64_t bytes);

  const uint64_t total_;
  mutable std::mutex mutex_;
  uint64_t used_ = 0;
};

// Half of the machine's physical memory, or a quarter of the process's address-space or data limit
// when one is set, at most `cap`.
uint64_t physical_memory_share(uint64_t cap);

}  // namespace celqor
