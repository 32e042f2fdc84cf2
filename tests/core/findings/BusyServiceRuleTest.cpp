/*
 * Tests BusyServiceRules::busyServiceOnBattery on RulesDatabase fixtures. Each test writes minute
 * samples and per-group usage, loads them, and runs the rule alone under UTC. The tests pin down
 * the threshold (average cores held for a minimum time on battery), which groups count as
 * services, a finding's figures, texts and query, and the severity step. They also cover how runs
 * split at power and gaps, and which advice text a service's exact name selects.
 */
#include "core/findings/BusyServiceRules.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/findings/FindingID.h"
#include "tests/core/findings/BatterySleepFixture.h"

using battery_sleep_fixtures::Minute;
using battery_sleep_fixtures::minute;
using battery_sleep_fixtures::queryRowCounts;
using battery_sleep_fixtures::RulesDatabase;
using findings_fixtures::appSubject;

namespace busy_service_rule_test {

// The rule runs alone, without the rest of the engine, and with the default configuration unless a
// test passes one.
std::vector<Finding> busyServices(RulesDatabase& db, const FindingsConfiguration& configuration = {}) {
  const FindingsData data = db.load();
  return BusyServiceRules::busyServiceOnBattery(RuleContext(data, configuration, TimeZone::utc()));
}

// A battery minute with a 10 W discharge reading; the other Minute fields keep their defaults,
// such as the 60-second interval and 80 percent.
const Minute onBattery{.dischargeWatts = 10.0};

TEST(BusyServiceRuleTest, ServiceMustAverageTheCoresForTheMinimumOnBattery) {
  struct Case {
    const char* name;
    int64_t minutes;
    double cpuSecondsPerMinute;
    bool battery;
    size_t findings;
  };
  // 0.8 cores is 48 s a minute; the minimum is 10 minutes.
  const Case cases[] = {
      {"at the cores for the minimum", 10, 48, true, 1},
      {"just below the cores", 10, 47.9, true, 0},
      {"one minute short", 9, 60, true, 0},
      {"busy on power", 10, 60, false, 0},
  };
  // 48 CPU seconds in a 60-second interval is 0.8 cores, which is exactly at the threshold and
  // gives a finding. 47.9 s is about 0.798 cores and gives none. Nine full-core minutes fall one
  // minute short of the minimum. Ten busy minutes on power give nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh database for each case, so no rows carry over between cases.
    RulesDatabase db;
    const int64_t mds = db.group("mds", std::nullopt, std::string("system"));
    // Minute{.onBattery = false} keeps every other default, so only the power state differs from
    // the battery case.
    db.minutes(1, c.minutes, c.battery ? onBattery : Minute{.onBattery = false});
    db.usageMinutes(1, c.minutes, mds, c.cpuSecondsPerMinute, 30);
    EXPECT_EQ(busyServices(db).size(), c.findings);
  }
}

TEST(BusyServiceRuleTest, OnlyServicesOfTheSystemOrLaunchdJobsOfTheUser) {
  struct Case {
    const char* name;
    std::optional<std::string> bundleID;
    std::optional<std::string> owner;
    size_t queries;  // 0: no finding
  };
  // A system service gets one query, and a user group without a bundle id gets a second one
  // listing its processes. A bundle id, another user's group, or the group named like the
  // collector under the default configuration gives no finding.
  const Case cases[] = {
      {"mds", std::nullopt, std::string("system"), 1},
      {"node", std::nullopt, std::nullopt, 2},
      {"Safari", std::string("com.apple.Safari"), std::nullopt, 0},
      {"helperd", std::nullopt, std::string("other-user"), 0},
      {"quillmered", std::nullopt, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RulesDatabase db;
    // Another busy app's rows are not the subject's.
    const int64_t other = db.group("Other", std::string("com.example.other"));
    // The subject is created second and so gets id 2, after Other's 1.
    const int64_t group = db.group(c.name, c.bundleID, c.owner);
    db.minutes(1, 10, onBattery);
    db.usageMinutes(1, 10, group, 60, 30);
    db.usageMinutes(1, 10, other, 60, 30);
    const std::vector<Finding> findings = busyServices(db);
    if (c.queries == 0) {
      EXPECT_TRUE(findings.empty());
      continue;
    }
    ASSERT_EQ(findings.size(), 1u);
    // One row for each of the ten busy minutes; Other's rows are not counted by the subject's
    // query.
    std::vector<std::string> expected{"the service minute by minute: 10"};
    if (c.queries == 2) {
      expected.push_back("its processes: 1");
    }
    EXPECT_EQ(queryRowCounts(db.connection(), findings[0]), expected);
  }
}

TEST(BusyServiceRuleTest, FindingCarriesItsFiguresTextsAndQueries) {
  RulesDatabase db;
  const int64_t packages = db.group("packagekitd", std::nullopt, std::string("system"));
  // Battery falls one percent a minute, from 79 to 70. 54 CPU seconds a minute is 0.9 cores.
  for (int64_t n = 1; n <= 10; ++n) {
    Minute m = onBattery;
    m.batteryPercent = 80 - static_cast<double>(n);
    db.sample(minute(n), m);
    db.usage(minute(n), packages, 54, 36);
  }
  const std::vector<Finding> findings = busyServices(db);
  ASSERT_EQ(findings.size(), 1u);
  const Finding& f = findings[0];
  const FindingSubject subject = appSubject("packagekitd", std::nullopt, GroupOwner::system);
  EXPECT_EQ(f.subject, subject);
  // The id derives from the rule, the subject and minute(0), the run's start. minute(0) is where
  // the first sample's interval begins, since that sample ends at minute(1).
  EXPECT_EQ(f.id, FindingID::derive(FindingRule::busyServiceOnBattery, subject, minute(0)));
  EXPECT_EQ(f.rule, FindingRule::busyServiceOnBattery);
  EXPECT_EQ(f.title, "Background service busy on battery");
  EXPECT_EQ(f.severity, FindingSeverity::medium);
  EXPECT_EQ(f.period, (FindingPeriod{minute(0), minute(10), true, 600}));
  EXPECT_EQ(f.summary,
            "packagekitd, a system service, used 0.90 cores for 10m 0s on battery (9m 0s of CPU, 0.10 Wh of CPU "
            "energy).");
  EXPECT_EQ(f.advice,
            "The system is downloading or installing updates (software, firmware, snaps or Flatpak apps); let it "
            "finish on power, or install pending updates.");
  ASSERT_EQ(f.evidence.size(), 3u);
  EXPECT_EQ(f.evidence[0].name, "averageCores");
  EXPECT_EQ(f.evidence[0].label, "average CPU");
  // 54 s over each 60 s interval averages 0.9 cores, against the 0.8 threshold.
  EXPECT_DOUBLE_EQ(f.evidence[0].value, 0.9);
  EXPECT_EQ(f.evidence[0].threshold, 0.8);
  EXPECT_EQ(f.evidence[0].comparison, ">=");
  EXPECT_EQ(f.evidence[1], FindingValue("onBatterySeconds", "time on battery", 600, "s", 600, ">="));
  // 10 W for 600 s is 6000 J, about 1.67 Wh.
  EXPECT_EQ(f.evidence[2], FindingValue("batteryWattHours", "battery energy in the period", 6000.0 / 3600, "Wh"));
  ASSERT_EQ(f.cost.size(), 3u);
  // 54 s × 10 minutes is 540 cpu_s. 36 J × 10 is 360 J, which is 0.1 Wh. The battery went from 79
  // to 70, a drop of 9.
  EXPECT_EQ(f.cost[0], FindingValue("cpuSeconds", "CPU time", 540, "cpu_s"));
  EXPECT_EQ(f.cost[1], FindingValue("cpuWattHours", "CPU energy", 0.1, "Wh"));
  EXPECT_EQ(f.cost[2], FindingValue("batteryPercentDropped", "battery used meanwhile", 9, "percent"));
  // The cost in watt-hours is the CPU energy, not the larger battery energy.
  EXPECT_EQ(f.costWattHours, 0.1);
  EXPECT_TRUE(f.relatedApps.empty());
  EXPECT_TRUE(f.relatedProcesses.empty());
  EXPECT_EQ(f.confidence,
            (FindingConfidence{FindingConfidence::Level::measured, "the kernel's CPU counters for the service's cgroup"}));
  ASSERT_EQ(f.queries.size(), 1u);
  // The query picks the service by name, NULL bundle id and owner. It uses ts > start and ts <=
  // end, so it returns exactly the ten samples ending at minute(1) through minute(10).
  EXPECT_EQ(f.queries[0].sql,
            "SELECT datetime(ts, 'unixepoch', 'localtime') AS time, cpu_s / interval_s AS cores, energy_j / "
            "interval_s AS cpu_w, tasks_started FROM app_usage WHERE group_name = 'packagekitd' AND group_bundle_id IS NULL "
            "AND group_owner = 'system' AND ts > " +
                std::to_string(minute(0)) + " AND ts <= " + std::to_string(minute(10)) + " ORDER BY ts");
}

TEST(BusyServiceRuleTest, UserServiceIsABackgroundServiceAndItsProcessesAreQueried) {
  RulesDatabase db;
  // A group with no bundle id and no owner is the user's own.
  const int64_t node = db.group("node");
  db.minutes(1, 60, onBattery);
  // 60 s a minute is 1.00 cores for 3600 s on battery, enough for high severity.
  db.usageMinutes(1, 60, node, 60, 36);
  const std::vector<Finding> findings = busyServices(db);
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].subject, appSubject("node", std::nullopt));
  EXPECT_EQ(findings[0].severity, FindingSeverity::high);
  // rfind(prefix, 0) == 0 only checks that the text starts with the prefix.
  EXPECT_EQ(findings[0].summary.rfind("node, a background service, used 1.00 cores for 1h 0m on battery", 0), 0u);
  EXPECT_EQ(findings[0].advice.rfind("node runs outside any app (systemd started it).", 0), 0u);
  EXPECT_EQ(queryRowCounts(db.connection(), findings[0]),
            (std::vector<std::string>{"the service minute by minute: 60", "its processes: 1"}));
}

TEST(BusyServiceRuleTest, SeverityIsHighFromTheHighSeconds) {
  // 59 minutes stay medium and 60 become high, so the step lies at 3600 s on battery.
  for (const auto& [minutes, severity] : {std::pair{59, FindingSeverity::medium}, std::pair{60, FindingSeverity::high}}) {
    RulesDatabase db;
    const int64_t mds = db.group("mds", std::nullopt, std::string("system"));
    db.minutes(1, minutes, onBattery);
    db.usageMinutes(1, minutes, mds, 60, 30);
    const std::vector<Finding> findings = busyServices(db);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].severity, severity) << minutes;
  }
}

TEST(BusyServiceRuleTest, RunsEndOnPowerAndAtGapsAndTwoDaysGiveTwoIds) {
  RulesDatabase db;
  const int64_t mds = db.group("mds", std::nullopt, std::string("system"));
  const int64_t backup = db.group("timeshift", std::nullopt, std::string("system"));
  // mds: ten minutes, one on power, ten more; then the same a day later.
  db.minutes(1, 10, onBattery);
  // mds is busy in this on-power minute, yet it still ends the first run. The next run starts at
  // minute(11), the end of that minute. Minutes 1441–1450, after a gap in the samples, form a
  // third run on the next day.
  db.sample(minute(11), Minute{.onBattery = false});
  db.minutes(12, 21, onBattery);
  db.minutes(1441, 1450, onBattery);
  for (int64_t n : {1, 12, 1441}) {
    db.usageMinutes(n, n + 9, mds, 60, 30);
  }
  db.usage(minute(11), mds, 60, 30);
  // timeshift, busy in the first stretch only.
  db.usageMinutes(1, 10, backup, 50, 30);

  const std::vector<Finding> findings = busyServices(db);
  // mds gives three runs and timeshift one; timeshift's 50 s a minute is about 0.83 cores, above
  // 0.8.
  ASSERT_EQ(findings.size(), 4u);
  // By app, then in time order.
  EXPECT_EQ(findings[0].subject.name, "mds");
  EXPECT_EQ(findings[0].period.start, minute(0));
  EXPECT_EQ(findings[1].period.start, minute(11));
  EXPECT_EQ(findings[2].period.start, minute(1440));
  EXPECT_EQ(findings[3].subject.name, "timeshift");
  // Runs on different days get different ids, and so do two runs on the same day, because the id
  // takes each run's start.
  EXPECT_NE(findings[0].id, findings[2].id);
  EXPECT_NE(findings[0].id, findings[1].id);
  // timeshift's advice is the backup text chosen by its exact name.
  EXPECT_EQ(findings[3].advice, BusyServiceRules::serviceText("timeshift"));
}

// This system's busy services get advice of their own: the file indexers,
// updaters, backups, sync clients and the log and message buses.
TEST(BusyServiceRuleTest, ServiceTextsByExactName) {
  const std::string indexer =
      "The desktop's file indexer is indexing; a folder that changes all the time (build output, node_modules, "
      "caches) keeps it busy. Keep such folders out of the index: put an empty file named .trackerignore in each "
      "such folder for Tracker, or run `balooctl config add excludeFolders <folder>` (balooctl6 on Plasma 6) for "
      "Baloo.";
  const std::string updates =
      "The system is downloading or installing updates (software, firmware, snaps or Flatpak apps); let it finish on "
      "power, or install pending updates.";
  const std::string backup =
      "A backup (Deja Dup, Timeshift, restic) is running; large changing files (VM images, caches) make each backup "
      "long. Leave them out of the backup, or let it run on power.";
  const std::string sync =
      "A sync client (Nextcloud, Dropbox, OneDrive) is syncing; a large or constantly changing synced folder keeps "
      "it busy.";
  const std::string messages =
      "Another program keeps it busy: it writes log lines or sends messages very fast. `journalctl -f` shows who "
      "logs, `busctl monitor` who sends; that program's settings usually quiet it.";
  const std::string general =
      "PACKAGEKITD runs outside any app (systemd started it). If it belongs to a tool you installed (a systemd user "
      "service, a snap, an updater), check its unit and logs; if it is part of the system, it usually finishes a "
      "one-off task, and running it on power lets it do so without the battery.";
  // Matching is exact and case-sensitive. PACKAGEKITD, and fwupd with a trailing space, fall to
  // generalServiceText, which puts the name itself into the text.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"tracker-miner-fs-3", indexer}, {"tracker-extract-3", indexer}, {"localsearch-3", indexer},
      {"baloo_file", indexer},         {"baloo_file_extractor", indexer}, {"packagekitd", updates},
      {"fwupd", updates},              {"snapd", updates},            {"flatpak-system-helper", updates},
      {"timeshift", backup},           {"deja-dup", backup},          {"nextcloud", sync},
      {"dropbox", sync},               {"systemd-journald", messages}, {"dbus-broker", messages},
      {"PACKAGEKITD", general},
  };
  for (const auto& [name, text] : cases) {
    EXPECT_EQ(BusyServiceRules::serviceText(name), text) << name;
  }
  // The other system's services are not this system's: the general text.
  for (const char* name : {"mds_stores", "backupd", "softwareupdated", "cloudd", "photoanalysisd"}) {
    EXPECT_EQ(BusyServiceRules::serviceText(name), BusyServiceRules::generalServiceText(name)) << name;
  }
  EXPECT_EQ(BusyServiceRules::serviceText("fwupd "), BusyServiceRules::generalServiceText("fwupd "));
  EXPECT_EQ(BusyServiceRules::generalServiceText("PACKAGEKITD"), general);
}

}  // namespace busy_service_rule_test
