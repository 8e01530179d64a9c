/*
 * Checks that a guarded value can be read and changed under its lock, and that a failure inside it
 * shuts the state.
 */
#include "base/guarded.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace celqor {
namespace {

TEST(Guarded, LockGivesTheValue) {
  Guarded<int> state(41);
  {
    auto lock = state.lock();
    ASSERT_TRUE(lock);
    **lock += 1;
  }
  EXPECT_EQ(**state.lock(), 42);
}

TEST(Guarded, AnExceptionWhileHoldingPoisonsForever) {
  Guarded<int> state(0);
  try {
    // Unwinding destroys this lock before the handler runs, which sets the mark.
    auto lock = state.lock();
    throw std::runtime_error("failed inside");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(state.poisoned());
  EXPECT_FALSE(state.lock());
  EXPECT_FALSE(state.lock());
}

TEST(Guarded, ExplicitPoison) {
  Guarded<int> state(0);
  state.lock()->poison();
  EXPECT_FALSE(state.lock());
}

}  // namespace
}  // namespace celqor
