/*
 * Checks PowerScale::maximum, the top of a power chart's scale, against a table of values, an
 * optional reference and a floor.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "ui/foundations/content/PowerScale.h"

namespace power_scale_test {

// In the NaN rows, a NaN taken as the first largest value holds against every later number and
// leaves the floor, unless a reference is given. A NaN after a number is passed over.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

struct ScaleCase {
  const char* name;
  std::vector<double> values;
  std::optional<double> reference;
  double floor;
  double top;
};

// As the rows expect, the largest value or reference is scaled by 1.15 and rounded up to a
// multiple of 5, or of 25 once past 50. 10 gives 11.5 and a top of 15, and 40 gives 46 and a top
// of 50. 43.47 gives 49.99 and stays at 50, but 43.48 gives just over 50 and so rounds to 75. A
// higher floor always wins.
TEST(PowerScaleTest, RoundsAboveTheLargestValueOrReferenceAndKeepsTheFloor) {
  const std::vector<ScaleCase> cases{
      {"no values, floor 5", {}, std::nullopt, 5, 5},
      {"no values, floor 1", {}, std::nullopt, 1, 1},
      {"10 gives 11.5", {10}, std::nullopt, 5, 15},
      {"40 gives 46", {40}, std::nullopt, 5, 50},
      {"43.47 stays under 50", {43.47}, std::nullopt, 5, 50},
      {"43.48 passes 50: step 25", {43.48}, std::nullopt, 5, 75},
      {"120", {120}, std::nullopt, 5, 150},
      {"200", {200}, std::nullopt, 5, 250},
      {"largest of several", {3, 200, 7}, std::nullopt, 5, 250},
      {"the rounded top beats a smaller floor", {0.5}, std::nullopt, 1, 5},
      {"a higher floor wins", {10}, std::nullopt, 20, 20},
      {"the reference lifts the top", {4}, 10.0, 5, 15},
      {"a value above the reference", {40}, 10.0, 5, 50},
      {"all negative with a negative reference", {-3}, -2.0, 5, 5},
      {"nothing above zero without a reference", {-3, 0}, std::nullopt, 1, 1},
      {"a first NaN is never replaced", {nan, 10}, std::nullopt, 5, 5},
      {"a later NaN is skipped", {10, nan}, std::nullopt, 5, 15},
      {"a first NaN gives way to the reference", {nan, 40}, 10.0, 5, 15},
  };
  for (const ScaleCase& c : cases) {
    EXPECT_EQ(PowerScale::maximum(c.values, c.reference, c.floor), c.top) << c.name;
  }
}

}  // namespace power_scale_test
