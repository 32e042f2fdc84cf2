// The app model's activity: live viewers, the store refresh loop, section
// loads and the menu-bar check, on the virtual clock with recording fakes.

#include "ui/model/AppModel.h"

#include <algorithm>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include "tests/ui/AppModelFixture.h"
#include "ui/features/week/WeekModel.h"

using namespace app_model_testing;
using namespace std::chrono_literals;

namespace app_model_activity_test {

// The sample time in the fake store's status, 30 s before kStart. The fakes put it in their
// journal entries as kSampleText, e.g. "findings refresh sample " followed by that number.
constexpr int64_t kSample = kStart - 30;
const std::string kSampleText = "sample " + std::to_string(kSample);

// The lines of the model's own doing, without the live monitor's timing lines.
std::vector<std::string> modelLines(const std::vector<std::string>& lines) {
  std::vector<std::string> kept;
  for (const std::string& line : lines) {
    // rfind with position 0 can only match at the start of the line, so this is a prefix test.
    if (line.rfind("live glance", 0) != 0 && line.rfind("live first frame", 0) != 0) {
      kept.push_back(line);
    }
  }
  return kept;
}

// Counts exact matches, for checks where passes overlap and the order of entries is not fixed.
size_t countOf(const Journal& journal, const std::string& entry) {
  return static_cast<size_t>(std::count(journal.begin(), journal.end(), entry));
}

class AppModelActivityTest : public AppModelTest {
 protected:
  // Every status read answers with the kSample status unless a test sets another one first.
  AppModelActivityTest() { store->nextStatus = statusWith(kSample); }
  // Cancelling and then turning the event loop once lets a menu-bar check loop started by a test
  // see the cancellation and end.
  ~AppModelActivityTest() override {
    menuBarToken.cancel();
    turn();
  }

  // The popover shown and its first pass over.
  AppModel& withPopover() {
    // Journal and log are emptied after the first pass, so the caller sees only what comes next.
    AppModel& app = make();
    app.setPopoverVisible(true);
    turn();
    take();
    takeLog();
    return app;
  }

  void startMenuBarChecks(AppModel& app) {
    // The end callback sets menuBarChecksEnded, which shows that the loop finished after
    // cancellation.
    app.runMenuBarChecks(menuBarToken, [this] { menuBarChecksEnded = true; });
  }

  // The baseline fake's entry. It closes the first Now pass and is not read again for the same
  // sample and hour.
  const std::string baselineRead = "baseline Tuesdays at 22:00";
  CancellationToken menuBarToken;
  bool menuBarChecksEnded = false;
};

TEST_F(AppModelActivityTest, ThePopoverStartsLiveSamplingAndTheRefreshLoop) {
  AppModel& app = make();
  app.setPopoverVisible(true);
  EXPECT_EQ(modelLines(takeLog()), (std::vector<std::string>{"popover visible", "live sampling started (viewers: popover)",
                                                             "store refresh started"}));
  EXPECT_TRUE(app.live().isRunning());
  EXPECT_TRUE(app.isRefreshing());
  // The loop is a task of its own: its first pass runs from the event loop.
  EXPECT_TRUE(journal->empty());
  turn();
  // Order of the first pass: status, the forecast for kStart, the 1-hour Now history, the
  // popover's history, findings, then the baseline.
  EXPECT_EQ(take(), (Journal{"status", "forecast " + std::to_string(kStart), "now history load 1h " + kSampleText,
                             "popover history load " + kSampleText, "findings refresh " + kSampleText, baselineRead}));
  EXPECT_EQ(app.status(), statusWith(kSample));
  EXPECT_EQ(modelLines(takeLog()), std::vector<std::string>{"baseline: not enough history"});

  // The next pass comes 60 s after the end of the one before.
  clock->advance(59s);
  EXPECT_TRUE(journal->empty());
  // With answers held, the pass at 60 s stops after its status read. Releasing them 30 s later
  // lets it finish, so it ends at 90 s.
  store->answers.holding = true;
  clock->advance(1s);
  EXPECT_EQ(take(), Journal{"status"});
  clock->advance(30s);
  store->answers.releaseAll();
  EXPECT_EQ(take(), (Journal{"now history load 1h " + kSampleText, "popover history load " + kSampleText,
                             "findings refresh " + kSampleText}));
  // The next pass counts from that end: nothing at 149 s, and the status read comes at 150 s.
  clock->advance(59s);
  EXPECT_TRUE(journal->empty());
  clock->advance(1s);
  EXPECT_EQ(countOf(take(), "status"), 1u);
}

TEST_F(AppModelActivityTest, EveryPassOverSamplesEndsByWarmingTheWeeksReports) {
  // A status with no samples: that first pass warms nothing.
  store->nextStatus = statusWith(kSample, 0);
  AppModel& app = make();
  app.setWindowVisible(true);
  turn();
  EXPECT_TRUE(store->warmUps.empty());

  store->nextStatus = statusWith(kSample);
  clock->advance(60s);
  turn();
  // With samples, a pass warms exactly the Week's report periods for the current time and zone.
  // Once the window is hidden, no pass runs and nothing more is warmed.
  ASSERT_EQ(store->warmUps.size(), 1u);
  EXPECT_EQ(store->warmUps[0], WeekModel::reportPeriods(clock->now(), zone));
  app.setWindowVisible(false);
  clock->advance(60s);
  turn();
  EXPECT_EQ(store->warmUps.size(), 1u);
}

TEST_F(AppModelActivityTest, TheStoreDropsItsKeptDataOnceNothingWasVisibleForAWhile) {
  AppModel& app = withPopover();
  // Hidden and shown again within the wait: nothing dropped.
  app.setPopoverVisible(false);
  // Hiding starts the wait. Showing the window 1 s before the wait ends cancels it, so even a
  // further full wait drops nothing.
  clock->advance(AppModel::keptDataAfterHiding - 1s);
  app.setWindowVisible(true);
  clock->advance(AppModel::keptDataAfterHiding);
  turn();
  EXPECT_EQ(store->keptDataDrops, 0);

  // Hidden for the whole wait: dropped once, and not again while hidden.
  app.setWindowVisible(false);
  takeLog();
  clock->advance(AppModel::keptDataAfterHiding - 1s);
  EXPECT_EQ(store->keptDataDrops, 0);
  // The drop comes exactly when a full wait has passed since the last hiding, and it is logged
  // once.
  clock->advance(1s);
  EXPECT_EQ(store->keptDataDrops, 1);
  EXPECT_EQ(modelLines(takeLog()), std::vector<std::string>{"store kept data dropped"});
  // Staying hidden ten waits longer brings no second drop.
  clock->advance(10 * AppModel::keptDataAfterHiding);
  EXPECT_EQ(store->keptDataDrops, 1);

  // The next hiding waits afresh.
  app.setPopoverVisible(true);
  turn();
  app.setPopoverVisible(false);
  // After showing and hiding again, the wait restarts, and one full wait gives the second drop.
  clock->advance(AppModel::keptDataAfterHiding);
  EXPECT_EQ(store->keptDataDrops, 2);
}

TEST_F(AppModelActivityTest, TheWindowBesideThePopoverAddsOnePassButNoSecondLoop) {
  AppModel& app = withPopover();
  // The window joins the live viewers as "window-now" and logs only its visibility, because the
  // loop and live sampling are already running.
  app.setWindowVisible(true);
  EXPECT_EQ(modelLines(takeLog()), std::vector<std::string>{"window visible"});
  EXPECT_EQ(app.live().viewers(), (std::set<std::string>{"popover", "window-now"}));
  // The extra pass adds the window's 6-hour Now loads after the popover's loads, so findings are
  // refreshed twice within it.
  turn();
  // The same sample and hour: no forecast and no baseline read again.
  EXPECT_EQ(take(), (Journal{"status", "now history load 1h " + kSampleText, "popover history load " + kSampleText,
                             "findings refresh " + kSampleText, "now history load 6h " + kSampleText,
                             "now clear outside range", "findings refresh " + kSampleText}));
  // Still one loop: one status read a minute.
  clock->advance(60s);
  EXPECT_EQ(countOf(take(), "status"), 1u);
}

TEST_F(AppModelActivityTest, HidingBothViewsStopsTheLoopAndLiveSamplingOnce) {
  AppModel& app = withPopover();
  // Showing a popover that is already visible logs nothing and starts no pass.
  app.setPopoverVisible(true);
  turn();
  EXPECT_TRUE(takeLog().empty());
  EXPECT_TRUE(take().empty());

  app.setPopoverVisible(false);
  // Hiding the last view stops live sampling (the log line carries its duration) and then the
  // loop. Repeated hides log nothing.
  const std::vector<std::string> lines = modelLines(takeLog());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "popover hidden");
  EXPECT_EQ(lines[1].rfind("live sampling stopped after ", 0), 0u);
  EXPECT_EQ(lines[2], "store refresh stopped");
  EXPECT_FALSE(app.live().isRunning());
  EXPECT_FALSE(app.isRefreshing());
  app.setPopoverVisible(false);
  app.setWindowVisible(false);
  EXPECT_TRUE(takeLog().empty());
  clock->advance(10min);
  turn();
  EXPECT_TRUE(take().empty());
}

TEST_F(AppModelActivityTest, APassWithBothViewsHiddenDoesNothing) {
  AppModel& app = make();
  bool over = false;
  // With neither view visible, the pass calls its completion at once without any read, so no
  // status becomes known.
  app.refresh([&] { over = true; });
  EXPECT_TRUE(over);
  EXPECT_TRUE(journal->empty());
  EXPECT_FALSE(app.status());
}

TEST_F(AppModelActivityTest, APopoverClosedDuringThePassSkipsItsLoads) {
  AppModel& app = make();
  store->answers.holding = true;
  app.setPopoverVisible(true);
  turn();
  // releaseNext answers only the held status read, which lets the forecast start. The popover then
  // closes before the rest is answered.
  store->answers.releaseNext();
  EXPECT_EQ(take(), (Journal{"status", "forecast " + std::to_string(kStart)}));
  app.setPopoverVisible(false);
  // When the remaining answers arrive, the pass finds the popover hidden and issues no loads.
  store->answers.releaseAll();
  turn();
  EXPECT_TRUE(take().empty());
}

TEST_F(AppModelActivityTest, LeavingNowClearsTheSelectedMoment) {
  AppModel& app = make();
  app.setWindowVisible(true);
  turn();
  // A selected moment on the Now history. Hiding the window clears it, and the fake journals this
  // as a select-none.
  nowHistory->selected = clock->now();
  app.setWindowVisible(false);
  EXPECT_EQ(countOf(take(), "now select none with 0 live points"), 1u);
  EXPECT_FALSE(nowHistory->selected);

  // A selected range counts too, and so does a switch to another section.
  app.setWindowVisible(true);
  turn();
  // A selected range is cleared the same way when the section leaves Now.
  nowHistory->rangeSelected = true;
  take();
  app.setSection(AppSection::timeline);
  EXPECT_EQ(take(), Journal{"now select none with 0 live points"});
  EXPECT_FALSE(nowHistory->rangeSelected);
  // Nothing selected: nothing to clear.
  app.setSection(AppSection::now);
  app.setWindowVisible(false);
  EXPECT_EQ(countOf(take(), "now select none with 0 live points"), 0u);
}

TEST_F(AppModelActivityTest, ASectionChangeWithTheWindowVisibleLoadsItTwice) {
  AppModel& app = make();
  app.setWindowVisible(true);
  turn();
  take();
  takeLog();
  // sectionChanged fires only on a real change. Picking the same section again below emits nothing
  // and loads nothing.
  QSignalSpy sectionChanges(&app, &AppModel::sectionChanged);
  app.setSection(AppSection::timeline);
  EXPECT_EQ(sectionChanges.count(), 1);
  const std::vector<std::string> lines = modelLines(takeLog());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "section timeline");
  // Leaving Now stops live sampling at once, but the loads wait for the event loop.
  EXPECT_EQ(lines[1].rfind("live sampling stopped after ", 0), 0u);
  EXPECT_TRUE(journal->empty());
  // The turn runs the window's one-off pass, which reads the status and loads the timeline; the
  // section change loads the timeline again.
  turn();
  // The one-off pass loads the section, and so does the section change.
  EXPECT_EQ(take(), (Journal{"status", "timeline load " + kSampleText, "timeline load " + kSampleText}));

  app.setSection(AppSection::timeline);
  turn();
  EXPECT_EQ(sectionChanges.count(), 1);
  EXPECT_TRUE(take().empty());
  EXPECT_TRUE(takeLog().empty());

  // With the window hidden, a section change loads nothing.
  app.setWindowVisible(false);
  turn();
  take();
  takeLog();
  // With the window hidden, a section change only logs.
  app.setSection(AppSection::week);
  turn();
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(modelLines(takeLog()), std::vector<std::string>{"section week"});
}

TEST_F(AppModelActivityTest, EachSectionLoadsItsOwnData) {
  struct Case {
    AppSection section;
    Journal loads;
  };
  const std::string s = " " + kSampleText;
  const std::vector<Case> cases{
      {AppSection::now, {"now history load 6h" + s, "now clear outside range", "findings refresh" + s, baselineRead}},
      {AppSection::timeline, {"timeline load" + s}},
      {AppSection::consumers, {"report refresh" + s}},
      {AppSection::findings, {"findings refresh" + s}},
      // The findings of the Week's regressions are read beside the Week's own
      // reads, asked after them.
      {AppSection::week, {"week load" + s, "findings refresh" + s}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(std::string(toString(test.section)));
    LaunchOptions options;
    options.openSection = test.section;
    AppModel& app = make(options);
    // Reading the status first gives the loads a sample to carry; its journal entry is then thrown
    // away.
    app.refreshStatus();
    take();
    bool over = false;
    // The fakes answer at once, so the completion has already run when loadSection returns.
    app.loadSection([&] { over = true; });
    EXPECT_TRUE(over);
    EXPECT_EQ(take(), test.loads);
  }
}

TEST_F(AppModelActivityTest, EachSectionStepTakesTheStatusOfItsStart) {
  LaunchOptions options;
  options.openSection = AppSection::now;
  AppModel& app = make(options);
  // No status yet: the first step gets none.
  nowHistory->answers.holding = true;
  app.loadSection();
  store->nextStatus = statusWith(kStart);
  app.refreshStatus();
  nowHistory->answers.releaseAll();
  EXPECT_EQ(take(), (Journal{"now history load 6h none", "status", "now clear outside range",
                             "findings refresh sample " + std::to_string(kStart), baselineRead}));

  // The Week's two steps start together, with the status of their start.
  app.setSection(AppSection::week);
  take();
  // Both Week steps are held. They start together before the status changes to kStart + 60, so
  // both carry kStart, and the completion waits for the later of the two.
  week->answers.holding = true;
  findings->answers.holding = true;
  bool over = false;
  app.loadSection([&] { over = true; });
  store->nextStatus = statusWith(kStart + 60);
  app.refreshStatus();
  const std::string sample = "sample " + std::to_string(kStart);
  EXPECT_EQ(take(), (Journal{"week load " + sample, "findings refresh " + sample, "status"}));
  week->answers.releaseAll();
  // Week is released alone while findings are still held, so the section load is not over yet.
  EXPECT_FALSE(over);
  findings->answers.releaseAll();
  EXPECT_TRUE(over);
}

TEST_F(AppModelActivityTest, NowHistoryLoadsWhatIsOnScreen) {
  AppModel& app = make();
  bool over = false;
  // No view is visible, so the completion runs at once and nothing is read.
  app.loadNowHistory([&] { over = true; });
  EXPECT_TRUE(over);
  EXPECT_TRUE(journal->empty());

  // The status is read first when none is known.
  app.setPopoverVisible(true);
  // Popover only, with no status known yet: the status is read before the 1-hour history.
  app.loadNowHistory();
  EXPECT_EQ(take(), (Journal{"status", "now history load 1h " + kSampleText}));
  app.setWindowVisible(true);
  turn();
  take();
  // Window on Now beside the popover: both the 1-hour and the 6-hour histories load.
  app.loadNowHistory();
  EXPECT_EQ(take(), (Journal{"now history load 1h " + kSampleText, "now history load 6h " + kSampleText}));
  app.setPopoverVisible(false);
  app.setSection(AppSection::week);
  turn();
  take();
  // Popover hidden and window on Week: no Now history is on screen, so nothing loads.
  app.loadNowHistory();
  EXPECT_TRUE(take().empty());
}

TEST_F(AppModelActivityTest, TheMenuBarCheckRunsAtOnceAndEveryFiveMinutes) {
  AppModel& app = make();
  // The first check runs at once: status, findings, then the 1-hour history, and it logs the
  // menu-bar state.
  startMenuBarChecks(app);
  EXPECT_EQ(take(), (Journal{"status", "findings refresh " + kSampleText, "now history load 1h " + kSampleText}));
  EXPECT_EQ(app.status(), statusWith(kSample));
  EXPECT_EQ(takeLog(), std::vector<std::string>{"menu bar check: calm"});
  clock->advance(299s);
  EXPECT_TRUE(take().empty());
  clock->advance(1s);
  EXPECT_EQ(take().size(), 3u);
  EXPECT_EQ(takeLog(), std::vector<std::string>{"menu bar check: calm"});

  // A recent finding turns the logged state to "finding".
  findings->recent = {findingOf("drain-1", FindingRule::heavyDiskWrites, false)};
  clock->advance(300s);
  EXPECT_EQ(modelLines(takeLog()), std::vector<std::string>{"menu bar check: finding"});
  take();

  // A cycle waits for the findings, and the next one still comes 300 s after it.
  findings->answers.holding = true;
  // With findings held, the check stops after its findings request. Released 100 s later, it
  // finishes, and the next check is due 300 s after that finish, not after its start.
  clock->advance(300s);
  EXPECT_EQ(take(), (Journal{"status", "findings refresh " + kSampleText}));
  clock->advance(100s);
  findings->answers.releaseAll();
  EXPECT_EQ(take(), Journal{"now history load 1h " + kSampleText});
  EXPECT_EQ(modelLines(takeLog()), std::vector<std::string>{"menu bar check: finding"});
  clock->advance(299s);
  EXPECT_TRUE(take().empty());
  clock->advance(1s);
  EXPECT_EQ(take().size(), 3u);
  takeLog();

  // Cancelling ends the loop after one turn of the event loop and runs its end callback; no
  // further checks come.
  menuBarToken.cancel();
  turn();
  EXPECT_TRUE(menuBarChecksEnded);
  clock->advance(300s);
  EXPECT_TRUE(take().empty());
}

TEST_F(AppModelActivityTest, TheMenuBarCheckLeavesTheFindingsSectionToTheRefreshLoop) {
  LaunchOptions options;
  options.openSection = AppSection::findings;
  AppModel& app = make(options);
  // Window visible on Findings: 600 s pass without any menu-bar check line in the log.
  app.setWindowVisible(true);
  turn();
  startMenuBarChecks(app);
  clock->advance(600s);
  for (const std::string& line : takeLog()) {
    EXPECT_EQ(line.rfind("menu bar check", 0), std::string::npos) << line;
  }
  // On another section the check runs, but the visible window keeps the status.
  app.setSection(AppSection::consumers);
  turn();
  take();
  // Over 300 s on Consumers the check runs once: one findings refresh and one 1-hour history. Its
  // status comes from the visible window's loop, which reads it five times, once a minute.
  clock->advance(300s);
  const Journal entries = take();
  EXPECT_EQ(countOf(entries, "findings refresh " + kSampleText), 1u);
  EXPECT_EQ(countOf(entries, "now history load 1h " + kSampleText), 1u);
  // Five minutes of refresh passes, each with its status read.
  EXPECT_EQ(countOf(entries, "status"), 5u);
  EXPECT_EQ(countOf(modelLines(takeLog()), "menu bar check: calm"), 1u);
}

TEST_F(AppModelActivityTest, TheMenuBarCheckReadsByTheStatus) {
  struct Case {
    const char* name;
    DatabaseStatus status;
    Journal reads;
  };
  // A status without a summary: the check refreshes findings with "no summary" and reads no
  // history.
  DatabaseStatus noSummary = statusWith(kSample);
  noSummary.summary.reset();
  // A collector that is not running skips the findings refresh. No samples skips the 1-hour
  // history. Running with samples reads both.
  const std::vector<Case> cases{
      {"running with samples", statusWith(kSample), {"status", "findings refresh " + kSampleText,
                                                     "now history load 1h " + kSampleText}},
      {"not running", statusWith(kSample, 100, false), {"status", "now history load 1h " + kSampleText}},
      {"no samples", statusWith(kSample, 0), {"status", "findings refresh " + kSampleText}},
      {"no summary", noSummary, {"status", "findings refresh no summary"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    store->nextStatus = test.status;
    AppModel& app = make();
    // Each case gets its own token, cancelled and turned, so its loop ends before the next model
    // is made.
    CancellationToken token;
    app.runMenuBarChecks(token);
    EXPECT_EQ(take(), test.reads);
    token.cancel();
    turn();
  }
}

TEST_F(AppModelActivityTest, AnOngoingFastDrainReadsTheBatteryGauge) {
  AppModel& app = make();
  QSignalSpy telemetryChanges(&app, &AppModel::menuBarTelemetryChanged);
  // The fake gauge reading. The check reads the gauge only because one recent finding is an
  // ongoing fast drain; the disk-writes finding does not lead to a read.
  sampler->gauge = PowerTelemetry{12.5, std::nullopt, 60.0, 30.0, 150.0};
  findings->recent = {findingOf("quiet", FindingRule::heavyDiskWrites, true),
                      findingOf("drain", FindingRule::fastDrain, true)};
  startMenuBarChecks(app);
  EXPECT_EQ(sampler->gaugeReads, 1);
  // The reading becomes the menu-bar telemetry and emits menuBarTelemetryChanged once.
  EXPECT_EQ(app.menuBarTelemetry(), sampler->gauge);
  EXPECT_EQ(telemetryChanges.count(), 1);
  // The same reading again notifies nobody.
  clock->advance(300s);
  // The same reading again: the gauge is read, but no signal is sent.
  EXPECT_EQ(sampler->gaugeReads, 2);
  EXPECT_EQ(telemetryChanges.count(), 1);
  // A fast drain that ended, or none at all, reads nothing and forgets the reading.
  findings->recent = {findingOf("drain", FindingRule::fastDrain, false)};
  // With the drain ended, the gauge is not read, the telemetry is cleared, and the clearing sends
  // the second signal.
  clock->advance(300s);
  EXPECT_EQ(sampler->gaugeReads, 2);
  EXPECT_FALSE(app.menuBarTelemetry());
  EXPECT_EQ(telemetryChanges.count(), 2);
}

}  // namespace app_model_activity_test
