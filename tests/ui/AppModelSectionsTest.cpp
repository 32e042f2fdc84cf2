// The app model's Timeline and Week content and the models its standard
// factory makes for them.

#include <optional>
#include <string>
#include <vector>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include "tests/ui/AppModelFixture.h"
#include "tests/ui/TimelineFixtures.h"
#include "ui/features/timeline/DayTimelineModel.h"
#include "ui/foundations/text/LocalCalendar.h"
#include "ui/features/timeline/TimelineMomentPresentation.h"
#include "ui/features/timeline/TimelinePresentation.h"
#include "ui/features/timeline/TimelineWindowControls.h"
#include "ui/features/week/WeekModel.h"
#include "ui/features/week/WeekPresentation.h"

namespace app_model_sections_test {

using namespace app_model_testing;
using namespace std::chrono_literals;

// The virtual clock's start and its UTC midnight, shared by the tests below.
const Date now = LocalCalendar::dateFromWholeSeconds(kStart);
const Date midnight = LocalCalendar::startOfDay(now, TimeZone::utc());

// Today from midnight to now in five-minute points.
DayTimelineData today() {
  // Ten points 300 s apart cover midnight to 00:50. The day still runs until now and ends now, as
  // today's data does.
  DayTimelineData data;
  data.day = midnight;
  data.since = midnight;
  data.until = now;
  data.endsNow = true;
  data.report.sampleCount = 10;
  data.points = TimelineFixtures::series(midnight, 300s, std::vector<double>(10, 6.0));
  return data;
}

// Checks that the Timeline content equals the presentation of the loaded day with the default
// window's controls. A selection adds a moment card that waits for its read.
TEST_F(AppModelTest, TimelineContentJoinsTheDayTimelineWithTheWindowAndTheMoment) {
  AppModel& app = make();
  // Nothing loaded: no content, also with a selection.
  dayTimeline->selected = midnight + 10min;
  EXPECT_EQ(app.timelineContent(), std::nullopt);

  dayTimeline->selected = std::nullopt;
  dayTimeline->loaded = today();
  std::optional<TimelineScreenContent> content = app.timelineContent();
  ASSERT_TRUE(content);
  // The expected content assumes no battery tile state, which is the default PowerSources, and no
  // forecast; the controls are then swapped for the default window's.
  TimelineScreenContent expected =
      TimelinePresentation::content(today(), true, std::nullopt, PowerSources{}, now, TimeZone::utc(), std::nullopt);
  expected.controls = TimelineWindowControls::make(TimelineWindow{}, now, TimeZone::utc());
  EXPECT_EQ(*content, expected);
  EXPECT_EQ(content->moment, std::nullopt);

  // A selection shows its card, reading until its moment arrives.
  const Date selection = midnight + 12min;
  dayTimeline->selected = selection;
  ASSERT_TRUE(app.timelineContent()->moment);
  // Until the day model has read the moment, the card shows only this placeholder.
  EXPECT_EQ(app.timelineContent()->moment->placeholder, "Reading\u2026");
  const TimelinePoint point = today().points[2];
  dayTimeline->readMoment = TimelineMomentData{selection, point.start, point.end, point, UsageReport{}, std::nullopt};
  ASSERT_TRUE(app.timelineContent()->moment);
  EXPECT_NE(app.timelineContent()->moment->placeholder, "Reading\u2026");
  // Once read, the card is exactly the moment presentation of the selection over today's data.
  EXPECT_EQ(app.timelineContent()->moment,
            TimelineMomentPresentation::content(selection, today(), dayTimeline->readMoment, zone));
}

// A step shows the new day's controls at once and nothing of the day
// loaded before until the new day's own data is in; a late answer for an
// earlier day shows nothing under a later one either.
TEST_F(AppModelTest, ASteppedDayShowsNoOtherDaysContent) {
  AppModel& app = make();
  dayTimeline->loaded = today();
  ASSERT_EQ(app.timelineContent()->chartTitle, "Power today");

  // A window that ends at midnight is yesterday's. Today's loaded data no longer matches it, so
  // only the reading state with yesterday's controls is shown.
  dayTimeline->shownWindow = TimelineWindow{TimelineSpan::day, midnight};
  const TimelineWindowControls controls = TimelineWindowControls::make(dayTimeline->shownWindow, now, zone);
  EXPECT_EQ(app.timelineContent(), TimelinePresentation::reading(controls));
  // Yesterday is before today, so the controls can step forward.
  EXPECT_TRUE(app.timelineContent()->controls.canGoForward);

  DayTimelineData yesterday;
  yesterday.day = midnight - 24h;
  yesterday.since = yesterday.day;
  yesterday.until = midnight;
  yesterday.report.sampleCount = 3;
  yesterday.points = TimelineFixtures::series(yesterday.day, 300s, std::vector<double>(3, 4.0));
  // Same samples one day earlier. This stands for a late answer for a day that is not the shown
  // one.
  DayTimelineData dayBefore = yesterday;
  dayBefore.day = yesterday.day - 24h;
  dayBefore.since = dayBefore.day;
  dayBefore.until = yesterday.day;
  dayBefore.points = TimelineFixtures::series(dayBefore.day, 300s, std::vector<double>(3, 4.0));
  dayTimeline->loaded = dayBefore;
  // Data for a day other than the shown window's still yields only the reading state.
  EXPECT_EQ(app.timelineContent(), TimelinePresentation::reading(controls));

  // Only data whose day matches the shown window replaces the reading state, with titles taken
  // from the controls.
  dayTimeline->loaded = yesterday;
  std::optional<TimelineScreenContent> content = app.timelineContent();
  ASSERT_TRUE(content);
  EXPECT_FALSE(content->reading);
  EXPECT_EQ(content->dayTitle, controls.title);
  EXPECT_EQ(content->chartTitle, "Power on " + controls.title);
  EXPECT_EQ(content->controls, controls);
}

// The Timeline content is rebuilt from the day model, the live monitor's latest reading and the
// battery forecast's watts. Each of these must signal its change, and the week must not.
TEST_F(AppModelTest, TimelineContentSignalsFollowWhatItReads) {
  AppModel& app = make();
  QSignalSpy timeline(&app, &AppModel::timelineContentChanged);
  // The model installs its callback on the day model when it is made; calling it stands in for a
  // finished load.
  ASSERT_TRUE(dayTimeline->changed);
  dayTimeline->changed();
  EXPECT_EQ(timeline.count(), 1);
  emit app.live().latestChanged();
  EXPECT_EQ(timeline.count(), 2);
  emit app.batteryForecast().wattsChanged();
  EXPECT_EQ(timeline.count(), 3);
  // The week is none of its business.
  week->changed();
  EXPECT_EQ(timeline.count(), 3);
}

TEST_F(AppModelTest, ReloadTimelineLoadsWithTheCurrentStatus) {
  AppModel& app = make();
  // The day model is attached to the same defaults the app model uses.
  EXPECT_EQ(dayTimeline->attached, &defaults);
  app.reloadTimeline();
  store->nextStatus = statusWith(kStart - 30);
  app.refreshStatus();
  // Discards the status read and anything the first reload journaled, so only the second reload's
  // load is checked.
  take();
  bool over = false;
  // The callback runs by the time reload returns, since the fake load answers at once.
  app.reloadTimeline([&over] { over = true; });
  EXPECT_TRUE(over);
  // The load is given the newest sample time of the status read just before.
  EXPECT_EQ(take(), Journal{"timeline load sample " + std::to_string(kStart - 30)});
}

// The week content is the week presentation of the loaded week, joined with the findings report
// and the user's finding states. It is redrawn on week and findings changes.
TEST_F(AppModelTest, WeekContentJoinsTheWeekWithTheFindings) {
  AppModel& app = make();
  QSignalSpy signal(&app, &AppModel::weekContentChanged);
  EXPECT_EQ(app.weekContent(), std::nullopt);

  WeekData data;
  data.start = midnight;
  data.daysElapsed = 1;
  data.thisWeek = {WeekDayData{midnight, 7200.0, 60, true}};
  data.findingsThisWeek = 2;
  week->loaded = data;
  // No findings report yet: no regressions.
  ASSERT_TRUE(app.weekContent());
  // With no findings report, both extra arguments are empty, so no regressions appear.
  EXPECT_EQ(*app.weekContent(), WeekPresentation::make(data, {}, {}));

  Finding back;
  back.id = "f1";
  back.rule = FindingRule::fastDrain;
  back.title = "Battery drained fast";
  // A report with one fast-drain finding whose user state is resurfaced. The regression line names
  // whoever set that state.
  findings->lastReport = FindingsReport{};
  findings->lastReport->findings = {back};
  FindingState state;
  state.resurfaced = true;
  state.setBy = "Ann";
  findings->userStates = {{"f1", state}};
  ASSERT_EQ(app.weekContent()->regressions.size(), 1u);
  EXPECT_EQ(app.weekContent()->regressions[0].value, "Resolved by Ann");

  ASSERT_TRUE(week->changed);
  week->changed();
  EXPECT_EQ(signal.count(), 1);
  findings->changed();
  EXPECT_EQ(signal.count(), 2);
  // A live reading that leaves the battery as it was does not redraw the week.
  emit app.live().latestChanged();
  EXPECT_EQ(signal.count(), 2);
}

// Checks that the standard factory's section makers build the concrete day timeline and week
// models from a section context.
TEST_F(AppModelTest, TheStandardFactoryMakesTheTimelineAndWeekModels) {
  const AppModelFactory factory = AppModelFactory::standard();
  ASSERT_TRUE(factory.dayTimeline);
  ASSERT_TRUE(factory.week);
  const SectionModelContext context{store, AppEnvironment::fixed(now, zone), defaults, "/data/user-state.sqlite",
                                    "al", AgentDatabases{}, runner};
  // dynamic_cast yields null if the made model is of another type, so these checks pin the
  // concrete classes.
  EXPECT_NE(dynamic_cast<DayTimelineModel*>(factory.dayTimeline(context).get()), nullptr);
  EXPECT_NE(dynamic_cast<WeekModel*>(factory.week(context).get()), nullptr);
}

}  // namespace app_model_sections_test
