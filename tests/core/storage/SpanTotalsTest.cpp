/*
 * Checks how per-minute rows fold into span totals. MinuteTotals takes sample, process, group and
 * blocker rows and, through spanTotals, yields system figures plus per-app, per-name and
 * per-blocker totals. SampleAccumulator gathers the system figures of sample rows alone, and merge
 * joins spans. The helpers derive their other fields from fixed factors, so each expected figure
 * can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/storage/MinuteTotals.h"
#include "core/storage/SpanTotals.h"

namespace span_totals_test {

SampleRow sampleAt(int64_t ts, double interval = 60) {
  SampleRow row;
  row.timestamp = ts;
  row.intervalSeconds = interval;
  return row;
}

// Discharge is fixed at 10 watts, so a 60-second row on battery adds 600 watt-seconds.
SampleRow batteryRow(int64_t ts, bool onBattery, double percent) {
  SampleRow row = sampleAt(ts);
  row.onBattery = onBattery;
  row.batteryPercent = percent;
  row.dischargeWatts = 10;
  return row;
}

// Energy is twice the CPU seconds. The pid defaults to 100, so rows that differ only in name or
// group share it.
ProcessUsageRow processRow(int64_t ts, int64_t nameID, std::optional<int64_t> group, double cpu, double footprint,
                           int32_t pid = 100) {
  ProcessUsageRow row;
  row.timestamp = ts;
  row.nameID = nameID;
  row.groupID = group;
  row.pid = pid;
  row.cpuSeconds = cpu;
  row.energyJoules = cpu * 2;
  row.footprintBytes = footprint;
  row.diskWrittenBytes = 1000;
  return row;
}

// Group energy is three times its CPU seconds.
GroupUsageRow groupRow(int64_t ts, int64_t group, double cpu) {
  GroupUsageRow row;
  row.timestamp = ts;
  row.groupID = group;
  row.cpuSeconds = cpu;
  row.energyJoules = cpu * 3;
  return row;
}

// Setting quietGroups, even with zero CPU, marks the sample as having app totals.
SampleRow withAppTotals(SampleRow row, double quietCpu = 0) {
  QuietGroups quiet;
  quiet.cpuSeconds = quietCpu;
  row.quietGroups = quiet;
  return row;
}


TEST(SpanTotalsTest, ASingleSampleGivesItsQuietFigures) {
  SampleRow row = withAppTotals(sampleAt(600), 1.5);
  row.quietCpuSeconds = 9;  // the quiet processes do not count when the sample has app totals
  row.quietSystem = QuietGroups{2, 0.25, 4, std::nullopt, std::nullopt};
  MinuteTotals minutes(false, std::nullopt, {});
  minutes.add(row);
  const SpanTotals totals = minutes.spanTotals();
  EXPECT_EQ(totals.system.count, 1);
  EXPECT_EQ(totals.system.firstTimestamp, 600);
  EXPECT_EQ(totals.system.lastTimestamp, 600);
  EXPECT_TRUE(totals.apps.empty());
  EXPECT_TRUE(totals.names.empty());
  // 1.75 is the quiet apps' 1.5 plus the quiet system groups' 0.25. The energy of 4 comes from the
  // quiet system part alone, and the 9 quiet-process seconds are left out.
  EXPECT_DOUBLE_EQ(totals.cpuSeconds, 1.75);
  EXPECT_DOUBLE_EQ(totals.energyJoules, 4);
  EXPECT_EQ(totals.system.samplesWithAppTotals, 1);
  EXPECT_EQ(totals.system.samplesWithSystemGroups, 1);

  // Without app totals the quiet processes stand in for the quiet apps.
  SampleAccumulator plain;
  SampleRow noTotals = sampleAt(60);
  noTotals.quietCpuSeconds = 3;
  noTotals.quietEnergyJoules = 5;
  plain.add(noTotals);
  EXPECT_DOUBLE_EQ(plain.quietAppsCpuSeconds, 3);
  EXPECT_DOUBLE_EQ(plain.quietAppsEnergyJoules, 5);
  EXPECT_EQ(plain.samplesWithAppTotals, 0);
}

TEST(SpanTotalsTest, BatteryDropsCountOnlyFallsOnBattery) {
  struct Case {
    std::optional<double> seed;
    std::vector<SampleRow> rows;
    double dropped;
    std::optional<double> first;
    std::optional<double> last;
  };
  // Going from 80 to 79 drops 1, and a rise drops nothing. With seed 81, the first reading already
  // drops 1, giving 2. Seed 90 to 85 happens on external power and is not counted, leaving only 85
  // to 84. A row without a reading is skipped, so 80 to 78 drops 2. The first reading is always
  // the first row's, never the seed.
  const std::vector<Case> cases = {
      {std::nullopt, {batteryRow(60, true, 80), batteryRow(120, true, 79)}, 1, 80, 79},
      {std::nullopt, {batteryRow(60, true, 79), batteryRow(120, true, 80)}, 0, 79, 80},
      {81, {batteryRow(60, true, 80), batteryRow(120, true, 79)}, 2, 80, 79},
      // On external power the reading moves on without a drop, and the next
      // on-battery drop is counted from it.
      {90, {batteryRow(60, false, 85), batteryRow(120, true, 84)}, 1, 85, 84},
      // A row without a battery reading keeps the last one.
      {std::nullopt, {batteryRow(60, true, 80), sampleAt(120), batteryRow(180, true, 78)}, 2, 80, 78},
  };
  for (size_t index = 0; index < cases.size(); ++index) {
    const Case& c = cases[index];
    MinuteTotals minutes(false, c.seed, {});
    for (const SampleRow& row : c.rows) {
      minutes.add(row);
    }
    EXPECT_DOUBLE_EQ(minutes.system.batteryPercentDropped, c.dropped) << "case " << index;
    EXPECT_EQ(minutes.system.firstBatteryPercent, c.first) << "case " << index;
    EXPECT_EQ(minutes.system.lastBatteryPercent, c.last) << "case " << index;
  }
  MinuteTotals onBattery(false, std::nullopt, {});
  onBattery.add(batteryRow(60, true, 80));
  onBattery.add(batteryRow(120, false, 80));
  // Only the first 60-second row is on battery, which gives 60 seconds and, at 10 watts, 600
  // watt-seconds.
  EXPECT_DOUBLE_EQ(onBattery.system.onBatterySeconds, 60);
  EXPECT_DOUBLE_EQ(onBattery.system.dischargeWattSeconds, 600);
}

TEST(SpanTotalsTest, SleepDisplayAndUnattendedTime) {
  struct Case {
    std::optional<double> asleep;
    std::optional<bool> displayOn;
    std::optional<double> idle;
    double unattended;
    double displayOff;
    int64_t withPower;
    int64_t withDisplay;
  };
  // All rows span 60 seconds. Idle time of 200 counts nothing as unattended, 330 counts 30, and
  // 900 counts the whole 60. With the display off, the time counts as display-off instead. An
  // unknown display adds no display sample. Without asleep seconds, neither sleep nor display time
  // counts.
  const std::vector<Case> cases = {
      {5, true, 200, 0, 0, 1, 1},
      {5, true, 330, 30, 0, 1, 1},
      {5, true, 900, 60, 0, 1, 1},
      {5, true, std::nullopt, 0, 0, 1, 1},
      {5, false, 900, 0, 60, 1, 1},
      {5, std::nullopt, 900, 0, 0, 1, 0},
      // Without a power reading neither sleep nor the display counts.
      {std::nullopt, false, 900, 0, 0, 0, 0},
  };
  for (size_t index = 0; index < cases.size(); ++index) {
    const Case& c = cases[index];
    SampleRow row = sampleAt(60);
    row.asleepSeconds = c.asleep;
    row.displayOn = c.displayOn;
    row.userIdleSeconds = c.idle;
    SampleAccumulator accumulator;
    accumulator.add(row);
    EXPECT_DOUBLE_EQ(accumulator.awakeDisplayOnUnattendedSeconds, c.unattended) << "case " << index;
    EXPECT_DOUBLE_EQ(accumulator.awakeDisplayOffSeconds, c.displayOff) << "case " << index;
    EXPECT_EQ(accumulator.samplesWithPower, c.withPower) << "case " << index;
    EXPECT_EQ(accumulator.samplesWithDisplay, c.withDisplay) << "case " << index;
    EXPECT_DOUBLE_EQ(accumulator.asleepSeconds, c.asleep.value_or(0)) << "case " << index;
    EXPECT_DOUBLE_EQ(accumulator.awakeSecondsWithPower, c.asleep ? 60 : 0) << "case " << index;
  }
}

TEST(SpanTotalsTest, SystemFiguresAndExtremes) {
  SampleRow first = batteryRow(60, true, 50);
  first.cpuPercent = 50;
  first.memUsedBytes = 1000;
  first.swapUsedBytes = 7;
  first.memoryPressureLevel = 2;
  first.thermalState = 1;
  first.systemPowerWatts = 4;
  first.gpuUtilizationPercent = 20;
  first.diagnosticReportsChecked = true;
  SampleRow second = sampleAt(120, 30);
  second.cpuPercent = 20;
  second.memUsedBytes = 0;  // not a reading: kept out of the used-memory average
  second.memoryPressureLevel = 1;
  second.thermalState = 3;
  second.systemPowerWatts = 2;

  SampleAccumulator a;
  a.add(first);
  a.add(second);
  // Recorded time is 60 + 30 = 90, and CPU is 50×60 + 20×30 = 3600. Used memory counts the first
  // row alone, 1000×60. System energy is 4×60 + 2×30 = 300 over 90 seconds, of which the
  // on-battery first row gives 240 over 60. GPU comes only from the first row, 20×60. Only
  // pressure level 2 counts as elevated.
  EXPECT_DOUBLE_EQ(a.recordedSeconds, 90);
  EXPECT_DOUBLE_EQ(a.cpuPercentSeconds, 3600);
  EXPECT_DOUBLE_EQ(a.memUsedByteSeconds, 60000);
  EXPECT_DOUBLE_EQ(a.memUsedSeconds, 60);
  EXPECT_EQ(a.maxMemUsedBytes, 1000u);
  EXPECT_EQ(a.maxSwapUsedBytes, 7u);
  EXPECT_EQ(a.maxMemoryPressureLevel, 2);
  EXPECT_DOUBLE_EQ(a.memoryPressureElevatedSeconds, 60);
  EXPECT_EQ(a.maxThermalState, 3);
  EXPECT_DOUBLE_EQ(a.systemEnergyJoules, 300);
  EXPECT_DOUBLE_EQ(a.systemPowerSeconds, 90);
  EXPECT_DOUBLE_EQ(a.systemEnergyOnBatteryJoules, 240);
  EXPECT_DOUBLE_EQ(a.systemPowerOnBatterySeconds, 60);
  EXPECT_DOUBLE_EQ(a.gpuUtilizationPercentSeconds, 1200);
  EXPECT_DOUBLE_EQ(a.gpuUtilizationSeconds, 60);
  EXPECT_EQ(a.samplesReportsChecked, 1);
  EXPECT_EQ(a.firstTimestamp, 60);
  EXPECT_EQ(a.lastTimestamp, 120);
}

TEST(SpanTotalsTest, GroupFootprintIsTheLargestPerTimestampSum) {
  MinuteTotals minutes(false, std::nullopt, {});
  minutes.add(sampleAt(60));
  minutes.add(sampleAt(120));
  minutes.add(processRow(60, 1, 5, 1, 100, 10));
  minutes.add(processRow(60, 2, 5, 1, 200, 11));
  minutes.add(processRow(120, 1, 5, 1, 250, 10));
  const SpanTotals totals = minutes.spanTotals();
  const AppTotal& app = totals.apps.at(5);
  // At timestamp 60, the two processes of group 5 sum to 300 bytes; at 120, the one left has 250.
  // So the app's largest footprint is 300, its CPU is 1 + 1 + 1, and two timestamps give two
  // samples.
  EXPECT_DOUBLE_EQ(app.maxFootprintBytes, 300);
  EXPECT_EQ(app.sampleCount, 2);
  EXPECT_DOUBLE_EQ(app.cpuSeconds, 3);
  EXPECT_EQ(app.samplesWithTotals, 0);
  // Names are finished: the last timestamp's sum is folded in.
  const UsageTotal& name = totals.names.at(NameKey{1, 5});
  // Name 1 had 100 and then 250, so its largest is 250, and spanTotals has cleared the running
  // per-timestamp state.
  EXPECT_DOUBLE_EQ(name.maxFootprintBytes, 250);
  EXPECT_EQ(name.sampleCount, 2);
  EXPECT_FALSE(name.currentTimestamp.has_value());
  EXPECT_DOUBLE_EQ(name.currentFootprintBytes, 0);
}

TEST(SpanTotalsTest, AppTotalsUseCoalitionsWhereSamplesHaveThem) {
  const int64_t systemGroup = 3;
  const int64_t userGroup = 4;
  const int64_t overListed = 5;
  MinuteTotals minutes(true, std::nullopt, {systemGroup});
  minutes.add(withAppTotals(sampleAt(60)));
  minutes.add(sampleAt(120));  // no app totals
  for (const int64_t group : {systemGroup, userGroup}) {
    minutes.add(processRow(60, 1, group, 4, 10));
  }
  minutes.add(processRow(60, 2, overListed, 12, 10));
  minutes.add(processRow(120, 1, userGroup, 2, 10));
  minutes.add(processRow(120, 3, std::nullopt, 1, 10, 200));
  GroupUsageRow withGPU = groupRow(60, userGroup, 10);
  withGPU.gpuSeconds = 0.5;
  withGPU.footprintBytes = 5000;
  withGPU.tasksStarted = 2;
  minutes.add(groupRow(60, systemGroup, 10));
  minutes.add(withGPU);
  minutes.add(groupRow(60, overListed, 10));
  minutes.add(groupRow(120, userGroup, 50));  // its sample has no app totals: ignored

  const SpanTotals totals = minutes.spanTotals();
  // In the sample with totals, the user coalition's 10 CPU seconds minus its listed 4 leave 6
  // unlisted. The listed system group gets 0, and so does group 5, whose listed 12 exceed its 10.
  // The user group's 50 seconds at 120 count nothing, because that sample has no totals.
  EXPECT_DOUBLE_EQ(totals.apps.at(systemGroup).unlistedCpuSeconds, 0);
  EXPECT_DOUBLE_EQ(totals.apps.at(userGroup).unlistedCpuSeconds, 6);
  EXPECT_DOUBLE_EQ(totals.apps.at(overListed).unlistedCpuSeconds, 0);

  const AppTotal& user = totals.apps.at(userGroup);
  EXPECT_DOUBLE_EQ(user.cpuSeconds, 12);  // coalition 10 + the listed process of the sample without totals
  EXPECT_EQ(user.sampleCount, 2);
  EXPECT_EQ(user.samplesWithTotals, 1);
  EXPECT_EQ(user.gpuSeconds, 0.5);
  EXPECT_DOUBLE_EQ(user.tasksStarted, 2);
  EXPECT_DOUBLE_EQ(user.maxFootprintBytes, 5000);
  EXPECT_EQ(user.samplesWithAppFootprint, 1);
  EXPECT_DOUBLE_EQ(user.footprintByteSum, 5000);

  const AppTotal& ungrouped = totals.apps.at(std::nullopt);
  EXPECT_FALSE(ungrouped.gpuSeconds.has_value());
  EXPECT_EQ(ungrouped.samplesWithTotals, 0);
  EXPECT_DOUBLE_EQ(ungrouped.unlistedCpuSeconds, 0);
  EXPECT_DOUBLE_EQ(ungrouped.cpuSeconds, 1);

  // Everything: three coalitions (30) in the sample with totals, listed processes (2 + 1) in the other.
  EXPECT_DOUBLE_EQ(totals.cpuSeconds, 33);
  // Listed CPU adds every process row: 4 + 4 + 12 at 60 and 2 + 1 at 120, giving 23.
  EXPECT_DOUBLE_EQ(totals.listedCpuSeconds, 23);
  EXPECT_EQ(totals.gpuSeconds, 0.5);
  // Report detail: names alone and distinct processes per group.
  EXPECT_EQ(minutes.byName.at(1).sampleCount, 2);
  // Both user-group rows are name 1 with the default pid 100, so they make one distinct process.
  EXPECT_EQ(minutes.processesByGroup.at(userGroup).size(), 1u);
}

TEST(SpanTotalsTest, BlockersCountDisplayOffTime) {
  MinuteTotals minutes(false, std::nullopt, {});
  SampleRow off = sampleAt(60);
  off.asleepSeconds = 0;
  off.displayOn = false;
  minutes.add(off);
  minutes.add(sampleAt(120));
  minutes.add(BlockerRow{60, 7, "system", 60, 2, 300});
  minutes.add(BlockerRow{120, 7, "system", 50, 1, 360});
  minutes.add(BlockerRow{120, 7, "display", 50, 1, 30});
  const SpanTotals totals = minutes.spanTotals();
  // The first field adds 60 + 50. The second takes only the 60 from the display-off minute, since
  // the sample at 120 has no display reading. The third is the larger of 300 and 360, the fourth
  // the larger of 2 and 1, the fifth the number of rows, and the sixth the latest timestamp.
  EXPECT_EQ(totals.blockers.at(BlockerKey{7, "system"}), (BlockerTotal{110, 60, 360, 2, 2, 120}));
  EXPECT_EQ(totals.blockers.at(BlockerKey{7, "display"}), (BlockerTotal{50, 0, 30, 1, 1, 120}));
}

TEST(SpanTotalsTest, MergingAnEmptyAccumulatorChangesNothing) {
  SampleAccumulator filled;
  filled.add(batteryRow(60, true, 80));
  filled.add(batteryRow(120, true, 70));
  SampleAccumulator copy = filled;
  copy.merge(SampleAccumulator());
  // Merging an empty accumulator into a filled one, and a filled one into an empty one, must both
  // leave the filled figures.
  EXPECT_EQ(copy, filled);
  SampleAccumulator fresh;
  fresh.merge(filled);
  EXPECT_EQ(fresh, filled);
}

// Cutting a run of rows into two seeded spans and merging them gives the
// figures of one span over all rows.
TEST(SpanTotalsTest, MergedSpansEqualOneSpan) {
  std::vector<SampleRow> rows;
  double percent = 90;
  for (int64_t minute = 1; minute <= 6; ++minute) {
    SampleRow row = batteryRow(minute * 60, minute != 3, percent);
    row.cpuPercent = static_cast<double>(minute * 10);
    row.memUsedBytes = static_cast<uint64_t>(minute) * 1024;
    row.thermalState = minute == 2 ? 2 : 0;
    // Even minutes carry app totals, so both halves mix samples with and without them.
    if (minute % 2 == 0) {
      row.quietGroups = QuietGroups{1, 1, 2, 0.5, std::nullopt};
    }
    rows.push_back(row);
    percent -= minute == 4 ? -2 : 1;
  }
  // The rows read 90, 89, 88 (on external power), 87, 89, 88. From seed 95 the drops are 5 and 1,
  // then 88 to 87 is 1 and 89 to 88 is 1, for 8 in all. The rise and the fall on external power
  // add nothing.
  MinuteTotals whole(false, 95, {});
  for (const SampleRow& row : rows) {
    whole.add(row);
  }
  MinuteTotals early(false, 95, {});
  for (size_t index = 0; index < 3; ++index) {
    early.add(rows[index]);
  }
  // The later span is seeded with the last reading before it.
  MinuteTotals late(false, early.system.lastBatteryPercent, {});
  // Without this seed, the late span would start from 87 and lose the drop from 88 to 87.
  for (size_t index = 3; index < rows.size(); ++index) {
    late.add(rows[index]);
  }
  SpanTotals merged;
  merged.merge(early.spanTotals());
  merged.merge(late.spanTotals());
  EXPECT_EQ(merged, whole.spanTotals());
}

TEST(SpanTotalsTest, MergingSpansAddsNamesAppsAndBlockers) {
  SpanTotals first;
  UsageTotal name;
  name.cpuSeconds = 1;
  name.sampleCount = 2;
  name.maxFootprintBytes = 100;
  first.names[NameKey{1, std::nullopt}] = name;
  first.apps[9].gpuSeconds = std::nullopt;
  first.apps[9].cpuSeconds = 1;
  first.blockers[BlockerKey{9, "display"}] = BlockerTotal{10, 5, 40, 2, 1, 100};

  SpanTotals second;
  UsageTotal unfinished;
  unfinished.cpuSeconds = 2;
  unfinished.sampleCount = 1;
  unfinished.maxFootprintBytes = 50;
  unfinished.currentTimestamp = 200;
  unfinished.currentFootprintBytes = 400;
  second.names[NameKey{1, std::nullopt}] = unfinished;
  second.apps[9].gpuSeconds = 2;
  second.apps[9].maxFootprintBytes = 70;
  second.blockers[BlockerKey{9, "display"}] = BlockerTotal{20, 0, 30, 3, 2, 160};
  second.gpuEnergyJoules = 1;

  first.merge(second);
  const UsageTotal& merged = first.names.at(NameKey{1, std::nullopt});
  // CPU adds 1 + 2 and samples 2 + 1. The unfinished 400 at timestamp 200 is folded in and beats
  // 100 and 50, and the running state is cleared.
  EXPECT_DOUBLE_EQ(merged.cpuSeconds, 3);
  EXPECT_EQ(merged.sampleCount, 3);
  EXPECT_DOUBLE_EQ(merged.maxFootprintBytes, 400);
  EXPECT_FALSE(merged.currentTimestamp.has_value());
  // An empty GPU figure merged with 2 gives 2. The span's own GPU seconds stay empty, since
  // neither side set them.
  EXPECT_EQ(first.apps.at(9).gpuSeconds, 2);
  EXPECT_DOUBLE_EQ(first.apps.at(9).cpuSeconds, 1);
  EXPECT_DOUBLE_EQ(first.apps.at(9).maxFootprintBytes, 70);
  // The fields combine as 10 + 20, 5 + 0, the larger of 40 and 30, the larger of 2 and 3, 1 + 2,
  // and the later 160.
  EXPECT_EQ(first.blockers.at(BlockerKey{9, "display"}), (BlockerTotal{30, 5, 40, 3, 3, 160}));
  EXPECT_EQ(first.gpuEnergyJoules, 1);
  EXPECT_FALSE(first.gpuSeconds.has_value());
}

}  // namespace span_totals_test
