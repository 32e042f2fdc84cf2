#pragma once

// The day timeline model at noon of a Friday in UTC, on a scripted store
// whose every bucket was recorded plugged in, with the debug log captured.

#include <cstdint>
#include <memory>

#include <gtest/gtest.h>

#include "tests/ui/DatabaseStatuses.h"
#include "tests/ui/LogCapture.h"
#include "tests/ui/ScriptedStore.h"
#include "tests/ui/TimelineFixtures.h"
#include "ui/features/timeline/DayTimelineModel.h"
#include "ui/foundations/text/LocalCalendar.h"

namespace DayTimelineTesting {

// Friday 13 November 2026, UTC: midnight, 11:00 and noon.
constexpr int64_t kMidnight = 1794528000;
constexpr int64_t kEleven = 1794567600;
constexpr int64_t kNoon = 1794571200;

inline Date at(int64_t seconds) { return LocalCalendar::dateFromWholeSeconds(seconds); }

}  // namespace DayTimelineTesting

class DayTimelineFixture : public testing::Test {
 protected:
  DayTimelineFixture() {
    // Every bucket of every read recorded, plugged in.
    store->timelines = [](int64_t since, int64_t until, int64_t bucket) {
      return ScriptedTimelines::recorded(since, until, bucket, {});
    };
  }

  // Loads with the status of this newest sample: to the end unless the
  // store holds its answers.
  void load(int64_t lastSampleAt = DayTimelineTesting::kNoon - 30) {
    const int before = finished;
    model.load(statusWithNewest(lastSampleAt), [this] { ++finished; });
    EXPECT_TRUE(finished == before + 1 || store->holding);
  }
  void loadMoment() {
    const int before = finished;
    model.loadMoment([this] { ++finished; });
    EXPECT_TRUE(finished == before + 1 || store->holding);
  }

  // The loads that ended.
  int finished = 0;

  LogCapture log;
  Date now = TimelineFixtures::noon;
  std::shared_ptr<ScriptedStore> store = std::make_shared<ScriptedStore>();
  DayTimelineModel model{store, AppEnvironment([this] { return now; }, TimeZone::utc())};
};

