/*
 * Tests the fast-drain and high-background rules on databases from RulesDatabase, each run loaded
 * fresh in UTC. The fast-drain tests cover the watts and duration thresholds, severity, whether
 * app CPU energy explains a third of the drain, merging episodes over short dips, trimming to
 * draining minutes, and which gaps end a run. The high-background tests cover the drain and
 * busiest-user-app limits, low or medium severity, naming the busiest system services with wording
 * by owner, and the fallbacks when no service is busy or system groups were not recorded.
 * BackgroundEpisode gives those tests a shared ten-minute setup that each one adds groups to.
 */
#include "core/findings/DrainRules.h"

#include <gtest/gtest.h>

#include "core/findings/FindingID.h"
#include "tests/core/findings/BatterySleepFixture.h"

using battery_sleep_fixtures::Minute;
using battery_sleep_fixtures::minute;
using battery_sleep_fixtures::periods;
using battery_sleep_fixtures::queryRowCounts;
using battery_sleep_fixtures::RulesDatabase;
using battery_sleep_fixtures::valueNamed;

namespace drain_rules_test {

std::vector<Finding> fastDrain(RulesDatabase& db, const FindingsConfiguration& configuration = {}) {
  const FindingsData data = db.load();
  return DrainRules::fastDrain(RuleContext(data, configuration, TimeZone::utc()));
}

std::vector<Finding> highBackground(RulesDatabase& db, const FindingsConfiguration& configuration = {}) {
  const FindingsData data = db.load();
  return DrainRules::highBackground(RuleContext(data, configuration, TimeZone::utc()));
}

// Only the discharge reading is set; every other field keeps Minute's default.
Minute draining(double watts) { return Minute{.dischargeWatts = watts}; }

// The average must be strictly above 15 W, and the time on battery must be at least 30 minutes. 15
// W is not enough, and neither are 29 minutes at 40 W. The period starts at minute(0) because the
// first sample's minute ends at minute(1).
TEST(DrainRulesTest, FastDrainNeedsMoreThanTheWattsForTheWholeMinimum) {
  struct Case {
    const char* name;
    int64_t minutes;
    double watts;
    size_t findings;
  };
  const Case cases[] = {
      {"just above the watts for 30 minutes", 30, 15.01, 1},
      {"at the watts", 30, 15, 0},
      {"below the watts", 30, 14.9, 0},
      {"one minute short of the minimum", 29, 40, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RulesDatabase db;
    db.minutes(1, c.minutes, draining(c.watts));
    const std::vector<Finding> findings = fastDrain(db);
    ASSERT_EQ(findings.size(), c.findings);
    if (c.findings == 1) {
      EXPECT_EQ(findings[0].period.start, minute(0));
      EXPECT_EQ(findings[0].period.end, minute(c.minutes));
      EXPECT_TRUE(findings[0].period.ongoing);
    }
  }
}

// Per minute, Builder uses 30 s of CPU and 8 J, and Chat uses 6 s and 4 J. Over 30 minutes that is
// 240 J and 120 J, 360 J in all, so Builder has a 67% share. The drain is 20 W × 1800 s = 36000 J
// = 10 Wh, and 360 J is far below a third of it.
TEST(DrainRulesTest, FastDrainFindingCarriesItsFiguresTextsAndQueries) {
  RulesDatabase db;
  const int64_t builder = db.group("Builder", std::string("com.example.builder"));
  const int64_t chat = db.group("Chat", std::string("com.example.chat"));
  for (int64_t n = 1; n <= 30; ++n) {
    Minute m = draining(20);
    m.cpuPercent = 150;
    m.batteryPercent = 80 - 0.4 * static_cast<double>(n);
    db.sample(minute(n), m);
    db.usage(minute(n), builder, 30, 8);
    db.usage(minute(n), chat, 6, 4);
  }
  // Outside the episode: on power.
  db.sample(minute(31), Minute{.onBattery = false});
  db.usage(minute(31), builder, 30, 8);

  const std::vector<Finding> findings = fastDrain(db);
  ASSERT_EQ(findings.size(), 1u);
  const Finding& f = findings[0];
  EXPECT_EQ(f.rule, FindingRule::fastDrain);
  EXPECT_EQ(f.title, "Fast battery drain");
  EXPECT_EQ(f.subject, FindingSubject::system());
  EXPECT_EQ(f.id, FindingID::derive(FindingRule::fastDrain, FindingSubject::system(), minute(0)));
  EXPECT_EQ(f.severity, FindingSeverity::medium);
  // Not ongoing, because a later sample on power follows the episode.
  EXPECT_EQ(f.period, (FindingPeriod{minute(0), minute(30), false, 1800}));
  EXPECT_EQ(f.summary,
            "Battery drained at 20 W for 30m 0s: 12% of charge, 10.0 Wh. Top app by CPU energy: Builder (0.067 Wh).");
  EXPECT_EQ(
      f.advice,
      "Find what kept the computer this busy on battery and stop or defer it until it is on power. Builder used 67% "
      "of the apps' CPU energy here; check what it was running (builds, indexing, a runaway tab or loop). "
      "Apps' CPU energy explains less than a third of the drain, so look also at display brightness, the GPU "
      "and processes Quillmere cannot read.");
  ASSERT_EQ(f.evidence.size(), 4u);
  EXPECT_EQ(f.evidence[0], FindingValue("averageDischargeWatts", "average discharge", 20, "W", 15, ">"));
  EXPECT_EQ(f.evidence[1], FindingValue("onBatterySeconds", "time on battery", 1800, "s", 1800, ">="));
  EXPECT_EQ(f.evidence[2], FindingValue("averageCpuPercent", "average CPU", 150, "percent"));
  EXPECT_EQ(f.evidence[3], FindingValue("appCpuEnergyJoules", "CPU energy of all apps", 360, "J"));
  ASSERT_EQ(f.cost.size(), 2u);
  EXPECT_EQ(f.cost[0].name, "batteryPercentDropped");
  EXPECT_EQ(f.cost[0].label, "battery used");
  // 11.6 is 79.6 at minute 1 less 68 at minute 30; the summary rounds it to 12%.
  EXPECT_NEAR(f.cost[0].value, 11.6, 1e-9);
  EXPECT_EQ(f.cost[1], FindingValue("batteryWattHours", "battery energy", 10, "Wh"));
  EXPECT_EQ(f.costWattHours, 10.0);
  ASSERT_EQ(f.relatedApps.size(), 2u);
  EXPECT_EQ(f.relatedApps[0], (FindingApp{"cpu-energy", "Builder", "com.example.builder", 240, "J", 240.0 / 360}));
  EXPECT_EQ(f.relatedApps[1].name, "Chat");
  EXPECT_TRUE(f.relatedProcesses.empty());
  EXPECT_TRUE(f.relatedFindings.empty());
  EXPECT_EQ(f.confidence, (FindingConfidence{FindingConfidence::Level::measured,
                                             "discharge is the battery's own power reading; app shares are CPU "
                                             "energy only"}));
  // The episode's 30 minutes, and its two apps.
  EXPECT_EQ(queryRowCounts(db.connection(), f),
            (std::vector<std::string>{"the episode minute by minute: 30", "apps by CPU energy in the episode: 2"}));
  // The bounds are exclusive at the start and inclusive at the end, so they take the 30 samples
  // ending after minute(0) up to minute(30).
  EXPECT_EQ(f.queries[0].sql,
            "SELECT datetime(ts, 'unixepoch', 'localtime') AS time, discharge_w, battery_pct, cpu_pct FROM sample "
            "WHERE ts > " +
                std::to_string(minute(0)) + " AND ts <= " + std::to_string(minute(30)) + " ORDER BY ts");
}

// High severity starts at 25 W or at a 20-point battery drop; 24.9 W with a 19.5-point drop stays
// medium. Apps at 360 J a minute reach exactly a third, 10800 J, so the advice leaves out the
// phrase, while 359.9 J keeps it.
TEST(DrainRulesTest, FastDrainSeverityAndTheThirdOfTheDrain) {
  struct Case {
    const char* name;
    double watts;
    double secondPercent;  // the first sample reads 80 %
    double appJoulesPerMinute;
    FindingSeverity severity;
    bool lessThanAThird;
  };
  // 30 minutes: the battery gives watts × 1800 J; at 20 W that is 36000 J,
  // a third of which (0.3) is 10800 J, 360 J a minute.
  const Case cases[] = {
      {"at the high watts", 25, 80, 0, FindingSeverity::high, true},
      {"at the high percent", 20, 60, 360, FindingSeverity::high, false},
      {"just below both", 24.9, 60.5, 0, FindingSeverity::medium, true},
      {"apps just below a third", 20, 80, 359.9, FindingSeverity::medium, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RulesDatabase db;
    const int64_t app = db.group("Builder", std::string("com.example.builder"));
    for (int64_t n = 1; n <= 30; ++n) {
      Minute m = draining(c.watts);
      m.batteryPercent = n == 1 ? 80 : c.secondPercent;
      db.sample(minute(n), m);
      if (c.appJoulesPerMinute > 0) {
        db.usage(minute(n), app, 1, c.appJoulesPerMinute);
      }
    }
    const std::vector<Finding> findings = fastDrain(db);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].severity, c.severity);
    EXPECT_EQ(findings[0].advice.find("less than a third") != std::string::npos, c.lessThanAThird);
    // The advice never ends in a blank.
    EXPECT_NE(findings[0].advice.back(), ' ');
  }
}

TEST(DrainRulesTest, EpisodesMergeOverShortDipsOnly) {
  // Windows of two minutes: a 40 W minute makes one qualify.
  FindingsConfiguration configuration;
  // This shortens the fast-drain minimum to two minutes.
  configuration.fastDrainMinSeconds = 120;
  struct Case {
    int64_t dipMinutes;
    size_t findings;
  };
  // Five draining minutes, the dip, five more: the last window with the
  // first five ends one minute into the dip and the first with the next
  // five starts one minute before them, so the pause between the windows
  // is the dip less two minutes.
  for (const Case c : {Case{5, 1}, Case{6, 2}, Case{2, 1}}) {
    SCOPED_TRACE(c.dipMinutes);
    RulesDatabase db;
    db.minutes(1, 5, draining(40));
    // These minutes are still on battery with a reading, only at 0 W.
    db.minutes(6, 5 + c.dipMinutes, draining(0));
    db.minutes(6 + c.dipMinutes, 10 + c.dipMinutes, draining(40));
    const std::vector<Finding> findings = fastDrain(db, configuration);
    ASSERT_EQ(findings.size(), c.findings);
    // Trimmed to the draining minutes at both ends.
    EXPECT_EQ(findings.front().period.start, minute(0));
    EXPECT_EQ(findings.back().period.end, minute(10 + c.dipMinutes));
    if (c.findings == 2) {
      EXPECT_EQ(periods(findings),
                (std::vector<std::pair<int64_t, int64_t>>{{minute(0), minute(5)},
                                                          {minute(5 + c.dipMinutes), minute(10 + c.dipMinutes)}}));
      EXPECT_NE(findings[0].id, findings[1].id);
    }
  }
}

// Each kind of break makes two findings, although the two stretches would qualify together.
TEST(DrainRulesTest, GapsPowerAndMissingReadingsEndARun) {
  struct Case {
    const char* name;
    // What stands between two 30-minute stretches at 20 W.
    std::optional<Minute> between;
    int64_t skippedMinutes;
  };
  const Case cases[] = {
      {"a recording gap", std::nullopt, 3},
      {"a minute on power", Minute{.onBattery = false}, 1},
      {"a minute without a discharge reading", Minute{.dischargeWatts = std::nullopt}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RulesDatabase db;
    db.minutes(1, 30, draining(20));
    if (c.between) {
      db.minutes(31, 30 + c.skippedMinutes, *c.between);
    }
    // With a recording gap, minutes 31 to 33 have no samples and the second stretch starts at 34.
    // Its period starts at minute(33), where that sample's minute begins.
    const int64_t next = 31 + c.skippedMinutes;
    db.minutes(next, next + 29, draining(20));
    const std::vector<Finding> findings = fastDrain(db);
    EXPECT_EQ(periods(findings), (std::vector<std::pair<int64_t, int64_t>>{{minute(0), minute(30)},
                                                                           {minute(next - 1), minute(next + 29)}}));
  }
}

// Dropping the 10 W minute would leave 29 minutes, below the 30-minute minimum, so the period
// still starts at minute(0).
TEST(DrainRulesTest, TrimmingThatLeavesTooLittleKeepsTheUntrimmedEpisode) {
  // A 10 W first minute: the 30-minute window still averages 15.8 W.
  RulesDatabase db;
  db.sample(minute(1), draining(10));
  db.minutes(2, 30, draining(16));
  std::vector<Finding> findings = fastDrain(db);
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].period.start, minute(0));

  // One more 16 W minute: the trimmed episode has its 30 minutes.
  db.sample(minute(31), draining(16));
  findings = fastDrain(db);
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].period.start, minute(1));
  EXPECT_EQ(findings[0].period.end, minute(31));
}

// 1440 minutes apart puts the stretches on consecutive UTC days. Each id is derived from its own
// period start, minute(1440) for the second.
TEST(DrainRulesTest, TwoDaysGiveTwoFindingsWithDifferentIds) {
  RulesDatabase db;
  db.minutes(1, 30, draining(20));
  db.minutes(1 + 1440, 30 + 1440, draining(20));
  const std::vector<Finding> fast = fastDrain(db);
  ASSERT_EQ(fast.size(), 2u);
  EXPECT_NE(fast[0].id, fast[1].id);
  EXPECT_EQ(fast[1].period.start, minute(1440));

  RulesDatabase background;
  // Ten minutes at 8 W with no apps at all pass the high-background limits each day.
  background.minutes(1, 10, draining(8));
  background.minutes(1 + 1440, 10 + 1440, draining(8));
  const std::vector<Finding> high = highBackground(background);
  ASSERT_EQ(high.size(), 2u);
  EXPECT_NE(high[0].id, high[1].id);
  EXPECT_EQ(high[1].id, FindingID::derive(FindingRule::highBackground, FindingSubject::system(), minute(1440)));
}

// The system service burns a full core and 5 W every minute, yet every case still depends only on
// the user's app.
TEST(DrainRulesTest, HighBackgroundNeedsHighDrainAndNoBusyUserApp) {
  struct Case {
    const char* name;
    int64_t minutes;
    double watts;
    // The user's busiest app per minute.
    double appJoules;
    double appCpuSeconds;
    size_t findings;
  };
  // The thresholds: above 6 W for 10 minutes, the busiest app below 1 W
  // (60 J a minute) and below 0.25 cores (15 s a minute).
  const Case cases[] = {
      {"just inside every threshold", 10, 6.01, 59.4, 14.4, 1},
      {"drain at the watts", 10, 6, 0, 0, 0},
      {"one minute short", 9, 20, 0, 0, 0},
      {"an app at 1 W", 10, 8, 60, 0, 0},
      {"an app at 0.25 cores", 10, 8, 0, 15, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RulesDatabase db;
    const int64_t app = db.group("Editor", std::string("com.example.editor"));
    // A busy system service does not count as a busy app.
    const int64_t service = db.group("mds", std::nullopt, std::string("system"));
    for (int64_t n = 1; n <= c.minutes; ++n) {
      db.sample(minute(n), draining(c.watts));
      db.usage(minute(n), app, c.appCpuSeconds, c.appJoules);
      db.usage(minute(n), service, 60, 300);
    }
    EXPECT_EQ(highBackground(db).size(), c.findings);
  }
}

// These databases have no groups, so only the duration sets severity: below 30 minutes is low, and
// from 30 minutes on it is medium even at 90.
TEST(DrainRulesTest, HighBackgroundSeverityIsLowOrMedium) {
  for (const auto& [minutes, severity] :
       {std::pair{29, FindingSeverity::low}, std::pair{30, FindingSeverity::medium}, std::pair{90, FindingSeverity::medium}}) {
    RulesDatabase db;
    db.minutes(1, minutes, draining(40));
    const std::vector<Finding> findings = highBackground(db);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].severity, severity) << minutes;
  }
}

// Ten minutes at 8 W on battery: the user's editor at 0.5 W and 0.1 cores,
// a service at 0.5 cores, and whatever the case adds.
struct BackgroundEpisode {
  // db is declared before editor, so it exists when editor's initializer calls group() on it.
  RulesDatabase db;
  int64_t editor = db.group("Editor", std::string("com.example.editor"));

  // cpuPercent 100 is 1 core in all. The editor's 6 s and 30 J a minute are 0.1 cores and 0.5 W,
  // under both app limits. The 3 s of quiet system CPU counts as grouped when unattributed CPU is
  // worked out.
  explicit BackgroundEpisode(bool systemGroups = true) {
    for (int64_t n = 1; n <= 10; ++n) {
      Minute m = draining(8);
      m.cpuPercent = 100;
      m.systemGroups = systemGroups;
      m.quietSystemCpuSeconds = 3;
      db.sample(minute(n), m);
      db.usage(minute(n), editor, 6, 30);
    }
  }

  // The default 60 J a minute is 1 W, which would block the finding if the group were the user's
  // own app.
  void busy(int64_t group, double cpuSecondsPerMinute, double joules = 60) {
    db.usageMinutes(1, 10, group, cpuSecondsPerMinute, joules);
  }

  // Throws unless there is exactly one finding, so a test that expects one cannot read past the
  // end.
  Finding finding() {
    const std::vector<Finding> findings = highBackground(db);
    if (findings.size() != 1) {
      throw std::runtime_error("expected one finding, got " + std::to_string(findings.size()));
    }
    return findings[0];
  }
};

// Appended after the advice whenever a busy system service is named.
constexpr const char* displayAdvice =
    " Also check the display (brightness, external monitors, animations the window server redraws).";
// The whole advice when no service can be named, either because none was busy or because system
// groups were not recorded.
constexpr const char* unreadableAdvice =
    "The drain did not come from an app Quillmere can read: suspect the display (brightness, external monitors, "
    "animations the window server redraws), the GPU, radios, or root daemons. Check `top` for all users' "
    "processes and `systemd-inhibit --list` for what kept the computer awake.";

TEST(DrainRulesTest, HighBackgroundNamesTheBusiestSystemServices) {
  BackgroundEpisode episode;
  const int64_t packagekitd = episode.db.group("packagekitd", std::nullopt, std::string("system"));
  const int64_t timeshift = episode.db.group("timeshift", std::nullopt, std::string("system"));
  const int64_t tiny = episode.db.group("tinyd", std::nullopt, std::string("system"));
  episode.busy(packagekitd, 30);
  episode.busy(timeshift, 12);
  episode.busy(tiny, 2.9);  // 0.048 cores: below the service list's 0.05
  const Finding f = episode.finding();

  EXPECT_EQ(f.title, "High drain with no busy app");
  EXPECT_EQ(f.rule, FindingRule::highBackground);
  // Ten minutes is under the 30 that medium needs.
  EXPECT_EQ(f.severity, FindingSeverity::low);
  EXPECT_EQ(f.id, FindingID::derive(FindingRule::highBackground, FindingSubject::system(), minute(0)));
  EXPECT_EQ(f.summary,
            "Battery drained at 8.0 W for 10m 0s while none of your apps was busy (busiest app 0.50 W on average); "
            "busiest system services: packagekitd 0.50 cores, timeshift 0.20 cores.");
  // Only the busiest service, packagekitd, gets advice of its own.
  EXPECT_EQ(f.advice,
            std::string("packagekitd is a part of the system; The system is downloading or installing updates "
                        "(software, firmware, snaps or Flatpak apps); let it finish on power, or install pending "
                        "updates.") +
                displayAdvice);
  ASSERT_EQ(f.evidence.size(), 8u);
  EXPECT_EQ(f.evidence[0], FindingValue("averageDischargeWatts", "average discharge", 8, "W", 6, ">"));
  EXPECT_EQ(f.evidence[1], FindingValue("onBatterySeconds", "time on battery", 600, "s", 600, ">="));
  EXPECT_EQ(f.evidence[2], FindingValue("busiestAppWatts", "busiest app per minute, CPU power", 0.5, "W", 1, "<"));
  EXPECT_EQ(f.evidence[3], FindingValue("busiestAppCores", "busiest app per minute, CPU", 0.1, "cores", 0.25, "<"));
  EXPECT_EQ(f.evidence[4], FindingValue("systemCores", "whole-system CPU", 1, "cores"));
  // Groups: 3 s quiet + 6 + 30 + 12 + 2.9 s a minute, 0.899 cores.
  EXPECT_EQ(f.evidence[5].name, "unattributedCores");
  EXPECT_EQ(f.evidence[5].label, "CPU not in any group");
  EXPECT_NEAR(f.evidence[5].value, 0.101666, 1e-5);
  EXPECT_EQ(f.evidence[6], FindingValue("systemServiceCores", "packagekitd", 0.5, "cores"));
  EXPECT_EQ(f.evidence[7], FindingValue("systemServiceCores", "timeshift", 0.2, "cores"));
  ASSERT_EQ(f.relatedApps.size(), 2u);
  EXPECT_EQ(f.relatedApps[0].role, "cpu-energy");
  EXPECT_EQ(f.relatedApps[0].unit, "cores");
  EXPECT_EQ(f.relatedApps[0].name, "packagekitd");
  EXPECT_NEAR(*f.relatedApps[0].share, 0.5 / (0.5 + 0.2 + 2.9 / 60), 1e-12);
  EXPECT_EQ(f.cost.size(), 2u);
  // 8 W for 600 s is 4800 J, about 1.33 Wh.
  EXPECT_EQ(f.costWattHours, 8.0 * 600 / 3600);
  EXPECT_EQ(f.confidence,
            (FindingConfidence{FindingConfidence::Level::measured,
                               "discharge is measured; system services' CPU comes from their cgroups' counters"}));
  // One row for each of the episode's ten minutes.
  EXPECT_EQ(queryRowCounts(episode.db.connection(), f),
            (std::vector<std::string>{"discharge against the CPU readable apps account for: 10"}));
}

TEST(DrainRulesTest, OnlyTheSystemsServicesAreCalledAPartOfTheSystem) {
  // Another user's process, even under the name of a system service, gets the
  // general wording of a service that systemd started.
  BackgroundEpisode episode;
  const int64_t other = episode.db.group("packagekitd", std::nullopt, std::string("other-user"));
  const int64_t system = episode.db.group("timeshift", std::nullopt, std::string("system"));
  episode.busy(other, 30);
  episode.busy(system, 12);
  const Finding f = episode.finding();
  EXPECT_EQ(f.advice,
            std::string(
                "packagekitd runs outside any app (systemd started it). If it belongs to a tool you installed (a "
                "systemd user service, a snap, an updater), check its unit and logs; if it is part "
                "of the system, it usually finishes a one-off task, and running it on power lets it do so without the "
                "battery.") +
                displayAdvice);
  EXPECT_EQ(f.advice.find("is a part of the system"), std::string::npos);
  // The list itself still names every service that is not the user's.
  EXPECT_NE(f.summary.find("busiest system services: packagekitd 0.50 cores, timeshift 0.20 cores."), std::string::npos);

  // A system service of the same name, equally busy, listed first (lower
  // index) is called a part of the system.
  BackgroundEpisode same;
  // Both are created the same way, but the system group gets the lower id and is listed first, so
  // its wording is the one used. rfind at position 0 checks that the advice starts with it.
  const int64_t systemMds = same.db.group("packagekitd", std::nullopt, std::string("system"));
  const int64_t otherMds = same.db.group("packagekitd", std::nullopt, std::string("other-user"));
  same.busy(systemMds, 30);
  same.busy(otherMds, 30);
  EXPECT_EQ(same.finding().advice.rfind("packagekitd is a part of the system; The system is downloading", 0), 0u);
}

TEST(DrainRulesTest, HighBackgroundWithoutBusyServicesOrWithoutSystemGroups) {
  {
    // System groups recorded, but no service reached 0.05 cores.
    BackgroundEpisode episode;
    // 1 s a minute is about 0.017 cores, below the 0.05 needed to be listed.
    const int64_t quiet = episode.db.group("quietd", std::nullopt, std::string("system"));
    episode.busy(quiet, 1);
    const Finding f = episode.finding();
    EXPECT_NE(f.summary.find("on average); no system service was busy either, so the drain went to the display, "
                             "GPU or radios."),
              std::string::npos);
    EXPECT_EQ(f.advice, unreadableAdvice);
    EXPECT_TRUE(f.relatedApps.empty());
    // Only the six general values remain, with no entries for system services.
    EXPECT_EQ(f.evidence.size(), 6u);
    EXPECT_EQ(f.confidence.level, FindingConfidence::Level::measured);
  }
  {
    // No system groups: the services found anyway stay in the evidence, but
    // the text speaks of unattributed CPU and the apps are by energy.
    BackgroundEpisode episode(false);
    const int64_t root = episode.db.group("rootd", std::nullopt, std::string("system"));
    episode.busy(root, 12, 6);
    const Finding f = episode.finding();
    // 1 core in all; groups 3 + 6 + 12 s a minute: 0.65 cores unattributed.
    EXPECT_EQ(f.summary,
              "Battery drained at 8.0 W for 10m 0s while none of your apps was busy (busiest app 0.50 W on average); "
              "0.65 cores of CPU were not attributed to any readable app.");
    EXPECT_EQ(f.advice, unreadableAdvice);
    EXPECT_EQ(valueNamed(f.evidence, "unattributedCores").label, "CPU not in any readable app");
    EXPECT_EQ(valueNamed(f.evidence, "systemServiceCores").label, "rootd");
    ASSERT_EQ(f.relatedApps.size(), 2u);
    // Ranked by energy: the editor's 30 J × 10 = 300 J against rootd's 6 J × 10 = 60 J, so the
    // editor's share is 300 / 360.
    EXPECT_EQ(f.relatedApps[0], (FindingApp{"cpu-energy", "Editor", "com.example.editor", 300, "J", 300.0 / 360}));
    EXPECT_EQ(f.relatedApps[1].name, "rootd");
    EXPECT_EQ(f.confidence,
              (FindingConfidence{FindingConfidence::Level::estimated,
                                 "discharge is measured, but the cause is inferred: other users' processes were not "
                                 "read"}));
  }
}

// The period from minute(1) to minute(12) still spans 11 minutes, above the 10-minute minimum, so
// trimming keeps it.
TEST(DrainRulesTest, HighBackgroundTrimsMinutesWithABusyApp) {
  // The editor at 3 W in the first of twelve minutes: the windows still
  // average below 1 W, but the episode starts after that minute.
  RulesDatabase db;
  const int64_t editor = db.group("Editor", std::string("com.example.editor"));
  db.minutes(1, 12, draining(8));
  db.usage(minute(1), editor, 1, 180);
  const std::vector<Finding> findings = highBackground(db);
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].period.start, minute(1));
  EXPECT_EQ(findings[0].period.end, minute(12));
}

// An empty database gives nothing. So do 40 W minutes on power and minutes whose battery state is
// unknown, for both rules.
TEST(DrainRulesTest, NoSamplesOnBatteryNoFindings) {
  RulesDatabase db;
  EXPECT_TRUE(fastDrain(db).empty());
  db.minutes(1, 60, Minute{.onBattery = false, .dischargeWatts = 40.0});
  db.minutes(61, 120, Minute{.onBattery = std::nullopt});
  EXPECT_TRUE(fastDrain(db).empty());
  EXPECT_TRUE(highBackground(db).empty());
}

}  // namespace drain_rules_test
