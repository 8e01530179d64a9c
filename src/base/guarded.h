#pragma once

#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace celqor {

// A value behind one mutex with a poisoned mark. A lock that is released while an exception unwinds
// through its holder, or that its holder poisons explicitly after an abnormal failure, leaves the
// state poisoned for the life of the process: every later lock() answers nullopt, and the caller
// answers its own "poisoned" error text.
template <class T>
class Guarded {
 public:
  template <class... Args>
  explicit Guarded(Args&&... args) : value_(std::forward<Args>(args)...) {}

  class Lock {
   public:
    Lock(Lock&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)),
          lock_(std::move(other.lock_)),
          exceptions_at_entry_(other.exceptions_at_entry_) {}
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    Lock& operator=(Lock&&) = delete;
    ~Lock() {
      if (owner_ && std::uncaught_exceptions() > exceptions_at_entry_) owner_->poisoned_ = true;
    }

    T& operator*() { return owner_->value_; }
    T* operator->() { return &owner_->value_; }
    // Marks the state poisoned; it stays so after this lock is released.
    void poison() { owner_->poisoned_ = true; }

   private:
    friend class Guarded;
    explicit Lock(Guarded* owner)
        : owner_(owner), lock_(owner->mutex_), exceptions_at_entry_(std::uncaught_exceptions()) {}
    Guarded* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_at_entry_;
  };

  // Blocks until the mutex is free. nullopt when the state is poisoned.
  std::optional<Lock> lock() {
    Lock held(this);
    if (poisoned_) return std::nullopt;
    return std::optional<Lock>(std::move(held));
  }

  bool poisoned() {
    std::lock_guard<std::mutex> guard(mutex_);
    return poisoned_;
  }

 private:
  std::mutex mutex_;
  bool poisoned_ = false;  // guarded by mutex_
  T value_;
};

}  // namespace celqor
