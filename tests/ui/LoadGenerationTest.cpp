/*
 * Tests LoadGeneration's token counter: it starts at zero, each next() returns the following
 * number and only the newest is current, and next() from the largest int64_t ends the process.
 */
#include "ui/foundations/environment/LoadGeneration.h"

#include <limits>

#include <gtest/gtest.h>

TEST(LoadGenerationTest, OnlyTheNewestTokenIsCurrent) {
  LoadGeneration generation;
  EXPECT_EQ(generation.current, 0);
  const int64_t first = generation.next();
  EXPECT_EQ(first, 1);
  EXPECT_TRUE(generation.isCurrent(first));
  const int64_t second = generation.next();
  EXPECT_EQ(second, 2);
  EXPECT_FALSE(generation.isCurrent(first));
  EXPECT_TRUE(generation.isCurrent(second));
}

TEST(LoadGenerationDeathTest, CountingPastTheLargestTokenStops) {
  // Constructed at the largest int64_t, one more next() would overflow, so the test expects the
  // process to die.
  LoadGeneration generation{std::numeric_limits<int64_t>::max()};
  EXPECT_DEATH(generation.next(), "");
}
