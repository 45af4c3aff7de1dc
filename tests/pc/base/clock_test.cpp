/*
 * Checks that a hand-driven clock moves its date and time by exact milliseconds, and counts time
 * slept apart from time the clock is merely moved on.
 */
#include "pc/base/clock.h"

#include <gtest/gtest.h>

namespace {

TEST(ManualClock, SleepMovesTheTimeAndIsCounted) {
  pc::ManualClock clock(pc::DateTime{1995, 6, 4, 0, 10, 58, 30, 50});
  clock.SleepMs(1500);
  clock.SleepMs(0);
  clock.SleepMs(-20);  // no wait, no time
  const pc::DateTime now = clock.Now();
  EXPECT_EQ(now.hour, 10);
  EXPECT_EQ(now.minute, 58);
  // 30.50 s plus 1.50 s is 32.00 s, so the hundredths carry into the seconds.
  EXPECT_EQ(now.second, 32);
  EXPECT_EQ(now.hundredths, 0);
  EXPECT_EQ(clock.SleptMs(), 1500);
}

TEST(ManualClock, MidnightRollsOverToTheNextDay) {
  pc::ManualClock clock(pc::DateTime{1995, 6, 3, 6, 23, 59, 59, 90});  // Saturday
  clock.AdvanceMs(5 * 60 * 1000);
  const pc::DateTime now = clock.Now();
  EXPECT_EQ(now.day, 4);
  EXPECT_EQ(now.day_of_week, 0);  // Sunday
  EXPECT_EQ(now.hour, 0);
  // 23:59:59.90 plus 5:00 is 00:04:59.90.
  EXPECT_EQ(now.minute, 4);
  EXPECT_EQ(now.second, 59);
  EXPECT_EQ(now.hundredths, 90);
  EXPECT_EQ(clock.SleptMs(), 0);  // moving the clock is no wait
}

}  // namespace
