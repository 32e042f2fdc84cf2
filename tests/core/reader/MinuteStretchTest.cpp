/*
 * Checks that samples split across MinuteStretch pieces, then appended in order into a
 * MinuteTotals, give the same totals as adding every sample to one MinuteTotals directly. The
 * first test cuts each battery series at every pair of positions into three stretches. It compares
 * the drop, the first and last percent, the count and the timestamps, both with and without a
 * starting percent. The second test splits two minutes of process and group rows across two
 * stretches. It compares per-group totals, footprint maxima and unlisted CPU.
 */
#include "core/reader/MinuteStretch.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace minute_stretch_test {

// One sample's battery state; nullopt stands for a sample that carried no reading.
struct Reading {
  std::optional<bool> onBattery;
  std::optional<double> percent;
};

// A 60-second sample at ts carrying only the given battery reading, with every other field left at
// its default.
SampleRow sampleAt(int64_t ts, const Reading& reading) {
  SampleRow row;
  row.timestamp = ts;
  row.intervalSeconds = 60;
  row.onBattery = reading.onBattery;
  row.batteryPercent = reading.percent;
  return row;
}

// The battery drop must not depend on where a period is cut: the drop into
// a stretch counts only when its first reading was taken on battery, a rise
// never counts, and samples without a reading carry the one before.
TEST(MinuteStretchTest, BatteryDropAcrossEveryCutEqualsOnePass) {
  const std::vector<std::vector<Reading>> cases = {
      {{true, 80}, {true, 79}, {true, 77}, {true, 76}},
      {{true, 80}, {false, 81}, {true, 79}, {true, 80}, {true, 70}},
      {{true, 80}, {std::nullopt, std::nullopt}, {true, 75}, {std::nullopt, std::nullopt}, {false, 60}},
      {{false, 50}, {false, 49}, {true, 48}, {true, 49}, {true, 47}},
      {{std::nullopt, std::nullopt}, {std::nullopt, std::nullopt}, {true, 30}},
  };
  for (size_t c = 0; c < cases.size(); ++c) {
    // Each case runs both without a starting percent and with 85 given to MinuteTotals, so the
    // drop before the first reading is checked both ways.
    for (const std::optional<double> seed : {std::optional<double>(), std::optional<double>(85.0)}) {
      const std::vector<Reading>& readings = cases[c];
      MinuteTotals once(true, seed, {});
      for (size_t i = 0; i < readings.size(); ++i) {
        once.add(sampleAt(static_cast<int64_t>(60 * (i + 1)), readings[i]));
      }
      // cut and cut2 split the readings into three stretches. Cuts at the ends or at equal
      // positions leave some stretches empty, and appending those must change nothing.
      for (size_t cut = 0; cut <= readings.size(); ++cut) {
        for (size_t cut2 = cut; cut2 <= readings.size(); ++cut2) {
          MinuteTotals running(true, seed, {});
          std::vector<MinuteStretch> stretches(3);
          for (size_t i = 0; i < readings.size(); ++i) {
            stretches[i < cut ? 0 : (i < cut2 ? 1 : 2)].add(sampleAt(static_cast<int64_t>(60 * (i + 1)), readings[i]));
          }
          for (const MinuteStretch& stretch : stretches) {
            stretch.appendTo(running);
          }
          const SampleAccumulator& a = running.system;
          const SampleAccumulator& b = once.system;
          EXPECT_DOUBLE_EQ(a.batteryPercentDropped, b.batteryPercentDropped) << c << " " << cut << " " << cut2;
          EXPECT_EQ(a.firstBatteryPercent, b.firstBatteryPercent);
          EXPECT_EQ(a.lastBatteryPercent, b.lastBatteryPercent);
          EXPECT_EQ(a.count, b.count);
          EXPECT_EQ(a.firstTimestamp, b.firstTimestamp);
          EXPECT_EQ(a.lastTimestamp, b.lastTimestamp);
        }
      }
    }
  }
}

// Footprints are summed per timestamp and the largest sum kept, unlisted CPU
// is judged on the whole period's sums: cutting between timestamps changes
// neither.
TEST(MinuteStretchTest, FootprintMaximaAndUnlistedCpuAcrossACut) {
  // Process rows all share name 1 and group 7; only the time, pid, CPU and footprint differ.
  const auto process = [](int64_t ts, int32_t pid, double cpu, double footprint) {
    ProcessUsageRow row;
    row.timestamp = ts;
    row.nameID = 1;
    row.groupID = 7;
    row.pid = pid;
    row.cpuSeconds = cpu;
    row.footprintBytes = footprint;
    return row;
  };
  const auto kernel = [](int64_t ts, double cpu) {
    GroupUsageRow row;
    row.timestamp = ts;
    row.groupID = 7;
    row.cpuSeconds = cpu;
    return row;
  };
  SampleRow withTotals = sampleAt(60, {});
  withTotals.quietGroups = QuietGroups{};
  SampleRow second = withTotals;
  second.timestamp = 120;

  MinuteTotals once(true, std::nullopt, {});
  MinuteStretch first;
  MinuteStretch later;
  // The same rows go into the single pass and into the stretch for their minute, so the two
  // results can be compared.
  for (MinuteTotals* totals : {&once, &first.totals}) {
    totals->add(withTotals);
    totals->add(process(60, 1, 5, 100));
    totals->add(process(60, 2, 1, 200));
    totals->add(kernel(60, 2));
  }
  for (MinuteTotals* totals : {&once, &later.totals}) {
    totals->add(second);
    totals->add(process(120, 1, 0.5, 250));
    totals->add(kernel(120, 8));
  }
  MinuteTotals running(true, std::nullopt, {});
  first.appendTo(running);
  later.appendTo(running);
  const SpanTotals expected = once.spanTotals();
  const SpanTotals actual = running.spanTotals();
  // Coalition CPU 10 against listed 6.5: unlisted 3.5, not 0 + 7.5.
  EXPECT_EQ(actual.apps.at(7).unlistedCpuSeconds, 3.5);
  EXPECT_EQ(actual.apps.at(7), expected.apps.at(7));
  EXPECT_EQ(actual.names, expected.names);
  // Footprints sum per timestamp: 100 + 200 = 300 at 60, and 250 at 120, so the maximum is 300.
  EXPECT_EQ(actual.apps.at(7).maxFootprintBytes, 300);
  EXPECT_EQ(running.processesByGroup, once.processesByGroup);
}

}  // namespace minute_stretch_test
