// What the app model knows of the machine's battery and power meter before
// any live reading: from the machine at start, the history and the last
// launch, as the Timeline's tiles and titles show it and the next launch
// remembers it.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ui/AppModelFixture.h"
#include "tests/ui/DatabaseStatuses.h"
#include "ui/foundations/services/UserDefaults.h"
#include "ui/foundations/text/LocalCalendar.h"
#include "ui/foundations/text/MeasureTexts.h"

namespace app_model_power_test {

using namespace app_model_testing;

// The day before the virtual clock's, without samples.
DayTimelineData emptyPastDay() {
  DayTimelineData data;
  // Integer division truncates the start time to a whole multiple of 86400 s, which is midnight
  // UTC, and one more day is subtracted. For example, 90000 / 86400 * 86400 = 86400, and
  // subtracting 86400 gives 0.
  data.day = LocalCalendar::dateFromWholeSeconds(kStart / 86400 * 86400 - 86400);
  data.since = data.day;
  data.until = data.day + std::chrono::hours(24);
  data.span = TimelineSpan::day;
  data.scope = TimelineScope::wholeDay;
  data.endsNow = false;
  return data;
}

// True when any tile carries the given id; an empty tile list yields false.
bool hasTile(const TimelineScreenContent& content, const std::string& id) {
  return std::any_of(content.tiles.begin(), content.tiles.end(),
                     [&id](const StatTileContent& tile) { return tile.id == id; });
}

// PowerSources is written as {battery, meter}, as the remembered values are stored field by field
// below.
constexpr PowerSources none{false, false};
constexpr PowerSources both{true, true};
// The table pairs this value with no sources. It pairs {true, true, true} with both sources and
// {true, false, true} with a meter but no battery.
constexpr RecordedPower nothingRecorded{true, false, false};

// Each case gives what the machine reports at start, what the history holds and what the last
// launch stored. It then checks the decided power sources three ways: through the live monitor,
// through the Timeline's battery tile and chart titles, and through the defaults written for the
// next launch.
TEST_F(AppModelTest, TheMachineTheHistoryAndTheLastLaunchDecideTilesAndTitlesBeforeAnyLiveReading) {
  struct Case {
    const char* name;
    // What /sys shows at start; none: not read.
    std::optional<PowerSources> machine;
    // What the history holds; none: not asked yet (no status).
    std::optional<RecordedPower> history;
    // What the last launch kept.
    std::optional<PowerSources> remembered;
    // What the model must settle on. The same pair is expected in the defaults afterwards.
    PowerSources decided;
  };
  // The last case shows that with nothing known from any side, the model assumes both a battery
  // and a meter. The case before it shows a battery seen on the machine outweighing a remembered
  // "without".
  const std::vector<Case> cases{
      {"the machine says none, the history not asked yet", none, std::nullopt, std::nullopt, none},
      {"the machine says none, the history has none", none, nothingRecorded, std::nullopt, none},
      {"the machine says none, the history has battery readings", none, RecordedPower{true, true, true}, std::nullopt,
       both},
      {"the machine says none, the history has power readings only", none, RecordedPower{true, false, true},
       std::nullopt, PowerSources{false, true}},
      {"remembered from the last launch, nothing else said yet", std::nullopt, std::nullopt, none, none},
      {"remembered, and the history has none", std::nullopt, nothingRecorded, none, none},
      {"remembered without, but the machine has a battery now", both, nothingRecorded, none, both},
      {"nothing known at all", std::nullopt, std::nullopt, std::nullopt, both},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the previous case's model so that make() builds one that reads this case's defaults
    // and store from scratch.
    model.reset();
    // Both keys are cleared first so that values written by an earlier case never count as
    // remembered here.
    defaults.remove(AppModel::hasBatteryKey);
    defaults.remove(AppModel::measuresPowerKey);
    if (c.remembered) {
      defaults.setBool(AppModel::hasBatteryKey, c.remembered->battery);
      defaults.setBool(AppModel::measuresPowerKey, c.remembered->meter);
    }
    // Without a history the store still needs some value, but no status is refreshed for such a
    // case, so it is never read.
    store->recorded = c.history.value_or(RecordedPower{});
    store->recordedPowerReads = 0;
    // Captures c by reference, which holds because make() runs the hook within this iteration.
    // Without a machine value the factory keeps its own machinePower.
    changeFactory = [&c](AppModelFactory& factory) {
      if (c.machine) {
        factory.machinePower = [machine = *c.machine] { return machine; };
      }
    };
    AppModel& app = make();
    if (c.history) {
      store->nextStatus = *statusWithNewest(kStart - 30);
      // Two status refreshes before the answer lands still ask the history only once.
      app.refreshStatus();
      app.refreshStatus();
      // Runs the queued work so the history's answer reaches the model before the checks.
      turn();
      EXPECT_EQ(store->recordedPowerReads, 1) << "asked once";
    }
    // No live frame has been applied, so every decision below comes from the start, the history or
    // the defaults.
    EXPECT_EQ(app.live().latest(), std::nullopt);
    EXPECT_EQ(app.live().powerSources(), c.decided);

    // Loads the past day and points the shown window at that same day. Otherwise the content would
    // show a reading placeholder instead of tiles and titles.
    dayTimeline->loaded = emptyPastDay();
    // The window of that day, for which its data was loaded.
    dayTimeline->shownWindow = TimelineWindow{TimelineSpan::day, emptyPastDay().until};
    const std::optional<TimelineScreenContent> content = app.timelineContent();
    ASSERT_TRUE(content);
    EXPECT_EQ(hasTile(*content, "battery"), c.decided.battery);
    // The day is not today, so the titles read "... on <day>". The meter decides whether the chart
    // is titled CPU or Power.
    EXPECT_EQ(content->chartTitle.starts_with("CPU on "), !c.decided.meter) << content->chartTitle;
    EXPECT_EQ(content->chartTitle.starts_with("Power on "), c.decided.meter) << content->chartTitle;
    if (!c.decided.meter) {
      EXPECT_EQ(content->chartSubtitle, std::string(MeasureTexts::cpuShown));
    } else {
      // The day has no samples: with a battery or without, nothing tells
      // where the power came from.
      EXPECT_EQ(content->chartSubtitle, std::nullopt);
    }
    // What the next launch starts from.
    EXPECT_EQ(defaults.boolValue(AppModel::hasBatteryKey), c.decided.battery);
    // The decision is written back even when it only confirms what was remembered.
    EXPECT_EQ(defaults.boolValue(AppModel::measuresPowerKey), c.decided.meter);
  }
}

// The machine reports no sources and the store's first history read fails. The failed answer
// leaves the sources as the machine said, and the next status asks the history again.
TEST_F(AppModelTest, AFailedReadOfTheHistoryIsAskedAgainAtTheNextStatus) {
  changeFactory = [](AppModelFactory& factory) { factory.machinePower = [] { return none; }; };
  store->recorded = RecordedPower{true, true, true};
  // Makes exactly one history read fail; the second read answers with the readings set above.
  store->recordedPowerFailures = 1;
  AppModel& app = make();
  store->nextStatus = *statusWithNewest(kStart - 30);
  app.refreshStatus();
  turn();
  EXPECT_EQ(store->recordedPowerReads, 1);
  EXPECT_EQ(app.live().powerSources(), none);

  // A newer status triggers the retry. This time the battery and power readings switch the sources
  // to both.
  store->nextStatus = *statusWithNewest(kStart - 20);
  app.refreshStatus();
  turn();
  EXPECT_EQ(store->recordedPowerReads, 2);
  EXPECT_EQ(app.live().powerSources(), both);
  // Once the history has answered, further statuses never read it again, so the count stays at
  // two.
  store->nextStatus = *statusWithNewest(kStart - 10);
  app.refreshStatus();
  turn();
  EXPECT_EQ(store->recordedPowerReads, 2) << "an answer is not asked for again";
}

// A live frame that carries a battery state overrides the machine's start reading of no sources
// and is stored for the next launch.
TEST_F(AppModelTest, ALiveReadingSpeaksForTheMachineAndIsRemembered) {
  changeFactory = [](AppModelFactory& factory) { factory.machinePower = [] { return none; }; };
  AppModel& app = make();
  ASSERT_EQ(app.live().powerSources(), none);
  LiveFrame laptop;
  laptop.date = LocalCalendar::dateFromWholeSeconds(kStart);
  laptop.battery = BatteryState{80, false, true, 0};
  app.live().apply(laptop);
  EXPECT_EQ(app.live().powerSources(), both);
  EXPECT_EQ(defaults.boolValue(AppModel::hasBatteryKey), true);
  EXPECT_EQ(defaults.boolValue(AppModel::measuresPowerKey), true);
}

}  // namespace app_model_power_test
