#include "base/ExactSum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace exact_sum_test {

constexpr double inf = std::numeric_limits<double>::infinity();

double sumOf(const std::vector<double>& values) {
  ExactSum sum;
  for (const double value : values) {
    sum.add(value);
  }
  return sum.value();
}

// The exact sum of values that are whole multiples of 2^-60 below 2^50,
// held as an integer count of 2^-60 and rounded once to the nearest double.
double exactReference(const std::vector<double>& values) {
  __int128 units = 0;
  for (const double value : values) {
    units += static_cast<__int128>(std::ldexp(value, 60));
  }
  return std::ldexp(static_cast<double>(units), -60);
}

// Sums whose rounding in the order given is wrong by a unit or more, and
// ties that the partials below the tie break.
TEST(ExactSumTest, TheNearestDoubleToTheExactSum) {
  struct Case {
    std::vector<double> values;
    double expected;
  };
  const double tiny = std::ldexp(1.0, -53);
  const std::vector<Case> cases = {
      {{}, 0.0},
      {{0.1, 0.2, 0.3}, 0.6},
      {std::vector<double>(10, 0.1), 1.0},
      {{1e100, 1.0, -1e100}, 1.0},
      {{1e16, 1.0, 1e-16, -1e16}, 1.0},
      // 1 + 2^-53 lies halfway: ties go to the even neighbour, 1...
      {{1.0, tiny}, 1.0},
      // ...unless something below pushes it over the half.
      {{1.0, tiny, std::ldexp(1.0, -106)}, 1.0 + 2 * tiny},
      {{1.0, tiny, -std::ldexp(1.0, -106)}, 1.0},
      {{-1.0, -tiny, -std::ldexp(1.0, -106)}, -1.0 - 2 * tiny},
      {{121005.5, 0.1, -0.1}, 121005.5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sumOf(c.values), c.expected) << c.values.size();
  }
}

// Random mixes of large and small, positive and negative values: the same
// bits in any order and however they are split into sums joined later, and
// those of the exact sum rounded once, where naive summation drifts.
TEST(ExactSumTest, NoOrderOrSplitChangesTheBits) {
  std::mt19937_64 random(140);
  std::uniform_int_distribution<int> exponent(-8, 40);
  std::uniform_real_distribution<double> mantissa(1.0, 2.0);
  size_t naiveDiffered = 0;
  for (int round = 0; round < 200; ++round) {
    std::vector<double> values;
    const size_t count = 1 + random() % 300;
    for (size_t index = 0; index < count; ++index) {
      double value = std::ldexp(mantissa(random), exponent(random));
      // Every double at or above 2^-8 is a whole multiple of 2^-60.
      values.push_back(random() % 3 == 0 ? -value : value);
    }
    const double expected = exactReference(values);
    EXPECT_EQ(sumOf(values), expected) << round;
    double naive = 0;
    for (const double value : values) {
      naive += value;
    }
    naiveDiffered += naive != expected ? 1 : 0;
    for (int shuffle = 0; shuffle < 3; ++shuffle) {
      std::shuffle(values.begin(), values.end(), random);
      // Split into parts summed apart and joined in a shuffled order.
      const size_t parts = 1 + random() % 8;
      std::vector<ExactSum> sums(parts);
      for (size_t index = 0; index < values.size(); ++index) {
        sums[index * parts / values.size()].add(values[index]);
      }
      std::shuffle(sums.begin(), sums.end(), random);
      ExactSum joined;
      for (const ExactSum& part : sums) {
        joined.add(part);
      }
      EXPECT_EQ(joined.value(), expected) << round << " " << parts;
    }
  }
  // The cases tested were ones where the order matters.
  EXPECT_GT(naiveDiffered, 50u);
}

TEST(ExactSumTest, NonFiniteValuesAndOverflow) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double largest = std::numeric_limits<double>::max();
  EXPECT_EQ(sumOf({1.0, inf, 2.0}), inf);
  EXPECT_EQ(sumOf({-inf, 1.0}), -inf);
  EXPECT_TRUE(std::isnan(sumOf({inf, 1.0, -inf})));
  EXPECT_TRUE(std::isnan(sumOf({1.0, nan})));
  EXPECT_EQ(sumOf({largest, largest}), inf);
  EXPECT_EQ(sumOf({largest, -largest, largest}), largest);
  ExactSum withInfinity;
  withInfinity.add(inf);
  ExactSum joined;
  joined.add(3.0);
  joined.add(withInfinity);
  EXPECT_EQ(joined.value(), inf);
}

}  // namespace exact_sum_test
