/*
 * Tests WeekModel against a ScriptedStore that writes each read it is asked for as a text line and
 * answers from scripted lambdas, either at once or held until released. The fixture's clock is a
 * lambda over the member now, so a test moves to another moment by assigning now before a load.
 * Each test calls model.load with a database status carrying the newest sample time. It then
 * checks the asked lines in order, the WeekData built from the answers, the loaded key and the
 * error. A load ends within the call unless the store holds its answers, which load() checks by
 * counting completions.
 */
#include "ui/features/week/WeekModel.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ui/DatabaseStatuses.h"
#include "tests/ui/ScriptedStore.h"
#include "ui/foundations/text/LocalCalendar.h"
#include "ui/foundations/services/StoreMessages.h"

namespace week_model_test {

constexpr int64_t kDay = 86400;
// A fixed seven days of seconds, right only where no clock change falls in the week; the Berlin
// test uses its own timestamps for that reason.
constexpr int64_t kWeek = 7 * kDay;
// Monday 9 November 2026, 00:00 UTC.
constexpr int64_t kMonday = 1794182400;

Date at(int64_t seconds) { return LocalCalendar::dateFromWholeSeconds(seconds); }

// One group named "app" with the given owner; CPU seconds default to 0, so a group can carry
// energy alone.
GroupTotal group(GroupOwner owner, double joules, double cpuSeconds = 0) {
  GroupTotal total;
  total.name = "app";
  total.owner = owner;
  total.energyJoules = joules;
  total.cpuSeconds = cpuSeconds;
  return total;
}

class WeekModelTest : public testing::Test {
 protected:
  WeekModelTest() {
    // Every day 10 J and 600 s of CPU of the user's apps, 5 J and 300 s of
    // the system, an hour on battery.
    store->reports = [](int64_t since, int64_t until) {
      // Each report keeps the window it was asked for, so a test can tell the days apart by since
      // and until.
      UsageReport report = ScriptedStore::reportOf(since, until, 60);
      report.onBatterySeconds = 3600;
      report.groups = {group(GroupOwner::user, 10, 600), group(GroupOwner::system, 5, 300)};
      return report;
    };
  }

  // The default newest sample of 1 still counts as a sample, so a load takes place. The completion
  // count must rise by exactly one before load returns, which holds only while the store answers
  // at once rather than holding.
  void load(int64_t lastSampleAt = 1) {
    const int before = finished;
    model.load(statusWithNewest(lastSampleAt), [this] { ++finished; });
    EXPECT_EQ(finished, before + 1);
  }
  // rfind(prefix, 0) searches only at position 0, so this counts the lines that start with the
  // prefix.
  size_t count(const std::vector<std::string>& asked, const std::string& prefix) {
    return static_cast<size_t>(std::count_if(asked.begin(), asked.end(), [&](const std::string& line) {
      return line.rfind(prefix, 0) == 0;
    }));
  }

  int finished = 0;
  // Monday 10:00 UTC, 36000 seconds into the week, which is why the tests write kMonday + 36000
  // for the present moment.
  Date now = at(kMonday + 10 * 3600);
  std::shared_ptr<ScriptedStore> store = std::make_shared<ScriptedStore>();
  // The clock lambda reads now on each call, so later assignments move the model's clock without
  // building a new model. Members start in declaration order, so store exists before model takes
  // it.
  WeekModel model{store, AppEnvironment([this] { return now; }, TimeZone::utc())};
};

// One expected asked line: the kind, the window and a tail, which the tests give as the time zone
// name for findings and "500" for reports.
std::string read(const char* what, int64_t since, int64_t until, const std::string& tail) {
  return std::string(what) + " " + std::to_string(since) + " " + std::to_string(until) + " " + tail;
}

// Ten reads in all: the two findings windows, this Monday so far, last week's seven whole days,
// and last Monday up to 10:00, asked straight after last Monday's whole day.
TEST_F(WeekModelTest, OnAMondayReadsTodaySoFarAndLastWeekWhole) {
  load(kMonday + 36000 - 30);
  const int64_t nowSeconds = kMonday + 36000;
  // The findings, the longest reads, are asked first.
  std::vector<std::string> expected{read("findings", kMonday, nowSeconds, "UTC"),
                                    read("findings", kMonday - kWeek, nowSeconds - kWeek, "UTC"),
                                    read("report", kMonday, nowSeconds, "500")};
  // Last week's seven whole days, Monday first, each exactly kDay long since UTC has no clock
  // change.
  for (int64_t day = 0; day < 7; ++day) {
    const int64_t start = kMonday - kWeek + day * kDay;
    expected.push_back(read("report", start, start + kDay, "500"));
    if (day == 0) {
      // Last Monday up to this moment one week ago, to compare with, once
      // the whole of last Monday answered.
      expected.push_back(read("report", kMonday - kWeek, nowSeconds - kWeek, "500"));
    }
  }
  // The whole list is compared, so the order of the reads is part of what is tested.
  EXPECT_EQ(store->takeAsked(), expected);

  ASSERT_TRUE(model.data());
  const WeekData& data = *model.data();
  EXPECT_EQ(data.start, at(kMonday));
  EXPECT_EQ(data.daysElapsed, 1);
  ASSERT_EQ(data.thisWeek.size(), 7u);
  ASSERT_EQ(data.lastWeek.size(), 7u);
  // 10 J and 600 s come from the user's group alone; the system's 5 J and 300 s are left out.
  EXPECT_EQ(data.thisWeek[0], (WeekDayData{at(kMonday), 10.0, 3600, true, true, 600.0}));
  // Days not begun yet are never read and stay unrecorded, with no energy and no time on battery.
  for (size_t day = 1; day < 7; ++day) {
    EXPECT_EQ(data.thisWeek[day],
              (WeekDayData{at(kMonday + static_cast<int64_t>(day) * kDay), std::nullopt, 0, false}));
  }
  // Last Sunday is the seventh entry of lastWeek and was read whole.
  EXPECT_EQ(data.lastWeek[6], (WeekDayData{at(kMonday - kDay), 10.0, 3600, true, true, 600.0}));
  EXPECT_EQ(data.lastWeekSameTime, (WeekDayData{at(kMonday - kWeek), 10.0, 3600, true, true, 600.0}));
  // The key joins the week start and the newest sample time with "|", so a new sample or a new
  // week changes it and asks for a fresh read.
  EXPECT_EQ(model.loadedKey(), "1794182400.0|" + std::to_string(kMonday + 36000 - 30));
  EXPECT_EQ(model.error(), std::nullopt);
}

TEST_F(WeekModelTest, CountsTheFindingsOfBothWeeks) {
  // The window that starts at kMonday is this week's and answers 5 findings; last week's answers
  // 2.
  store->findingsRuns = [](int64_t since, int64_t until) {
    FindingsReport report;
    report.since = since;
    report.until = until;
    report.findings.resize(since == kMonday ? 5 : 2);
    return report;
  };
  load();
  EXPECT_EQ(model.data()->findingsThisWeek, 5);
  EXPECT_EQ(model.data()->findingsLastWeek, 2);
}

TEST_F(WeekModelTest, OnASundayEveningReadsAllFourteenDays) {
  // Sunday 20:00: six whole days and Sunday so far this week, seven days last week and last Monday
  // up to 20:00, 7 + 7 + 1 = 15 reports.
  now = at(kMonday + 6 * kDay + 20 * 3600);
  load();
  const std::vector<std::string> asked = store->takeAsked();
  EXPECT_EQ(count(asked, "report "), 15u);
  EXPECT_EQ(count(asked, "findings "), 2u);
  EXPECT_EQ(model.data()->daysElapsed, 7);
  // This week's days follow the two findings reads, so index 8 is the seventh of them, Sunday up
  // to now.
  EXPECT_EQ(asked[8], read("report", kMonday + 6 * kDay, kMonday + 6 * kDay + 20 * 3600, "500"));
}

TEST_F(WeekModelTest, ReadsAgainOnlyForANewSampleOrDay) {
  // First load on Monday 10:00; its reads are taken and dropped.
  load(100);
  store->takeAsked();
  load(100);
  EXPECT_TRUE(store->takeAsked().empty());
  // A newer sample: 2 findings + Monday so far + 7 days of last week + last Monday up to now = 11
  // reads.
  load(160);
  EXPECT_EQ(store->takeAsked().size(), 11u);
  // Tuesday, same sample.
  now = at(kMonday + kDay + 60);
  load(160);
  // On Tuesday this week has two days to read, Monday whole and Tuesday so far, one more than on
  // Monday: 12.
  EXPECT_EQ(store->takeAsked().size(), 12u);
  EXPECT_EQ(model.data()->daysElapsed, 2);

  // Nothing to read without samples; the data stays.
  const std::optional<WeekData> data = model.data();
  // A null status, a status whose newest sample is unset with 0 as its second argument, and a
  // DatabaseStatus whose last three fields are empty: none of them asks for a read or clears the
  // data.
  model.load(std::nullopt, nullptr);
  model.load(statusWithNewest(std::nullopt, 0), nullptr);
  model.load(DatabaseStatus{"/data/q.sqlite", true, true, std::nullopt, std::nullopt, std::nullopt}, nullptr);
  EXPECT_TRUE(store->asked.empty());
  EXPECT_EQ(model.data(), data);
}

TEST_F(WeekModelTest, ALoadAskedWhileTheSameOneRunsWaitsForItInsteadOfReadingAgain) {
  // The section's own load and the refresh pass's, one right after the other.
  store->holding = true;
  int ended = 0;
  // Both loads carry the same sample, so the second is asked while the first is still held and
  // ends with it.
  model.load(statusWithNewest(100), [&ended] { ++ended; });
  model.load(statusWithNewest(100), [&ended] { ++ended; });
  // A newer sample is another load of its own.
  model.load(statusWithNewest(160), [&ended] { ++ended; });
  store->releaseAll();
  EXPECT_EQ(ended, 3);
  const std::vector<std::string> asked = store->takeAsked();
  // Two loads read, each with 9 reports: Monday so far, seven days of last week and last Monday up
  // to now.
  EXPECT_EQ(count(asked, "report "), 2 * 9u);
  EXPECT_EQ(count(asked, "findings "), 2 * 2u);
  // Once it ended, the same load reads nothing.
  load(160);
  // The key now holds sample 160, so the same load finds nothing new.
  EXPECT_TRUE(store->takeAsked().empty());
}

TEST_F(WeekModelTest, AsksEveryReadBeforeAnyAnswers) {
  // The reads do not depend on each other, so they run side by side; only
  // last Monday up to this moment one week ago waits for the whole of last
  // Monday, whose hours it reads again.
  store->holding = true;
  model.load(statusWithNewest(100), [this] { ++finished; });
  // 2 findings + Monday so far + 7 days of last week = 10; the read up to the same moment last
  // Monday is not asked yet.
  EXPECT_EQ(store->takeAsked().size(), 10u);
  EXPECT_EQ(store->heldCount(), 10u);
  // The findings answer first, before the reports the load takes first.
  for (int answered = 0; answered < 4; ++answered) {
    // Four answers are enough for last Monday's whole day to have answered, and only then is the
    // dependent read asked.
    store->releaseNext();
  }
  EXPECT_EQ(store->takeAsked(),
            std::vector<std::string>{read("report", kMonday - kWeek, kMonday - kWeek + 36000, "500")});
  store->releaseAll();
  // The completion runs once, after every held read has answered, including the one asked late.
  EXPECT_EQ(finished, 1);
  ASSERT_TRUE(model.data());
  EXPECT_EQ(model.data()->thisWeek[0], (WeekDayData{at(kMonday), 10.0, 3600, true, true, 600.0}));
}

TEST_F(WeekModelTest, DaysFromTheirReports) {
  // Made with 0 as reportOf's third argument, this report gives an unrecorded day, whatever its
  // user group and its 50 s on battery hold.
  UsageReport empty = ScriptedStore::reportOf(0, 1, 0);
  empty.onBatterySeconds = 50;
  empty.groups = {group(GroupOwner::user, 4)};
  UsageReport systemOnly = ScriptedStore::reportOf(0, 1, 3);
  systemOnly.onBatterySeconds = 120;
  // Only the system and another user: the day is recorded with 0 J and 0 s of the user's CPU, and
  // keeps its 120 s on battery.
  systemOnly.groups = {group(GroupOwner::system, 4, 40), group(GroupOwner::otherUser, 6, 60)};
  UsageReport mixed = systemOnly;
  // Two user groups add up: 1.5 + 2 = 3.5 J and 30 + 45 = 75 s; the other owners' 4 + 6 J are
  // still left out.
  mixed.groups.push_back(group(GroupOwner::user, 1.5, 30));
  mixed.groups.push_back(group(GroupOwner::user, 2, 45));
  EXPECT_EQ(WeekDayData::fromReport(at(kMonday), empty), (WeekDayData{at(kMonday), std::nullopt, 0, false}));
  EXPECT_EQ(WeekDayData::fromReport(at(kMonday), systemOnly), (WeekDayData{at(kMonday), 0.0, 120, true, true, 0.0}));
  EXPECT_EQ(WeekDayData::fromReport(at(kMonday), mixed), (WeekDayData{at(kMonday), 3.5, 120, true, true, 75.0}));
  // CPU time without energy: no energy figure, the user's CPU time all the same.
  UsageReport unmeasured = mixed;
  for (GroupTotal& total : unmeasured.groups) {
    total.energyJoules = 0;
  }
  // The report still has CPU time, so only the energy is missing.
  unmeasured.totalCpuSeconds = 175;
  ASSERT_FALSE(unmeasured.energyMeasured());
  EXPECT_EQ(WeekDayData::fromReport(at(kMonday), unmeasured),
            (WeekDayData{at(kMonday), std::nullopt, 120, true, true, 75.0}));
}

TEST_F(WeekModelTest, AFailedLoadKeepsTheDataAndIsRetried) {
  load(100);
  const std::optional<WeekData> data = model.data();
  const std::optional<std::string> key = model.loadedKey();
  // Every findings read fails as busy; the reports still answer.
  store->findingsRuns = [](int64_t, int64_t) { return ScriptedStore::busy<FindingsReport>(); };
  load(160);
  const std::string text = StoreMessages::message(ScriptedStore::busy<FindingsReport>().error());
  // The failed load keeps the last data and the last key, so the next load with the same sample
  // reads again.
  EXPECT_EQ(model.data(), data);
  EXPECT_EQ(model.error(), text);
  EXPECT_EQ(model.loadedKey(), key);
  // While an error is held, the notice shows it under the title "Cannot read the week".
  EXPECT_EQ(model.notice(statusWithNewest(160), true),
            (StateMessage{"Cannot read the week", text, "exclamationmark.triangle", std::nullopt}));
  // A status without samples shows "No samples yet" in place of the held error.
  EXPECT_EQ(model.notice(statusWithNewest(std::nullopt, 0), true)->title, "No samples yet");

  // A failing day read fails the load.
  store->reports = [](int64_t, int64_t) { return ScriptedStore::busy<UsageReport>(); };
  load(160);
  EXPECT_EQ(model.error(), StoreMessages::message(ScriptedStore::busy<UsageReport>().error()));
  EXPECT_EQ(model.data(), data);

  // Reports made with 1 as reportOf's third argument and no groups, and findings with none.
  store->reports = [](int64_t since, int64_t until) { return ScriptedStore::reportOf(since, until, 1); };
  store->findingsRuns = [](int64_t since, int64_t until) {
    FindingsReport report;
    report.since = since;
    report.until = until;
    return report;
  };
  load(160);
  EXPECT_EQ(model.error(), std::nullopt);
  EXPECT_EQ(model.notice(statusWithNewest(160), true), std::nullopt);
  // A recorded day without any user group counts as 0 J, not as missing.
  EXPECT_EQ(model.data()->thisWeek[0].appEnergyJoules, 0.0);
}

TEST_F(WeekModelTest, LoadsInTheFirstSecondOfAMonday) {
  // now equals the week's start, so this week's span up to now is empty.
  now = at(kMonday);
  load();
  const std::vector<std::string> asked = store->takeAsked();
  EXPECT_EQ(model.error(), std::nullopt);
  // Monday has not begun: only last week's days are read.
  ASSERT_EQ(asked.size(), 9u);
  EXPECT_EQ(count(asked, "report "), 7u);
  // Both findings windows are stretched to one second so that neither is empty.
  EXPECT_EQ(asked[0], read("findings", kMonday, kMonday + 1, "UTC"));
  EXPECT_EQ(asked[1], read("findings", kMonday - kWeek, kMonday - kWeek + 1, "UTC"));
  // Even with no time elapsed, Monday counts as the first day.
  EXPECT_EQ(model.data()->daysElapsed, 1);
  EXPECT_EQ(model.data()->thisWeek[0].appEnergyJoules, std::nullopt);
}

TEST_F(WeekModelTest, LoadsInTheHourAfterASpringForwardWeek) {
  // Monday 30 March 2026, 00:30 in Berlin: the week before lost an hour, so
  // a week ago lies before last week's start.
  const int64_t monday = 1774821600;
  const int64_t lastMonday = 1774220400;
  // The Berlin model shares the fixture's store, so its reads are taken from the same list.
  WeekModel berlin(store, AppEnvironment::fixed(at(monday + 1800), *TimeZone::named("Europe/Berlin")));
  berlin.load(statusWithNewest(monday), nullptr);
  const std::vector<std::string> asked = store->takeAsked();
  // 2 findings + Monday so far + 7 days of last week = 10, with no read of last Monday up to the
  // same moment, since that moment lies before last week began.
  ASSERT_EQ(asked.size(), 10u);
  EXPECT_EQ(asked[0], read("findings", monday, monday + 1800, "Europe/Berlin"));
  // Last week's findings window is stretched to one second from its start.
  EXPECT_EQ(asked[1], read("findings", lastMonday, lastMonday + 1, "Europe/Berlin"));
  EXPECT_EQ(asked[2], read("report", monday, monday + 1800, "500"));
  EXPECT_EQ(asked[3], read("report", lastMonday, lastMonday + kDay, "500"));
  // Last Sunday had 23 hours.
  EXPECT_EQ(asked[9], read("report", 1774738800, monday, "500"));
  EXPECT_EQ(berlin.error(), std::nullopt);
  ASSERT_TRUE(berlin.data());
  EXPECT_EQ(berlin.data()->start, at(monday));
  EXPECT_EQ(berlin.data()->daysElapsed, 1);
  // The last entry of lastWeek starts at the 23-hour Sunday's start, one hour later than 24 hours
  // before Monday.
  EXPECT_EQ(berlin.data()->lastWeek[6].start, at(1774738800));
}

TEST_F(WeekModelTest, ReportPeriodsAreTheDayReportsALoadAsksFor) {
  // A Monday morning and a Thursday afternoon.
  for (const int64_t nowSeconds : {kMonday + 36000, kMonday + 3 * kDay + 50000}) {
    now = at(nowSeconds);
    load(nowSeconds - 30);
    std::vector<std::string> reports;
    for (const std::string& line : store->takeAsked()) {
      if (line.rfind("report ", 0) == 0) {
        reports.push_back(line);
      }
    }
    std::vector<std::string> periods;
    // reportPeriods gives the same windows, in the same order, as a load asks for, without running
    // one.
    for (const StoreReads::Window& period : WeekModel::reportPeriods(now, TimeZone::utc())) {
      periods.push_back(read("report", period.since, period.until, "500"));
    }
    EXPECT_EQ(periods, reports) << nowSeconds;
  }
}

}  // namespace week_model_test
