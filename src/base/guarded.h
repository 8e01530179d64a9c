#pragma once

#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.h"

namespace celqor {

// The error text of a state that is poisoned, for states that have no text of their own.
inline constexpr std::string_view kPoisonedLockText = "poisoned lock: another task failed inside";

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

// Runs `op(value)` under the lock and answers what it answers (a Result); `poisoned_text` when the
// state is poisoned. The lock is released when `op` returns.
template <class T, class F>
auto with_lock(Guarded<T>& guarded, std::string_view poisoned_text, F&& op)
    -> decltype(op(std::declval<T&>())) {
  auto held = guarded.lock();
  if (!held) return make_error(std::string(poisoned_text));
  return op(**held);
}

// The same for a worker's state: an exception escaping `op` poisons the state (the lock is
// released while it unwinds) and answers `failure_prefix` followed by the exception's text.
template <class T, class F>
auto with_lock_catching(Guarded<T>& guarded, std::string_view poisoned_text,
                        std::string_view failure_prefix, F&& op)
    -> decltype(op(std::declval<T&>())) {
  try {
    return with_lock(guarded, poisoned_text, std::forward<F>(op));
  } catch (const std::exception& e) {
    return make_error(std::string(failure_prefix) + e.what());
  } catch (...) {
    return make_error(std::string(failure_prefix) + "unknown failure");
  }
}

}  // namespace celqor
