// How a day window chooses between the whole day and the time since the Mac
// was unplugged, and what it reads for each.

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ui/DayTimelineFixture.h"

namespace day_timeline_day_load_test {

using namespace std::chrono_literals;
using namespace DayTimelineTesting;
using ScriptedTimelines::Stretch;

class DayTimelineDayLoadTest : public DayTimelineFixture {
 protected:
  // The recording holds these stretches on battery; `edit` may change the
  // timeline read in buckets of `editedBucket` seconds.
  void record(std::vector<Stretch> battery, int64_t editedBucket = 0, std::function<void(Timeline&)> edit = {}) {
    store->timelines = [=](int64_t since, int64_t until, int64_t bucket) {
      Timeline timeline = ScriptedTimelines::recorded(since, until, bucket, battery);
      if (edit && bucket == editedBucket) {
        edit(timeline);
      }
      return timeline;
    };
  }

  // The window of yesterday, ending at this midnight.
  void showYesterday() { model.step(-1); }

  static std::string read(const char* what, int64_t since, int64_t until, const std::string& tail) {
    return std::string(what) + " " + std::to_string(since) + " " + std::to_string(until) + " " + tail;
  }

  // The reads of a day start together where they can: what matters is
  // whether a question was asked, not where.
  static bool asks(const std::vector<std::string>& asked, const std::string& question) {
    return std::find(asked.begin(), asked.end(), question) != asked.end();
  }
};

constexpr int64_t kYesterday = kMidnight - 86400;
constexpr int64_t kHour = 3600;

// Shortens the last bucket on battery by a second.
void shortenLastOnBattery(Timeline& timeline) {
  for (auto bucket = timeline.buckets.rbegin(); bucket != timeline.buckets.rend(); ++bucket) {
    if (bucket->onBatteryFraction > 0.5) {
      bucket->end = *bucket->end - 1;
      return;
    }
  }
}

TEST_F(DayTimelineDayLoadTest, ADayWithoutTimeOnBatteryShowsTheWholeDay) {
  for (const std::optional<TimelineScope> chosen : {std::optional<TimelineScope>(), std::optional(TimelineScope::sinceUnplugged)}) {
    model.setChosenScope(chosen);
    store->takeAsked();
    load();
    EXPECT_EQ(store->takeAsked(), (std::vector<std::string>{read("timeline", kMidnight, kNoon, "300 UTC"),
                                                            read("report", kMidnight, kNoon, "50"),
                                                            read("findings", kMidnight, kNoon, "UTC")}));
    ASSERT_TRUE(model.data());
    EXPECT_EQ(model.data()->scope, TimelineScope::wholeDay);
    EXPECT_EQ(model.data()->session, std::nullopt);
    EXPECT_EQ(model.data()->since, TimelineFixtures::midnight);
    EXPECT_EQ(model.data()->until, TimelineFixtures::noon);
    EXPECT_EQ(model.data()->points.size(), 144u);
    EXPECT_EQ(model.data()->day, TimelineFixtures::midnight);
    EXPECT_EQ(model.data()->span, TimelineSpan::day);
    EXPECT_TRUE(model.data()->endsNow);
  }
}

TEST_F(DayTimelineDayLoadTest, AFinishedSessionCountsFromTenMinutes) {
  struct Case {
    const char* name;
    bool shortened;
    std::optional<TimelineScope> chosen;
    TimelineScope shown;
    bool hasSession;
  };
  const std::vector<Case> cases{
      {"599 s", true, std::nullopt, TimelineScope::wholeDay, false},
      {"599 s, since unplugged chosen", true, TimelineScope::sinceUnplugged, TimelineScope::wholeDay, false},
      {"600 s", false, std::nullopt, TimelineScope::wholeDay, true},
      {"600 s, since unplugged chosen", false, TimelineScope::sinceUnplugged, TimelineScope::sinceUnplugged, true},
  };
  const int64_t start = kYesterday + 10 * kHour;
  for (const Case& c : cases) {
    // The minute read shows where the stretch really ends.
    record({{start, start + 600}}, 60, c.shortened ? shortenLastOnBattery : std::function<void(Timeline&)>());
    model.showLatest();
    showYesterday();
    model.setChosenScope(c.chosen);
    store->takeAsked();
    load();
    const std::vector<std::string> asked = store->takeAsked();
    ASSERT_EQ(asked.size(), 4u) << c.name;
    // A session under 20 minutes is read again in minutes, 5 minutes each side.
    EXPECT_TRUE(asks(asked, read("timeline", start - 300, start + 900, "60 UTC"))) << c.name;
    ASSERT_TRUE(model.data()) << c.name;
    EXPECT_EQ(model.data()->scope, c.shown) << c.name;
    EXPECT_EQ(model.data()->session.has_value(), c.hasSession) << c.name;
    if (c.shown == TimelineScope::sinceUnplugged) {
      EXPECT_TRUE(asks(asked, read("report", start, start + 600, "50")));
      EXPECT_EQ(model.data()->since, at(start));
      EXPECT_EQ(model.data()->until, at(start + 600));
      // The minutes that start inside the session.
      EXPECT_EQ(model.data()->points.size(), 10u);
      EXPECT_EQ(model.data()->points.front().start, at(start));
    } else {
      EXPECT_TRUE(asks(asked, read("report", kYesterday, kMidnight, "50"))) << c.name;
      EXPECT_EQ(model.data()->points.size(), 288u) << c.name;
    }
    if (c.hasSession) {
      EXPECT_EQ(model.data()->session, (BatterySession{at(start), at(start + 600), false})) << c.name;
    }
  }
}

TEST_F(DayTimelineDayLoadTest, ASessionUnderTwentyMinutesIsReadAgainInMinutes) {
  struct Case {
    int64_t daySessionSeconds;
    bool readsMinutes;
  };
  // In the day's five-minute points the stretch lasts 1200 s, or 1199 s
  // when its last point is cut short by a second.
  for (const Case& c : {Case{1199, true}, Case{1200, false}}) {
    const int64_t start = kMidnight + 9 * kHour;
    // In minutes the stretch starts a minute later than the day shows.
    record({{start + 60, start + 1200}}, 300,
           c.daySessionSeconds == 1199 ? shortenLastOnBattery : std::function<void(Timeline&)>());
    model.forgetAutomaticScope();
    model.setChosenScope(TimelineScope::wholeDay);
    model.setChosenScope(std::nullopt);
    store->takeAsked();
    load();
    const std::vector<std::string> asked = store->takeAsked();
    ASSERT_TRUE(model.data());
    // The whole day is shown in its five-minute points either way.
    EXPECT_EQ(model.data()->scope, TimelineScope::wholeDay);
    EXPECT_EQ(model.data()->points.size(), 144u);
    EXPECT_EQ(model.data()->points[1].end - model.data()->points[1].start, 300s);
    if (c.readsMinutes) {
      ASSERT_EQ(asked.size(), 4u);
      EXPECT_TRUE(asks(asked, read("timeline", start - 300, start + 1199 + 300, "60 UTC")));
      // The session is the one the minutes show.
      EXPECT_EQ(model.data()->session, (BatterySession{at(start + 60), at(start + 1200), false}));
    } else {
      EXPECT_EQ(asked.size(), 3u);
      EXPECT_EQ(model.data()->session, (BatterySession{at(start), at(start + 1200), false}));
    }
  }
}

TEST_F(DayTimelineDayLoadTest, TodayOnBatteryShowsTheTimeSinceUnpluggedAndKeepsThatChoice) {
  const int64_t unplugged = kMidnight + 9 * kHour;
  record({{unplugged, kNoon}});
  load(kNoon - 30);
  EXPECT_EQ(log.messages(), std::vector<std::string>{"timeline: reading 1794528000.0, automatic new"});
  EXPECT_EQ(store->takeAsked(), (std::vector<std::string>{read("timeline", kMidnight, kNoon, "300 UTC"),
                                                          // The margin after the session stops at now.
                                                          read("timeline", unplugged - 300, kNoon, "60 UTC"),
                                                          read("report", unplugged, kNoon, "50"),
                                                          read("findings", unplugged, kNoon, "UTC")}));
  ASSERT_TRUE(model.data());
  EXPECT_EQ(model.data()->scope, TimelineScope::sinceUnplugged);
  EXPECT_EQ(model.data()->since, at(unplugged));
  EXPECT_EQ(model.data()->until, TimelineFixtures::noon);
  EXPECT_EQ(model.data()->session, (BatterySession{at(unplugged), TimelineFixtures::noon, true}));
  EXPECT_EQ(model.data()->points.size(), 180u);
  EXPECT_EQ(model.automatic(),
            (DayTimelineModel::AutomaticScope{TimelineFixtures::midnight, TimelineScope::sinceUnplugged}));

  // Plugged in at 12:30; an hour later the next sample reloads the same day,
  // which keeps showing the finished session.
  const int64_t plugged = kNoon + 1800;
  record({{unplugged, plugged}});
  now = TimelineFixtures::noon + 1h;
  log.clear();
  load(kNoon + kHour - 30);
  EXPECT_EQ(log.messages(), std::vector<std::string>{"timeline: reading 1794528000.0, automatic sinceUnplugged"});
  EXPECT_EQ(model.data()->scope, TimelineScope::sinceUnplugged);
  EXPECT_EQ(model.data()->since, at(unplugged));
  EXPECT_EQ(model.data()->until, at(plugged));
  EXPECT_EQ(model.data()->session, (BatterySession{at(unplugged), at(plugged), false}));

  // Forgetting the choice lets the day decide afresh: the whole day now.
  model.forgetAutomaticScope();
  load(kNoon + kHour - 30);
  EXPECT_EQ(model.data()->scope, TimelineScope::wholeDay);
  EXPECT_EQ(model.automatic(),
            (DayTimelineModel::AutomaticScope{TimelineFixtures::midnight, TimelineScope::wholeDay}));
}

TEST_F(DayTimelineDayLoadTest, AChoiceRememberedForAnotherDayIsNotUsed) {
  record({{kMidnight + 9 * kHour, kNoon}, {kYesterday + 9 * kHour, kYesterday + 12 * kHour}});
  load();
  ASSERT_EQ(model.automatic()->scope, TimelineScope::sinceUnplugged);
  showYesterday();
  log.clear();
  load();
  EXPECT_EQ(log.messages(), std::vector<std::string>{"timeline: reading 1794441600.0, automatic new"});
  EXPECT_EQ(model.data()->scope, TimelineScope::wholeDay);
  EXPECT_EQ(model.automatic(), (DayTimelineModel::AutomaticScope{at(kYesterday), TimelineScope::wholeDay}));
}

TEST_F(DayTimelineDayLoadTest, APastDayHasNoOngoingSession) {
  // On battery through the end of yesterday, and on into today.
  const int64_t start = kYesterday + 23 * kHour;
  record({{start, kNoon}});
  showYesterday();
  load();
  ASSERT_TRUE(model.data());
  EXPECT_EQ(model.data()->scope, TimelineScope::wholeDay);
  EXPECT_EQ(model.data()->session, (BatterySession{at(start), at(kMidnight), false}));
  EXPECT_FALSE(model.data()->endsNow);

  // Chosen, it shows the session up to its end, in minutes.
  model.setChosenScope(TimelineScope::sinceUnplugged);
  store->takeAsked();
  load();
  const std::vector<std::string> asked = store->takeAsked();
  ASSERT_EQ(asked.size(), 4u);
  // The margins stop at the day's ends.
  EXPECT_EQ(asked[1], read("timeline", start - 300, kMidnight, "60 UTC"));
  EXPECT_EQ(asked[2], read("report", start, kMidnight, "50"));
  EXPECT_EQ(model.data()->scope, TimelineScope::sinceUnplugged);
  EXPECT_EQ(model.data()->points.size(), 60u);
}

TEST_F(DayTimelineDayLoadTest, TheSessionReadStaysWithinTheDay) {
  // Unplugged a minute after midnight.
  record({{kMidnight + 60, kNoon}});
  store->takeAsked();
  load();
  const std::vector<std::string> asked = store->takeAsked();
  // The day's timeline, the session's, and the session's report and
  // findings: the day's first load reads nothing for the whole day that it
  // does not show.
  ASSERT_EQ(asked.size(), 4u);
  EXPECT_TRUE(asks(asked, read("timeline", kMidnight, kNoon, "60 UTC")));
  EXPECT_EQ(model.data()->since, at(kMidnight + 60));
}

TEST_F(DayTimelineDayLoadTest, ALoadAtMidnightReadsItsFirstSecond) {
  now = TimelineFixtures::midnight;
  store->takeAsked();
  load(kMidnight - 30);
  EXPECT_EQ(store->takeAsked(), (std::vector<std::string>{read("timeline", kMidnight, kMidnight + 1, "300 UTC"),
                                                          read("report", kMidnight, kMidnight + 1, "50"),
                                                          read("findings", kMidnight, kMidnight + 1, "UTC")}));
  EXPECT_EQ(model.error(), std::nullopt);
  ASSERT_TRUE(model.data());
  EXPECT_EQ(model.data()->since, TimelineFixtures::midnight);
  EXPECT_EQ(model.data()->until, TimelineFixtures::midnight);
}

TEST_F(DayTimelineDayLoadTest, AnyFailingReadFailsTheLoadAndRemembersNothing) {
  record({{kMidnight + 9 * kHour, kNoon}});
  const auto busyMinutes = [](int64_t since, int64_t until, int64_t bucket) -> ReadResult<Timeline> {
    if (bucket == 60) {
      return ScriptedStore::busy<Timeline>();
    }
    return ScriptedTimelines::recorded(since, until, bucket, {{kMidnight + 9 * kHour, kNoon}});
  };
  store->timelines = busyMinutes;
  load();
  EXPECT_TRUE(model.error());
  EXPECT_EQ(model.data(), std::nullopt);
  EXPECT_EQ(model.automatic(), std::nullopt);
  EXPECT_EQ(model.loadedKey(), std::nullopt);

  record({{kMidnight + 9 * kHour, kNoon}});
  store->findingsRuns = [](int64_t, int64_t) { return ScriptedStore::busy<FindingsReport>(); };
  load();
  EXPECT_TRUE(model.error());
  EXPECT_EQ(model.automatic(), std::nullopt);
}

}  // namespace day_timeline_day_load_test
