#include "core/storage/CpuPowerFit.h"

#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core/recording/IntervalRecord.h"
#include "core/storage/StoreWriter.h"
#include "tests/support/TempDir.h"

namespace cpu_power_fit_test {

// A minute on battery (or on power) whose draw follows `watts` at the load
// `busyCores`.
IntervalRecord minute(int64_t timestamp, double busyCores, std::optional<double> watts, bool onBattery = true) {
  IntervalRecord record;
  record.timestamp = timestamp;
  record.intervalSeconds = 60;
  record.system.cpuPercent = busyCores * 100;
  record.system.memory.usedBytes = 1;
  if (watts) {
    record.system.battery = BatteryState{70, onBattery, false, onBattery ? *watts : -20.0};
  }
  return record;
}

// Readings of a machine that draws 4 W at rest and 6.5 W per busy core,
// with the draw's own noise (display, radios) of about a watt.
std::vector<IntervalRecord> recordedDay(size_t count, double loadSpread) {
  std::mt19937 random(42);
  std::uniform_real_distribution<double> load(0.1, 0.1 + loadSpread);
  std::normal_distribution<double> noise(0, 1.0);
  std::vector<IntervalRecord> records;
  for (size_t index = 0; index < count; ++index) {
    const double cores = load(random);
    records.push_back(minute(1'700'000'000 + 60 * static_cast<int64_t>(index), cores, 4 + 6.5 * cores + noise(random)));
  }
  return records;
}

TEST(CpuPowerFitTest, RecoversTheWattsPerBusyCoreFromStoredReadingsOnBattery) {
  testing_support::TempDir dir;
  StoreWriter writer((dir / "quillmere.sqlite").string());
  std::vector<IntervalRecord> records = recordedDay(90, 3.0);
  // On power, and on battery while charging or without a draw: not the
  // CPU's draw, so left out (these would pull the line far off).
  const int64_t later = records.back().timestamp;
  records.push_back(minute(later + 60, 0.2, 90.0, false));
  records.push_back(minute(later + 120, 3.0, 0.0));
  records.push_back(minute(later + 180, 0.1, std::nullopt));
  writer.append(records);

  const std::vector<CpuPowerFit::Reading> stored = CpuPowerFit::storedReadings(*writer.connection());
  EXPECT_EQ(stored.size(), 90u);
  const auto fit = CpuPowerFit::wattsPerBusyCore(stored);
  ASSERT_TRUE(fit.has_value());
  EXPECT_NEAR(*fit, 6.5, 0.65);

  // Only the newest readings count.
  EXPECT_EQ(CpuPowerFit::storedReadings(*writer.connection(), 10).size(), 10u);
}

TEST(CpuPowerFitTest, NoFitWithoutEnoughReadingsSpreadOverLoadOrWithoutARise) {
  const auto readings = [](size_t count, double spread, double slope) {
    std::vector<CpuPowerFit::Reading> made;
    for (size_t index = 0; index < count; ++index) {
      const double cores = 0.5 + spread * ((index % 2 == 0) ? 1 : -1);
      made.push_back({cores, 5 + slope * cores});
    }
    return made;
  };
  struct Case {
    const char* name;
    std::vector<CpuPowerFit::Reading> readings;
    std::optional<double> fit;
  };
  const std::vector<Case> cases{
      {"enough, spread", readings(60, 0.3, 3), 3.0},
      {"one reading short", readings(59, 0.3, 3), std::nullopt},
      {"all at about one load", readings(200, 0.2, 3), std::nullopt},
      {"draw falls with load", readings(100, 1, -2), std::nullopt},
      {"draw flat", readings(100, 1, 0), std::nullopt},
      {"nothing", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto fit = CpuPowerFit::wattsPerBusyCore(c.readings);
    ASSERT_EQ(fit.has_value(), c.fit.has_value()) << c.name;
    if (fit) {
      EXPECT_NEAR(*fit, *c.fit, 1e-9) << c.name;
    }
  }

  // Readings that are not numbers are left out rather than poisoning the fit.
  std::vector<CpuPowerFit::Reading> withNaN = readings(60, 0.5, 2);
  withNaN.push_back({NAN, 5});
  withNaN.push_back({1, INFINITY});
  const auto fit = CpuPowerFit::wattsPerBusyCore(withNaN);
  ASSERT_TRUE(fit.has_value());
  EXPECT_NEAR(*fit, 2.0, 1e-9);
}

}  // namespace cpu_power_fit_test
