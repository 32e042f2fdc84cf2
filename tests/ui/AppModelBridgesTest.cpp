/*
 * Tests how the app model turns the fake store and the fake section models into notices, disabled
 * tabs, hero and energy content, and change signals. Each test builds the model with make() and
 * sets state directly on the fakes or calls the observers the model gave them. It then checks what
 * the model's content methods return. Status changes go through refreshStatus, which sees whatever
 * the fake store holds in nextStatus.
 */
#include <optional>
#include <set>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include "tests/ui/AppModelFixture.h"

namespace app_model_bridges_test {

using namespace app_model_testing;

TEST_F(AppModelTest, BridgesFollowTheDatabaseStatus) {
  AppModel& app = make();
  // The battery and today tabs read stored history, so they are the ones held disabled until a
  // usable status arrives.
  const std::set<PopoverTab> historyTabs{PopoverTab::battery, PopoverTab::today};

  // Before the first status read: no notice, the history tabs disabled.
  EXPECT_EQ(app.popoverNowContent().notice, std::nullopt);
  EXPECT_EQ(app.nowWindowContent().notice, std::nullopt);
  EXPECT_EQ(app.disabledPopoverTabs(), historyTabs);

  // Zero samples: the status is read, but the history tabs stay disabled and both surfaces share
  // one "No samples yet" notice.
  store->nextStatus = statusWith(kStart - 30, 0);
  app.refreshStatus();
  EXPECT_EQ(app.disabledPopoverTabs(), historyTabs);
  ASSERT_TRUE(app.popoverNowContent().notice.has_value());
  EXPECT_EQ(app.popoverNowContent().notice->title, "No samples yet");
  EXPECT_EQ(app.nowWindowContent().notice, app.popoverNowContent().notice);

  // With 100 samples the history tabs open, but a stopped collector still leaves a "Not recording"
  // notice.
  store->nextStatus = statusWith(kStart - 30, 100, false);
  app.refreshStatus();
  EXPECT_TRUE(app.disabledPopoverTabs().empty());
  ASSERT_TRUE(app.nowWindowContent().notice.has_value());
  EXPECT_EQ(app.nowWindowContent().notice->title, "Not recording");

  // A running collector with samples clears the notice entirely.
  store->nextStatus = statusWith(kStart - 30, 100, true);
  app.refreshStatus();
  EXPECT_EQ(app.nowWindowContent().notice, std::nullopt);
}

TEST_F(AppModelTest, TheNowSectionShowsTheWindowsChoicesAndOnlyASelectedMoment) {
  AppModel& app = make();
  const Date now = clock->now();
  NowMoment moment;
  // The moment covers the minute from 600 to 540 seconds before the virtual clock's now.
  moment.date = moment.start = now - std::chrono::seconds(600);
  moment.end = now - std::chrono::seconds(540);
  moment.source = NowMoment::Source::stored;
  // A single app drawing 4 watts, so the selected moment's energy list has exactly one row to
  // check.
  moment.wattsByApp = {{ProcessGroup("Xcode", std::nullopt, GroupOwner::user, std::nullopt), 4}};
  nowHistory->shownMoment = moment;
  nowHistory->metric = NowChartMetric::gpu;
  // The window's metric and range are set apart from the popover's defaults (one hour, power), so
  // the two heroes can be told apart.
  nowHistory->window = NowRange::sixHours;

  // A moment left over without a selection is ignored.
  const NowWindowContent unselected = app.nowWindowContent();
  EXPECT_EQ(unselected.energy.title, "Using energy");
  EXPECT_EQ(unselected.hero.metric, NowChartMetric::gpu);
  EXPECT_EQ(unselected.hero.startLabel, "6 h ago");
  // The popover keeps its own range and plots power.
  EXPECT_EQ(app.popoverNowContent().hero.metric, NowChartMetric::power);
  EXPECT_EQ(app.popoverNowContent().hero.startLabel, "1 h ago");

  // Selecting the moment's own date makes the window show it: its energy title changes and its
  // first row is the stored app.
  nowHistory->selected = moment.date;
  EXPECT_NE(app.nowWindowContent().energy.title, "Using energy");
  EXPECT_EQ(app.nowWindowContent().energy.rows.at(0).name, "Xcode");
  // The popover never shows a moment.
  EXPECT_EQ(app.popoverNowContent().energy.title, "Using energy now");
}

TEST_F(AppModelTest, ContentSignalsFollowWhatTheyRead) {
  AppModel& app = make();
  QSignalSpy popover(&app, &AppModel::popoverContentChanged);
  QSignalSpy window(&app, &AppModel::nowWindowContentChanged);

  // The now history keeps the two callbacks the model registered; calling one stands in for a
  // change in that section.
  ASSERT_TRUE(nowHistory->windowChanged);
  nowHistory->windowChanged();
  EXPECT_EQ(window.count(), 1);
  EXPECT_EQ(popover.count(), 0);
  nowHistory->popoverChanged();
  EXPECT_EQ(popover.count(), 1);

  ASSERT_TRUE(popoverHistory->changed);
  popoverHistory->changed();
  EXPECT_EQ(popover.count(), 2);
  ASSERT_FALSE(findings->observers.empty());
  // A findings change reaches both surfaces, raising each count by one.
  findings->changed();
  EXPECT_EQ(popover.count(), 3);
  EXPECT_EQ(window.count(), 2);

  // An equal status tells nobody; a new one both.
  store->nextStatus = statusWith(kStart - 30);
  // Two reads of the same status: only the first changes anything, so each count rises by exactly
  // one.
  app.refreshStatus();
  app.refreshStatus();
  EXPECT_EQ(popover.count(), 4);
  EXPECT_EQ(window.count(), 3);
}

TEST_F(AppModelTest, PopoverHistoryContentAndItsRefresh) {
  AppModel& app = make();
  // No data yet: the placeholder of the asked tab.
  EXPECT_EQ(app.popoverHistoryContent(PopoverTab::battery).placeholder, "Reading the history\u2026");
  // The now tab has no history data of its own in the fake, yet it still gets a hero with its own
  // label.
  EXPECT_EQ(app.popoverHistoryContent(PopoverTab::now).hero.label, "Average today");

  PopoverHistoryData data;
  data.tab = PopoverTab::battery;
  // Once battery data exists, the placeholder changes from the reading message to one saying there
  // was no battery time.
  data.since = clock->now() - std::chrono::seconds(3600);
  data.until = clock->now();
  popoverHistory->battery = data;
  EXPECT_EQ(app.popoverHistoryContent(PopoverTab::battery).placeholder, "No time on battery in the last day.");

  store->nextStatus = statusWith(kStart - 30);
  app.refreshStatus();
  // Empties the journal so that only the refresh's own calls remain to be checked.
  take();
  bool done = false;
  // The fake isn't holding, so it answers the load at once and done is already set on the next
  // line.
  app.refreshPopoverHistory([&] { done = true; });
  EXPECT_TRUE(done);
  // The load carries the status last read; describe turns kStart - 30 into "sample 1699999970".
  EXPECT_EQ(take(), (Journal{"popover history load " + describe(statusWith(kStart - 30))}));
}

}  // namespace app_model_bridges_test
