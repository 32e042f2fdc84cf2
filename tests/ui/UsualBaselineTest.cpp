/*
 * Tests UsualBaseline, which compares an app's current power with what it drew in the same local
 * weekday hour of past weeks. windows lists those past hours in a time zone, and windowLabel names
 * them. make turns one UsageReport per window into per-app average watts once enough windows
 * qualify, and comparison classifies the current watts against that average. The helpers build
 * local instants, report rows and user-owned process groups. The last test writes minute records
 * with StoreWriter and reads the baseline back through StoreService on a thread pool.
 */
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "core/reader/StoreReader.h"
#include "core/storage/StoreWriter.h"
#include "desktop/AsyncTask.h"
#include "tests/support/TempDir.h"
#include "ui/foundations/services/StoreService.h"
#include "ui/foundations/live/UsualBaseline.h"

// Windows print as their two ends in failure messages.
void PrintTo(const UsualWindow& window, std::ostream* out) { *out << "(" << window.since << ", " << window.until << "]"; }

namespace usual_baseline_test {

// Seconds in seven days. A window is a whole number of these before now only where no clock change
// lies between them.
constexpr int64_t week = 604800;

// value() assumes the identifier is one the zone database knows.
TimeZone zone(const char* identifier) { return TimeZone::named(identifier).value(); }

// Builds an instant from local wall-clock fields plus fractional extra seconds, which shows that
// windows ignore the minutes and seconds past the hour.
Date localDate(const TimeZone& calendar, int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
               double extraSeconds = 0) {
  LocalDateTime local;
  local.year = year;
  local.month = month;
  local.day = day;
  local.hour = hour;
  local.minute = minute;
  return dateFromUnixSeconds(static_cast<double>(calendar.instant(local)) + extraSeconds);
}

// Start of a local whole hour in Unix seconds, the expected start of each window.
int64_t localSeconds(const TimeZone& calendar, int32_t year, int32_t month, int32_t day, int32_t hour) {
  LocalDateTime local;
  local.year = year;
  local.month = month;
  local.day = day;
  local.hour = hour;
  return calendar.instant(local);
}

// One report row. owner defaults to user, and ungrouped marks the catch-all row.
GroupTotal row(std::string name, std::optional<std::string> bundleID, double energyJoules,
               GroupOwner owner = GroupOwner::user, bool ungrouped = false) {
  GroupTotal total;
  total.name = std::move(name);
  total.bundleID = std::move(bundleID);
  total.owner = owner;
  total.energyJoules = energyJoules;
  total.ungrouped = ungrouped;
  return total;
}

UsageReport report(double recordedSeconds, int64_t samples, int64_t samplesWithTotals,
                   std::vector<GroupTotal> groups = {}) {
  UsageReport value;
  value.recordedSeconds = recordedSeconds;
  value.sampleCount = samples;
  value.samplesWithGroupTotals = samplesWithTotals;
  value.groups = std::move(groups);
  return value;
}

// Baseline map keys are user-owned groups without a device, so the tests build their lookups with
// this.
ProcessGroup userApp(std::string name, std::optional<std::string> bundleID = std::nullopt) {
  return ProcessGroup(std::move(name), std::move(bundleID), GroupOwner::user, std::nullopt);
}

TEST(UsualBaselineTest, WindowsAreTheSameClockHourInPastWeeksNewestFirst) {
  const TimeZone berlin = zone("Europe/Berlin");
  const Date now = localDate(berlin, 2026, 11, 17, 9, 40, 30.7);
  const int64_t hourStart = localSeconds(berlin, 2026, 11, 17, 9);

  // Zero, negative and one week all give the single window one week back, so any count below one
  // acts as one.
  for (const int weeks : {0, -2, 1}) {
    EXPECT_EQ(UsualBaseline::windows(now, berlin, weeks),
              (std::vector<UsualWindow>{{hourStart - week, hourStart - week + 3600}}))
        << weeks;
  }
  // Four weeks back crosses the end of summer time on 25 October.
  const std::vector<UsualWindow> four = UsualBaseline::windows(now, berlin, 4);
  // Four weeks back Berlin was one more hour ahead of UTC, so local 09:00 came 3600 s earlier in
  // absolute time than a plain four-week subtraction gives.
  const std::vector<UsualWindow> expected{
      {hourStart - week, hourStart - week + 3600},
      {hourStart - 2 * week, hourStart - 2 * week + 3600},
      {hourStart - 3 * week, hourStart - 3 * week + 3600},
      {hourStart - 4 * week - 3600, hourStart - 4 * week},
  };
  EXPECT_EQ(four, expected);
}

TEST(UsualBaselineTest, WindowsKeepTheWallClockHourAcrossTheSpringChange) {
  // Summer time began on Sunday 8 March 2026 in New York.
  const TimeZone newYork = zone("America/New_York");
  // Every window lies before the change, in standard time, when local 10:00 came 3600 s later in
  // absolute time than in summer time; hence the added 3600.
  const Date now = localDate(newYork, 2026, 3, 9, 10, 40);
  const int64_t hourStart = localSeconds(newYork, 2026, 3, 9, 10);
  const std::vector<UsualWindow> windows = UsualBaseline::windows(now, newYork, 4);
  ASSERT_EQ(windows.size(), 4u);
  EXPECT_EQ(windows[0].since, hourStart - week + 3600);
  EXPECT_EQ(windows[3].since, hourStart - (4 * week - 3600));
  // Each window lasts exactly one hour and starts at local 10:00 on the same weekday (reported as
  // 1) as now.
  for (const UsualWindow& window : windows) {
    EXPECT_EQ(window.until - window.since, 3600);
    EXPECT_EQ(newYork.localDateTime(window.since).hour, 10);
    EXPECT_EQ(newYork.localDateTime(window.since).weekday, 1);
  }

  // In a zone half an hour off UTC the hour starts at the local full hour.
  const TimeZone kolkata = zone("Asia/Kolkata");
  // Kolkata is 5.5 hours off UTC, yet the window still begins at local 09:00 rather than at a
  // whole UTC hour.
  const auto indian = UsualBaseline::windows(localDate(kolkata, 2026, 11, 17, 9, 40), kolkata, 1);
  ASSERT_EQ(indian.size(), 1u);
  EXPECT_EQ(indian[0].since, localSeconds(kolkata, 2026, 11, 10, 9));
}

TEST(UsualBaselineTest, WindowsBefore1970AreDropped) {
  const TimeZone utc = TimeZone::utc();
  // Saturday 10 January 1970, 12:30 UTC: one week back is the 3rd, two weeks
  // back lies in 1969.
  const std::vector<UsualWindow> windows = UsualBaseline::windows(dateFromUnixSeconds(9 * 86400 + 45000), utc, 4);
  EXPECT_EQ(windows, (std::vector<UsualWindow>{{2 * 86400 + 43200, 2 * 86400 + 46800}}));
  // From 3 x 86400, even one week back falls before zero, so no window remains.
  EXPECT_TRUE(UsualBaseline::windows(dateFromUnixSeconds(3 * 86400), utc, 4).empty());
  // Any number of weeks stops at 1970.
  const auto all = UsualBaseline::windows(dateFromUnixSeconds(3 * week + 3600), utc, std::numeric_limits<int>::max());
  EXPECT_EQ(all, (std::vector<UsualWindow>{
                     {2 * week + 3600, 2 * week + 7200}, {week + 3600, week + 7200}, {3600, 7200}}));
}

TEST(UsualBaselineTest, LabelNamesTheLocalWeekdayAndHour) {
  struct Case {
    const char* zone;
    int32_t day;
    int32_t hour;
    int32_t minute;
    std::string label;
  };
  // 17 November 2026 is a Tuesday.
  const std::vector<Case> cases{
      {"UTC", 17, 9, 40, "Tuesdays at 09:00"},        {"UTC", 15, 0, 15, "Sundays at 00:00"},
      {"UTC", 21, 23, 59, "Saturdays at 23:00"},      {"Europe/Berlin", 18, 14, 0, "Wednesdays at 14:00"},
      {"Pacific/Auckland", 20, 7, 5, "Fridays at 07:00"}, {"America/New_York", 19, 12, 30, "Thursdays at 12:00"},
      {"UTC", 16, 18, 0, "Mondays at 18:00"},
  };
  // The label gives the local weekday in plural and the hour with its minutes cut to 00. The
  // en_US_POSIX locale keeps the wording fixed.
  for (const Case& c : cases) {
    const TimeZone calendar = zone(c.zone);
    EXPECT_EQ(UsualBaseline::windowLabel(localDate(calendar, 2026, 11, c.day, c.hour, c.minute), calendar,
                                         "en_US_POSIX"),
              c.label)
        << c.zone << " " << c.day;
  }
}

TEST(UsualBaselineTest, ReportsCountWithEnoughTimeAndAppTotals) {
  // good counts as one usable window, so each case decides whether make gets the second usable
  // window it needs.
  const UsageReport good = report(3600, 60, 60, {row("Safari", "com.apple.Safari", 3600)});
  struct Case {
    const char* what;
    UsageReport candidate;
    bool counts;
  };
  // A window counts when it has at least 1200 recorded seconds and at least half its samples carry
  // group totals. Zero samples pass and NaN seconds fail. The huge case sets the totals to just
  // over half of the int64 maximum, where twice the count would not fit in an int64.
  const std::vector<Case> cases{
      {"1199.9 s", report(1199.9, 10, 10), false},
      {"1200 s, 5 of 10 with totals", report(1200, 10, 5), true},
      {"1200 s, 4 of 10 with totals", report(1200, 10, 4), false},
      {"no samples", report(1200, 0, 0), true},
      {"not a number", report(std::numeric_limits<double>::quiet_NaN(), 10, 10), false},
      {"huge sample counts", report(1200, std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max() / 2 + 1),
       true},
  };
  for (const Case& c : cases) {
    const auto baseline = UsualBaseline::make({good, c.candidate}, "Tuesdays at 09:00");
    ASSERT_EQ(baseline.has_value(), c.counts) << c.what;
    if (baseline) {
      EXPECT_EQ(baseline->usableWindows, 2) << c.what;
      // recordedSeconds sums only the usable windows.
      EXPECT_EQ(baseline->recordedSeconds, 3600 + c.candidate.recordedSeconds) << c.what;
    }
  }
  EXPECT_EQ(UsualBaseline::make({good}, "x"), std::nullopt);
  EXPECT_EQ(UsualBaseline::make({}, "x"), std::nullopt);
  // 1199 s and 0 s both fall short of the time rule, which leaves a single usable window and no
  // baseline.
  EXPECT_EQ(UsualBaseline::make({good, report(1199, 10, 10), report(0, 0, 0)}, "x"), std::nullopt);
}

TEST(UsualBaselineTest, AppWattsAreEnergyOverAllUsableTime) {
  // The last report has only 600 s, so its huge Safari energy is left out, and usable time is 3 x
  // 3600 = 10800 s.
  const std::vector<UsageReport> reports{
      report(3600, 60, 60,
             {row("Safari", "com.apple.Safari", 7200), row("node", std::nullopt, 0),
              row(std::string(GroupTotal::ungroupedName), std::nullopt, 999, GroupOwner::user, true)}),
      report(3600, 60, 60, {row("Safari Technology Preview", "com.apple.Safari", 3600, GroupOwner::system)}),
      report(3600, 60, 60, {row("WindowServer", std::nullopt, 1800, GroupOwner::system)}),
      report(600, 60, 60, {row("Safari", "com.apple.Safari", 1e6)}),
  };
  const auto baseline = UsualBaseline::make(reports, "Tuesdays at 09:00");
  ASSERT_TRUE(baseline.has_value());
  EXPECT_EQ(baseline->label, "Tuesdays at 09:00");
  EXPECT_EQ(baseline->usableWindows, 3);
  EXPECT_EQ(baseline->recordedSeconds, 10800);
  // The ungrouped row gets no entry, which leaves Safari, node and WindowServer.
  ASSERT_EQ(baseline->wattsByApp.size(), 3u);
  // Two rows of one bundle id add up, whatever their names and owners.
  EXPECT_NEAR(baseline->wattsByApp.at(userApp("Safari", "com.apple.Safari")), 1.0, 1e-12);
  EXPECT_EQ(baseline->wattsByApp.at(userApp("node")), 0.0);
  // A system-owned row is keyed as a user app of the same name: 1800 J over 10800 s.
  EXPECT_NEAR(baseline->wattsByApp.at(userApp("WindowServer")), 1800.0 / 10800, 1e-12);

  // Windows without rows still add their time: 7200 J over 3 x 3600 s is about 0.667 W.
  const auto single = UsualBaseline::make(
      {report(3600, 60, 60, {row("Xcode", "com.apple.dt.Xcode", 7200)}), report(3600, 60, 60), report(3600, 60, 60)},
      "l");
  ASSERT_TRUE(single.has_value());
  EXPECT_NEAR(single->wattsByApp.at(userApp("Xcode", "com.apple.dt.Xcode")), 0.667, 0.001);
}

TEST(UsualBaselineTest, ComparisonOfCurrentAgainstUsualWatts) {
  using Kind = UsualComparison::Kind;
  // Usual watts for five apps over three windows, set so the cases below fall on either side of
  // each threshold.
  UsualBaseline baseline{"Tuesdays at 09:00", 3, 10800, {}};
  baseline.wattsByApp[userApp("Half")] = 0.5;
  baseline.wattsByApp[userApp("Two")] = 2;
  baseline.wattsByApp[userApp("Idle")] = 0.19;
  baseline.wattsByApp[userApp("Edge")] = 0.2;
  baseline.wattsByApp[userApp("Safari", "com.apple.Safari")] = 0.5;

  struct Case {
    const char* what;
    ProcessGroup group;
    double watts;
    UsualComparison expected;
  };
  // As the cases show, higher needs at least 1 W above usual (1.4 W against 0.5 W is only 0.9 W
  // more), and its factor is current over usual. lower applies at half of usual or below. An app
  // usually under 0.2 W becomes unusually active at 1 W but not at 0.99 W. A group missing from
  // the map, as the system-owned and device groups here are, is unusually active at 1.4 W and 3 W
  // but not at 0.5 W.
  const std::vector<Case> cases{
      {"excess too small", userApp("Half"), 1.4, UsualComparison::of(Kind::usual)},
      {"three times", userApp("Half"), 1.5, UsualComparison::higher(3.0)},
      {"half of usual", userApp("Two"), 1, UsualComparison::of(Kind::lower)},
      {"just above half", userApp("Two"), 1.01, UsualComparison::of(Kind::usual)},
      {"twice and 2 W more", userApp("Two"), 4, UsualComparison::higher(2.0)},
      {"usually idle, busy now", userApp("Idle"), 1, UsualComparison::of(Kind::unusuallyActive)},
      {"usually idle, quiet now", userApp("Idle"), 0.99, UsualComparison::of(Kind::usual)},
      {"0.2 W is not idle", userApp("Edge"), 1, UsualComparison::of(Kind::usual)},
      {"0.2 W, 1.2 W now", userApp("Edge"), 1.2, UsualComparison::higher(6.0)},
      {"not in the map", userApp("Unknown"), 3, UsualComparison::of(Kind::unusuallyActive)},
      {"not in the map, quiet", userApp("Unknown"), 0.5, UsualComparison::of(Kind::usual)},
      {"bundle id matches whatever the name", userApp("Safari Renamed", "com.apple.Safari"), 1.5,
       UsualComparison::higher(3.0)},
      {"a system owner never matches", ProcessGroup("Half", std::nullopt, GroupOwner::system, std::nullopt), 3,
       UsualComparison::of(Kind::unusuallyActive)},
      {"a device never matches",
       ProcessGroup("Half", std::nullopt, GroupOwner::user, SimulatorDevice("AB", "Half", std::nullopt, std::nullopt)),
       1.4, UsualComparison::of(Kind::unusuallyActive)},
      {"not a number", userApp("Half"), std::numeric_limits<double>::quiet_NaN(), UsualComparison::of(Kind::usual)},
  };
  for (const Case& c : cases) {
    const UsualComparison result = UsualBaseline::comparison(c.group, baseline, c.watts);
    EXPECT_EQ(static_cast<int>(result.kind), static_cast<int>(c.expected.kind)) << c.what;
    // The factor is compared with a tolerance because higher's factor is the result of a division.
    EXPECT_NEAR(result.factor, c.expected.factor, 1e-12) << c.what;
  }
  // With no baseline the answer is unknown; a baseline whose map lacks the app treats it as any
  // absent group.
  EXPECT_EQ(UsualBaseline::comparison(userApp("Half"), std::nullopt, 5), UsualComparison::of(Kind::unknown));
  EXPECT_EQ(UsualBaseline::comparison(userApp("Half"), UsualBaseline{"l", 2, 7200, {}}, 5),
            UsualComparison::of(Kind::unusuallyActive));
  // Equality includes the factor, and higher with factor 0 is still not the same as usual.
  EXPECT_NE(UsualComparison::higher(3), UsualComparison::higher(2.9));
  EXPECT_NE(UsualComparison::higher(0), UsualComparison::of(Kind::usual));
}

// The store service's baseline read with the baseline's own maker.
AsyncTask askForBaseline(StoreReads& store, std::vector<UsualWindow> windows, std::string label,
                         std::optional<UsualBaseline>& baseline, bool& finished) {
  // Wraps UsualBaseline::make as the callable that the store's baseline read takes, so the store
  // gathers reports and the baseline code does the arithmetic.
  const auto make = [](const std::vector<UsageReport>& reports, std::string windowLabel) {
    return UsualBaseline::make(reports, std::move(windowLabel));
  };
  baseline = co_await store.baseline(windows, std::move(label), make);
  // finished is set even when the result is nullopt, so the wait below can tell an empty baseline
  // from one still pending.
  finished = true;
}

// The baseline over a collector database: recorded hours one, two and three
// weeks before now, read one usage report per window as the store service
// does.
TEST(UsualBaselineTest, BaselineOfADatabaseWrittenByTheCollectorsWriter) {
  const TimeZone berlin = zone("Europe/Berlin");
  const Date now = localDate(berlin, 2026, 11, 17, 9, 40);
  const ProcessGroup safari = userApp("Safari", "com.apple.Safari");
  const ProcessGroup node = userApp("node");
  const ProcessGroup windowServer("WindowServer", std::nullopt, GroupOwner::system, std::nullopt);

  std::vector<IntervalRecord> records;
  // Each minute gives its group 1 CPU second and the given joules.
  const auto usage = [](const ProcessGroup& group, double energyJoules) {
    GroupRecord record;
    record.group = group;
    record.cpuSeconds = 1;
    record.energyJoules = energyJoules;
    return record;
  };
  // Writes records at 1 through 60 + extraMinutes minutes after hourStart. The first 60 fall in
  // the window (since, until], and the extra ones spill into the next hour.
  const auto recordHour = [&](int64_t hourStart, bool withSafari, int64_t extraMinutes) {
    for (int64_t minute = 1; minute <= 60 + extraMinutes; ++minute) {
      IntervalRecord record;
      record.timestamp = hourStart + minute * 60;
      record.intervalSeconds = 60;
      GroupTotals totals;
      if (withSafari) {
        totals.groups.push_back(usage(safari, 120));
      }
      totals.groups.push_back(usage(node, 36));
      totals.groups.push_back(usage(windowServer, 6));
      record.groupTotals = totals;
      records.push_back(record);
    }
  };
  // The fourth week back has nothing; the hour after each window is recorded
  // too and must not count.
  recordHour(localSeconds(berlin, 2026, 11, 10, 9), true, 10);
  recordHour(localSeconds(berlin, 2026, 11, 3, 9), false, 10);
  recordHour(localSeconds(berlin, 2026, 10, 27, 9), false, 10);
  // The hours were added newest first, so the records are sorted into time order before they are
  // written.
  std::sort(records.begin(), records.end(),
            [](const IntervalRecord& a, const IntervalRecord& b) { return a.timestamp < b.timestamp; });

  testing_support::TempDir folder;
  const std::string path = (folder / "quillmere.sqlite").string();
  {
    StoreWriter writer(path);
    writer.append(records);
  }

  // Four windows are asked for, but the fourth has no records, so only three are usable.
  const std::vector<UsualWindow> windows = UsualBaseline::windows(now, berlin, 4);
  ASSERT_EQ(windows.size(), 4u);
  // Through the store service, as the app model asks it: one report per
  // window on the thread pool, handed to the baseline's maker.
  StoreService store(path, std::make_shared<ThreadPoolRunner>());
  std::optional<UsualBaseline> baseline;
  bool finished = false;
  askForBaseline(store, windows, UsualBaseline::windowLabel(now, berlin, "en_US_POSIX"), baseline, finished);
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 60000));
  ASSERT_TRUE(baseline.has_value());
  EXPECT_EQ(baseline->label, "Tuesdays at 09:00");
  EXPECT_EQ(baseline->usableWindows, 3);
  EXPECT_DOUBLE_EQ(baseline->recordedSeconds, 3 * 3600);
  ASSERT_EQ(baseline->wattsByApp.size(), 3u);
  // Safari's 60 x 120 J spreads over all 10800 s; node and WindowServer run in all three hours.
  EXPECT_NEAR(baseline->wattsByApp.at(safari), 60 * 120 / 10800.0, 1e-9);
  EXPECT_NEAR(baseline->wattsByApp.at(node), 3 * 60 * 36 / 10800.0, 1e-9);
  // Keys carry owner user, so the system's own row is found only as a user app.
  EXPECT_NEAR(baseline->wattsByApp.at(userApp("WindowServer")), 3 * 60 * 6 / 10800.0, 1e-9);
  // The system-owned group finds no key and at 1 W counts as unusually active. Safari at 2 W
  // against its usual 7200 / 10800 W is three times higher and 1.33 W above it.
  EXPECT_EQ(UsualBaseline::comparison(windowServer, baseline, 1.0).kind, UsualComparison::Kind::unusuallyActive);
  const UsualComparison busier = UsualBaseline::comparison(safari, baseline, 2.0);
  EXPECT_EQ(busier.kind, UsualComparison::Kind::higher);
  EXPECT_NEAR(busier.factor, 3.0, 1e-9);
}

}  // namespace usual_baseline_test
