// What the Timeline may draw of the day timeline's data while the person
// steps through days faster than the days are read: the data of the window
// shown, or nothing.

#include <optional>

#include <gtest/gtest.h>

#include "tests/ui/DayTimelineFixture.h"
#include "ui/features/timeline/TimelinePresentation.h"

namespace day_timeline_stepping_test {

using namespace DayTimelineTesting;

constexpr int64_t kDay = 86400;

class DayTimelineSteppingTest : public DayTimelineFixture {
 protected:
  // The day drawn under the window's date now: none while the data loaded
  // is another window's.
  std::optional<Date> drawnDay() const {
    const std::optional<DayTimelineData>& data = model.data();
    if (!data || !TimelinePresentation::isOfWindow(*data, model.window(), now, TimeZone::utc())) {
      return std::nullopt;
    }
    return data->day;
  }
};

TEST_F(DayTimelineSteppingTest, AStepDrawsNoDayUntilItsOwnIsIn) {
  load();
  ASSERT_EQ(drawnDay(), at(kMidnight));

  store->holding = true;
  model.step(-1);
  EXPECT_EQ(drawnDay(), std::nullopt);
  load();
  while (store->releaseNext()) {
    EXPECT_EQ(model.day(), at(kMidnight - kDay));
    EXPECT_TRUE(drawnDay() == std::nullopt || drawnDay() == at(kMidnight - kDay));
  }
  EXPECT_EQ(drawnDay(), at(kMidnight - kDay));

  // Back to today: yesterday is not drawn under it either.
  store->holding = true;
  model.step(1);
  EXPECT_EQ(drawnDay(), std::nullopt);
  store->releaseAll();
  load();
  EXPECT_EQ(drawnDay(), at(kMidnight));
}

// Quick steps: each day's load starts before the one before it answered,
// and the last step's load may not have started when the one before it
// answers. Whatever comes in meanwhile, only the last day is ever drawn.
TEST_F(DayTimelineSteppingTest, ALateAnswerForAnEarlierDayIsNeverDrawnUnderALaterOne) {
  load();
  store->holding = true;
  for (int step = 1; step <= 4; ++step) {
    model.step(-1);
    load();
  }
  // The next step's load has not started when the earlier ones answer.
  model.step(-1);
  const Date last = at(kMidnight - 5 * kDay);
  ASSERT_EQ(model.day(), last);
  while (store->releaseNext()) {
    EXPECT_EQ(drawnDay(), std::nullopt);
  }
  EXPECT_EQ(drawnDay(), std::nullopt);
  load();
  store->releaseAll();
  EXPECT_EQ(drawnDay(), last);
}

}  // namespace day_timeline_stepping_test
