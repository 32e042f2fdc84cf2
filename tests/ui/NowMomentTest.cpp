/*
 * Tests NowMoment, the details for one chosen date or span. live averages the in-memory readings
 * of the date's live bucket up to that date. stored turns a UsageReport into watts per app and per
 * process, and picks the Mac's power. group maps a report row to a ProcessGroup and recognises
 * simulator rows.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "NowFixtures.h"
#include "ui/foundations/live/NowMoment.h"

namespace now_moment_test {

using namespace NowFixtures;

TEST(NowMomentTest, LiveMomentAveragesTheBucketsReadingsUpToTheDate) {
  const ProcessGroup mail = userApp("Mail", "com.apple.mail");
  const ProcessGroup notes = userApp("Notes");
  const std::vector<LiveHistoryPoint> points{
      // The bucket before.
      livePoint(after(19), 50.0, {{mail, 9.0}}),
      livePoint(after(21), 10.0, {{mail, 2.0}, {notes, 1.0}}),
      livePoint(after(23), std::nullopt, {{mail, 4.0}}),
      livePoint(after(25), 14.0, {}),
      // Later in the same bucket: after the date.
      livePoint(after(27), 90.0, {{mail, 90.0}}),
  };
  // With 20 s buckets, after(25) falls in the 20 to 40 s bucket. The readings at 21, 23 and 25
  // count; 19 lies in the bucket before and 27 comes after the date.
  const auto moment = NowMoment::live(after(25), points, 20);
  ASSERT_TRUE(moment.has_value());
  EXPECT_EQ(moment->date, after(25));
  // start is the first counted reading, and end is the selected date.
  EXPECT_EQ(moment->start, after(21));
  EXPECT_EQ(moment->end, after(25));
  EXPECT_EQ(moment->source, NowMoment::Source::live);
  ASSERT_EQ(moment->wattsByApp.size(), 2u);
  // Readings without the app count 0.
  EXPECT_DOUBLE_EQ(moment->wattsByApp.at(mail), 2.0);
  // Notes appears in one of the three readings: (1 + 0 + 0) / 3.
  EXPECT_DOUBLE_EQ(moment->wattsByApp.at(notes), 1.0 / 3);
  // Over the readings that have system watts.
  EXPECT_EQ(moment->macWatts, 12.0);
  EXPECT_TRUE(moment->processes.empty());
  EXPECT_TRUE(moment->processCounts.empty());
  EXPECT_EQ(moment->message, std::nullopt);
  EXPECT_FALSE(moment->isRange);

  // Without system watts in the bucket there is no Mac power.
  EXPECT_EQ(NowMoment::live(after(23), points, 20)->macWatts, 10.0);
  const std::vector<LiveHistoryPoint> unpowered{livePoint(after(21), std::nullopt, {{mail, 1.0}})};
  EXPECT_EQ(NowMoment::live(after(22), unpowered, 20)->macWatts, std::nullopt);
  // No reading of the date's bucket at or before it: no moment.
  EXPECT_EQ(NowMoment::live(after(20.5), points, 20), std::nullopt);
  EXPECT_EQ(NowMoment::live(after(45), points, 20), std::nullopt);
  EXPECT_EQ(NowMoment::live(after(25), {}, 20), std::nullopt);
}

GroupTotal row(std::string name, GroupOwner owner, std::optional<std::string> bundleID, double energyJoules,
               int64_t processCount = 0, bool ungrouped = false) {
  GroupTotal total;
  total.name = std::move(name);
  total.owner = owner;
  total.bundleID = std::move(bundleID);
  total.energyJoules = energyJoules;
  total.processCount = processCount;
  total.ungrouped = ungrouped;
  return total;
}

ProcessTotal process(std::string name, double energyJoules, std::optional<std::string> groupName) {
  ProcessTotal total;
  total.name = std::move(name);
  total.energyJoules = energyJoules;
  total.groupName = std::move(groupName);
  return total;
}

TEST(NowMomentTest, StoredMomentTurnsAReportIntoWattsPerAppAndProcess) {
  UsageReport report;
  report.recordedSeconds = 100;
  report.averageSystemWatts = 15;
  report.groups = {
      row("Xcode", GroupOwner::user, "com.apple.dt.Xcode", 500, 4),
      // The same group again: the watts add up, the later count wins.
      row("Xcode", GroupOwner::user, "com.apple.dt.Xcode", 100, 6),
      row("kernel_task", GroupOwner::system, std::nullopt, 300, 1),
      row("Idle", GroupOwner::user, std::nullopt, 0, 2),
      row("(recorded before app grouping)", GroupOwner::user, std::nullopt, 700, 0, true),
  };
  report.processes = {
      process("clang", 200, "Xcode"),
      process("swift-frontend", 300, "Xcode"),
      process("ld", 200, "Xcode"),
      process("zero", 0, "Xcode"),
      // Under a system app, under no app, under an app not in the report.
      process("kernel_task", 300, "kernel_task"),
      process("orphan", 50, std::nullopt),
      process("helper", 50, "Elsewhere"),
  };
  // Watts are joules over the 100 recorded seconds: Xcode is (500 + 100) / 100 = 6 and kernel_task
  // is 300 / 100 = 3. Idle used nothing and the ungrouped row is left out, so two apps remain.
  const NowMoment moment = NowMoment::stored(after(0), after(60), report, std::nullopt);
  EXPECT_EQ(moment.date, after(0));
  EXPECT_EQ(moment.start, after(0));
  EXPECT_EQ(moment.end, after(60));
  EXPECT_EQ(moment.source, NowMoment::Source::stored);
  ASSERT_EQ(moment.wattsByApp.size(), 2u);
  EXPECT_DOUBLE_EQ(moment.wattsByApp.at(userApp("Xcode", "com.apple.dt.Xcode")), 6.0);
  EXPECT_DOUBLE_EQ(moment.wattsByApp.at(systemApp("kernel_task")), 3.0);
  // Counts and processes only for the user's apps that used energy, by the
  // report's name.
  EXPECT_EQ(moment.processCounts, (std::map<std::string, int64_t>{{"Xcode", 6}}));
  ASSERT_EQ(moment.processes.size(), 1u);
  // Most watts first, equal watts by name.
  EXPECT_EQ(moment.processes.at("Xcode"),
            (std::vector<ProcessWatts>{{"swift-frontend", 3.0}, {"clang", 2.0}, {"ld", 2.0}}));
  // With no hint given, macWatts comes from the report's average system power.
  EXPECT_EQ(moment.macWatts, 15.0);
  EXPECT_FALSE(moment.isRange);
  EXPECT_EQ(moment.message, std::nullopt);
}

TEST(NowMomentTest, StoredMacPowerFallsBackFromTheHintAndNoRecordedTimeGivesNoApps) {
  UsageReport report;
  report.recordedSeconds = 60;
  report.groups = {row("Mail", GroupOwner::user, std::nullopt, 60, 1)};
  report.processes = {process("Mail", 60, "Mail")};
  report.averageDischargeWattsOnBattery = 8;
  // The order of preference is the hint, then averageSystemWatts, then
  // averageDischargeWattsOnBattery.
  EXPECT_EQ(NowMoment::stored(after(0), after(60), report, std::nullopt).macWatts, 8.0);
  report.averageSystemWatts = 11;
  EXPECT_EQ(NowMoment::stored(after(0), after(60), report, std::nullopt).macWatts, 11.0);
  EXPECT_EQ(NowMoment::stored(after(0), after(60), report, 4.0).macWatts, 4.0);

  // Zero or negative recorded time gives no divisor for the joules, so no apps come out.
  for (const double recorded : {0.0, -5.0}) {
    report.recordedSeconds = recorded;
    const NowMoment empty = NowMoment::stored(after(0), after(60), report, std::nullopt);
    EXPECT_TRUE(empty.wattsByApp.empty());
    EXPECT_TRUE(empty.processes.empty());
    EXPECT_TRUE(empty.processCounts.empty());
    // Only the hint, which is absent here.
    EXPECT_EQ(empty.macWatts, std::nullopt);
    EXPECT_EQ(NowMoment::stored(after(0), after(60), report, 3.0).macWatts, 3.0);
  }
}

TEST(NowMomentTest, ReportRowsOfSimulatorAppsGetTheirDevice) {
  // A user row with no bundle id whose name ends in " (sim)" gets a device named by the rest of
  // the name. Its udid is the whole name upper-cased, and the group's key uses that udid.
  const ProcessGroup simulator = NowMoment::group(row("iPhone 16 (sim)", GroupOwner::user, std::nullopt, 1));
  EXPECT_EQ(simulator.name, "iPhone 16 (sim)");
  EXPECT_EQ(simulator.bundleID, std::nullopt);
  EXPECT_EQ(simulator.owner, GroupOwner::user);
  ASSERT_TRUE(simulator.device.has_value());
  EXPECT_EQ(simulator.device->name, "iPhone 16");
  EXPECT_EQ(simulator.device->udid, "IPHONE 16 (SIM)");
  EXPECT_EQ(simulator.device->model, std::nullopt);
  EXPECT_EQ(simulator.device->runtime, std::nullopt);
  EXPECT_EQ(simulator.key(), "user|d:IPHONE 16 (SIM)");

  // With a bundle id, or not the user's: a plain group.
  for (const GroupTotal& plain : {row("iPhone 16 (sim)", GroupOwner::user, "com.example.app", 1),
                                  row("iPhone 16 (sim)", GroupOwner::system, std::nullopt, 1),
                                  row("iPhone 16 (simulated)", GroupOwner::user, std::nullopt, 1)}) {
    const ProcessGroup group = NowMoment::group(plain);
    EXPECT_EQ(group.device, std::nullopt) << plain.name;
    EXPECT_EQ(group.name, plain.name);
    EXPECT_EQ(group.bundleID, plain.bundleID);
    EXPECT_EQ(group.owner, plain.owner);
  }
}

}  // namespace now_moment_test
