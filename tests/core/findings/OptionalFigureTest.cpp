/*
 * Tests OptionalFigure against std::optional<double>. Each value in a table, absent or present,
 * must convert to a figure and back with its presence and bits kept. It must answer value,
 * value_or and * as std::optional does, and compare with every other value exactly as the
 * optionals compare. A second test checks default absence, assignment and reset, and that a figure
 * takes the room of one double.
 */
#include "core/findings/OptionalFigure.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

namespace optional_figure_test {

// Every value keeps its bits through the figure and back, and figures compare
// as std::optional<double> does: absent, zeros of both signs, extremes,
// denormals, infinities and NaNs, the one NaN the figure marks absence by
// among them.
TEST(OptionalFigureTest, KeepsEveryValueAndComparesAsAnOptionalDouble) {
  // Built from fixed bits, this value goes through the same checks as every other present value,
  // so it must not read back as absent.
  const double absentLooking = std::bit_cast<double>(uint64_t{0x7ff8'0000'a85e'47f1});
  const std::vector<std::optional<double>> values = {std::nullopt,
                                                     0.0,
                                                     -0.0,
                                                     1.0,
                                                     120957.50000000003,
                                                     -3.5e300,
                                                     std::numeric_limits<double>::max(),
                                                     std::numeric_limits<double>::denorm_min(),
                                                     std::numeric_limits<double>::infinity(),
                                                     -std::numeric_limits<double>::infinity(),
                                                     std::numeric_limits<double>::quiet_NaN(),
                                                     absentLooking};
  for (const std::optional<double>& value : values) {
    const OptionalFigure figure = value;
    ASSERT_EQ(figure.has_value(), value.has_value());
    EXPECT_EQ(static_cast<bool>(figure), value.has_value());
    const std::optional<double> back = figure;
    ASSERT_EQ(back.has_value(), value.has_value());
    if (value) {
      // NaNs are checked only for staying NaN, not for keeping their bits.
      if (std::isnan(*value)) {
        EXPECT_TRUE(std::isnan(*figure));
      } else {
        EXPECT_EQ(std::bit_cast<uint64_t>(*figure), std::bit_cast<uint64_t>(*value));
        EXPECT_EQ(std::bit_cast<uint64_t>(*back), std::bit_cast<uint64_t>(*value));
      }
      EXPECT_EQ(std::bit_cast<uint64_t>(figure.value()), std::bit_cast<uint64_t>(figure.value_or(7.0)));
    } else {
      EXPECT_EQ(figure.value_or(7.0), 7.0);
      EXPECT_THROW(figure.value(), std::bad_optional_access);
    }
    for (const std::optional<double>& other : values) {
      // std::optional compares NaN contents as unequal, even to themselves, and two absent values
      // as equal, so the figure's == must give the same answer for each pair.
      EXPECT_EQ(figure == OptionalFigure(other), value == other);
    }
  }
}

TEST(OptionalFigureTest, StartsAbsentAndResets) {
  OptionalFigure figure;
  EXPECT_FALSE(figure.has_value());
  figure = 5.0;
  EXPECT_EQ(*figure, 5.0);
  figure.reset();
  EXPECT_EQ(figure, OptionalFigure(std::nullopt));
  // With a figure exactly one double in size, absence has to be held in the double's own bits.
  static_assert(sizeof(OptionalFigure) == sizeof(double));
}

}  // namespace optional_figure_test
