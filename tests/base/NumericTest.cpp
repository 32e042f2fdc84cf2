/*
 * Checks the Numeric helpers at the edges of their types: sums and products that stop at the
 * type's bounds, counter differences that never go negative, and doubles clamped or rounded into
 * integers, with NaN giving zero. Each expected value is worked out by hand, mostly at or just
 * past a bound.
 */
#include "base/Numeric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace numeric_test {

constexpr uint64_t kU64Max = std::numeric_limits<uint64_t>::max();
constexpr int64_t kI64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kI64Min = std::numeric_limits<int64_t>::min();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(NumericTest, SumsSaturateInsteadOfWrapping) {
  EXPECT_EQ(Numeric::saturatingAdd(uint64_t{1}, uint64_t{2}), 3u);
  EXPECT_EQ(Numeric::saturatingAdd(kU64Max - 1, uint64_t{5}), kU64Max);
  EXPECT_EQ(Numeric::saturatingAdd(kI64Max, int64_t{1}), kI64Max);
  EXPECT_EQ(Numeric::saturatingAdd(kI64Min, int64_t{-1}), kI64Min);
  // 2^40 times 2^40 is 2^80, far past 2^64 - 1, so the product stops at the maximum instead of
  // keeping the low 64 bits, which would be 0.
  EXPECT_EQ(Numeric::saturatingMultiply(uint64_t{1} << 40, uint64_t{1} << 40), kU64Max);
}

TEST(NumericTest, CounterThatWentBackwardsCountsZero) {
  EXPECT_EQ(Numeric::counterDelta(10, 25), 15u);
  EXPECT_EQ(Numeric::counterDelta(25, 10), 0u);
  EXPECT_EQ(Numeric::counterDelta(0, kU64Max), kU64Max);
}

TEST(NumericTest, StoredCountStopsAtSignedMaximum) {
  EXPECT_EQ(Numeric::storedCount(42), 42);
  EXPECT_EQ(Numeric::storedCount(static_cast<uint64_t>(kI64Max)), kI64Max);
  EXPECT_EQ(Numeric::storedCount(kU64Max), kI64Max);
}

TEST(NumericTest, DoublesClampBeforeConversion) {
  struct Case {
    double value;
    int64_t asInt64;
    uint64_t asUInt64;
    int32_t asInt32;
  };
  // 9.3e18 lies between INT64_MAX (about 9.22e18) and UINT64_MAX (about 1.84e19), so only the
  // signed results clamp; 2^63 is exactly one past INT64_MAX yet fits uint64_t; -1.9 truncates
  // toward zero to -1 and clamps to 0 unsigned.
  const Case cases[] = {
      {0.0, 0, 0, 0},
      {1.9, 1, 1, 1},
      {-1.9, -1, 0, -1},
      {kNaN, 0, 0, 0},
      {kInf, kI64Max, kU64Max, std::numeric_limits<int32_t>::max()},
      {-kInf, kI64Min, 0, std::numeric_limits<int32_t>::min()},
      {9.3e18, kI64Max, 9300000000000000000u, std::numeric_limits<int32_t>::max()},
      {1.9e19, kI64Max, kU64Max, std::numeric_limits<int32_t>::max()},
      {std::ldexp(1.0, 63), kI64Max, uint64_t{1} << 63, std::numeric_limits<int32_t>::max()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(Numeric::clampToInt64(c.value), c.asInt64);
    EXPECT_EQ(Numeric::clampToUInt64(c.value), c.asUInt64);
    EXPECT_EQ(Numeric::clampToInt32(c.value), c.asInt32);
  }
}

TEST(NumericTest, RoundingIsHalfAwayFromZero) {
  // Ties go away from zero on both sides, so 2.5 gives 3, not 2.
  EXPECT_EQ(Numeric::roundToInt64(2.5), 3);
  EXPECT_EQ(Numeric::roundToInt64(-2.5), -3);
  EXPECT_EQ(Numeric::roundToInt64(2.49), 2);
  EXPECT_EQ(Numeric::roundToInt64(kNaN), 0);
  EXPECT_EQ(Numeric::roundToInt64(kInf), kI64Max);
  EXPECT_EQ(Numeric::finiteOrZero(kNaN), 0.0);
  EXPECT_EQ(Numeric::finiteOrZero(-kInf), 0.0);
  EXPECT_EQ(Numeric::finiteOrZero(1.5), 1.5);
}



TEST(NumericTest, FloorDivisionRoundsTowardNegativeInfinity) {
  struct Case {
    int64_t a, b, quotient, remainder;
  };
  // Flooring: -7 / 3 is -2.33, floored to -3, and the remainder -7 - (-3 * 3) = 2 takes the
  // divisor's sign; -1 against 86400 lands in the day before, at 86399.
  const Case cases[] = {{7, 3, 2, 1},    {-7, 3, -3, 2}, {7, -3, -3, -2}, {-7, -3, 2, -1},
                        {-6, 3, -2, 0},  {0, 5, 0, 0},   {-1, 86400, -1, 86399}};
  for (const Case& c : cases) {
    EXPECT_EQ(Numeric::floorDiv(c.a, c.b), c.quotient) << c.a << " / " << c.b;
    EXPECT_EQ(Numeric::floorMod(c.a, c.b), c.remainder) << c.a << " % " << c.b;
  }
  EXPECT_EQ(Numeric::saturatingSubtract(kI64Min, int64_t{1}), kI64Min);
  EXPECT_EQ(Numeric::saturatingSubtract(kI64Max, int64_t{-1}), kI64Max);
  EXPECT_EQ(Numeric::saturatingMultiply(kI64Max, int64_t{-2}), kI64Min);
  EXPECT_EQ(Numeric::saturatingMultiply(kI64Min, int64_t{-1}), kI64Max);
  EXPECT_EQ(Numeric::saturatingMultiply(int64_t{-4}, int64_t{5}), -20);
}

}  // namespace numeric_test
