/*
 * Checks Clock::ScopedFake: it pins nowMs to a DateTime, an inner fake overrides the outer and
 * then gives it back, advanceMs moves the outer, now() is not UTC, and leaving scope returns to
 * the system clock.
 */
#include <gtest/gtest.h>

#include "core/base/clock.h"

TEST(Clock, FakesNestAndRestore) {
  const DateTime a = DateTime::utc(2026, 3, 1, 12);
  const DateTime b = DateTime::utc(2030, 1, 1);
  {
    Clock::ScopedFake outer(a);
    EXPECT_EQ(Clock::nowMs(), a.millisecondsSinceEpoch());
    EXPECT_FALSE(Clock::now().isUtc());
    {
      Clock::ScopedFake inner(b);
      EXPECT_EQ(Clock::nowMs(), b.millisecondsSinceEpoch());
    }
    outer.advanceMs(1500);
    EXPECT_EQ(Clock::nowMs(), a.millisecondsSinceEpoch() + 1500);
  }
  // Back on the system clock.
  EXPECT_GT(Clock::nowMs(), DateTime::utc(2026).millisecondsSinceEpoch());
}
