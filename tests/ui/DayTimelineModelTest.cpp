/*
 * Tests the day timeline model against a scripted store. Each test drives load, loadMoment, step,
 * changeSpan and setChosenScope on the fixture's model, then checks the reads the store was asked
 * for, the log, and the model's data, key, error and moment. The store writes each read it is
 * asked for as a line of text. takeAsked hands back the reads asked so far and leaves the list
 * empty. With holding set, reads wait until releaseNext or releaseAll answers them, so tests can
 * order answers against new loads and selections. The clock is the fixture's now, which a test may
 * move between loads.
 */
#include "ui/features/timeline/DayTimelineModel.h"

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"
#include "tests/ui/DatabaseStatuses.h"
#include "tests/ui/DayTimelineFixture.h"
#include "core/storage/StoreError.h"
#include "ui/foundations/text/LocalCalendar.h"
#include "ui/foundations/services/StoreMessages.h"
#include "ui/foundations/services/UserDefaults.h"

namespace day_timeline_model_test {

using namespace TimelineFixtures;
using namespace DayTimelineTesting;
using testing_support::TempDir;

// A findings run of a period that found nothing.
FindingsReport reportOf(int64_t since, int64_t until) {
  // Only the period is set and every other field keeps its default, so findings never differ
  // between the loads a test compares.
  FindingsReport report;
  report.since = since;
  report.until = until;
  return report;
}

// The app's user defaults file in a temporary XDG_CONFIG_HOME.
class ConfigHome {
 public:
  // Keeps any existing value before overwriting it so the destructor can put it back; the last
  // argument 1 makes setenv replace a value already set.
  ConfigHome() {
    if (const char* saved = std::getenv("XDG_CONFIG_HOME")) {
      saved_ = saved;
    }
    setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
  }
  // The body runs before the members are destroyed, so the temporary directory still exists while
  // the variable is switched back.
  ~ConfigHome() {
    if (saved_) {
      setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
  }
  // Copying is deleted so that no second destructor restores the variable again.
  ConfigHome(const ConfigHome&) = delete;
  ConfigHome& operator=(const ConfigHome&) = delete;

 private:
  TempDir dir_;
  // Empty when the variable was unset at construction; this decides between setenv and unsetenv on
  // destruction.
  std::optional<std::string> saved_;
};

// Adds nothing to the fixture; each TEST_F gets a fresh store, log, clock and model.
class DayTimelineModelTest : public DayTimelineFixture {};

TEST_F(DayTimelineModelTest, WaitsForSamples) {
  // Three statuses with no sample to show: no status at all, a status whose three trailing
  // optional fields are empty, and statusWithNewest with no newest time. Each must end at once
  // through the callback, ask the store nothing and log one waiting line, so three lines in all.
  const std::vector<std::optional<DatabaseStatus>> statuses{
      std::nullopt, DatabaseStatus{"/data/q.sqlite", true, true, std::nullopt, std::nullopt, std::nullopt},
      statusWithNewest(std::nullopt, 0)};
  for (const std::optional<DatabaseStatus>& status : statuses) {
    bool over = false;
    model.load(status, [&over] { over = true; });
    EXPECT_TRUE(over);
  }
  EXPECT_TRUE(store->asked.empty());
  EXPECT_EQ(log.messages(), std::vector<std::string>(3, "timeline: waiting for samples"));
  EXPECT_EQ(model.data(), std::nullopt);
  EXPECT_EQ(model.loadedKey(), std::nullopt);
}

// The key joins span, window and scope with bars. An unpinned window writes latest, the day's
// midnight and the newest sample, so a new sample changes the key and reads again.
TEST_F(DayTimelineModelTest, LoadsTheDayOnceForEachNewSampleDayWindowAndScope) {
  load(kNoon - 30);
  const std::string day = std::to_string(kMidnight) + " " + std::to_string(kNoon);
  EXPECT_EQ(store->takeAsked(), (std::vector<std::string>{"timeline " + day + " 300 UTC", "report " + day + " 50",
                                                          "findings " + day + " UTC"}));
  EXPECT_EQ(model.loadedKey(), "1d|latest 1794528000.0 " + std::to_string(kNoon - 30) + "|automatic");
  ASSERT_TRUE(model.data());
  // The day is read from midnight to noon in buckets of 300 seconds: 43200 / 300 gives 144 points.
  EXPECT_EQ(model.data()->points.size(), 144u);
  EXPECT_FALSE(model.isLoading());

  // The same day, sample, window and scope: nothing is read.
  load(kNoon - 30);
  EXPECT_TRUE(store->takeAsked().empty());
  // A new sample reads again.
  load(kNoon);
  EXPECT_EQ(store->takeAsked().size(), 3u);

  // Pinning the window (a day back) clears the key; a pinned window no
  // longer follows new samples.
  model.step(-1);
  EXPECT_EQ(model.loadedKey(), std::nullopt);
  load(kNoon);
  EXPECT_EQ(store->takeAsked().size(), 3u);
  EXPECT_EQ(model.loadedKey(), "1d|1794528000.0|automatic");
  load(kNoon + 60);
  EXPECT_TRUE(store->takeAsked().empty());

  // A span change and a chosen scope clear the key; the same scope again
  // changes nothing.
  model.changeSpan(TimelineSpan::sixHours);
  EXPECT_EQ(model.loadedKey(), std::nullopt);
  load(kNoon + 60);
  EXPECT_EQ(store->takeAsked().size(), 3u);
  model.setChosenScope(TimelineScope::wholeDay);
  EXPECT_EQ(model.loadedKey(), std::nullopt);
  load(kNoon + 60);
  EXPECT_EQ(store->takeAsked().size(), 3u);
  // Choosing the scope already chosen leaves the key in place, so only a real change of span or
  // scope forces a read.
  model.setChosenScope(TimelineScope::wholeDay);
  load(kNoon + 60);
  EXPECT_TRUE(store->takeAsked().empty());
}

TEST_F(DayTimelineModelTest, LoadKeys) {
  // loadKey is static. It writes the span label, then either latest with the day and sample or the
  // pinned window's time, then the chosen scope or automatic. A pinned window ignores the day and
  // the sample, here 5.
  EXPECT_EQ(DayTimelineModel::loadKey(TimelineWindow{TimelineSpan::day, std::nullopt}, std::nullopt, midnight, 0),
            "1d|latest 1794528000.0 0|automatic");
  EXPECT_EQ(DayTimelineModel::loadKey(TimelineWindow{TimelineSpan::sixHours, at(kEleven)},
                                      TimelineScope::sinceUnplugged, midnight, 5),
            "6h|1794567600.0|sinceUnplugged");
}

// For spans shorter than a day the read runs from until minus the span to until. Here until is now
// for the latest window, and the pinned time (11:00 after one step back from noon) otherwise.
// Buckets are 60 seconds for one and six hours and 120 for twelve, so 21600 / 60 and 43200 / 120
// both give 360 points, and the hour gives 60.
TEST_F(DayTimelineModelTest, HourSpansReadTheStretchEndingAtTheWindowsEnd) {
  struct Case {
    TimelineSpan span;
    int steps;
    int64_t since;
    int64_t until;
    int64_t bucket;
    std::string line;
  };
  const std::vector<Case> cases{
      {TimelineSpan::sixHours, 0, kNoon - 21600, kNoon, 60, "timeline: reading 6h to now"},
      {TimelineSpan::hour, -1, kEleven - 3600, kEleven, 60, "timeline: reading 1h to 1794567600.0"},
      {TimelineSpan::twelveHours, 0, kNoon - 43200, kNoon, 120, "timeline: reading 12h to now"},
  };
  for (const Case& c : cases) {
    model.changeSpan(c.span);
    // Going back to the latest window before stepping makes each case start from noon, whatever
    // the last case left pinned.
    model.showLatest();
    model.step(c.steps);
    // Drops the reads and log lines of the set-up calls, so only this load's are compared.
    store->takeAsked();
    log.clear();
    load();
    const std::string period = std::to_string(c.since) + " " + std::to_string(c.until);
    EXPECT_EQ(store->takeAsked(),
              (std::vector<std::string>{"timeline " + period + " " + std::to_string(c.bucket) + " UTC",
                                        "report " + period + " 50", "findings " + period + " UTC"}))
        << c.line;
    EXPECT_EQ(log.messages(), std::vector<std::string>{c.line});
    ASSERT_TRUE(model.data());
    EXPECT_EQ(model.data()->span, c.span);
    // With no chosen scope and a day recorded plugged in throughout, the automatic load shows the
    // whole day.
    EXPECT_EQ(model.data()->scope, TimelineScope::wholeDay);
    EXPECT_EQ(model.data()->since, at(c.since));
    EXPECT_EQ(model.data()->until, at(c.until));
    EXPECT_EQ(model.data()->day, midnight);
    EXPECT_EQ(model.data()->session, std::nullopt);
    // endsNow holds only for the unstepped window.
    EXPECT_EQ(model.data()->endsNow, c.steps == 0);
    EXPECT_EQ(model.data()->points.size(), static_cast<size_t>((c.until - c.since) / c.bucket));
  }
}

TEST_F(DayTimelineModelTest, AWindowChangeDropsTheSelectionAndRemembersANewSpan) {
  // Built before the defaults, so standardPath resolves inside the temporary directory and the
  // span written is read back from there.
  const ConfigHome home;
  UserDefaults defaults(UserDefaults::standardPath());
  model.attachDefaults(defaults);
  load();
  model.setSelection(noon - 1h);
  loadMoment();
  ASSERT_TRUE(model.moment());

  // A day step keeps the span and writes nothing.
  model.step(-1);
  EXPECT_EQ(model.selection(), std::nullopt);
  EXPECT_EQ(model.moment(), std::nullopt);
  EXPECT_FALSE(defaults.contains(DayTimelineModel::spanKey));

  model.setSelection(noon - 1h);
  model.changeSpan(TimelineSpan::sixHours);
  EXPECT_EQ(model.selection(), std::nullopt);
  // The span changes while the window keeps the midnight the step pinned.
  EXPECT_EQ(model.window(), (TimelineWindow{TimelineSpan::sixHours, midnight}));
  // On disk, where the next launch reads it.
  EXPECT_EQ(UserDefaults(UserDefaults::standardPath()).stringValue("timelineSpan"), "6h");
  EXPECT_EQ(model.span(), TimelineSpan::sixHours);

  // The next model starts at the stored span; attaching adopts it too.
  DayTimelineModel restored(store, AppEnvironment::fixed(noon, TimeZone::utc()), &defaults);
  EXPECT_EQ(restored.window(), (TimelineWindow{TimelineSpan::sixHours, std::nullopt}));
  DayTimelineModel attached(store, AppEnvironment::fixed(noon, TimeZone::utc()));
  attached.attachDefaults(defaults);
  EXPECT_EQ(attached.window(), (TimelineWindow{TimelineSpan::sixHours, std::nullopt}));
}

TEST_F(DayTimelineModelTest, AStoredTextThatIsNoSpanGivesTheDay) {
  const ConfigHome home;
  UserDefaults defaults(UserDefaults::standardPath());
  // Text that names no span; restoring falls back to the day span.
  defaults.setString("timelineSpan", "2h");
  DayTimelineModel restored(store, AppEnvironment::fixed(noon, TimeZone::utc()), &defaults);
  EXPECT_EQ(restored.window(), (TimelineWindow{TimelineSpan::day, std::nullopt}));

  // Attaching leaves a window the user moved alone.
  model.step(-1);
  model.attachDefaults(defaults);
  // The moved window keeps the day span and its pinned midnight, and attaching does not overwrite
  // the stored text.
  EXPECT_EQ(model.window(), (TimelineWindow{TimelineSpan::day, midnight}));
  EXPECT_EQ(defaults.stringValue("timelineSpan"), "2h");
}

TEST_F(DayTimelineModelTest, AFailedLoadKeepsTheDataAndIsRetried) {
  load(kNoon - 60);
  const std::optional<DayTimelineData> loaded = model.data();
  const std::optional<std::string> key = model.loadedKey();
  ASSERT_TRUE(loaded);

  // Only the report read fails; the timeline and findings reads still answer.
  store->reports = [](int64_t, int64_t) { return ScriptedStore::busy<UsageReport>(); };
  log.clear();
  load(kNoon);
  // The expected text is what StoreMessages makes of the busy error; the model stores it as its
  // error and logs it.
  const std::string text = StoreMessages::message(ScriptedStore::busy<UsageReport>().error());
  EXPECT_EQ(model.data(), loaded);
  EXPECT_EQ(model.error(), text);
  EXPECT_EQ(model.loadedKey(), key);
  EXPECT_FALSE(model.isLoading());
  // A day span's reading line gives the day's midnight, whether the scope is automatic, and the
  // scope shown; the second line carries the error.
  EXPECT_EQ(log.messages(), (std::vector<std::string>{"timeline: reading 1794528000.0, automatic wholeDay",
                                                      "timeline: " + text}));
  // While the database reports a newest sample, the model's error becomes the notice.
  EXPECT_EQ(model.notice(statusWithNewest(kNoon), true),
            (StateMessage{"Cannot read the timeline", text, "exclamationmark.triangle", std::nullopt}));
  // The database's own notice comes first.
  EXPECT_EQ(model.notice(std::nullopt, true)->title, "Reading the database\u2026");

  // The same status loads again, and a success clears the error.
  store->reports = [](int64_t since, int64_t until) { return ScriptedStore::reportOf(since, until, 7); };
  store->takeAsked();
  // The key was not updated on failure, so the identical status is not skipped and all three reads
  // run again.
  load(kNoon);
  EXPECT_EQ(store->takeAsked().size(), 3u);
  EXPECT_EQ(model.error(), std::nullopt);
  EXPECT_EQ(model.notice(statusWithNewest(kNoon), true), std::nullopt);
  EXPECT_EQ(model.data()->report.sampleCount, 7);
}

// A day known to show whole and an hour span ask their timeline, report and
// findings at once; the data is applied only when all three are in.
TEST_F(DayTimelineModelTest, TheThreeReadsOfAWindowStartTogether) {
  // Choosing wholeDay makes the day's scope known in advance, so the day takes the same path as
  // the six-hour span.
  model.setChosenScope(TimelineScope::wholeDay);
  for (const TimelineSpan span : {TimelineSpan::day, TimelineSpan::sixHours}) {
    SCOPED_TRACE(toString(span));
    model.changeSpan(span);
    store->takeAsked();
    store->holding = true;
    load();
    const int64_t since = span == TimelineSpan::day ? kMidnight : kNoon - 21600;
    const std::string period = std::to_string(since) + " " + std::to_string(kNoon);
    EXPECT_EQ(store->takeAsked(),
              (std::vector<std::string>{"timeline " + period + (span == TimelineSpan::day ? " 300 UTC" : " 60 UTC"),
                                        "report " + period + " 50", "findings " + period + " UTC"}));
    EXPECT_EQ(store->heldCount(), 3u);
    // After two of the three answers the load still runs, and any data shown is still of another
    // span: nothing is applied piecemeal.
    store->releaseNext();
    store->releaseNext();
    EXPECT_TRUE(model.isLoading());
    EXPECT_TRUE(!model.data() || model.data()->span != span);
    store->releaseAll();
    EXPECT_FALSE(model.isLoading());
    ASSERT_TRUE(model.data());
    EXPECT_EQ(model.data()->span, span);
    EXPECT_EQ(model.data()->report.since, since);
    // Once the last answer is in, nothing more is asked, since a chosen scope needs no session
    // read.
    EXPECT_TRUE(store->takeAsked().empty());
  }
}

// A day's first automatic load reads its timeline first: it tells whether
// the day shows a session, whose report and findings are read instead of the
// whole day's. Then both are read at once.
TEST_F(DayTimelineModelTest, ADaysFirstAutomaticLoadReadsItsReportAndFindingsOnceItsTimelineIsIn) {
  store->takeAsked();
  store->holding = true;
  load();
  const std::string period = std::to_string(kMidnight) + " " + std::to_string(kNoon);
  // While the timeline is held, it is the only read asked.
  EXPECT_EQ(store->takeAsked(), (std::vector<std::string>{"timeline " + period + " 300 UTC"}));
  store->releaseNext();
  // Once the timeline answers, report and findings are asked for midnight to noon, because the
  // plugged-in timeline shows no session.
  EXPECT_EQ(store->takeAsked(), (std::vector<std::string>{"report " + period + " 50", "findings " + period + " UTC"}));
  EXPECT_EQ(store->heldCount(), 2u);
  store->releaseAll();
  EXPECT_FALSE(model.isLoading());
  ASSERT_TRUE(model.data());
  EXPECT_EQ(model.data()->report.since, kMidnight);
}

// Whichever read fails, the load ends with the error of the first failing
// one in the order timeline, report, findings, and keeps the data shown.
TEST_F(DayTimelineModelTest, AFailureOfOneOfTheThreeReadsEndsTheLoad) {
  // SQLite result codes 5 and 11 with their messages. The assertion below makes sure the two give
  // different texts, so the test can tell which failure was kept.
  const auto locked = [] { return StoreError::sqlite(5, "database is locked"); };
  const auto corrupt = [] { return StoreError::sqlite(11, "database disk image is malformed"); };
  struct Case {
    const char* name;
    bool timelineFails;
    bool reportFails;
    bool findingsFails;
  };
  ASSERT_NE(StoreMessages::message(std::make_exception_ptr(locked())),
            StoreMessages::message(std::make_exception_ptr(corrupt())));
  for (const Case& c : {Case{"timeline", true, false, false}, Case{"report", false, true, false},
                        Case{"findings", false, false, true}, Case{"report and findings", false, true, true},
                        Case{"timeline and findings", true, false, true}, Case{"all three", true, true, true}}) {
    SCOPED_TRACE(c.name);
    for (const TimelineSpan span : {TimelineSpan::day, TimelineSpan::hour}) {
      SCOPED_TRACE(toString(span));
      DayTimelineModel fresh(store, AppEnvironment([this] { return now; }, TimeZone::utc()));
      fresh.changeSpan(span);
      store->timelines = [](int64_t since, int64_t until, int64_t bucket) {
        return ScriptedTimelines::recorded(since, until, bucket, {});
      };
      store->reports = [](int64_t since, int64_t until) { return ScriptedStore::reportOf(since, until); };
      store->findingsRuns = [](int64_t since, int64_t until) { return reportOf(since, until); };
      // A successful first load gives data that the failing load must keep.
      fresh.load(statusWithNewest(kNoon - 60));
      const std::optional<DayTimelineData> shown = fresh.data();
      ASSERT_TRUE(shown);

      // The first failure in order gives the locked database, a later one
      // the corrupt file.
      bool failed = false;
      // Gives locked to the first failing read in timeline, report, findings order and corrupt to
      // any after it. For "report and findings", report gets locked and findings corrupt, so the
      // expected error is always locked's message.
      const auto failure = [&failed, &locked, &corrupt](bool fails) -> std::exception_ptr {
        if (!fails) {
          return nullptr;
        }
        const std::exception_ptr error = std::make_exception_ptr(failed ? corrupt() : locked());
        failed = true;
        return error;
      };
      const std::exception_ptr timelineError = failure(c.timelineFails);
      const std::exception_ptr reportError = failure(c.reportFails);
      const std::exception_ptr findingsError = failure(c.findingsFails);
      store->timelines = [timelineError](int64_t since, int64_t until, int64_t bucket) -> ReadResult<Timeline> {
        if (timelineError) {
          return ReadResult<Timeline>::failure(timelineError);
        }
        return ScriptedTimelines::recorded(since, until, bucket, {});
      };
      store->reports = [reportError](int64_t since, int64_t until) -> ReadResult<UsageReport> {
        if (reportError) {
          return ReadResult<UsageReport>::failure(reportError);
        }
        return ScriptedStore::reportOf(since, until, 9);
      };
      store->findingsRuns = [findingsError](int64_t since, int64_t until) -> ReadResult<FindingsReport> {
        if (findingsError) {
          return ReadResult<FindingsReport>::failure(findingsError);
        }
        return reportOf(since, until);
      };
      // Every read answers, including those after the first failure, so a later failure gets the
      // chance to replace the first and must not.
      store->holding = true;
      int ended = 0;
      fresh.load(statusWithNewest(kNoon), [&ended] { ++ended; });
      store->releaseAll();
      // The completion runs once, even when two or three reads fail.
      EXPECT_EQ(ended, 1);
      EXPECT_FALSE(fresh.isLoading());
      EXPECT_EQ(fresh.data(), shown);
      EXPECT_EQ(fresh.error(), StoreMessages::message(std::make_exception_ptr(locked())));
    }
  }
}

TEST_F(DayTimelineModelTest, ALoadKeepsOnlyASelectionInsideItsPeriod) {
  // An hour span at noon covers 11:00 to noon. The first selection, at 11:10, gets its moment; the
  // one at 11:40 then replaces it.
  model.changeSpan(TimelineSpan::hour);
  load(kNoon);
  model.setSelection(at(kNoon - 50 * 60));
  loadMoment();
  model.setSelection(at(kNoon - 20 * 60));
  loadMoment();
  ASSERT_TRUE(model.moment());
  const std::optional<TimelineMomentData> moment = model.moment();

  // Half an hour later the latest hour starts at 11:30: a selection at
  // 11:40 stays with its moment.
  now = noon + 30min;
  // At 12:30 the latest hour runs from 11:30 to 12:30, which still holds 11:40.
  load(kNoon + 1800);
  EXPECT_EQ(model.selection(), at(kNoon - 20 * 60));
  EXPECT_EQ(model.moment(), moment);

  // One at 11:10 is cleared with its moment.
  model.setSelection(at(kNoon - 50 * 60));
  // At 12:31 the hour starts at 11:31, after 11:10.
  now = noon + 31min;
  load(kNoon + 1860);
  EXPECT_EQ(model.selection(), std::nullopt);
  EXPECT_EQ(model.moment(), std::nullopt);
}

TEST_F(DayTimelineModelTest, AMomentReadsItsPointUpToTheDataEnd) {
  load();
  // 10:02 is nearest the point of 10:00 to 10:05.
  model.setSelection(at(kMidnight + 10 * 3600 + 120));
  store->takeAsked();
  loadMoment();
  const int64_t start = kMidnight + 10 * 3600;
  EXPECT_EQ(store->takeAsked(), (std::vector<std::string>{"report " + std::to_string(start) + " " +
                                                          std::to_string(start + 300) + " 50"}));
  ASSERT_TRUE(model.moment());
  EXPECT_EQ(model.moment()->selection, at(kMidnight + 10 * 3600 + 120));
  EXPECT_EQ(model.moment()->start, at(start));
  EXPECT_EQ(model.moment()->end, at(start + 300));
  EXPECT_EQ(model.moment()->point.start, at(start));
  EXPECT_TRUE(model.moment()->report);
  EXPECT_EQ(model.moment()->error, std::nullopt);

  // A failed read becomes the moment's error; the data stays.
  store->reports = [](int64_t, int64_t) { return ScriptedStore::busy<UsageReport>(); };
  // start + 400 is 10:06:40, inside the next bucket, so this is a new selection with a new read.
  model.setSelection(at(start + 400));
  loadMoment();
  ASSERT_TRUE(model.moment());
  EXPECT_EQ(model.moment()->report, std::nullopt);
  EXPECT_EQ(model.moment()->error, StoreMessages::message(ScriptedStore::busy<UsageReport>().error()));
  // A moment's failure stays in the moment; the model's own error is untouched.
  EXPECT_EQ(model.error(), std::nullopt);

  // No selection: no moment and no read.
  model.setSelection(std::nullopt);
  store->takeAsked();
  loadMoment();
  EXPECT_EQ(model.moment(), std::nullopt);
  EXPECT_TRUE(store->asked.empty());
}

TEST_F(DayTimelineModelTest, APointPastTheDataEndGetsAMomentOfNoLength) {
  // The last bucket runs past now, and one more starts after it.
  store->timelines = [](int64_t since, int64_t until, int64_t bucket) {
    Timeline timeline = ScriptedTimelines::recorded(since, until, bucket, {});
    timeline.buckets.back().end = until + 200;
    TimelineBucket later = timeline.buckets.back();
    later.start = until + 30;
    later.end = until + 90;
    timeline.buckets.push_back(later);
    return timeline;
  };
  model.changeSpan(TimelineSpan::hour);
  load();
  // noon + 60 falls in the added bucket, which starts after now. Its moment starts and ends at
  // noon + 30, while its report read asks for one second, noon + 30 to noon + 31.
  model.setSelection(at(kNoon + 60));
  store->takeAsked();
  loadMoment();
  EXPECT_EQ(store->takeAsked(), (std::vector<std::string>{"report " + std::to_string(kNoon + 30) + " " +
                                                          std::to_string(kNoon + 31) + " 50"}));
  ASSERT_TRUE(model.moment());
  EXPECT_EQ(model.moment()->start, at(kNoon + 30));
  EXPECT_EQ(model.moment()->end, at(kNoon + 30));

  // The point running past now ends at now.
  model.setSelection(at(kNoon - 10));
  loadMoment();
  EXPECT_EQ(model.moment()->start, at(kNoon - 60));
  EXPECT_EQ(model.moment()->end, noon);
}

TEST_F(DayTimelineModelTest, AMomentWhoseSelectionChangedMeanwhileIsDropped) {
  load();
  model.setSelection(at(kMidnight + 3600));
  store->holding = true;
  loadMoment();
  // The selection moves from 01:00 to 02:00 while the 01:00 read is held, so its answer is
  // discarded.
  model.setSelection(at(kMidnight + 7200));
  store->releaseAll();
  EXPECT_EQ(model.moment(), std::nullopt);

  // Of two reads for one selection only the newer applies.
  store->holding = true;
  loadMoment();
  // The second read for the same selection answers with a sample count of 1, which tells the two
  // answers apart.
  store->reports = [](int64_t since, int64_t until) { return ScriptedStore::reportOf(since, until, 1); };
  loadMoment();
  ASSERT_EQ(store->heldCount(), 2u);
  store->releaseNext();
  // The older answer arrives first and is dropped, even though its selection still matches.
  EXPECT_EQ(model.moment(), std::nullopt);
  store->releaseNext();
  ASSERT_TRUE(model.moment());
  EXPECT_EQ(model.moment()->selection, at(kMidnight + 7200));
  EXPECT_EQ(model.moment()->report->sampleCount, 1);
}

TEST_F(DayTimelineModelTest, AnOvertakenLoadIsDropped) {
  // Today on battery since nine.
  store->timelines = [](int64_t since, int64_t until, int64_t bucket) {
    // A battery stretch from 09:00 to noon, which makes an automatic load show sinceUnplugged.
    return ScriptedTimelines::recorded(since, until, bucket, {{kMidnight + 9 * 3600, kNoon}});
  };
  store->holding = true;
  load(kNoon - 60);
  EXPECT_TRUE(model.isLoading());
  // Choosing a scope while the automatic load is held starts a second load; when both answer, only
  // the second applies.
  model.setChosenScope(TimelineScope::wholeDay);
  load(kNoon - 60);
  store->releaseAll();
  EXPECT_FALSE(model.isLoading());
  ASSERT_TRUE(model.data());
  EXPECT_EQ(model.data()->scope, TimelineScope::wholeDay);
  // Neither the overtaken automatic load nor the chosen one remembers a scope.
  EXPECT_EQ(model.automatic(), std::nullopt);
  EXPECT_EQ(model.loadedKey(), "1d|latest 1794528000.0 " + std::to_string(kNoon - 60) + "|wholeDay");

  // An overtaken failure is dropped too.
  store->holding = true;
  store->reports = [](int64_t, int64_t) { return ScriptedStore::busy<UsageReport>(); };
  load(kNoon);
  // Its three reads start together; its day read ends, its report read
  // fails later.
  store->releaseNext();
  ASSERT_GE(store->asked.size(), 3u);
  // The three reads are asked together, so the one before last is the report read whose answer
  // will fail.
  ASSERT_EQ(store->asked[store->asked.size() - 2].rfind("report ", 0), 0u);
  store->reports = [](int64_t since, int64_t until) { return ScriptedStore::reportOf(since, until); };
  // Clearing the chosen scope starts a newer load at the same sample that overtakes the failing
  // one. The failure answered after that sets no error.
  model.setChosenScope(std::nullopt);
  load(kNoon);
  store->releaseNext();
  EXPECT_EQ(model.error(), std::nullopt);
  EXPECT_TRUE(model.isLoading());
  store->releaseAll();
  EXPECT_EQ(model.error(), std::nullopt);
  // The newer automatic load finds the battery stretch again.
  EXPECT_EQ(model.data()->scope, TimelineScope::sinceUnplugged);
}

// Asks for the same window while its load runs read nothing more: each
// asker is answered when that load ends. A new choice meanwhile (also
// forgetting the automatic scope, which keeps the key), or a new sample,
// reads again.
TEST_F(DayTimelineModelTest, TheSameAskWhileItsLoadRunsWaitsForIt) {
  const std::string day = std::to_string(kMidnight) + " " + std::to_string(kNoon);
  const std::vector<std::string> oneLoad{"timeline " + day + " 300 UTC", "report " + day + " 50",
                                         "findings " + day + " UTC"};
  store->holding = true;
  // Three asks for one window while its load is held: the store sees a single set of three reads,
  // and every asker's callback runs when that load ends.
  load(kNoon - 30);
  load(kNoon - 30);
  store->releaseNext();
  load(kNoon - 30);
  EXPECT_EQ(finished, 0);
  store->releaseAll();
  EXPECT_EQ(finished, 3);
  EXPECT_EQ(store->takeAsked(), oneLoad);
  EXPECT_FALSE(model.isLoading());

  // Once it ended, the loaded key answers at once.
  load(kNoon - 30);
  EXPECT_EQ(finished, 4);
  EXPECT_TRUE(store->takeAsked().empty());

  struct Case {
    std::string name;
    std::function<void()> between;
    int64_t secondSample = 0;
  };
  const std::vector<Case> cases{
      {"a chosen scope", [this] { model.setChosenScope(TimelineScope::wholeDay); }, kNoon},
      {"a new sample", [] {}, kNoon + 60},
      {"a span change", [this] { model.changeSpan(TimelineSpan::sixHours); }, kNoon + 60},
      {"the automatic scope forgotten", [this] { model.forgetAutomaticScope(); }, kNoon},
  };
  for (const Case& testCase : cases) {
    // Each case starts from the day span with no chosen scope, loading kNoon while reads are held.
    model.setChosenScope(std::nullopt);
    model.changeSpan(TimelineSpan::day);
    store->holding = true;
    load(kNoon);
    testCase.between();
    load(testCase.secondSample);
    store->releaseAll();
    const std::vector<std::string> asked = store->takeAsked();
    // Counting only findings reads tells one load from two, whatever order the other reads were
    // asked in.
    EXPECT_EQ(std::count_if(asked.begin(), asked.end(),
                            [](const std::string& read) { return read.rfind("findings ", 0) == 0; }),
              2)
        << testCase.name;
    EXPECT_FALSE(model.isLoading()) << testCase.name;
  }
}

TEST_F(DayTimelineModelTest, ForgettingTheAutomaticScope) {
  store->timelines = [](int64_t since, int64_t until, int64_t bucket) {
    return ScriptedTimelines::recorded(since, until, bucket, {{kMidnight + 9 * 3600, kNoon}});
  };
  load();
  // The automatic scope is remembered with its day: midnight, and sinceUnplugged after battery
  // from nine.
  ASSERT_EQ(model.automatic(), (DayTimelineModel::AutomaticScope{midnight, TimelineScope::sinceUnplugged}));
  // With a chosen scope there is nothing to forget.
  model.setChosenScope(TimelineScope::wholeDay);
  load();
  model.forgetAutomaticScope();
  EXPECT_TRUE(model.automatic());
  EXPECT_TRUE(model.loadedKey());

  model.setChosenScope(std::nullopt);
  load();
  // Without a chosen scope, forgetting clears both the remembered scope and the key, so the next
  // load works the scope out again.
  model.forgetAutomaticScope();
  EXPECT_EQ(model.automatic(), std::nullopt);
  EXPECT_EQ(model.loadedKey(), std::nullopt);
}

TEST_F(DayTimelineModelTest, Conveniences) {
  // At noon the latest window is today: it can step back but not forward, and it has no scope
  // until data is loaded.
  EXPECT_TRUE(model.isLatest());
  EXPECT_FALSE(model.canGoForward());
  EXPECT_TRUE(model.canGoBack());
  EXPECT_EQ(model.day(), midnight);
  EXPECT_TRUE(model.isToday());
  EXPECT_EQ(model.scope(), std::nullopt);
  model.step(-1);
  EXPECT_FALSE(model.isLatest());
  EXPECT_TRUE(model.canGoForward());
  // midnight - 24h is the day before; after the step the model is neither latest nor today.
  EXPECT_EQ(model.day(), midnight - 24h);
  EXPECT_FALSE(model.isToday());
  load();
  // The plugged-in day gives the whole-day scope.
  EXPECT_EQ(model.scope(), TimelineScope::wholeDay);
  model.showLatest();
  EXPECT_TRUE(model.isLatest());
}

}  // namespace day_timeline_model_test
