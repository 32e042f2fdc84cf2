/*
 * Checks the two rules built from the system's diagnostic reports. Crash loops are found where a
 * process's crash reports exceed a limit within a window of samples. Resource reports give one
 * finding per process, kind, origin, device and local day. Minutes builds FindingsData in memory
 * sample by sample, each sample carrying its reports, and crashLoops and resources run the rules
 * through a RuleContext. Further tests call the ReportRules helpers directly, and the last one
 * runs every finding's queries on a collector database written through FixtureDatabase.
 */
#include "core/findings/ReportRules.h"

#include <gtest/gtest.h>

#include "core/findings/FindingID.h"
#include "core/storage/Statement.h"
#include "tests/core/findings/FindingsFixtures.h"
#include "tests/support/TempDir.h"

using findings_fixtures::FixtureDatabase;
using findings_fixtures::rowCount;
using ReportRules::Entry;
using ReportRules::Key;
using Sample = FindingsData::Sample;
using testing_support::TempDir;

namespace report_rules_test {

// 2023-11-14 22:14:00 UTC.
constexpr int64_t start = 1700000040;
// A simulator device ID, compared only as text: registered as a known device in one test and
// written into reports in others.
const std::string udid = "6B1E6F4A-0C43-4D7B-9E0A-3C2B1A0F9D11";

// Takes the parameters most tests set first and puts them back into the struct's field order:
// name, kind, origin, device, coalition, count, first, last.
DiagnosticReportCount report(std::string name, int64_t count, int64_t first, int64_t last,
                             std::optional<std::string> coalition = std::nullopt,
                             DiagnosticReportKind kind = DiagnosticReportKind::crash,
                             DiagnosticReportOrigin origin = DiagnosticReportOrigin::mac,
                             std::optional<std::string> device = std::nullopt) {
  return DiagnosticReportCount{std::move(name), kind,   origin, std::move(device), std::move(coalition),
                               count,           first, last};
}

// A simulator crash with all its reports at one moment and no coalition.
DiagnosticReportCount simulatorCrash(std::string name, int64_t count, int64_t at,
                                     std::optional<std::string> device) {
  return report(std::move(name), count, at, at, std::nullopt, DiagnosticReportKind::crash,
                DiagnosticReportOrigin::simulator, std::move(device));
}

// A report from this computer of a resource kind such as cpuUsage, wakeups or diskWrites.
DiagnosticReportCount resource(std::string name, DiagnosticReportKind kind, int64_t count, int64_t first,
                               int64_t last, std::optional<std::string> coalition = std::nullopt) {
  return report(std::move(name), count, first, last, std::move(coalition), kind);
}

// Minute samples, one after the other, each with its reports.
struct Minutes {
  FindingsData data;
  // Timestamp of the newest sample; starting at start, the first sample ends at start + 60 and
  // covers the minute after start.
  int64_t t = start;

  // The sample's timestamp.
  int64_t add(std::vector<DiagnosticReportCount> reports = {},
              std::vector<std::pair<ProcessGroup, FindingsData::AppUsage>> usages = {}) {
    // Advancing before appending makes each sample's 60-second interval end at its timestamp and
    // begin where the previous one ended, so consecutive samples leave no gap.
    t += 60;
    data.append(Sample{.timestamp = t, .intervalSeconds = 60}, usages, {}, reports);
    return t;
  }
  // Samples without reports or usages, which still count as recorded time.
  void quiet(int count) {
    for (int k = 0; k < count; ++k) {
      add();
    }
  }
  // A recording gap of an hour before the next sample.
  void gap() { t += 3600; }
};

// UTC by default; the zone sets the local times in the texts and the day starts.
std::vector<Finding> crashLoops(const FindingsData& data, const FindingsConfiguration& configuration = {},
                                const TimeZone& zone = TimeZone::utc()) {
  const RuleContext context(data, configuration, zone);
  return ReportRules::crashLoopFindings(context);
}

// Always in UTC; the test of local days builds its own context.
std::vector<Finding> resources(const FindingsData& data, const FindingsConfiguration& configuration = {}) {
  const RuleContext context(data, configuration, TimeZone::utc());
  return ReportRules::resourceFindings(context);
}

TEST(CrashLoopTest, MoreThanTheReportsOfAWindowMakeALoop) {
  // One report per minute sample: 20 reports in 20 minutes stay within the default limit, and a
  // 21st exceeds it, matching the evidence threshold "> 20" of the word-for-word test.
  for (int64_t crashes : {20, 21}) {
    Minutes minutes;
    for (int64_t k = 0; k < crashes; ++k) {
      minutes.add({report("agent", 1, minutes.t + 30, minutes.t + 30)});
    }
    EXPECT_EQ(crashLoops(minutes.data).size(), crashes == 21 ? 1u : 0u) << crashes;
  }
}

TEST(CrashLoopTest, TheWindowEndsAtItsLengthAndAtARecordingGap) {
  struct Case {
    const char* what;
    int quietBetween;
    bool gap;
    size_t findings;
  };
  // The first sample, at start + 60, carries 11 reports and the last one 10, making 21 only if one
  // window holds both. After 58 quiet samples the second is 59 minutes later and joins. After 59
  // it is 60 minutes later, exactly the window, which must not reach that far. A recording gap
  // also splits them.
  const Case cases[] = {
      {"59 minutes apart", 58, false, 1},
      {"exactly the window apart", 59, false, 0},
      {"a recording gap between", 0, true, 0},
  };
  for (const Case& c : cases) {
    Minutes minutes;
    // All report times are start; the window follows the samples' timestamps, not the report
    // times.
    minutes.add({report("agent", 11, start, start)});
    minutes.quiet(c.quietBetween);
    if (c.gap) {
      minutes.gap();
    }
    minutes.add({report("agent", 10, start, start)});
    EXPECT_EQ(crashLoops(minutes.data).size(), c.findings) << c.what;
  }
}

TEST(CrashLoopTest, BurstsJoinAcrossShortPausesOnly) {
  FindingsConfiguration configuration;
  // A window of one minute holds a single sample, so bursts join only
  // through the dip tolerance.
  configuration.crashLoopWindowSeconds = 60;
  struct Case {
    const char* what;
    int quietBetween;
    bool gap;
    size_t findings;
  };
  // Each sample alone passes the limit with 21 and 30 reports. With three quiet samples the second
  // sample lands 240 s after the first, and its interval starts 180 s after it. A pause of up to
  // 180 s joins both; four quiet samples make 240 s and give two findings.
  const Case cases[] = {
      // From the end of the first burst to the start of the second sample's
      // interval: 3 quiet minutes are 180 s.
      {"a pause of the tolerance", 3, false, 1},
      {"a pause a minute longer", 4, false, 2},
      {"a recording gap", 0, true, 2},
  };
  for (const Case& c : cases) {
    Minutes minutes;
    minutes.add({report("agent", 21, start, start)});
    minutes.quiet(c.quietBetween);
    if (c.gap) {
      minutes.gap();
    }
    minutes.add({report("agent", 30, start + 600, start + 600)});
    const std::vector<Finding> findings = crashLoops(minutes.data, configuration);
    ASSERT_EQ(findings.size(), c.findings) << c.what;
    // Joined, evidence[0] is the episode total 21 + 30 and evidence[1] the most in one window, the
    // second sample alone.
    if (c.findings == 1) {
      EXPECT_EQ(findings[0].evidence[0].value, 51) << c.what;
      EXPECT_EQ(findings[0].evidence[1].value, 30) << c.what;
    }
  }
}

TEST(CrashLoopTest, LoopOnThisMachineWordForWord) {
  Minutes minutes;
  // A group named exactly like the crashing process; its usages give the CPU figures.
  const ProcessGroup agentGroup("agent", std::nullopt, GroupOwner::user, std::nullopt);
  minutes.quiet(2);
  // Crashes every 2 minutes over 40 minutes: 21 reports; the group's CPU
  // over the episode's samples only.
  minutes.add({}, {{agentGroup, FindingsData::AppUsage(100, 3600, 0, 0)}});
  int64_t first = 0;
  int64_t last = 0;
  // Each pass adds a sample with one crash 30 s into its interval and, except after the last, one
  // quiet sample. That makes 21 crash samples and 20 quiet ones, 41 minutes in all. Crashes come
  // 120 s apart, 20 × 120 = 2400 s from first to last.
  for (int k = 0; k < 21; ++k) {
    const int64_t at = minutes.t + 30;
    first = k == 0 ? at : first;
    last = at;
    minutes.add({report("agent", 1, at, at, "com.example.agent")},
                {{agentGroup, FindingsData::AppUsage(2, 36, 0, 0)}});
    if (k < 20) {
      minutes.add();
    }
  }
  // The newest sample is 20 minutes after the last crash.
  minutes.quiet(20);
  const std::vector<Finding> findings = crashLoops(minutes.data);
  ASSERT_EQ(findings.size(), 1u);
  const Finding& f = findings[0];
  // The period starts where the first crash sample's interval starts: after two quiet samples and
  // the usage sample, 180 s past start.
  const int64_t periodStart = start + 2 * 60 + 60;
  EXPECT_EQ(f.rule, FindingRule::crashLoop);
  EXPECT_EQ(f.title, "Process crashing in a loop");
  EXPECT_EQ(f.severity, FindingSeverity::medium);
  FindingSubject subject;
  subject.kind = FindingSubject::Kind::app;
  subject.name = "agent";
  EXPECT_EQ(f.subject, subject);
  EXPECT_EQ(f.id, FindingID::derive(FindingRule::crashLoop, subject, periodStart, "crash|mac|"));
  // 2460 s spans the 41 samples from the first to the last crash sample; the quiet tail is
  // outside, so the loop is not ongoing.
  EXPECT_EQ(f.period, (FindingPeriod{periodStart, periodStart + 41 * 60, false, 41 * 60}));
  EXPECT_EQ(last - first, 2400);
  EXPECT_EQ(
      f.summary,
      "agent crashed 21 times in 40m 0s on this computer (one crash every 2m 0s on average), and was started again "
      "after each crash. The last crash was at 2023-11-14 22:57.");
  EXPECT_EQ(f.advice,
            "Something starts agent again after every crash: systemd for a service that restarts on failure, or the "
            "app that runs it. It ran in the cgroup com.example.agent (an app's bundle id or a service's unit name; "
            "`systemctl --user status com.example.agent` shows such a service). If it belongs to a tool you "
            "installed, update it or stop its service; if it is part of the system, a restart or an update usually "
            "ends the loop. The latest crash, with the reason it crashed, is in the journal (`coredumpctl info "
            "agent`) or, with apport, in /var/crash.");
  // CPU is 21 crash samples × 2 s = 42 s; the 100 s of the usage sample before the period are left
  // out.
  const std::vector<FindingValue> evidence{
      FindingValue("crashReports", "crash reports in the episode", 21, "count"),
      FindingValue("peakCrashReportsPerWindow", "most in 1h", 21, "count", 20, ">"),
      FindingValue("firstCrashAt", "first crash", static_cast<double>(first), "unix_s"),
      FindingValue("lastCrashAt", "last crash", static_cast<double>(last), "unix_s"),
      FindingValue("crashSpanSeconds", "from first to last crash", 2400, "s"),
      FindingValue("secondsBetweenCrashes", "average time between crashes", 120, "s"),
      FindingValue("groupCpuSeconds", "CPU of agent's group in the period", 42, "cpu_s"),
  };
  EXPECT_EQ(f.evidence, evidence);
  // The group's energy is 21 × 36 J = 756 J, the 0.21 Wh checked below within a tolerance because
  // it is a computed floating value.
  const std::vector<FindingValue> cost{
      FindingValue("crashes", "crashes, each a relaunch and a report", 21, "count"),
      FindingValue("crashSpanSeconds", "time spent crash-looping", 2400, "s"),
      FindingValue("groupCpuWattHours", "CPU energy of agent's group (all its work)", 0.21, "Wh"),
  };
  EXPECT_EQ(f.cost.size(), 3u);
  EXPECT_EQ(f.cost[0], cost[0]);
  EXPECT_EQ(f.cost[1], cost[1]);
  EXPECT_EQ(f.cost[2].label, cost[2].label);
  EXPECT_NEAR(f.cost[2].value, 0.21, 1e-12);
  // The group's energy covers all its work, as its label says, and costWattHours is left empty.
  EXPECT_FALSE(f.costWattHours);
  EXPECT_EQ(
      f.confidence,
      (FindingConfidence{FindingConfidence::Level::measured,
                         "crash reports the system wrote, counted as they appeared; the system can skip reports of a "
                         "process that crashes very often, so the count is a lower bound"}));
  ASSERT_EQ(f.queries.size(), 2u);
  // Both queries share one condition: the key's name, kind, origin and device, and samples with ts
  // after the period start up to the period end, periodStart + 2460.
  const std::string condition = "name = 'agent' AND kind = 'crash' AND origin = 'mac' AND simulator_device IS NULL "
                                "AND ts > " +
                                std::to_string(periodStart) + " AND ts <= " + std::to_string(periodStart + 2460);
  EXPECT_EQ(f.queries[0], (FindingQuery{"the crash reports sample by sample, as in the evidence",
                                        "SELECT datetime(ts, 'unixepoch', 'localtime') AS time, reports, "
                                        "datetime(first_report_at, 'unixepoch', 'localtime') AS first, "
                                        "datetime(last_report_at, 'unixepoch', 'localtime') AS last, coalition FROM "
                                        "diagnostic_report_usage WHERE " +
                                            condition + " ORDER BY ts"}));
  EXPECT_EQ(f.queries[1], (FindingQuery{"crashes per hour",
                                        "SELECT datetime(ts - ts % 3600, 'unixepoch', 'localtime') AS hour, "
                                        "sum(reports) AS crashes FROM diagnostic_report_usage WHERE " +
                                            condition + " GROUP BY ts / 3600 ORDER BY hour"}));
}

// Faster than one crash a tenth of a second, the summary gives crashes a second.
TEST(CrashLoopTest, CrashesFasterThanATenthOfASecondReadAsARate) {
  Minutes minutes;
  // This start shadows the constant: it is the timestamp of the sample about to be added.
  const int64_t start = minutes.t + 60;
  // 30 reports over 2 s come about 2 / 29 ≈ 0.07 s apart, under a tenth of a second, so the
  // summary gives 30 / 2 = 15 a second instead.
  minutes.add({report("agent", 30, start, start + 2)});
  const std::vector<Finding> findings = crashLoops(minutes.data);
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_NE(findings[0].summary.find("agent crashed 30 times in 2.0s on this computer (about 15 crashes a second), "),
            std::string::npos)
      << findings[0].summary;
}

TEST(CrashLoopTest, StillCrashingWithinTheQuietTimeOfTheNewestSample) {
  // Three samples of 100 reports each, reported at the samples' own timestamps: 300 crashes over
  // 120 s, one every 120 / 299 ≈ 0.4 s. After ten quiet samples the newest is 600 s past the last
  // crash, still within the quiet time, so the loop is ongoing. After eleven it is 660 s, and the
  // summary names the last crash's local time.
  for (int quiet : {10, 11}) {
    Minutes minutes;
    for (int k = 0; k < 3; ++k) {
      minutes.add({report("agent", 100, minutes.t + 60, minutes.t + 60)});
    }
    minutes.quiet(quiet);
    const std::vector<Finding> findings = crashLoops(minutes.data);
    ASSERT_EQ(findings.size(), 1u);
    const Finding& f = findings[0];
    // High severity here, where 21 crashes over 40 minutes gave medium.
    EXPECT_EQ(f.severity, FindingSeverity::high);
    EXPECT_EQ(f.period.ongoing, quiet == 10);
    const std::string tail = quiet == 10 ? " It was still crashing at the newest sample."
                                         : " The last crash was at 2023-11-14 22:17.";
    EXPECT_EQ(f.summary,
              "agent crashed 300 times in 2m 0s on this computer (one crash every 0.4s on average), and was "
              "started again after each crash." +
                  tail);
    // No group named like the process: no CPU figures.
    EXPECT_EQ(f.evidence.size(), 6u);
    EXPECT_EQ(f.cost.size(), 2u);
    EXPECT_EQ(f.confidence.reason,
              "crash reports the system wrote, counted as they appeared; the system can skip reports of a process that "
              "crashes "
              "very often, so the count is a lower bound; no CPU figure, the data has no group for this process");
  }
}

TEST(CrashLoopTest, CoalitionsOfOneSampleAddUpAndTheLargestIsNamed) {
  Minutes minutes;
  // The four reports of one sample sum to 21, with the earliest first (start + 1) and the latest
  // last (start + 50). Counts add up per coalition, a.job 3 + 2 and b.job 5. The report without a
  // coalition adds only to the total.
  minutes.add({report("agent", 5, start + 10, start + 20, "b.job"), report("agent", 3, start + 5, start + 50, "a.job"),
               report("agent", 2, start + 1, start + 30, "a.job"), report("agent", 11, start + 15, start + 15)});
  const RuleContext context(minutes.data, FindingsConfiguration{}, TimeZone::utc());
  const ReportRules::Entries entries = ReportRules::crashEntries(context);
  ASSERT_EQ(entries.size(), 1u);
  const std::vector<Entry> expected{{0, 21, start + 1, start + 50, {{"a.job", 5}, {"b.job", 5}}}};
  EXPECT_EQ(entries.begin()->second, expected);
  // A tie in count goes to the lower name, more reports win otherwise, and no coalitions give
  // nullopt.
  EXPECT_EQ(ReportRules::topCoalition({{"b.job", 5}, {"a.job", 5}}), "a.job");
  EXPECT_EQ(ReportRules::topCoalition({{"b.job", 6}, {"a.job", 5}}), "b.job");
  EXPECT_EQ(ReportRules::topCoalition({}), std::nullopt);
  const std::vector<Finding> findings = crashLoops(minutes.data);
  ASSERT_EQ(findings.size(), 1u);
  // The tie between a.job and b.job names a.job in the advice.
  EXPECT_NE(findings[0].advice.find(" It ran in the cgroup a.job ("), std::string::npos);
  // A single sample: the span is 49 s.
  EXPECT_EQ(
      findings[0].summary,
      "agent crashed 21 times in 49s on this computer (one crash every 2.5s on average), and was started again after "
      "each crash. It was still crashing at the newest sample.");
}

TEST(CrashLoopTest, ACommandCarriesTheCoalitionOnlyWhenItIsAPlainLabel) {
  struct Case {
    std::string coalition;
    bool command;
  };
  // The accepted cases use only letters, digits, dots, underscores and hyphens, up to 255
  // characters. A 256th character, a backtick, a semicolon, $(...), a space, a quote or a
  // non-ASCII byte each leave the systemctl command out.
  const Case cases[] = {
      {"com.example.agent", true},
      {"application.com.example.App.123_45-6", true},
      {std::string(255, 'a'), true},
      {std::string(256, 'a'), false},
      {"evil`touch /tmp/x`", false},
      {"evil; rm -rf ~", false},
      {"evil$(id)", false},
      {"two words", false},
      {"quote'd", false},
      {"caf\xC3\xA9", false},
  };
  for (const Case& c : cases) {
    Minutes minutes;
    minutes.add({report("agent", 25, start, start, c.coalition)});
    const std::vector<Finding> findings = crashLoops(minutes.data);
    ASSERT_EQ(findings.size(), 1u);
    const std::string& advice = findings[0].advice;
    EXPECT_EQ(ReportRules::isPlainLabel(c.coalition), c.command) << c.coalition;
    // The cgroup is named in the advice either way; only the command depends on the label check.
    const std::string named =
        " It ran in the cgroup " + c.coalition + " (an app's bundle id or a service's unit name";
    EXPECT_NE(advice.find(named), std::string::npos) << c.coalition;
    if (c.command) {
      EXPECT_NE(advice.find(named + "; `systemctl --user status " + c.coalition + "` shows such a service)."),
                std::string::npos);
    } else {
      EXPECT_NE(advice.find(named + ")."), std::string::npos) << c.coalition;
      EXPECT_EQ(advice.find("systemctl"), std::string::npos) << c.coalition;
    }
  }
  // An empty coalition is no plain label.
  EXPECT_FALSE(ReportRules::isPlainLabel(""));
}

TEST(CrashLoopTest, LoopsInASimulatorDevice) {
  struct Case {
    const char* what;
    std::optional<std::string> device;
    std::string summaryPlace;
    std::string advice;
  };
  // The journal hint closes the advice in every case.
  const std::string closing =
      " The latest crash, with the reason it crashed, is in the journal (`coredumpctl info SpringBoard`) or, with "
      "apport, in /var/crash.";
  const std::string unknown = "0A1B2C3D-0000-4000-8000-000000000001";
  const Case cases[] = {
      {"a known device", udid, "inside simulator iPhone 15 (iPhone16,1, iOS 17.2)",
       "SpringBoard runs inside simulator iPhone 15 (iPhone16,1, iOS 17.2) (UDID " + udid +
           "), where launchd_sim relaunches it after every crash; each crash costs a relaunch, a crash report and CPU "
           "on this computer. If you are not using that simulator, shut it down: `xcrun simctl shutdown " +
           udid + "`. If it crash-loops again after the next boot, its data is likely broken: `xcrun simctl erase " +
           udid + "` resets it (deleting its apps and data)."},
      {"an unknown device", unknown, "inside simulator " + unknown,
       "SpringBoard runs inside simulator " + unknown +
           ", where launchd_sim relaunches it after every crash; each crash costs a relaunch, a crash report and CPU "
           "on this computer. If you are not using that simulator, shut it down: `xcrun simctl shutdown " +
           unknown + "`. If it crash-loops again after the next boot, its data is likely broken: `xcrun simctl erase " +
           unknown + "` resets it (deleting its apps and data)."},
      {"no device", std::nullopt, "inside a simulator",
       "SpringBoard runs inside a simulator, where launchd_sim relaunches it after every crash. Shut down the "
       "simulators you are not using (`xcrun simctl list devices booted`, then `xcrun simctl shutdown <udid>`); erase "
       "one that keeps crash-looping after a boot (`xcrun simctl erase <udid>`)."},
      // A device text that could change a command is left out of the commands.
      {"a device text that is no plain label", "X$(id)", "inside simulator X$(id)",
       "SpringBoard runs inside a simulator, where launchd_sim relaunches it after every crash. Shut down the "
       "simulators you are not using (`xcrun simctl list devices booted`, then `xcrun simctl shutdown <udid>`); erase "
       "one that keeps crash-looping after a boot (`xcrun simctl erase <udid>`)."},
  };
  for (const Case& c : cases) {
    Minutes minutes;
    // Registering the device lets a report naming its ID show its name, model and OS; the other
    // cases fall back to the bare text or to a generic simulator.
    minutes.data.simulatorDevices.emplace(udid, SimulatorDevice(udid, "iPhone 15", "iPhone16,1", "iOS 17.2"));
    // A group named like the process does not count for a simulator.
    const ProcessGroup springBoard("SpringBoard", std::nullopt, GroupOwner::user, std::nullopt);
    // 30 reports in one sample pass the limit on their own.
    minutes.add({simulatorCrash("SpringBoard", 30, start + 60, c.device)},
                {{springBoard, FindingsData::AppUsage(10, 10, 0, 0)}});
    const std::vector<Finding> findings = crashLoops(minutes.data);
    ASSERT_EQ(findings.size(), 1u) << c.what;
    const Finding& f = findings[0];
    // Reports of the same second: no "one crash every 0.0s".
    EXPECT_EQ(f.summary, "SpringBoard crashed 30 times within the same second " + c.summaryPlace +
                             ", and was started again after each crash. It was still crashing at the newest sample.")
        << c.what;
    EXPECT_EQ(f.advice, c.advice + closing) << c.what;
    // The discriminator ends with the device, or with nothing when there is none, so loops in
    // different devices get different IDs.
    EXPECT_EQ(f.id, FindingID::derive(FindingRule::crashLoop, f.subject, f.period.start,
                                      "crash|simulator|" + c.device.value_or("")));
    EXPECT_EQ(f.evidence.size(), 6u);
    EXPECT_NE(f.confidence.reason.find("; no CPU figure, the data has no group for this process"), std::string::npos);
    // A missing device becomes IS NULL and a present one a quoted literal, so the query matches
    // the key exactly.
    EXPECT_NE(f.queries[0].sql.find("origin = 'simulator' AND simulator_device IS " +
                                    (c.device ? "'" + *c.device + "'" : std::string("NULL"))),
              std::string::npos);
  }
}

TEST(ReportRulesTest, KeysOrderByNameKindOriginAndDevice) {
  Minutes minutes;
  // Every report of process b differs only in kind, origin and device; process a sorts before all
  // of them by name.
  const auto k = [](DiagnosticReportKind kind, DiagnosticReportOrigin origin, std::optional<std::string> device) {
    return report("b", 1, start, start, std::nullopt, kind, origin, std::move(device));
  };
  using enum DiagnosticReportKind;
  using enum DiagnosticReportOrigin;
  minutes.add({k(wakeups, mac, std::nullopt), k(diskWrites, simulator, "B"), k(diskWrites, simulator, std::nullopt),
               k(cpuUsage, simulator, "A"), k(diskWrites, mac, std::nullopt), k(cpuUsage, mac, std::nullopt),
               report("a", 1, start, start, std::nullopt, wakeups), k(hang, mac, std::nullopt)});
  // The hang report gives no resource finding, so eight reports give seven findings. They are
  // ordered by name, then kind (cpu-usage, disk-writes, wakeups), then this computer before a
  // simulator. Within a simulator, a missing device comes before B.
  const std::vector<Finding> findings = resources(minutes.data);
  std::vector<std::string> discriminators;
  for (const Finding& f : findings) {
    discriminators.push_back(*f.subject.name + " " +
                             f.evidence[0].label.substr(0, f.evidence[0].label.find(' ')) + " " +
                             (f.summary.find("inside") != std::string::npos ? "sim" : "mac"));
  }
  EXPECT_EQ(discriminators, (std::vector<std::string>{"a wakeups mac", "b cpu-usage mac", "b cpu-usage sim",
                                                      "b disk-writes mac", "b disk-writes sim", "b disk-writes sim",
                                                      "b wakeups mac"}));
  // The missing device before "B".
  EXPECT_NE(findings[4].summary.find("a simulator of unknown device"), std::string::npos);
  EXPECT_NE(findings[5].summary.find("inside simulator B"), std::string::npos);
}

TEST(ResourceReportTest, OneDayOfReportsWordForWord) {
  struct Case {
    DiagnosticReportKind kind;
    std::string summary;
    std::string advice;
  };
  const Case cases[] = {
      {DiagnosticReportKind::cpuUsage,
       "The system flagged indexer for using more CPU than the system allows it over a few minutes: 2 reports, between "
       "2023-11-14 22:15 and 2023-11-14 22:25; it ran for com.example.indexer.",
       "The system samples a process that keeps a core busy for too long and writes this report. A loop, a stuck task "
       "or "
       "work that never finishes in indexer is the usual cause; the report has the CPU time, the duration and the "
       "busiest code. The latest report is indexer_2023-11-14-222500_<host>.cpu_resource.diag in "
       "/Library/Logs/DiagnosticReports, the folder the collector watches (older ones move to its Retired folder)."},
      {DiagnosticReportKind::wakeups,
       "The system flagged indexer for waking the CPU more often than the system allows: 2 reports, between 2023-11-14 "
       "22:15 "
       "and 2023-11-14 22:25; it ran for com.example.indexer.",
       "Frequent wake-ups (short timers, polling, a busy run loop) keep the CPU from idling and cost battery even "
       "when indexer does little. The report shows the code that wakes; update or reconfigure the tool, or quit it "
       "when idle. The latest report is indexer_2023-11-14-222500_<host>.wakeups_resource.diag in "
       "/Library/Logs/DiagnosticReports, the folder the collector watches (older ones move to its Retired folder)."},
      {DiagnosticReportKind::diskWrites,
       "The system flagged indexer for writing more to disk than its daily limit: 2 reports, between 2023-11-14 22:15 "
       "and "
       "2023-11-14 22:25; it ran for com.example.indexer.",
       "The system counts the file-backed memory a process dirties (its writes) against a daily budget and wrote this "
       "report when indexer went past it. The report has the amount, the duration and the code that wrote; look for "
       "logs, caches or databases it rewrites, and compare with WRITTEN in `quillmere report` for the app it runs "
       "in. The latest report is indexer_2023-11-14-222500_<host>.diskwrites_resource.diag in "
       "/Library/Logs/DiagnosticReports, the folder the collector watches (older ones move to its Retired folder)."},
  };
  for (const Case& c : cases) {
    Minutes minutes;
    minutes.add();
    // The report is dated start + 60 but its sample ends at start + 120. The period runs from that
    // sample's interval start to the last reporting sample at start + 660, 600 s; the trailing
    // quiet sample is outside.
    const int64_t firstSample =
        minutes.add({resource("indexer", c.kind, 1, start + 60, start + 60, "com.example.indexer")});
    minutes.quiet(8);
    minutes.add({resource("indexer", c.kind, 1, start + 660, start + 660, "com.example.indexer")});
    minutes.quiet(1);
    const std::vector<Finding> findings = resources(minutes.data);
    ASSERT_EQ(findings.size(), 1u);
    const Finding& f = findings[0];
    // The kind's name as used in labels, IDs and SQL, such as cpu-usage.
    const std::string raw(toString(c.kind));
    EXPECT_EQ(f.rule, FindingRule::resourceReport);
    EXPECT_EQ(f.title, "The system flagged excessive resource use");
    EXPECT_EQ(f.severity, FindingSeverity::low);
    EXPECT_EQ(f.summary, c.summary);
    EXPECT_EQ(f.advice, c.advice);
    // The day of 2023-11-14 in UTC.
    EXPECT_EQ(f.id, FindingID::derive(FindingRule::resourceReport, f.subject, 1699920000, raw + "|mac|"));
    EXPECT_EQ(f.period, (FindingPeriod{firstSample - 60, firstSample + 540, false, 600}));
    // Summary and evidence times are the reports' own times, not the samples'.
    const std::vector<FindingValue> evidence{
        FindingValue("reports", raw + " reports the system wrote that day", 2, "count", 1, ">="),
        FindingValue("firstReportedAt", "first flagged (end of what the system measured)", start + 60, "unix_s"),
        FindingValue("lastReportedAt", "last flagged", start + 660, "unix_s"),
    };
    EXPECT_EQ(f.evidence, evidence);
    EXPECT_EQ(f.cost, std::vector<FindingValue>{FindingValue("reports", "reports by the system", 2, "count")});
    EXPECT_EQ(f.confidence,
              (FindingConfidence{FindingConfidence::Level::measured,
                                 "The system's own resource report; Quillmere keeps only its process, kind "
                                 "and time, not its figures"}));
    ASSERT_EQ(f.queries.size(), 1u);
    EXPECT_EQ(f.queries[0].purpose, "the reports, as in the evidence");
  }
}

TEST(ResourceReportTest, SingleReportsSeveritiesAndCoalitionsNamedLikeTheProcess) {
  struct Case {
    const char* what;
    std::vector<DiagnosticReportCount> reports;
    FindingSeverity severity;
    std::string summary;
    std::string costLabel;
  };
  using enum DiagnosticReportKind;
  // Severity is low at one or two reports and medium at three. A coalition equal to the process
  // name is left out of the summary. In the third case tool has 2 reports and other 1, so tool
  // would be named and no coalition is shown.
  const Case cases[] = {
      {"one report",
       {resource("tool", cpuUsage, 1, start + 30, start + 30, "tool")},
       FindingSeverity::low,
       "The system flagged tool for using more CPU than the system allows it over a few minutes: 1 report, at "
       "2023-11-14 "
       "22:14.",
       "report by the system"},
      {"two reports at one time",
       {resource("tool", cpuUsage, 2, start + 30, start + 30)},
       FindingSeverity::low,
       "The system flagged tool for using more CPU than the system allows it over a few minutes: 2 reports, at "
       "2023-11-14 "
       "22:14.",
       "reports by the system"},
      {"three reports",
       {resource("tool", cpuUsage, 2, start + 30, start + 40, "tool"),
        resource("tool", cpuUsage, 1, start + 50, start + 50, "other")},
       FindingSeverity::medium,
       "The system flagged tool for using more CPU than the system allows it over a few minutes: 3 reports, between "
       "2023-11-14 "
       "22:14 and 2023-11-14 22:14.",
       "reports by the system"},
  };
  for (const Case& c : cases) {
    Minutes minutes;
    minutes.add(c.reports);
    const std::vector<Finding> findings = resources(minutes.data);
    ASSERT_EQ(findings.size(), 1u) << c.what;
    EXPECT_EQ(findings[0].severity, c.severity) << c.what;
    EXPECT_EQ(findings[0].summary, c.summary) << c.what;
    EXPECT_EQ(findings[0].cost[0].label, c.costLabel) << c.what;
    // Only a single report in a single entry reads "The report is"; two reports at one time still
    // read "The latest report is".
    const bool single = c.reports.size() == 1 && c.reports[0].reports == 1;
    EXPECT_NE(findings[0].advice.find(single ? " The report is tool_" : " The latest report is tool_"),
              std::string::npos)
        << c.what;
  }
}

TEST(ResourceReportTest, KindsAndLocalDaysMakeSeparateFindings) {
  // Berlin: 2023-11-14 22:14 UTC is 23:14 local; a sample an hour later is on
  // the next local day.
  const TimeZone berlin = *TimeZone::named("Europe/Berlin");
  Minutes minutes;
  minutes.add({resource("tool", DiagnosticReportKind::cpuUsage, 1, start, start),
               resource("tool", DiagnosticReportKind::wakeups, 1, start, start)});
  // The second cpu-usage report comes at start + 3060, 51 minutes later and already past local
  // midnight, so the two cpu-usage reports fall on different local days.
  minutes.quiet(50);
  minutes.add({resource("tool", DiagnosticReportKind::cpuUsage, 1, start + 3060, start + 3060)});
  const RuleContext context(minutes.data, FindingsConfiguration{}, berlin);
  const std::vector<Finding> findings = ReportRules::resourceFindings(context);
  // Findings sort by kind before day: both cpu-usage days, then wakeups.
  ASSERT_EQ(findings.size(), 3u);
  EXPECT_NE(findings[0].id, findings[1].id);
  EXPECT_EQ(findings[0].id, FindingID::derive(FindingRule::resourceReport, findings[0].subject,
                                              berlin.startOfLocalDay(start), "cpu-usage|mac|"));
  EXPECT_EQ(findings[1].id, FindingID::derive(FindingRule::resourceReport, findings[1].subject,
                                              berlin.startOfLocalDay(start + 3600), "cpu-usage|mac|"));
  EXPECT_EQ(findings[2].evidence[0].label, "wakeups reports the system wrote that day");
  // Local times in the zone of the evaluation.
  EXPECT_NE(findings[0].summary.find("at 2023-11-14 23:14"), std::string::npos);
  EXPECT_NE(findings[0].advice.find("tool_2023-11-14-231400_<host>"), std::string::npos);
}

TEST(ReportRulesTest, SharedTexts) {
  // The stamp is year-month-day-hourminutesecond in the given zone; a zone with a 5:30 offset
  // moves the same instant into the next day.
  EXPECT_EQ(ReportRules::fileStamp(start + 5, TimeZone::utc()), "2023-11-14-221405");
  EXPECT_EQ(ReportRules::fileStamp(start + 5, *TimeZone::named("Asia/Kolkata")), "2023-11-15-034405");
  EXPECT_EQ(ReportRules::discriminator(DiagnosticReportKind::diskWrites, DiagnosticReportOrigin::simulator, "AB"),
            "disk-writes|simulator|AB");
  // A single quote in the name is doubled inside the SQL literal, and the device is compared with
  // IS so that a null can match. The samples are bounded by ts > first and ts <= last.
  EXPECT_EQ(ReportRules::reportCondition(Key{"it's", DiagnosticReportKind::wakeups, DiagnosticReportOrigin::simulator,
                                             "AB"},
                                         10, 20),
            "name = 'it''s' AND kind = 'wakeups' AND origin = 'simulator' AND simulator_device IS 'AB' AND ts > 10 "
            "AND ts <= 20");
}

TEST(ReportRulesTest, NoReportsNoFindings) {
  Minutes minutes;
  // Kernel panics and hangs feed neither rule, and a resource entry with zero reports gives no
  // finding.
  minutes.add({report("kernel", 1, start, start, std::nullopt, DiagnosticReportKind::kernelPanic),
               report("app", 50, start, start, std::nullopt, DiagnosticReportKind::hang),
               report("app", 0, start, start, std::nullopt, DiagnosticReportKind::cpuUsage)});
  EXPECT_TRUE(crashLoops(minutes.data).empty());
  EXPECT_TRUE(resources(minutes.data).empty());
  const FindingsData empty;
  EXPECT_TRUE(crashLoops(empty).empty());
  EXPECT_TRUE(resources(empty).empty());
}

// The evidence queries, run on a collector database holding the reports.
TEST(ReportRulesTest, EvidenceQueriesReturnTheKeysRows) {
  TempDir dir;
  FixtureDatabase db(dir / "collector.sqlite", 9);
  db.addGroup(1, "agent", std::nullopt);
  db.addDevice(udid, "iPhone 15");
  int64_t t = start;
  // Thirty minute samples, and the agent's group uses 2 CPU seconds in each. In the first ten, the
  // agent crashes 3 + 1 times per sample under two coalitions, 40 in all, and the simulator
  // process 5 times, 50 in all; both pass the limit. The other process crashes once per sample, 10
  // in all, and forms no loop.
  for (int k = 0; k < 30; ++k) {
    t += 60;
    db.addSample({.timestamp = t, .intervalSeconds = 60, .quietGroups = 0, .diagnosticReportsChecked = 1});
    db.addGroupUsage({.timestamp = t, .groupID = 1, .cpuSeconds = 2, .energyJoules = 7200});
    if (k < 10) {
      db.addReport(t, "agent", "crash", "mac", std::nullopt, "com.example.agent", 3, t - 50, t - 10);
      db.addReport(t, "agent", "crash", "mac", std::nullopt, "it's; `x`", 1, t - 5, t - 5);
      db.addReport(t, "SpringBoard", "crash", "simulator", udid, "com.apple.CoreSimulator.SimDevice." + udid, 5, t - 30,
                   t - 30);
      // Another process and another kind: never selected by the loops' queries.
      db.addReport(t, "other", "crash", "mac", std::nullopt, std::nullopt, 1, t - 30, t - 30);
    }
    // Two cpu-usage reports on one day give the single resource finding.
    if (k == 20 || k == 25) {
      db.addReport(t, "agent", "cpu-usage", "mac", std::nullopt, "com.example.agent", 1, t - 40, t - 40);
    }
  }
  // Loading from 0 up to the newest sample covers every row written.
  const FindingsData data = FindingsData::load(db.connection(), 0, t);
  const RuleContext context(data, FindingsConfiguration{}, TimeZone::utc());
  const std::vector<Finding> loops = ReportRules::crashLoopFindings(context);
  const std::vector<Finding> flagged = ReportRules::resourceFindings(context);
  ASSERT_EQ(loops.size(), 2u);
  ASSERT_EQ(flagged.size(), 1u);
  // SpringBoard comes first, as uppercase sorts before lowercase in byte order.
  EXPECT_EQ(loops[0].subject.name, "SpringBoard");
  EXPECT_EQ(loops[1].subject.name, "agent");
  // The agent's own group gives its CPU over the episode's samples.
  EXPECT_EQ(loops[1].evidence.back(), FindingValue("groupCpuSeconds", "CPU of agent's group in the period", 20, "cpu_s"));
  // The command uses com.example.agent, which has 3 reports per sample against 1 for the other
  // coalition.
  EXPECT_NE(loops[1].advice.find("`systemctl --user status com.example.agent`"), std::string::npos);

  std::vector<Finding> all = loops;
  all.insert(all.end(), flagged.begin(), flagged.end());
  // Every query of every finding must run on the collector schema without error.
  EXPECT_EQ(findings_fixtures::failingQueries(db.connection(), all), std::vector<std::string>{});
  // Sample by sample: the ten samples of each loop, both coalitions of the
  // agent's samples; crashes per hour: one or two hours.
  EXPECT_EQ(rowCount(db.connection(), loops[0].queries[0].sql), 10);
  EXPECT_EQ(rowCount(db.connection(), loops[1].queries[0].sql), 20);
  Statement perHour = db.connection().prepare(
      "SELECT sum(crashes) FROM (" + loops[1].queries[1].sql + ")");
  ASSERT_TRUE(perHour.step());
  EXPECT_EQ(perHour.int64(0), 40);
  // The resource query returns one row for each of the two reporting samples.
  EXPECT_EQ(rowCount(db.connection(), flagged[0].queries[0].sql), 2);
}

}  // namespace report_rules_test
