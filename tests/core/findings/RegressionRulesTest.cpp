/*
 * Checks the weekly regression rule, which compares an app's CPU energy on a local day with the
 * same span seven local days earlier. Each test fills a DailyDatabase with spans of samples and
 * usages through span. Then regressions loads the data and runs the rule under a configuration and
 * a time zone. The cases trace the thresholds on ratio, extra energy, baseline and awake time, the
 * texts and figures of a finding, and which samples count. They also check that each day gives its
 * own finding and that the earlier span starts at local midnight across a clock change.
 */
#include "core/findings/RegressionRules.h"

#include <gtest/gtest.h>

#include "core/findings/FindingID.h"
#include "tests/core/findings/DailyRulesFixture.h"

using daily_rules_fixtures::AppMinute;
using daily_rules_fixtures::DailyDatabase;
using daily_rules_fixtures::day0;
using daily_rules_fixtures::named;
using daily_rules_fixtures::queryRows;

namespace regression_rules_test {

// Loads the database once per call, so a test must add all its samples before calling; the
// defaults are the built-in configuration and UTC.
std::vector<Finding> regressions(DailyDatabase& db, const FindingsConfiguration& configuration = {},
                                 const TimeZone& zone = TimeZone::utc()) {
  const FindingsData data = db.load();
  return RegressionRules::weeklyRegression(RuleContext(data, configuration, zone));
}

// `count` samples with app totals `step` seconds apart from `start` on, the
// app using `joules` and `cpuSeconds` in each. 128 samples of 64 s are
// 8192 s, so every figure below divides exactly.
void span(DailyDatabase& db, int64_t app, int64_t start, double joules, double cpuSeconds = 1, int64_t count = 128,
          int64_t step = 64, bool appTotals = true) {
  // Samples run from start + step to start + step * count, so the span covers start to start +
  // step * count: 128 samples of 64 s from day0 end at day0 + 8192, the period end the findings
  // report.
  db.samples(start + step, start + step * count, appTotals, step);
  // The app's energy goes to energyJoules in every sample; without app totals it also goes to
  // processEnergyJoules, and such samples must not count, as a later test shows.
  db.usages(start + step, start + step * count, app,
            {.cpuSeconds = cpuSeconds, .energyJoules = joules, .listedCpuSeconds = cpuSeconds,
             .processEnergyJoules = appTotals ? 0 : joules},
            step);
}

constexpr int64_t day = 86400;

TEST(RegressionRulesTest, RatioExtraEnergyAndBaselineDecideAndSeverityFollowsTwiceAndTwoWattHours) {
  struct Case {
    const char* name;
    double joulesEarlier;  // per sample, 128 samples
    double joulesNow;
    double factor;
    double minExtraJoules;
    // Empty when no finding is expected.
    std::optional<FindingSeverity> severity;
  };
  // Totals are the per-sample joules times 128: 2.8125 J gives 360 J and 2.8 J gives 358.4 J, so
  // the smallest accepted baseline lies between the two; 562.5 J and 1068.75 J give 72000 J and
  // 136800 J, ratio 1.9, so even 64800 J more stays low because the ratio is under 2.
  const Case cases[] = {
      // 1024 J then 1536 J: ratio 1.5, 512 J more.
      {"ratio and extra exactly at their thresholds", 8, 12, 1.5, 512, FindingSeverity::low},
      {"extra one joule short", 8, 12, 1.5, 513, std::nullopt},
      {"ratio short", 8, 12, 1.51, 512, std::nullopt},
      // 360 J a week earlier.
      {"baseline exactly at its minimum", 2.8125, 100, 1.5, 1800, FindingSeverity::medium},
      {"baseline just below it", 2.8, 100, 1.5, 1800, std::nullopt},
      // 7200 J then 14400 J.
      {"twice with 2 Wh more", 56.25, 112.5, 1.5, 1800, FindingSeverity::medium},
      {"1.9 times with far more", 562.5, 1068.75, 1.5, 1800, FindingSeverity::low},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DailyDatabase db;
    const int64_t app = db.group("Xcode", std::string("com.apple.dt.Xcode"));
    span(db, app, day0, c.joulesEarlier);
    // Exactly seven days later, the same clock time in UTC.
    span(db, app, day0 + 7 * day, c.joulesNow);
    FindingsConfiguration configuration;
    configuration.regressionFactor = c.factor;
    configuration.regressionMinExtraJoules = c.minExtraJoules;
    const std::vector<Finding> findings = regressions(db, configuration);
    if (!c.severity) {
      EXPECT_TRUE(findings.empty());
      continue;
    }
    // A count other than one ends the whole test here, not just this case.
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].severity, *c.severity);
  }
}

TEST(RegressionRulesTest, FindingFiguresTextsAndQuery) {
  DailyDatabase db;
  const int64_t other = db.group("Safari", std::string("com.apple.Safari"));
  const int64_t app = db.group("Xcode", std::string("com.apple.dt.Xcode"));
  // CPU time doubles with the energy: 128 s earlier and 256 s now, the 2m 8s and 4m 16s of the
  // advice.
  span(db, app, day0, 56.25, 1);
  span(db, app, day0 + 7 * day, 112.5, 2);
  // Another app only in the earlier span is never compared.
  db.usage(day0 + 64, other, {.cpuSeconds = 1, .energyJoules = 1000});
  const std::vector<Finding> findings = regressions(db);
  ASSERT_EQ(findings.size(), 1u);
  const Finding& f = findings[0];
  const int64_t now = day0 + 7 * day;
  // The ID depends on the rule, the subject and the start of the span being judged, not on the
  // earlier span.
  EXPECT_EQ(f.id, FindingID::derive(FindingRule::weeklyRegression, f.subject, now));
  EXPECT_EQ(f.title, "More CPU energy than a week earlier");
  EXPECT_EQ(f.period.start, now);
  EXPECT_EQ(f.period.end, now + 8192);
  // Watts are energy over awake time: 14400 J / 8192 s is about 1.76 W and 7200 J / 8192 s about
  // 0.88 W; 7200 J more is 2 Wh; 8192 s is 2h 16m 32s, shown rounded to 2h 17m.
  EXPECT_EQ(f.summary,
            "Xcode used 2.0× the CPU energy per awake hour of the same span a week earlier (1.76 W against 0.88 W), "
            "2.00 Wh more over 2h 17m awake.");
  EXPECT_EQ(f.advice,
            "Compare what Xcode did on the two days: an update of the app or a plugin, a new project, file watcher "
            "or background task, or simply heavier use. Its CPU time went from 2m 8s to 4m 16s.");
  // The ratio is checked against the factor 1.5, and both awake times against a minimum of 7200 s.
  const std::vector<FindingValue> evidence{
      FindingValue("ratio", "CPU energy per awake hour, now / a week earlier", 2, "ratio", 1.5, ">="),
      FindingValue("averageWattsNow", "CPU power now", 14400.0 / 8192, "W"),
      FindingValue("averageWattsWeekEarlier", "CPU power a week earlier", 7200.0 / 8192, "W"),
      FindingValue("awakeSecondsNow", "awake now (with app totals)", 8192, "s", 7200, ">="),
      FindingValue("awakeSecondsWeekEarlier", "awake a week earlier", 8192, "s", 7200, ">="),
      FindingValue("weekEarlierStart", "earlier span start", static_cast<double>(day0), "unix_s"),
      FindingValue("weekEarlierEnd", "earlier span end", static_cast<double>(day0 + 8192), "unix_s"),
  };
  EXPECT_EQ(f.evidence, evidence);
  // Cost is the difference at equal awake time: 2 Wh and 256 - 128 = 128 CPU seconds.
  const std::vector<FindingValue> cost{
      FindingValue("extraCpuWattHours", "extra CPU energy (same awake time)", 2, "Wh"),
      FindingValue("extraCpuSeconds", "extra CPU time (same awake time)", 128, "cpu_s"),
  };
  EXPECT_EQ(f.cost, cost);
  // costWattHours carries the same 2 Wh as the cost figure.
  EXPECT_EQ(f.costWattHours, 2);
  EXPECT_EQ(f.confidence, (FindingConfidence{FindingConfidence::Level::measured,
                                             "kernel app totals in both spans, scaled to the same awake time"}));
  // One row for each span.
  EXPECT_EQ(queryRows(db.connection(), f), std::vector<std::string>{"the app in both spans: 2"});
}

TEST(RegressionRulesTest, SpansTooDifferentInAwakeTimeAreNotCompared) {
  // Two hours now against half an hour a week earlier: a ratio of 4.
  for (const double maxRatio : {3.9, 4.0}) {
    SCOPED_TRACE(maxRatio);
    DailyDatabase db;
    const int64_t app = db.group("node");
    // Awake times are 30 × 60 = 1800 s and 120 × 60 = 7200 s, with energy 1800 J and 28800 J, so
    // both spans run at 3600 J and 14400 J per awake hour. A minimum of 1800 s admits the short
    // earlier span. The finding appears only once the allowed awake ratio reaches 4, so a ratio
    // equal to the maximum passes.
    span(db, app, day0, 60, 1, 30, 60);
    span(db, app, day0 + 7 * day, 240, 1, 120, 60);
    FindingsConfiguration configuration;
    configuration.regressionMinAwakeSeconds = 1800;
    configuration.regressionMaxAwakeRatio = maxRatio;
    EXPECT_EQ(regressions(db, configuration).size(), maxRatio < 4 ? 0u : 1u);
  }
}

TEST(RegressionRulesTest, SamplesWithoutAppTotalsCountForNeitherAwakeTimeNorSums) {
  DailyDatabase db;
  const int64_t app = db.group("Xcode", std::string("com.apple.dt.Xcode"));
  span(db, app, day0, 56.25);
  span(db, app, day0 + 7 * day, 112.5);
  // Later samples of both days without totals, with the app's processes busy.
  span(db, app, day0 + 8192, 10000, 50, 50, 64, false);
  span(db, app, day0 + 7 * day + 8192, 1, 1, 50, 64, false);
  const std::vector<Finding> findings = regressions(db);
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(named(findings[0].evidence, "ratio").value, 2);
  EXPECT_EQ(named(findings[0].evidence, "awakeSecondsNow").value, 8192);
  EXPECT_EQ(named(findings[0].evidence, "awakeSecondsWeekEarlier").value, 8192);
  // Such samples stay outside the awake time and the sums, yet both span ends still reach the
  // newest of them, 3200 s past the counted samples.
  EXPECT_EQ(named(findings[0].evidence, "weekEarlierEnd").value, static_cast<double>(day0 + 8192 + 50 * 64));
  EXPECT_EQ(findings[0].period.end, day0 + 7 * day + 8192 + 50 * 64);
}

TEST(RegressionRulesTest, EachDayIsItsOwnFindingAndADayWithoutAnEarlierSpanIsSkipped) {
  DailyDatabase db;
  const int64_t app = db.group("Xcode", std::string("com.apple.dt.Xcode"));
  // Days 0 and 1 carry 2048 J each and days 7 and 8 carry 4096 J. Only days 7 and 8 have a day
  // seven days earlier, so days 0 and 1 give nothing. The two findings come in day order.
  for (int64_t d : {0, 1}) {
    span(db, app, day0 + d * day, 16);
    span(db, app, day0 + (d + 7) * day, 32);
  }
  const std::vector<Finding> findings = regressions(db);
  ASSERT_EQ(findings.size(), 2u);
  EXPECT_EQ(findings[0].id, FindingID::derive(FindingRule::weeklyRegression, findings[0].subject, day0 + 7 * day));
  EXPECT_EQ(findings[1].id, FindingID::derive(FindingRule::weeklyRegression, findings[1].subject, day0 + 8 * day));
  EXPECT_NE(findings[0].id, findings[1].id);
}

TEST(RegressionRulesTest, WeekEarlierSpanStartsAtLocalMidnightAcrossADaylightSavingChange) {
  // Berlin moved its clocks forward on 2024-03-31: 2024-04-02 begins at
  // 22:00 UTC, 2024-03-26 at 23:00 UTC, seven days and 23 hours earlier.
  const TimeZone berlin = TimeZone::named("Europe/Berlin").value();
  // now - earlier is 601200 s, one hour less than seven times 86400, so a fixed offset of seven
  // days would start the earlier span an hour before that local midnight.
  const int64_t now = 1712008800;
  const int64_t earlier = 1711407600;
  DailyDatabase db;
  const int64_t app = db.group("Xcode", std::string("com.apple.dt.Xcode"));
  // The hour before that local midnight is not part of the earlier span.
  span(db, app, earlier - 3600, 1000, 1, 56);
  span(db, app, earlier, 16);
  span(db, app, now, 32);
  const std::vector<Finding> findings = regressions(db, {}, berlin);
  ASSERT_EQ(findings.size(), 1u);
  const Finding& f = findings[0];
  EXPECT_EQ(f.id, FindingID::derive(FindingRule::weeklyRegression, f.subject, now));
  EXPECT_EQ(named(f.evidence, "weekEarlierStart").value, static_cast<double>(earlier));
  EXPECT_EQ(named(f.evidence, "weekEarlierEnd").value, static_cast<double>(earlier + 8192));
  EXPECT_EQ(named(f.evidence, "awakeSecondsWeekEarlier").value, 8192);
  EXPECT_EQ(named(f.evidence, "ratio").value, 2);
  EXPECT_EQ(queryRows(db.connection(), f), std::vector<std::string>{"the app in both spans: 2"});
}

}  // namespace regression_rules_test
