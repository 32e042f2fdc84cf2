/*
 * Pins the equality and default values of RecordingPolicy, QuietGroups and IntervalRecord. Records
 * compare field by field, an absent optional differs from a present empty or zero one, app groups
 * compare by identity rather than by name, and a NaN anywhere makes a record unequal to itself.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "core/recording/IntervalRecord.h"
#include "core/recording/Reading.h"
#include "core/recording/RecordingPolicy.h"

namespace interval_record_test {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(RecordingPolicyTest, StandardHoldsTheCollectorsMinimums) {
  // Building a policy with no arguments gives exactly the standard policy. Changing any one of the
  // four values breaks equality.
  EXPECT_EQ(RecordingPolicy::standard, (RecordingPolicy{0.1, 1048576, 1073741824, 268435456}));
  EXPECT_EQ(RecordingPolicy{}, RecordingPolicy::standard);
  EXPECT_NE(RecordingPolicy::standard, (RecordingPolicy{0.1, 1048576, 1073741824, 268435455}));
  EXPECT_NE(RecordingPolicy::standard, (RecordingPolicy{0.0, 1048576, 1073741824, 268435456}));
}

TEST(QuietGroupsTest, ZeroIsTheValueBuiltWithoutArguments) {
  EXPECT_EQ(QuietGroups{}, QuietGroups::zero);
  EXPECT_EQ(QuietGroups::zero.count, 0);
  EXPECT_FALSE(QuietGroups::zero.gpuSeconds.has_value());
  EXPECT_FALSE(QuietGroups::zero.gpuEnergyJoules.has_value());
  // An absent GPU figure differs from a present 0.
  EXPECT_NE((QuietGroups{0, 0, 0, 0.0, std::nullopt}), QuietGroups::zero);
}

// Every optional section is filled in, so each test below can change one field of a fresh copy and
// see equality break.
IntervalRecord sampleRecord() {
  IntervalRecord record;
  record.timestamp = 1700000000;
  record.intervalSeconds = 60;
  record.system = SystemUsage{12.5, BatteryState{80, true, false, 7.5}, MemoryState{1, 2, 3, 1}, 0};
  record.processes = {ProcessRecord{42, "worker", ProcessGroup("Worker", "com.example.worker", GroupOwner::user, std::nullopt),
                                    1.5, 2.5, 1024, 2048}};
  record.quiet = QuietProcesses{3, 0.25, 0.5};
  record.unreadableProcessCount = 1;
  record.groupTotals = GroupTotals{
      {GroupRecord{ProcessGroup("Worker", "com.example.worker", GroupOwner::user, std::nullopt), 1.5, 2.5, 0.5,
                   std::nullopt, 2048, 3, 4096}},
      QuietGroups::zero,
      std::nullopt};
  record.power = PowerUsage{0, DisplayState{true, 1}, 4.0, {}};
  record.diagnosticReports = std::vector<DiagnosticReportCount>{};
  record.systemPowerWatts = 9.0;
  record.gpuUtilizationPercent = 30.0;
  return record;
}

TEST(IntervalRecordTest, EqualityIsFieldByField) {
  const IntervalRecord record = sampleRecord();
  EXPECT_EQ(record, sampleRecord());

  IntervalRecord other = sampleRecord();
  other.diagnosticReports.reset();  // absent differs from empty
  EXPECT_NE(record, other);

  other = sampleRecord();
  // A present zero quietSystem differs from what sampleRecord leaves in that field.
  other.groupTotals->quietSystem = QuietGroups::zero;
  EXPECT_NE(record, other);

  other = sampleRecord();
  // A process with no group differs from the same process with one.
  other.processes[0].group.reset();
  EXPECT_NE(record, other);
}

TEST(IntervalRecordTest, GroupsCompareByIdentityKey) {
  // An app with a bundle id keeps its identity when its name changes.
  IntervalRecord renamed = sampleRecord();
  // Only the name changes, in both the process and the group totals. The bundle id stays, so the
  // groups still match.
  renamed.processes[0].group->name = "Worker Renamed";
  renamed.groupTotals->groups[0].group.name = "Worker Renamed";
  EXPECT_EQ(renamed, sampleRecord());
}

TEST(IntervalRecordTest, ANaNFigureMakesARecordUnequalToItself) {
  IntervalRecord record = sampleRecord();
  record.systemPowerWatts = nan;
  // NaN never equals itself, so a record holding one fails even when compared with itself. The
  // same holds for NaN inside the group totals and inside the optional power section.
  EXPECT_FALSE(record == record);

  IntervalRecord withGroup = sampleRecord();
  withGroup.groupTotals.value().groups.at(0).gpuSeconds = nan;
  EXPECT_FALSE(withGroup == withGroup);

  record = sampleRecord();
  record.power->userIdleSeconds = nan;
  EXPECT_FALSE(record == record);
}

}  // namespace interval_record_test
