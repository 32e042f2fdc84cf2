/*
 * Checks that ObservedValue calls its callback on set only when the written value differs from the
 * stored one, and on every edit whether or not the edit changed anything.
 */
#include "ui/foundations/environment/ObservedValue.h"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

TEST(ObservedValueTest, NotifiesOnlyWhenTheStoredValueReallyChanges) {
  int notifications = 0;
  ObservedValue<std::optional<double>> value([&] { ++notifications; });

  struct Step {
    std::optional<double> written;
    bool changes;
  };
  // The first step writes nullopt and expects no change, which shows that a value built with only
  // a callback starts absent.
  const std::vector<Step> steps{
      {std::nullopt, false},  // both absent: equal
      {1.5, true},
      {1.5, false},
      {std::nullopt, true},
      {0.0, true},
  };
  // Running count of notifications, raised by one for each step that changes the value.
  int expected = 0;
  for (const auto& step : steps) {
    EXPECT_EQ(value.set(step.written), step.changes);
    expected += step.changes ? 1 : 0;
    EXPECT_EQ(notifications, expected);
    EXPECT_EQ(value.get(), step.written);
  }
}

TEST(ObservedValueTest, EditsAlwaysNotify) {
  int notifications = 0;
  // The second argument is the starting value, so the vector begins as {1}.
  ObservedValue<std::vector<int>> history([&] { ++notifications; }, {1});
  history.edit([](std::vector<int>& values) { values.push_back(2); });
  // This edit leaves the vector untouched and still notifies, so edit does not compare the value
  // before and after.
  history.edit([](std::vector<int>&) {});
  EXPECT_EQ(notifications, 2);
  EXPECT_EQ(history.get(), (std::vector<int>{1, 2}));
}
