#include "base/memory_budget.h"

#include <gtest/gtest.h>

#include <utility>

namespace celqor {
namespace {

// Reservations are granted while they fit, and what a holder releases (when destroyed or replaced)
// can be reserved again.
TEST(MemoryBudget, GrantsWhatFitsAndTakesBackWhatIsReleased) {
  MemoryBudget budget(100);
  auto a = budget.reserve(60);
  ASSERT_TRUE(a.has_value());
  EXPECT_FALSE(budget.reserve(41).has_value());
  {
    auto b = budget.reserve(40);
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(budget.free(), 0u);
  }
  EXPECT_EQ(budget.free(), 40u);
  MemoryBudget::Reservation moved = std::move(*a);
  a.reset();
  EXPECT_EQ(budget.free(), 40u);
  moved = MemoryBudget::Reservation();
  EXPECT_EQ(budget.free(), 100u);
  EXPECT_FALSE(budget.reserve(101).has_value());
  EXPECT_TRUE(budget.reserve(100).has_value());
}

}  // namespace
}  // namespace celqor
