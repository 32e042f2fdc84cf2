/*
 * Checks the text formatters against fixed tables of inputs and the exact strings they must give.
 * The tables cover decimals chosen by magnitude, watts, energy, durations, relative times, counts,
 * plain numbers, shares, byte sizes, local times in a named zone, and evidence values chosen by
 * unit and column. Each loop streams the input into the failure message, so a failing row names
 * itself. Many rows sit exactly on a rounding or unit boundary, so moving a threshold in a
 * formatter shows up as a single failing row.
 */
#include "core/reader/Format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/SignificantDecimals.h"

namespace format_test {

// Non-finite and extreme inputs that pin the output at the edges of the double and integer ranges.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int64_t kI64Min = std::numeric_limits<int64_t>::min();
constexpr int64_t kI64Max = std::numeric_limits<int64_t>::max();
constexpr uint64_t kU64Max = std::numeric_limits<uint64_t>::max();

// One table row: an input of any numeric type and the exact text it must format as.
template <typename Input>
struct Case {
  Input input;
  std::string expected;
};

// A value is judged as it would round, not as given. 9.95 needs 0 decimals because at one decimal
// it already reads 10.0, while 9.949 needs 1. Likewise 0.995 needs 1 because it would show as
// 1.00, while 0.994 needs 2. Each further tenfold drop adds a decimal, up to a cap of 4 (1e-12 and
// the smallest denormal). The sign is ignored. Zero and NaN get 1 and infinity gets 0.
TEST(FormatTest, DecimalsFollowTheMagnitude) {
  const std::vector<std::pair<double, int>> cases{
      {9.95, 0},   {12.3, 0},  {-12.3, 0}, {kInf, 0},      {9.949, 1},     {0.995, 1}, {-5, 1},
      {0, 1},      {kNaN, 1},  {0.994, 2}, {0.1, 2},       {0.0999, 3},    {0.01, 3},  {0.00999, 4},
      {0.001, 4},  {1e-12, 4}, {-1e-12, 4}, {std::numeric_limits<double>::denorm_min(), 4},
  };
  for (const auto& [value, decimals] : cases) {
    EXPECT_EQ(Numeric::significantDecimals(value), decimals) << value;
  }
}

// Watts use the decimals the magnitude needs, so 0.0999 shows as "0.100 W". Zero shows one
// decimal, and 0.00001 hits the four-decimal cap and shows as zeros.
TEST(FormatTest, WattsShowTheDecimalsTheyNeed) {
  const std::vector<Case<double>> cases{
      {12.3, "12 W"},     {3.21, "3.2 W"},     {0.456, "0.46 W"},   {0, "0.0 W"},  {9.949, "9.9 W"},
      {9.95, "10 W"},     {0.0999, "0.100 W"}, {0.001, "0.0010 W"}, {-3.21, "-3.2 W"},
      {0.00001, "0.0000 W"},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(Format::watts(test.input), test.expected) << test.input;
  }
  // Aligned values all take the most decimals any one of them needs: 0.5 needs 2, so 12 becomes
  // "12.00 W". Two whole values keep none, and no values give no strings.
  EXPECT_EQ(Format::alignedWatts({12, 0.5}), (std::vector<std::string>{"12.00 W", "0.50 W"}));
  EXPECT_EQ(Format::alignedWatts({12, 40}), (std::vector<std::string>{"12 W", "40 W"}));
  EXPECT_TRUE(Format::alignedWatts({}).empty());
}

TEST(FormatTest, EnergyInJoulesOrWattHours) {
  struct EnergyCase {
    double joules;
    std::optional<Format::EnergyUnit> unit;
    std::string expected;
  };
  using Format::EnergyUnit;
  const std::vector<EnergyCase> cases{
      {0, std::nullopt, "0 J"},
      {0, EnergyUnit::joules, "0 J"},
      {0, EnergyUnit::wattHours, "0 Wh"},
      {359, std::nullopt, "359 J"},
      {360, std::nullopt, "0.10 Wh"},
      {-360, std::nullopt, "-0.10 Wh"},
      {0.01, std::nullopt, "<0.1 J"},
      {-0.01, std::nullopt, "-<0.1 J"},
      {5, std::nullopt, "5.0 J"},
      {9.94, std::nullopt, "9.9 J"},
      {9.95, std::nullopt, "10 J"},
      {7200, EnergyUnit::joules, "7200 J"},
      {1, EnergyUnit::wattHours, "<0.001 Wh"},
      {-1, EnergyUnit::wattHours, "<0.001 Wh"},
      {100, EnergyUnit::wattHours, "0.028 Wh"},
      {3600, std::nullopt, "1.00 Wh"},
      {-7200, std::nullopt, "-2.00 Wh"},
      {359000, std::nullopt, "99.7 Wh"},
      {360000, std::nullopt, "100 Wh"},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(Format::energy(test.joules, test.unit), test.expected) << test.joules;
  }
  // The threshold is on the magnitude, inclusive at 360 J.
  EXPECT_FALSE(Format::prefersWattHours(359.99));
  EXPECT_TRUE(Format::prefersWattHours(360));
  EXPECT_TRUE(Format::prefersWattHours(-360));
}

// Below ten seconds one decimal is kept, with its sign. From there on the two largest units are
// shown, each rounded, and a carry moves up: 59.5 s becomes "1m 0s", and 86370 s (23h 59.5m)
// becomes "1d 0h". Non-finite inputs give "?". ±1e300 is clamped to the same text as the int64
// extremes in the next test.
TEST(FormatTest, DurationsAtEveryUnitBoundary) {
  const std::vector<Case<double>> cases{
      {-5, "-5.0s"},      {9.94, "9.9s"},      {9.95, "10s"},        {59.4, "59s"},
      {59.5, "1m 0s"},    {75, "1m 15s"},      {3599, "59m 59s"},    {3600, "1h 0m"},
      {3630, "1h 1m"},    {86369, "23h 59m"},  {86370, "1d 0h"},     {90000, "1d 1h"},
      {kInf, "?"},        {-kInf, "?"},        {kNaN, "?"},          {1e300, "106751991167300d 16h"},
      {-1e300, "-106751991167300d 16h"},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(Format::duration(test.input), test.expected) << test.input;
  }
}

// Whole seconds in up to two units. A zero trailing unit is dropped, as in 60 → "1m". 3700 s (1h
// 1m 40s) rounds its minutes up to "1h 2m". 86399 s rounds to "24h" without carrying into days.
// Both ends of the int64 range format without overflow.
TEST(FormatTest, RoundedDurationsUseTwoUnits) {
  const std::vector<Case<int64_t>> cases{
      {0, "0s"},       {59, "59s"},       {60, "1m"},          {250, "4m 10s"}, {3599, "59m 59s"},
      {3600, "1h"},    {3700, "1h 2m"},   {86399, "24h"},       {86400, "1d"},   {90061, "1d 1h"},
      {-90, "-1m 30s"}, {kI64Min, "-106751991167300d 16h"},     {kI64Max, "106751991167300d 16h"},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(Format::roundedDuration(test.input), test.expected) << test.input;
  }
}

// The first argument is the moment and the second is now. Later moments read "in …" and earlier
// ones "… ago". In these rows the future difference keeps a decimal below ten seconds ("in 5.0s")
// while past ones do not. Differences spanning the whole int64 range still produce the clamped
// text.
TEST(FormatTest, RelativeTimes) {
  EXPECT_EQ(Format::ago(105, 100), "in 5.0s");
  EXPECT_EQ(Format::ago(100, 100), "0s ago");
  EXPECT_EQ(Format::ago(91, 100), "9s ago");
  EXPECT_EQ(Format::ago(90, 100), "10s ago");
  EXPECT_EQ(Format::ago(25, 100), "1m 15s ago");
  EXPECT_EQ(Format::ago(kI64Max, kI64Min), "in 106751991167300d 16h");
  EXPECT_EQ(Format::ago(kI64Min, kI64Max), "106751991167300d 16h ago");
}

TEST(FormatTest, CountsNumbersAndShares) {
  const std::vector<Case<int64_t>> counts{
      {0, "0"},        {999, "999"}, {1000, "1,000"}, {-1000, "-1,000"}, {1234567, "1,234,567"},
      {kI64Min, "-9,223,372,036,854,775,808"},
  };
  for (const auto& test : counts) {
    EXPECT_EQ(Format::count(test.input), test.expected) << test.input;
  }
  const std::vector<Case<double>> numbers{
      {-0.0, "0"},          {0, "0"},            {1e15, "1e+15"},       {123.456, "123.456"},
      {0.123456, "0.1235"}, {-0.00004, "-4e-05"}, {1.5, "1.5"},         {2, "2"},
      {0.0001234, "0.0001"}, {0.00004, "4e-05"}, {-0.0000001, "-1e-07"}, {kInf, "inf"},
      {-kInf, "-inf"},      {kNaN, "nan"},
  };
  for (const auto& test : numbers) {
    EXPECT_EQ(Format::number(test.input), test.expected) << test.input;
  }
  EXPECT_EQ(Format::percent(42.4), "42%");
  EXPECT_EQ(Format::percent(100), "100%");
  const std::vector<Case<double>> shares{
      {0, "0%"}, {0.0004, "<0.1%"}, {-0.5, "<0.1%"}, {0.125, "12.5%"}, {1, "100.0%"},
  };
  for (const auto& test : shares) {
    EXPECT_EQ(Format::share(test.input), test.expected) << test.input;
  }
  EXPECT_EQ(Format::pressureLevel(1), "normal");
  EXPECT_EQ(Format::pressureLevel(2), "warning");
  EXPECT_EQ(Format::pressureLevel(4), "critical");
  EXPECT_EQ(Format::pressureLevel(3), "level 3");
  EXPECT_EQ(Format::pressureLevel(-1), "level -1");
}

// File sizes use steps of 1000 and up to three significant digits. Rounding carries into the next
// unit, so 999999 gives "1 MB", and a single byte is singular. The top of the uint64 range gives
// "9.22 EB". Memory sizes use steps of 1024, so 1572864 = 1.5 × 1048576 gives "1.5 MB". Counts
// under 1024 keep digit grouping as bytes, and 1048575 rounds up to "1 MB".
TEST(FormatTest, ByteCountsInFileAndMemoryStyle) {
  const std::vector<Case<uint64_t>> file{
      {0, "0 bytes"},          {1, "1 byte"},          {999, "999 bytes"},         {1000, "1 KB"},
      {1499, "1 KB"},          {999999, "1 MB"},       {12345678, "12.3 MB"},      {1000000, "1 MB"},
      {1200000000, "1.2 GB"},  {1250000000, "1.25 GB"}, {3000000000000, "3 TB"},   {kU64Max, "9.22 EB"},
  };
  for (const auto& test : file) {
    EXPECT_EQ(Format::fileBytes(test.input), test.expected) << test.input;
  }
  const std::vector<Case<uint64_t>> memory{
      {0, "0 bytes"},           {1000, "1,000 bytes"},   {1023, "1,023 bytes"}, {1024, "1 KB"},
      {1048575, "1 MB"},        {1048576, "1 MB"},       {1572864, "1.5 MB"},   {2684354560, "2.5 GB"},
      {kU64Max, "8 EB"},
  };
  for (const auto& test : memory) {
    EXPECT_EQ(Format::memoryBytes(test.input), test.expected) << test.input;
  }
}

// Berlin is one hour ahead of UTC at the first instant. A range shows its end date only when the
// end falls on another local day: +3600 s crosses local midnight in Berlin but not in UTC. The
// abbreviation follows the instant, so the earlier instant is in summer time.
TEST(FormatTest, LocalTimesAndRangesInAGivenZone) {
  const auto berlin = TimeZone::named("Europe/Berlin");
  ASSERT_TRUE(berlin);
  // 2023-11-14 22:13:20 UTC is 23:13:20 in Berlin (winter time).
  EXPECT_EQ(Format::localTime(1700000000, *berlin, false), "2023-11-14 23:13");
  EXPECT_EQ(Format::localTime(1700000000, *berlin, true), "2023-11-14 23:13:20");
  EXPECT_EQ(Format::localTime(1700000000, TimeZone::utc(), true), "2023-11-14 22:13:20");
  EXPECT_EQ(Format::timeRange(1700000000, 1700001800, *berlin), "2023-11-14 23:13 \u2013 23:43");
  EXPECT_EQ(Format::timeRange(1700000000, 1700003600, *berlin), "2023-11-14 23:13 \u2013 2023-11-15 00:13");
  EXPECT_EQ(Format::timeRange(1700000000, 1700003600, TimeZone::utc()), "2023-11-14 22:13 \u2013 23:13");
  EXPECT_EQ(Format::timeZoneAbbreviation(*berlin, 1700000000), "CET");
  EXPECT_EQ(Format::timeZoneAbbreviation(*berlin, 1690000000), "CEST");
}

// Pinning Berlin makes the unix_s column print in Berlin time. The unit picks the formatter and
// the column refines it. cpuEnergy joules go through energy with automatic units (400 J ≥ 360 J
// gives Wh). Columns containing "Disk" in either case use file sizes, while footprint and swap use
// memory sizes: negatives become "0 bytes" and 1e30 is capped at "8 EB". Counts round, and NaN
// gives "0". The factor column is written as a multiplier. Unknown units, including lowercase "w",
// print as a number followed by the unit.
TEST(FormatTest, EvidenceValuesByUnitAndColumn) {
  const auto berlin = TimeZone::named("Europe/Berlin");
  ASSERT_TRUE(berlin);
  const TimeZone::CurrentPin pin(*berlin);
  struct ValueCase {
    double value;
    const char* unit;
    const char* column;
    std::string expected;
  };
  const std::vector<ValueCase> cases{
      {3.21, "W", "averageWatts", "3.2 W"},
      {0.5, "Wh", "energy", "0.50 Wh"},
      {400, "J", "cpuEnergy", "0.11 Wh"},
      {5, "J", "cpuEnergy", "5.0 J"},
      {42.6, "percent", "batteryDrop", "43%"},
      {1.234, "cores", "cores", "1.23 cores"},
      {75, "cpu_s", "cpuSeconds", "1m 15s"},
      {75, "s", "pressureSeconds", "1m 15s"},
      {1700000000.9, "unix_s", "firstCrash", "2023-11-14 23:13"},
      {1500000, "bytes", "diskWrittenBytes", "1.5 MB"},
      {1500000, "bytes", "DiskBytes", "1.5 MB"},
      {1572864, "bytes", "footprintBytes", "1.5 MB"},
      {-5, "bytes", "footprintBytes", "0 bytes"},
      {1e30, "bytes", "swapBytes", "8 EB"},
      {1234.6, "count", "tasks", "1,235"},
      {kNaN, "count", "tasks", "0"},
      {0.0004, "ratio", "cpuShare", "<0.1%"},
      {0.25, "ratio", "growthFraction", "25.0%"},
      {0, "ratio", "shareOfTotal", "0%"},
      {1.5, "ratio", "factor", "1.50\u00D7"},
      {2.5, "MHz", "clock", "2.5 MHz"},
      {3.21, "w", "averageWatts", "3.21 w"},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(Format::value(test.value, test.unit, test.column), test.expected) << test.unit << " " << test.column;
  }
}

}  // namespace format_test
