/*
 * Checks how SettingsContent::make turns a database status into the settings screen's collector
 * and database rows, how abbreviatingHome shortens a path, the login-item texts, and when
 * ShortStatus shows a remaining-time text and how it words the hours. Each test builds a status or
 * summary from the helpers below and compares whole row lists, so the rows' order is checked along
 * with their content.
 */
#include "ui/features/settings/SettingsContent.h"

#include <gtest/gtest.h>

#include "ui/features/settings/LoginItemTexts.h"
#include "ui/features/popover/ShortStatus.h"

namespace settings_content_test {

// value() takes the zone as known; the rows' times below read one hour later than the UTC seconds
// they come from.
const TimeZone berlin = TimeZone::named("Europe/Berlin").value();
// Exactly 200 seconds after the summary's lastSampleAt, which the last-sample row turns into "3m
// 20s ago".
const Date now = dateFromUnixSeconds(1'700'000'200);
const std::string path = "/home/al/Library/Application Support/Quillmere/quillmere.sqlite";

using Rows = std::vector<LabeledValue>;

// A status with only the path and the existence flag set; everything else keeps its default.
DatabaseStatus status(bool exists) {
  DatabaseStatus result;
  result.path = path;
  result.exists = exists;
  return result;
}

StoreSummary summary() {
  StoreSummary result;
  result.path = path;
  result.schemaVersion = 9;
  // Large enough for the Samples row to show thousands separators.
  result.sampleCount = 1'234'567;
  // 2023-11-14 19:26:40 and 22:13:20 UTC.
  result.firstSampleAt = 1'699'990'000;
  result.lastSampleAt = 1'700'000'000;
  // Shown as "12.3 MB", decimal megabytes with one decimal.
  result.sizeBytes = 12'345'678;
  return result;
}

TEST(SettingsContentTest, NoStatusNoRows) {
  // Without a status, make gives a default SettingsContent, with no row in either list.
  EXPECT_EQ(SettingsContent::make(std::nullopt, now, berlin), SettingsContent{});
}

TEST(SettingsContentTest, RowsForEachKindOfDatabase) {
  const LabeledValue pathRow{"Path", path, std::nullopt};
  const LabeledValue noSample{"Last sample", "None yet", std::nullopt};

  SettingsContent missing = SettingsContent::make(status(false), now, berlin);
  EXPECT_EQ(missing.collector, Rows{noSample});
  // A missing file gets only the path row and a "File" row; no summary row can appear.
  EXPECT_EQ(missing.database, (Rows{pathRow, {"File", "Not created yet", std::nullopt}}));

  DatabaseStatus unreadable = status(true);
  unreadable.error = "The database file is damaged.";
  unreadable.summary = summary();
  // The error wins over the summary that is also set: no size or sample rows, and the error text
  // goes in the row's third field.
  const SettingsContent broken = SettingsContent::make(unreadable, now, berlin);
  EXPECT_EQ(broken.database, (Rows{pathRow, {"File", "Cannot be read", "The database file is damaged."}}));

  DatabaseStatus newer = status(true);
  newer.newerSchema = 12;
  newer.collectorRunning = true;
  // A newer schema leaves only the path row; the schema number and the running flag travel in
  // their own fields instead.
  const SettingsContent newerContent = SettingsContent::make(newer, now, berlin);
  EXPECT_EQ(newerContent.database, Rows{pathRow});
  EXPECT_EQ(newerContent.newerSchema, 12);
  EXPECT_TRUE(newerContent.collectorRunning);

  DatabaseStatus recorded = status(true);
  recorded.summary = summary();
  const SettingsContent full = SettingsContent::make(recorded, now, berlin);
  // The age, 200 s, reads as "3m 20s"; the time is the Berlin clock, one hour past UTC.
  EXPECT_EQ(full.collector, (Rows{{"Last sample", "2023-11-14 23:13 (3m 20s ago)", std::nullopt}}));
  EXPECT_EQ(full.database, (Rows{pathRow,
                                 {"Size", "12.3 MB", std::nullopt},
                                 {"Samples", "1,234,567", std::nullopt},
                                 {"First sample", "2023-11-14 20:26", std::nullopt},
                                 {"Schema version", "9", std::nullopt}}));
  EXPECT_FALSE(full.collectorRunning);
  EXPECT_EQ(full.newerSchema, std::nullopt);

  // A database without samples: no first sample row, and no last sample.
  recorded.summary->sampleCount = 0;
  recorded.summary->firstSampleAt.reset();
  recorded.summary->lastSampleAt.reset();
  const SettingsContent empty = SettingsContent::make(recorded, now, berlin);
  EXPECT_EQ(empty.collector, Rows{noSample});
  // With no first sample the "First sample" row is left out, while "Samples" still shows 0.
  EXPECT_EQ(empty.database, (Rows{pathRow,
                                  {"Size", "12.3 MB", std::nullopt},
                                  {"Samples", "0", std::nullopt},
                                  {"Schema version", "9", std::nullopt}}));

  // Another user's database (root reading it in that user's home) says whose.
  recorded.otherOwner = 1000;
  const SettingsContent theirs = SettingsContent::make(recorded, now, berlin);
  // The owner row comes right after the path row, at index 1.
  EXPECT_EQ(theirs.database.at(1), (LabeledValue{"Owner", "Another user (uid 1000)", std::nullopt}));
}

TEST(SettingsContentTest, HomeIsShortenedOnlyAtAFolderBoundary) {
  // Each row is input, home, expected: a path whose folder only begins with the home's name stays
  // whole, a trailing slash on the home still matches, and an empty home shortens nothing.
  const std::vector<std::tuple<std::string, std::string, std::string>> table{
      {"/home/alice/q", "/home/al", "/home/alice/q"},
      {"/home/al/q", "/home/al", "~/q"},
      {"/home/al", "/home/al", "~"},
      {"/home/al/q", "/home/al/", "~/q"},
      {"/srv/q", "/home/al", "/srv/q"},
      {"/home/al/q", "", "/home/al/q"},
  };
  for (const auto& [input, home, expected] : table) {
    SCOPED_TRACE(input + " with home " + home);
    EXPECT_EQ(abbreviatingHome(input, home), expected);
  }
}

TEST(SettingsContentTest, LoginItemTexts) {
  // needsApproval counts as on, yet it is also the state that gets an explanation from detail.
  EXPECT_TRUE(LoginItemStates::isOn(LoginItemState::enabled));
  EXPECT_TRUE(LoginItemStates::isOn(LoginItemState::needsApproval));
  EXPECT_FALSE(LoginItemStates::isOn(LoginItemState::disabled));
  EXPECT_FALSE(LoginItemStates::isOn(LoginItemState::unavailable));
  EXPECT_EQ(LoginItemStates::detail(LoginItemState::enabled), std::nullopt);
  EXPECT_EQ(LoginItemStates::detail(LoginItemState::disabled), std::nullopt);
  EXPECT_EQ(LoginItemStates::detail(LoginItemState::needsApproval),
            "Turned off in the desktop's autostart; turn it on there");
  EXPECT_EQ(LoginItemStates::detail(LoginItemState::unavailable), "Not available for this copy of the app");
}

TEST(ShortStatusTest, HoursText) {
  // Hours from 9.5 on read "≈9h+"; short times read in minutes, with 5m as the least (0 and 0.02
  // h), 0.125 h (7.5 min) rounding up to 10m, and 0.94 h still 55m while 0.95 h is already 1h.
  const std::vector<std::pair<double, std::string>> table{
      {9.4, "≈9h"},  {9.5, "≈9h+"}, {40, "≈9h+"}, {0.94, "≈55m"}, {0.02, "≈5m"}, {0, "≈5m"},
      {0.95, "≈1h"}, {2.5, "≈3h"},  {1.49, "≈1h"}, {0.5, "≈30m"}, {0.1, "≈5m"}, {0.125, "≈10m"},
  };
  for (const auto& [hours, text] : table) {
    SCOPED_TRACE(hours);
    EXPECT_EQ(ShortStatus::hours(hours), text);
  }
  // The name of the stored setting that turns the short status on.
  EXPECT_EQ(ShortStatus::defaultsKey, std::string("showsShortStatus"));
}

// Only the rule and whether its period is still ongoing are set; the test below uses nothing else.
Finding finding(FindingRule rule, bool ongoing) {
  Finding result;
  result.rule = rule;
  result.period.ongoing = ongoing;
  return result;
}

TEST(ShortStatusTest, TextOnlyWhileAFastDrainGoesOnOnBattery) {
  PowerTelemetry battery;
  battery.remainingWattHours = 30;
  battery.systemWatts = 12;
  // Only the third finding, an ongoing fast drain, makes a text possible; the ended one and the
  // other rule alone give none.
  const std::vector<Finding> draining{finding(FindingRule::highBackground, true), finding(FindingRule::fastDrain, false),
                                      finding(FindingRule::fastDrain, true)};

  // The forecast draw first (30 Wh at 10 W), the system draw as the fallback.
  EXPECT_EQ(ShortStatus::text(draining, battery, 10.0), "≈3h");
  // With no forecast draw, the 12 W system draw divides the 30 Wh.
  EXPECT_EQ(ShortStatus::text(draining, battery, std::nullopt), "≈3h");  // 2.5 h rounds away from zero
  battery.systemWatts = 40;
  // 30 Wh at 40 W is 0.75 h, 45 minutes.
  EXPECT_EQ(ShortStatus::text(draining, battery, std::nullopt), "≈45m");

  // A fast drain that has ended is not enough for a text.
  EXPECT_EQ(ShortStatus::text({finding(FindingRule::fastDrain, false)}, battery, 10.0), std::nullopt);
  EXPECT_EQ(ShortStatus::text({}, battery, 10.0), std::nullopt);
  // Without telemetry nothing says the computer runs on battery.
  EXPECT_EQ(ShortStatus::text(draining, std::nullopt, 10.0), std::nullopt);

  // Adapter input below 1 W is battery; from 1 W on, mains.
  battery.adapterWatts = 0.5;
  EXPECT_EQ(ShortStatus::text(draining, battery, 10.0), "≈3h");
  battery.adapterWatts = 1;
  EXPECT_EQ(ShortStatus::text(draining, battery, 10.0), std::nullopt);
  // With no adapter figure, only a system draw says the battery discharges.
  battery.adapterWatts.reset();
  battery.systemWatts.reset();
  EXPECT_EQ(ShortStatus::text(draining, battery, 10.0), std::nullopt);

  // Nothing to forecast from: no text.
  PowerTelemetry unknown;
  unknown.systemWatts = 12;
  // The telemetry has no remaining watt-hours, so no time can be worked out even with a draw and a
  // forecast.
  EXPECT_EQ(ShortStatus::text(draining, unknown, 10.0), std::nullopt);
}

}  // namespace settings_content_test
