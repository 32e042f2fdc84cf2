/*
 * Tests the memory rules on data built in memory or loaded from a collector database. Hourly peaks
 * of an app's footprint feed the growth findings. Minute samples of pressure level and swap feed
 * pressure and swap episodes, which are joined into system findings. Each test wraps a
 * FindingsData in a RuleContext with a FindingsConfiguration and UTC, calls one MemoryRules
 * function and checks its peaks, episodes or findings, often word for word. The helpers hourly and
 * minutes put samples on fixed times, so hour and minute boundaries, thresholds and recording gaps
 * fall one byte or one second either side of a limit.
 */
#include "core/findings/MemoryRules.h"

#include <gtest/gtest.h>

#include "core/findings/FindingID.h"
#include "core/storage/Statement.h"
#include "tests/core/findings/FindingsFixtures.h"
#include "tests/support/TempDir.h"

using findings_fixtures::FixtureDatabase;
using findings_fixtures::rowCount;
using MemoryRules::SystemEpisode;
using Sample = FindingsData::Sample;
using Usage = FindingsData::AppUsage;
using testing_support::TempDir;

namespace memory_rules_test {

// Bytes in a GiB and in a MiB; the summaries' "GB" and "MB" use these powers of 1024, e.g. 1100
// MiB prints as 1.07 GB.
constexpr double GiB = 1073741824.0;
constexpr double MiB = 1048576.0;
// A whole hour, so that a sample ending at (h + 1) × 3600 covers hour h.
constexpr int64_t firstHour = 480000;

// Editor has a bundle id and Other has none; the bundle id appears in the evidence SQL and in
// relatedApps.
const ProcessGroup editor("Editor", "com.example.editor", GroupOwner::user, std::nullopt);
const ProcessGroup other("Other", std::nullopt, GroupOwner::user, std::nullopt);

// kernelUsage puts the footprint in the last constructor argument with no pids, which the rules
// report as the kernel's figure for the whole app. processUsage puts it in the sixth argument
// together with the pids it sums, the estimated figure.
Usage kernelUsage(double footprint) { return Usage(1, 1, 0, 0, 1, std::nullopt, {}, footprint); }

Usage processUsage(double footprint, std::vector<int32_t> pids) {
  return Usage(1, 1, 0, std::nullopt, 1, footprint, std::move(pids));
}

// One sample per clock hour, each covering its whole hour, from firstHour on.
FindingsData hourly(const std::vector<Usage>& usages) {
  FindingsData data;
  for (size_t k = 0; k < usages.size(); ++k) {
    // Sample k ends at (firstHour + k + 1) × 3600 and lasts 3600 s, so it covers hour firstHour +
    // k in full; k = 0 ends at 1,728,003,600.
    data.append(Sample{.timestamp = (firstHour + static_cast<int64_t>(k) + 1) * 3600, .intervalSeconds = 3600,
                       .memoryPressureLevel = 1},
                {{editor, usages[k]}});
  }
  return data;
}

// Each figure is in GiB and becomes Editor's kernel footprint for one hour.
FindingsData hourlyKernel(const std::vector<double>& gibs) {
  std::vector<Usage> usages;
  for (double gib : gibs) {
    usages.push_back(kernelUsage(gib * GiB));
  }
  return hourly(usages);
}

std::vector<Finding> growth(const FindingsData& data, const FindingsConfiguration& configuration = {}) {
  const RuleContext context(data, configuration, TimeZone::utc());
  return MemoryRules::growthFindings(context);
}

// The (first, last) hour offsets of each finding's run, from its evidence.
std::vector<std::pair<int64_t, double>> runs(const std::vector<Finding>& findings) {
  std::vector<std::pair<int64_t, double>> result;
  for (const Finding& finding : findings) {
    // The first member is the run's first hour counted from firstHour. The second is evidence[0],
    // hoursGrowing, the number of hours in the run, not its last hour.
    result.emplace_back((finding.period.start / 3600) - firstHour, finding.evidence.at(0).value);
  }
  return result;
}

// Looks a value up by name so a test doesn't depend on evidence order; a missing name throws
// out_of_range carrying the name, which fails the test.
const FindingValue& value(const std::vector<FindingValue>& values, const std::string& name) {
  for (const FindingValue& v : values) {
    if (v.name == name) {
      return v;
    }
  }
  throw std::out_of_range(name);
}

// A rule set to one hour says one "hour".
TEST(MemoryGrowthTest, ARunOfOneHourSaysHour) {
  FindingsConfiguration configuration;
  configuration.memoryGrowthHours = 1;
  // With one hour needed, 1 → 2 GiB is a single growing hour, and the summary uses the singular.
  const std::vector<Finding> findings = growth(hourlyKernel({1.0, 2.0}), configuration);
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_TRUE(findings[0].summary.starts_with("Editor's memory grew for 1 hour in a row, from 1 GB to 2 GB"))
      << findings[0].summary;
}

TEST(MemoryGrowthTest, KernelRunGivesTheFindingWordForWord) {
  // Four hourly peaks make three growing hours: +1 GiB over 1 GiB is 100%, above the 512 MiB and
  // 25% minimums shown in the evidence.
  const FindingsData data = hourlyKernel({1.0, 1.3, 1.6, 2.0});
  const std::vector<Finding> findings = growth(data);
  ASSERT_EQ(findings.size(), 1u);
  const Finding& f = findings[0];
  EXPECT_EQ(f.rule, FindingRule::memoryGrowth);
  EXPECT_EQ(f.title, "Memory growth");
  EXPECT_EQ(f.severity, FindingSeverity::medium);
  EXPECT_EQ(f.subject, FindingSubject::forGroup(editor));
  // The id is anchored on the start of the first hour, not on the period.
  EXPECT_EQ(f.id, FindingID::derive(FindingRule::memoryGrowth, f.subject, firstHour * 3600));
  // The period runs from the start of the first peak hour to the end of the last, 4 × 3600 s,
  // though only three hours count as growing.
  EXPECT_EQ(f.period, (FindingPeriod{firstHour * 3600, (firstHour + 4) * 3600, true, 4 * 3600}));
  EXPECT_EQ(f.summary,
            "Editor's memory grew for 3 hours in a row, from 1 GB to 2 GB (+100%), as the kernel reports the app's "
            "memory (all its processes).");
  EXPECT_EQ(f.advice,
            "A footprint that only grows usually means a leak or an unbounded cache in Editor: a long-lived tab, "
            "document, session or language server that is never released. Restarting it frees the memory now; the "
            "processes listed below show which part grew.");
  EXPECT_EQ(f.confidence, (FindingConfidence{FindingConfidence::Level::measured,
                                             "the kernel's footprint of the app's cgroups or process trees, covering all its "
                                             "processes"}));
  // leastCoveredHourSeconds is 3600 here, since every hour is recorded in full, against the 2700 s
  // an hour needs to count.
  const std::vector<FindingValue> evidence{
      FindingValue("hoursGrowing", "hours growing in a row", 3, "count", 3, ">="),
      FindingValue("growthBytes", "growth of the hourly peak", GiB, "bytes", 536870912, ">="),
      FindingValue("growthFraction", "relative growth", 1, "ratio", 0.25, ">="),
      FindingValue("startPeakBytes", "peak footprint in the first hour", GiB, "bytes"),
      FindingValue("endPeakBytes", "peak footprint in the last hour", 2 * GiB, "bytes"),
      FindingValue("leastCoveredHourSeconds", "least recorded time of an hour counted", 3600, "s", 2700, ">="),
  };
  EXPECT_EQ(f.evidence, evidence);
  EXPECT_EQ(f.cost, std::vector<FindingValue>{FindingValue("growthBytes", "memory grown", GiB, "bytes")});
  EXPECT_FALSE(f.costWattHours);
  EXPECT_TRUE(f.relatedApps.empty());
  ASSERT_EQ(f.queries.size(), 2u);
  EXPECT_EQ(f.queries[0].purpose, "hourly peak of the app's memory, as the kernel reports it");
  // The bounds are firstHour × 3600 = 1728000000 and (firstHour + 4) × 3600 = 1728014400. (ts − 1)
  // / 3600 puts a sample ending exactly on the hour into the hour it ends.
  EXPECT_EQ(f.queries[0].sql,
            "SELECT datetime(h * 3600, 'unixepoch', 'localtime') AS hour, max(fp) / 1073741824.0 AS peak_gib FROM "
            "(SELECT (ts - 1) / 3600 AS h, sum(footprint_bytes) AS fp FROM app_usage WHERE group_name = 'Editor' AND "
            "group_bundle_id IS 'com.example.editor' AND ts > 1728000000 AND ts <= 1728014400 AND footprint_bytes IS "
            "NOT NULL GROUP BY ts) GROUP BY h ORDER BY h");
  EXPECT_EQ(f.queries[1].purpose, "its processes by peak footprint");
}

// 4 → 8 GiB grows 4 GiB and is high, and one byte less is medium. The 1 → 2 GiB run above also
// grows 100% and is medium, so the fraction alone doesn't make a finding high.
TEST(MemoryGrowthTest, SeverityIsHighFromTheHighGrowthOnAndNeverLow) {
  EXPECT_EQ(growth(hourlyKernel({4, 5, 6, 8})).at(0).severity, FindingSeverity::high);
  EXPECT_EQ(growth(hourlyKernel({4, 5, 6, 8 - 1 / GiB})).at(0).severity, FindingSeverity::medium);
}

TEST(MemoryGrowthTest, ThresholdsHoldAtTheirValueAndFailJustBelow) {
  struct Case {
    const char* what;
    std::vector<double> gibs;
    size_t findings;
  };
  const double half = 0.5;
  // 2.0 → 2.5 GiB grows exactly 0.5 GiB and exactly 25%, so a byte less fails the bytes. 4.0 → 5.0
  // grows 1 GiB but exactly 25%, so a byte less fails the fraction.
  const Case cases[] = {
      {"three hours", {1.0, 1.3, 1.6, 2.0}, 1},
      {"two hours", {1.0, 1.5, 2.0}, 0},
      {"growth of exactly the least bytes", {2.0, 2.2, 2.4, 2.0 + half}, 1},
      {"growth a byte short", {2.0, 2.2, 2.4, 2.0 + half - 1 / GiB}, 0},
      {"growth of exactly the least fraction", {4.0, 4.3, 4.6, 5.0}, 1},
      {"growth a byte short of the fraction", {4.0, 4.3, 4.6, 5.0 - 1 / GiB}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(growth(hourlyKernel(c.gibs)).size(), c.findings) << c.what;
  }
}

TEST(MemoryGrowthTest, RunsTolerateOneFlatHourAndBreakAtADropOrAGap) {
  struct Case {
    const char* what;
    std::vector<double> gibs;
    // (first hour, hours) of each finding.
    std::vector<std::pair<int64_t, double>> runs;
  };
  // Growth of 1% or less and a fall of at most 3% are flat: 1.3 → 1.28 falls 1.5%, while 1.6 → 1.5
  // falls 6.25%. In "growth resumes" the run starts at the low of 1.0 GiB, hour 2, and grows for
  // three hours. In the last case the flat 2.0 hour ends the run without joining it.
  const Case cases[] = {
      {"one flat hour followed by growth", {1.0, 1.2, 1.2, 1.5, 1.8}, {{0, 4}}},
      {"a fall within 3% is a flat hour", {1.0, 1.3, 1.28, 1.6, 2.0}, {{0, 4}}},
      // 1 % exactly is no growth: the second flat hour ends the run at 1.3.
      {"growth of exactly 1% is flat", {1.0, 1.3, 1.313, 1.313, 1.6, 2.0}, {}},
      {"two flat hours end the run", {1.0, 1.3, 1.6, 1.6, 1.6, 2.0, 2.5}, {}},
      {"a fall of more than 3% ends the run", {1.0, 1.3, 1.6, 1.5, 2.0}, {}},
      {"growth resumes after a drop", {3.0, 2.0, 1.0, 1.3, 1.6, 2.0}, {{2, 3}}},
      {"a flat hour not followed by growth is left out", {1.0, 1.3, 1.6, 2.0, 2.0, 1.0}, {{0, 3}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(runs(growth(hourlyKernel(c.gibs))), c.runs) << c.what;
  }
}

TEST(MemoryGrowthTest, AnHourRecordedTooShortlyIsDroppedAndBreaksTheChain) {
  FindingsData data;
  const double gibs[] = {1.0, 1.3, 1.6, 2.0, 2.4};
  for (int64_t k = 0; k < 5; ++k) {
    // Hour 2 is recorded for 2699 s only.
    const double interval = k == 2 ? 2699 : 3600;
    data.append(Sample{.timestamp = (firstHour + k + 1) * 3600, .intervalSeconds = interval}, {{editor, kernelUsage(gibs[k] * GiB)}});
  }
  // Hour 2 has 2699 s, one below the default 2700, so it is dropped. Hours 0–1 and 3–4 each grow
  // once, too few for a finding.
  EXPECT_TRUE(growth(data).empty());
  FindingsConfiguration shorter;
  // At 2699 the hour is kept and hours 0–4 make one run of four growing hours.
  shorter.memoryGrowthMinHourSeconds = 2699;
  EXPECT_EQ(runs(growth(data, shorter)), (std::vector<std::pair<int64_t, double>>{{0, 4}}));
}

TEST(MemoryGrowthTest, HourPeaksTakeTheLargestFigureAndPreferKernelHours) {
  // Six samples of one hour: the kernel figure covers 4 of them, the processes
  // figure (rows without a kernel figure) 2.
  FindingsData data;
  // All six samples end in (base, base + 3600], hour firstHour. Kernel rows cover 4 × 600 = 2400 s
  // and process rows 1200 s, so the kernel figure wins with a peak of 3 GiB, though a process row
  // reached 6 GiB.
  const int64_t base = firstHour * 3600;
  data.append(Sample{.timestamp = base + 600, .intervalSeconds = 600}, {{editor, processUsage(5 * GiB, {7, 8})}});
  data.append(Sample{.timestamp = base + 1200, .intervalSeconds = 600}, {{editor, kernelUsage(2 * GiB)}});
  data.append(Sample{.timestamp = base + 1800, .intervalSeconds = 600}, {{editor, kernelUsage(3 * GiB)}});
  data.append(Sample{.timestamp = base + 2400, .intervalSeconds = 600}, {{editor, processUsage(6 * GiB, {9})}});
  data.append(Sample{.timestamp = base + 3000, .intervalSeconds = 600}, {{editor, kernelUsage(3 * GiB)}});
  // Ends exactly on the hour: still the same hour.
  data.append(Sample{.timestamp = base + 3600, .intervalSeconds = 600}, {{editor, kernelUsage(1 * GiB)}});
  FindingsConfiguration configuration;
  // Lowered from the default 2700 so that an hour with 2400 s of the chosen figure still counts.
  configuration.memoryGrowthMinHourSeconds = 600;
  const RuleContext context(data, configuration, TimeZone::utc());
  const auto peaks = MemoryRules::hourPeaks(context);
  ASSERT_EQ(peaks.size(), 1u);
  // The third and fourth members here are 1 and 5, the first and last indices of the kernel
  // samples; a kernel hour carries no pids.
  EXPECT_EQ(peaks.at(0), (std::vector<MemoryRules::HourPeak>{{firstHour, 3 * GiB, 1, 5, 2400, true, {}}}));

  // With the processes figure covering strictly more, it wins, with the pids
  // of the sample that set its peak.
  FindingsData processes;
  // Kernel rows cover 1200 s and process rows 1200 + 1201 = 2401 s, strictly more. The 5 GiB peak
  // comes from the sample with pids {9, 7}, which the peak holds as {7, 9}.
  processes.append(Sample{.timestamp = base + 1200, .intervalSeconds = 1200}, {{editor, kernelUsage(2 * GiB)}});
  processes.append(Sample{.timestamp = base + 2400, .intervalSeconds = 1200},
                   {{editor, processUsage(5 * GiB, {9, 7})}});
  processes.append(Sample{.timestamp = base + 3600, .intervalSeconds = 1201}, {{editor, processUsage(4 * GiB, {8})}});
  const RuleContext processContext(processes, configuration, TimeZone::utc());
  EXPECT_EQ(MemoryRules::hourPeaks(processContext).at(0),
            (std::vector<MemoryRules::HourPeak>{{firstHour, 5 * GiB, 1, 2, 2401, false, {7, 9}}}));
}

TEST(MemoryGrowthTest, KernelHoursAndProcessHoursNeverJoin) {
  // Hours 0–1 are kernel hours with one growing hour, and hours 2–4 are process hours with two.
  // Joined they would make four, so the empty result shows they stay apart.
  const FindingsData data = hourly({kernelUsage(1 * GiB), kernelUsage(1.5 * GiB), processUsage(2 * GiB, {1}),
                                    processUsage(2.5 * GiB, {1}), processUsage(3 * GiB, {1})});
  EXPECT_TRUE(growth(data).empty());
}

TEST(MemoryGrowthTest, ProcessRunsAreCutWhereTooFewPidsCarryOver) {
  // 4 of 5 pids in common is 0.8; 3 of 5 is 0.6, below 0.75.
  const auto data = [](std::vector<int32_t> third) {
    return hourly({processUsage(1 * GiB, {1, 2, 3, 4}), processUsage(1.3 * GiB, {1, 2, 3, 4}),
                   processUsage(1.6 * GiB, std::move(third)), processUsage(2 * GiB, {1, 2, 3, 4, 5})});
  };
  const FindingsData kept = data({1, 2, 3, 4, 5});
  const std::vector<Finding> findings = growth(kept);
  ASSERT_EQ(findings.size(), 1u);
  const Finding& f = findings[0];
  EXPECT_EQ(f.summary,
            "Editor's memory grew for 3 hours in a row, from 1 GB to 2 GB (+100%), an estimate from the sum of its "
            "processes recorded one by one.");
  EXPECT_EQ(f.confidence.level, FindingConfidence::Level::estimated);
  EXPECT_EQ(f.confidence.reason,
            "the footprint is the sum of the app's processes recorded one by one (samples without the kernel's "
            "figure); idle ones are missing");
  // Process runs add a seventh item, the least overlap: 0.8 here against the minimum of 0.75.
  ASSERT_EQ(f.evidence.size(), 7u);
  EXPECT_EQ(f.evidence[6], FindingValue("leastProcessOverlap",
                                        "least share of processes in common between neighbouring hours", 0.8, "ratio",
                                        0.75, ">="));
  EXPECT_EQ(f.queries[0].purpose, "hourly peak footprint of the app's recorded processes");

  const FindingsData restarted = data({1, 2, 3, 6, 7});
  EXPECT_TRUE(growth(restarted).empty());
}

TEST(MemoryGrowthTest, ProcessOverlapsCountKernelPeaksAndEmptySetsAsFull) {
  using MemoryRules::HourPeak;
  const std::vector<HourPeak> run{
      {1, 1, 0, 0, 3600, false, {1, 2}},
      {2, 2, 1, 1, 3600, false, {2, 3}},
      {3, 3, 2, 2, 3600, false, {}},
      {4, 4, 3, 3, 3600, true, {}},
  };
  // {1,2} and {2,3} share 1 of 3 pids. An empty pid set or a kernel peak counts as a full overlap
  // of 1. A single peak has no neighbouring pair, so its list is empty.
  EXPECT_EQ(MemoryRules::processOverlaps(run), (std::vector<double>{1.0 / 3, 1, 1}));
  EXPECT_TRUE(MemoryRules::processOverlaps({run[0]}).empty());
}

TEST(MemoryGrowthTest, AppsAreReportedInIndexOrder) {
  FindingsData data;
  const double editorGibs[] = {1.0, 1.3, 1.6, 2.0};
  const double otherGibs[] = {2.0, 2.6, 3.2, 4.0};
  // Each sample lists Editor before Other, and both apps grow 100% over three hours.
  for (int64_t k = 0; k < 4; ++k) {
    data.append(Sample{.timestamp = (firstHour + k + 1) * 3600, .intervalSeconds = 3600},
                {{editor, kernelUsage(editorGibs[k] * GiB)}, {other, kernelUsage(otherGibs[k] * GiB)}});
  }
  const std::vector<Finding> findings = growth(data);
  ASSERT_EQ(findings.size(), 2u);
  EXPECT_EQ(findings[0].subject.name, "Editor");
  EXPECT_EQ(findings[1].subject.name, "Other");
}

// Minute samples with pressure levels and swap in MiB.
struct Minute {
  // Level 1 is normal in the pressure evidence's own legend, so a default Minute has neither
  // pressure nor swap.
  int64_t level = 1;
  double swapMiB = 0;
};

// Sample k ends 60 s after the one before and lasts 60 s; with start 600000, sample 0 ends at
// 600060. At index gapBefore the step is 3600 s instead, which leaves a recording gap and shifts
// every later sample; SIZE_MAX means no gap.
FindingsData minutes(const std::vector<Minute>& values, int64_t start = 600000, size_t gapBefore = SIZE_MAX) {
  FindingsData data;
  int64_t t = start;
  for (size_t k = 0; k < values.size(); ++k) {
    t += k == gapBefore ? 3600 : 60;
    data.append(Sample{.timestamp = t, .intervalSeconds = 60, .memoryPressureLevel = values[k].level,
                       .swapUsedBytes = values[k].swapMiB * MiB},
                {});
  }
  return data;
}

// Minutes with the given pressure levels and no swap.
std::vector<Minute> levels(std::initializer_list<int64_t> list) {
  std::vector<Minute> result;
  for (int64_t level : list) {
    result.push_back(Minute{level, 0});
  }
  return result;
}

std::vector<SystemEpisode> pressureEpisodes(const FindingsData& data, const FindingsConfiguration& configuration = {}) {
  const RuleContext context(data, configuration, TimeZone::utc());
  return MemoryRules::pressureEpisodes(context);
}

TEST(MemoryPressureTest, PressureRunsNeedTheLeastTimeAndTolerateShortDips) {
  FindingsConfiguration oneSecondLess;
  // The default dip tolerance is one second more, 180 s.
  oneSecondLess.dipToleranceSeconds = 179;
  struct Case {
    const char* what;
    std::vector<Minute> values;
    FindingsConfiguration configuration;
    std::vector<SystemEpisode> episodes;
  };
  // Episodes read (first sample, last sample, pressure, swap), and both flags become true once the
  // two kinds join. Levels of 2 or more count. Five samples (300 s) meet the 300 s minimum; four
  // (240 s) don't. A dip of four samples, longer than 180 s, splits two runs.
  const Case cases[] = {
      {"five minutes under pressure", levels({1, 2, 2, 4, 2, 2, 1}), {}, {{1, 5, true, false}}},
      {"four minutes", levels({1, 2, 2, 4, 2, 1}), {}, {}},
      // The dip of three samples lasts 180 s from the last high sample.
      {"a dip of exactly the tolerance", levels({2, 2, 2, 1, 1, 1, 2, 2}), {}, {{0, 7, true, false}}},
      {"a dip one second longer", levels({2, 2, 2, 1, 1, 1, 2, 2}), oneSecondLess, {}},
      {"the trailing dip is left out", levels({2, 2, 2, 2, 2, 1, 1}), {}, {{0, 4, true, false}}},
      {"two runs split by a long dip", levels({2, 2, 2, 2, 2, 1, 1, 1, 1, 2, 2, 2, 2, 2}), {},
       {{0, 4, true, false}, {9, 13, true, false}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pressureEpisodes(minutes(c.values), c.configuration), c.episodes) << c.what;
  }
  // A recording gap ends a run even inside the dip tolerance.
  EXPECT_EQ(pressureEpisodes(minutes(levels({2, 2, 2, 2, 2, 2, 2, 2, 2, 2}), 600000, 5)),
            (std::vector<SystemEpisode>{{0, 4, true, false}, {5, 9, true, false}}));
}

std::vector<SystemEpisode> swapEpisodes(const FindingsData& data, const FindingsConfiguration& configuration = {}) {
  const RuleContext context(data, configuration, TimeZone::utc());
  return MemoryRules::swapEpisodes(context);
}

// Minutes at normal pressure with the given swap in MiB.
std::vector<Minute> swaps(std::initializer_list<double> mibs) {
  std::vector<Minute> result;
  for (double mib : mibs) {
    result.push_back(Minute{1, mib});
  }
  return result;
}

TEST(MemoryPressureTest, SwapEpisodesGrowInStepsAndCloseAfterQuiet) {
  struct Case {
    const char* what;
    std::vector<Minute> values;
    std::vector<SystemEpisode> episodes;
  };
  // An episode starts at the sample after its low: 100 → 1124 MiB is 1024 MiB, exactly 1 GiB, over
  // samples 1–3. 1164 lies exactly 64 MiB above the step at 1100 and still doesn't extend it. The
  // slow rise ends at sample 26 with 1040 MiB grown.
  const Case cases[] = {
      {"a growth of 1 GiB", swaps({100, 400, 800, 1124}), {{1, 3, false, true}}},
      {"a byte short", swaps({100, 400, 800, 1124 - 1 / MiB}), {}},
      // A lower low before any growth moves the start.
      {"a lower low first", swaps({500, 100, 600, 1124}), {{2, 3, false, true}}},
      // Swap within 64 MiB above the last step never extends the episode.
      {"within 64 MiB of the last step", swaps({0, 1100, 1150, 1160, 1164}), {{1, 1, false, true}}},
      // A slow rise of 40 MiB a minute extends each time 64 MiB is passed.
      {"a slow rise", swaps({0, 40, 80, 120, 160, 200, 240, 280, 320, 360, 400, 440, 480, 520, 560, 600, 640, 680,
                             720, 760, 800, 840, 880, 920, 960, 1000, 1040}),
       {{1, 26, false, true}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(swapEpisodes(minutes(c.values)), c.episodes) << c.what;
  }

  // Growth that then stays for more than the quiet time closes at its last
  // step; what follows starts a new episode.
  FindingsConfiguration quiet;
  quiet.swapQuietSeconds = 120;
  // Sample 1 steps 0 → 1100 MiB, over 1 GiB, and the flat samples after it outlast the quiet time,
  // so the episode is sample 1 alone.
  EXPECT_EQ(swapEpisodes(minutes(swaps({0, 1100, 1100, 1100, 1100, 1100})), quiet),
            (std::vector<SystemEpisode>{{1, 1, false, true}}));
  // Flat samples 2–4 end 180 s after the step at 1, more than 120 s, so the first episode closes
  // there and the steps at 5 and 6 make a second. With flat samples only through 3 (120 s, not
  // more), the step at 4 extends the first instead.
  EXPECT_EQ(swapEpisodes(minutes(swaps({0, 1100, 1100, 1100, 1100, 2200, 3300})), quiet),
            (std::vector<SystemEpisode>{{1, 1, false, true}, {5, 6, false, true}}));
  // Within the quiet time a new step extends the episode.
  EXPECT_EQ(swapEpisodes(minutes(swaps({0, 1100, 1100, 1100, 2200, 3300})), quiet),
            (std::vector<SystemEpisode>{{1, 5, false, true}}));
  // A recording gap closes too.
  EXPECT_EQ(swapEpisodes(minutes(swaps({0, 1100, 1100, 2200}), 600000, 2)),
            (std::vector<SystemEpisode>{{1, 1, false, true}, {3, 3, false, true}}));
}

TEST(MemoryPressureTest, PressureAndSwapEpisodesMergeWhenTheyTouchInOneSegment) {
  const auto joined = [](const FindingsData& data) {
    const RuleContext context(data, FindingsConfiguration{}, TimeZone::utc());
    return MemoryRules::joinedEpisodes(context);
  };
  // Pressure over samples 0…4; swap low at 4, growth over 5…6: touching.
  const FindingsData touching = minutes({{2, 500}, {2, 500}, {2, 500}, {2, 500}, {2, 0}, {1, 600}, {1, 1100}});
  // Pressure covers samples 0–4 (300 s). Swap is lowest at 4 and grows over 5–6 to 1100 MiB, so
  // the swap episode starts right after pressure ends and the two merge into 0–6 with both flags.
  EXPECT_EQ(joined(touching), (std::vector<SystemEpisode>{{0, 6, true, true}}));
  // One sample apart: two episodes.
  const FindingsData apart =
      minutes({{2, 500}, {2, 500}, {2, 500}, {2, 500}, {2, 500}, {1, 0}, {1, 600}, {1, 1100}});
  // Pressure ends at 4, and swap is lowest at 5 and grows only from 6 on, so sample 5 lies between
  // the episodes.
  EXPECT_EQ(joined(apart), (std::vector<SystemEpisode>{{0, 4, true, false}, {6, 7, false, true}}));
  // Touching across a recording gap: two episodes.
  std::vector<Minute> pressured(10, Minute{2, 0});
  // Ten pressured samples, but the gap before sample 5 splits them into two segments that never
  // merge.
  EXPECT_EQ(joined(minutes(pressured, 600000, 5)),
            (std::vector<SystemEpisode>{{0, 4, true, false}, {5, 9, true, false}}));
}

TEST(MemoryPressureTest, ShortPressureWithSwapGrowthGivesASwapFinding) {
  // Pressure lasts samples 1–2, only 120 s, under the 300 s minimum. Swap grows 0 → 1100 MiB over
  // samples 1–3, so the swap episode makes the finding. It runs from 600060, the end of sample 0,
  // to 600240, the end of sample 3.
  const FindingsData data = minutes({{1, 0}, {2, 300}, {2, 700}, {1, 1100}, {1, 1100}});
  const RuleContext context(data, FindingsConfiguration{}, TimeZone::utc());
  const std::vector<Finding> findings = MemoryRules::pressureFindings(context);
  ASSERT_EQ(findings.size(), 1u);
  const Finding& f = findings[0];
  EXPECT_EQ(f.period.start, 600060);
  EXPECT_EQ(f.period.end, 600240);
  EXPECT_EQ(f.severity, FindingSeverity::low);
  // 1100 MiB / 1024 = 1.07 GB, and the two warning samples give 2m 0s.
  EXPECT_EQ(f.summary, "Memory pressure was at warning or above for 2m 0s; swap grew by 1.07 GB to 1.07 GB.");
  EXPECT_EQ(value(f.evidence, "maxPressureLevel"),
            FindingValue("maxPressureLevel", "highest memory pressure (1 normal, 2 warning, 4 critical)", 2, "count"));
  EXPECT_EQ(value(f.evidence, "swapGrowthBytes"),
            FindingValue("swapGrowthBytes", "swap growth", 1100 * MiB, "bytes", GiB, ">="));
}

TEST(MemoryPressureTest, PressureFindingWordForWord) {
  // Baseline of the apps: the 30 minutes before the episode.
  FindingsData data;
  const ProcessGroup browser("Browser", "com.example.browser", GroupOwner::user, std::nullopt);
  // Each add first steps 60 s, so sample n ends at 700000 + 60 × (n + 1).
  int64_t t = 700000;
  const auto add = [&](int64_t level, double swapMiB, std::vector<std::pair<ProcessGroup, Usage>> rows) {
    t += 60;
    data.append(Sample{.timestamp = t, .intervalSeconds = 60, .memoryPressureLevel = level,
                       .swapUsedBytes = swapMiB * MiB},
                std::move(rows));
  };
  // Sample 0 ends 30 minutes before the episode begins and is no baseline.
  add(1, 1000, {{browser, kernelUsage(5 * GiB)}});
  // Samples 1–30 end at 701860 at the latest and form the baseline: Browser at 1 GiB, Editor at 2
  // GiB.
  for (int k = 0; k < 30; ++k) {
    add(1, 1000, {{browser, kernelUsage(1 * GiB)}, {editor, processUsage(2 * GiB, {1})}});
  }
  // The episode: 31 minutes under pressure, critical for two.
  for (int k = 0; k < 31; ++k) {
    // Episode samples 31–61, the first two critical. Swap rises 200 MiB a minute from 1000 to 7000
    // MiB and Browser reaches 4 GiB. Editor reaches 2.3 GiB, and Other gains 70 MiB in its last
    // sample only.
    const int64_t level = k < 2 ? 4 : 2;
    add(level, 1000 + 200 * k,
        {{browser, kernelUsage((1 + 0.1 * k) * GiB)},
         {editor, processUsage((2 + 0.01 * k) * GiB, {1})},
         {other, processUsage(1 * GiB + 70 * MiB * (k == 30), {2})}});
  }
  // A normal sample closes the episode after sample 61.
  add(1, 7000, {});
  const RuleContext context(data, FindingsConfiguration{}, TimeZone::utc());
  const std::vector<Finding> findings = MemoryRules::pressureFindings(context);
  ASSERT_EQ(findings.size(), 1u);
  const Finding& f = findings[0];
  EXPECT_EQ(f.subject, FindingSubject::system());
  // 700000 + 31 × 60 is the end of sample 30 and so the start of sample 31; the period ends where
  // sample 61 ends.
  EXPECT_EQ(f.period.start, 700000 + 31 * 60);
  EXPECT_EQ(f.period.end, 700000 + 62 * 60);
  // The id combines FindingRule::memoryGrowth, the system subject and the period start.
  EXPECT_EQ(f.id, FindingID::derive(FindingRule::memoryGrowth, FindingSubject::system(), f.period.start));
  EXPECT_EQ(f.severity, FindingSeverity::high);
  // Browser grew by 3 GiB over its baseline of 1 GiB; Other, first seen in
  // the episode, by 70 MiB; Editor by 0.3 GiB.
  ASSERT_EQ(f.relatedApps.size(), 3u);
  EXPECT_EQ(f.relatedApps[0], (FindingApp{"memory-growth", "Browser", "com.example.browser", 3 * GiB, "bytes", {}}));
  EXPECT_EQ(f.relatedApps[1].name, "Editor");
  EXPECT_NEAR(f.relatedApps[1].value, 0.3 * GiB, 1);
  EXPECT_EQ(f.relatedApps[2], (FindingApp{"memory-growth", "Other", std::nullopt, 70 * MiB, "bytes", {}}));
  // 6000 MiB / 1024 = 5.86 GB grown, to 7000 / 1024 = 6.84 GB. 0.3 GiB prints as 307.2 MB, and 31
  // samples × 60 s give 31m 0s.
  EXPECT_EQ(f.summary,
            "Memory pressure was at critical or above for 31m 0s; swap grew by 5.86 GB to 6.84 GB. Grew most: Browser "
            "+3 GB, Editor +307.2 MB, Other +70 MB.");
  EXPECT_EQ(
      f.advice,
      "The computer ran short of memory, which costs speed and battery (compression, swapping, SSD writes). Browser "
      "grew the most here; restart or trim it first (close tabs, documents, simulators, language servers) and "
      "check it for a leak.");
  // pressureSeconds is 31 × 60 = 1860 and criticalSeconds 2 × 60 = 120; swapStartBytes comes from
  // the baseline sample just before the episode.
  const std::vector<FindingValue> evidence{
      FindingValue("maxPressureLevel", "highest memory pressure (1 normal, 2 warning, 4 critical)", 4, "count", 2,
                   ">="),
      FindingValue("pressureSeconds", "time at warning or critical", 1860, "s", 300, ">="),
      FindingValue("criticalSeconds", "time at critical", 120, "s"),
      FindingValue("swapGrowthBytes", "swap growth", 6000 * MiB, "bytes", GiB, ">="),
      FindingValue("swapStartBytes", "swap at the start", 1000 * MiB, "bytes"),
      FindingValue("swapPeakBytes", "highest swap", 7000 * MiB, "bytes"),
  };
  EXPECT_EQ(f.evidence, evidence);
  const std::vector<FindingValue> cost{
      FindingValue("pressureSeconds", "time under memory pressure", 1860, "s"),
      FindingValue("swapGrowthBytes", "swap added", 6000 * MiB, "bytes"),
  };
  EXPECT_EQ(f.cost, cost);
  EXPECT_EQ(f.confidence,
            (FindingConfidence{FindingConfidence::Level::measured,
                               "the kernel's pressure level and swap usage; app growth from the kernel's app "
                               "footprint where recorded, else the app's recorded processes"}));
}

TEST(MemoryPressureTest, SeveritiesAndTheAdviceWithoutGrowingApps) {
  struct Case {
    const char* what;
    std::vector<Minute> values;
    FindingSeverity severity;
  };
  std::vector<Minute> halfHour(30, Minute{2, 0});
  std::vector<Minute> almost(29, Minute{2, 0});
  // 30 warning samples make 1800 s and medium, 29 make 1740 s and low. Swap 0 → 4096 MiB is
  // exactly 4 GiB and medium; a byte less is low.
  const Case cases[] = {
      {"warning for 30 minutes", halfHour, FindingSeverity::medium},
      {"warning for 29 minutes", almost, FindingSeverity::low},
      {"swap grew by 4 GiB", swaps({0, 4096}), FindingSeverity::medium},
      {"swap grew by a byte less", swaps({0, 4096 - 1 / MiB}), FindingSeverity::low},
  };
  for (const Case& c : cases) {
    const FindingsData data = minutes(c.values);
    const RuleContext context(data, FindingsConfiguration{}, TimeZone::utc());
    const std::vector<Finding> findings = MemoryRules::pressureFindings(context);
    ASSERT_EQ(findings.size(), 1u) << c.what;
    EXPECT_EQ(findings[0].severity, c.severity) << c.what;
    // No sample has app rows, so no related apps and the advice names no app.
    EXPECT_TRUE(findings[0].relatedApps.empty());
    EXPECT_EQ(
        findings[0].advice,
        "The computer ran short of memory, which costs speed and battery (compression, swapping, SSD writes). Close "
        "the largest apps (`top` sorted by memory) and look for one that keeps growing.");
  }
}

TEST(MemoryPressureTest, AnEpisodeAtTheFirstSampleTakesItsStartSwapFromIt) {
  const FindingsData data = minutes({{2, 500}, {2, 500}, {2, 600}, {2, 500}, {2, 500}});
  const RuleContext context(data, FindingsConfiguration{}, TimeZone::utc());
  // Sample 0 has no sample before it, so the start swap is its own 500 MiB. The 600 MiB peak gives
  // 100 MiB of growth, listed without a threshold.
  const Finding f = MemoryRules::pressureFinding(context, 0, 4, true, false);
  EXPECT_EQ(value(f.evidence, "swapStartBytes").value, 500 * MiB);
  EXPECT_EQ(value(f.evidence, "swapGrowthBytes"), FindingValue("swapGrowthBytes", "swap growth", 100 * MiB, "bytes"));
  EXPECT_EQ(f.summary, "Memory pressure was at warning or above for 5m 0s; swap grew by 100 MB to 600 MB.");
  // From the second sample on, the sample before is the start.
  EXPECT_EQ(value(MemoryRules::pressureFinding(context, 3, 4, true, false).evidence, "swapStartBytes").value, 600 * MiB);
}

TEST(MemoryRulesTest, NoSamplesNoFindings) {
  const FindingsData data;
  const RuleContext context(data, FindingsConfiguration{}, TimeZone::utc());
  EXPECT_TRUE(MemoryRules::growthFindings(context).empty());
  EXPECT_TRUE(MemoryRules::pressureFindings(context).empty());
}

// The evidence queries, run on a collector database holding the same data.
TEST(MemoryRulesTest, EvidenceQueriesReturnTheSubjectsRows) {
  TempDir dir;
  FixtureDatabase db(dir / "collector.sqlite", 9);
  db.addGroup(1, "Editor", "com.example.editor");
  db.addGroup(2, "Helper", std::nullopt);
  db.addGroup(3, "Daemon", std::nullopt, "system");
  const double gibs[] = {1.0, 2.0, 3.0, 4.5};
  // Sample m of hour k ends at base + k × 3600 + m × 600, so m = 6 ends exactly on the next hour
  // and still counts for hour k. Hour 2 is at warning for 6 × 600 = 3600 s, above the lowered 600
  // s minimum.
  const int64_t base = firstHour * 3600;
  for (int64_t k = 0; k < 4; ++k) {
    for (int64_t m = 1; m <= 6; ++m) {
      const int64_t ts = base + k * 3600 + m * 600;
      db.addSample({.timestamp = ts, .intervalSeconds = 600, .memoryPressureLevel = k == 2 ? 2 : 1,
                    .quietGroups = k < 2 ? std::optional<int64_t>(0) : std::nullopt});
      const auto bytes = static_cast<int64_t>(gibs[k] * GiB);
      // Editor's two processes each carry half, so their sum equals the kernel figure it has in
      // hours 0–1.
      if (k < 2) {
        // Hours with the kernel's figure for Editor.
        db.addGroupUsage({.timestamp = ts, .groupID = 1, .cpuSeconds = 1, .footprintBytes = bytes});
      }
      db.addProcess({.timestamp = ts, .pid = 10, .name = "Editor", .groupID = 1, .cpuSeconds = 1,
                     .footprintBytes = bytes / 2});
      db.addProcess({.timestamp = ts, .pid = 11, .name = "Editor Helper", .groupID = 1, .cpuSeconds = 1,
                     .footprintBytes = bytes / 2});
      // Helper stays at 1000 bytes and never grows.
      db.addProcess({.timestamp = ts, .pid = 20, .name = "Helper", .groupID = 2, .footprintBytes = 1000});
      // A system daemon that grows like the user's app, by processes.
      db.addProcess({.timestamp = ts, .pid = 30, .name = "daemon", .groupID = 3,
                     .footprintBytes = static_cast<int64_t>(gibs[k] * 2 * GiB)});
    }
  }
  const FindingsData data = FindingsData::load(db.connection(), 0, base + 5 * 3600);
  FindingsConfiguration configuration;
  // One growing hour is enough here: Editor grows 1 → 2 GiB by the kernel and 3 → 4.5 GiB by its
  // processes, while the daemon grows 2 → 9 GiB.
  configuration.memoryGrowthHours = 1;
  configuration.pressureMinSeconds = 600;
  const RuleContext context(data, configuration, TimeZone::utc());
  std::vector<Finding> findings = MemoryRules::growthFindings(context);
  const std::vector<Finding> pressure = MemoryRules::pressureFindings(context);
  // Editor: one kernel run (hours 0–1) and one processes run (hours 2–3); the
  // daemon: one processes run over all four hours.
  ASSERT_EQ(findings.size(), 3u);
  ASSERT_EQ(pressure.size(), 1u);
  EXPECT_TRUE(findings[0].confidence.level == FindingConfidence::Level::measured);
  EXPECT_TRUE(findings[1].confidence.level == FindingConfidence::Level::estimated);
  EXPECT_EQ(findings[2].subject.owner, GroupOwner::system);
  findings.insert(findings.end(), pressure.begin(), pressure.end());
  EXPECT_EQ(findings_fixtures::failingQueries(db.connection(), findings), std::vector<std::string>{});

  // Hourly peaks: two hours each; the processes of each subject only.
  EXPECT_EQ(rowCount(db.connection(), findings[0].queries[0].sql), 2);
  EXPECT_EQ(rowCount(db.connection(), findings[1].queries[0].sql), 2);
  // The daemon's run covers all four hours, so its hourly query returns four rows.
  EXPECT_EQ(rowCount(db.connection(), findings[2].queries[0].sql), 4);
  // Editor's process query lists pids 10 and 11; the daemon's has its one process.
  EXPECT_EQ(rowCount(db.connection(), findings[0].queries[1].sql), 2);
  EXPECT_EQ(rowCount(db.connection(), findings[2].queries[1].sql), 1);
  Statement names = db.connection().prepare(findings[2].queries[1].sql);
  ASSERT_TRUE(names.step());
  EXPECT_EQ(names.text(0), "daemon");
  // Pressure: the six samples of hour 2, minute by minute; three apps.
  EXPECT_EQ(rowCount(db.connection(), pressure[0].queries[0].sql), 6);
  EXPECT_EQ(rowCount(db.connection(), pressure[0].queries[1].sql), 3);
}

}  // namespace memory_rules_test
