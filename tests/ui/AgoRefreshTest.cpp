#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/reader/Format.h"
#include "ui/foundations/text/AgoRefresh.h"

namespace ago_refresh_test {

constexpr int64_t moment = 1794571200;

// The wait is exact: the text holds until one second before it ends and
// reads differently when it ends, in every step of the relative time.
TEST(AgoRefreshTest, TheWaitEndsExactlyWhenTheRelativeTimeReadsDifferently) {
  const std::vector<int64_t> elapsedCases{-5,    -1,    0,     9,      10,     59,     60,       3599,
                                          3600,  3629,  3630,  3660,   86339,  86369,  86370,    88199,
                                          88200, 90000, 864000, 864000 + 1799, 864000 + 1800};
  for (const int64_t elapsed : elapsedCases) {
    const int64_t now = moment + elapsed;
    const int64_t wait = AgoRefresh::secondsUntilChange(moment, now);
    ASSERT_GE(wait, 1) << elapsed;
    const std::string shown = Format::ago(moment, now);
    EXPECT_EQ(Format::ago(moment, now + wait - 1), shown) << elapsed << " waiting " << wait;
    EXPECT_NE(Format::ago(moment, now + wait), shown) << elapsed << " waiting " << wait;
  }
}

TEST(AgoRefreshTest, TheNextChangeIsTheFirstOfTheTimesShown) {
  const int64_t now = moment + 7200;
  // Two hours ago changes at the turn of a minute (30 s on), ten seconds ago
  // at the next second.
  EXPECT_EQ(AgoRefresh::nextChange({moment, std::nullopt}, now), now + 30);
  EXPECT_EQ(AgoRefresh::nextChange({moment, now - 10}, now), now + 1);
  EXPECT_EQ(AgoRefresh::nextChange({std::nullopt, std::nullopt}, now), std::nullopt);
  EXPECT_EQ(AgoRefresh::nextChange({}, now), std::nullopt);
}

}  // namespace ago_refresh_test
