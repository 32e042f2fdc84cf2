// The report rules over crashes this system records: core dumps read from a
// real journal by the report sampler, counted per minute as the collector
// records them, give a crash-loop finding with its evidence.

#include <gtest/gtest.h>

#include "core/findings/ReportRules.h"
#include "core/sampling/DiagnosticReportCount.h"
#include "core/sampling/DiagnosticReportSampler.h"
#include "tests/core/findings/FindingsFixtures.h"
#include "tests/support/JournalFixture.h"
#include "tests/support/TempDir.h"

namespace journal_crash_findings_test {

using findings_fixtures::FixtureDatabase;
using testing_support::JournalFixtureEntry;
using testing_support::TempDir;

// Journal times are in microseconds, so this is one second in them; poll times and report times
// below are whole seconds.
constexpr int64_t second = 1'000'000;

// The journal entry is stamped 100,000 µs (0.1 s) after the crash time given to coreDumpFields, so
// each dump is written just after the crash it records.
JournalFixtureEntry coreDump(const std::string& comm, int64_t at) {
  return {at + 100'000, testing_support::coreDumpFields(comm, at)};
}

TEST(JournalCrashFindingsTest, CoreDumpsInTheJournalMakeACrashLoopFinding) {
  TempDir dir;
  // Rounds now down to a whole second, so start / second below is exact and every crash time falls
  // on a whole second.
  const int64_t start = testing_support::wallClockMicroseconds() / second * second;
  testing_support::writeJournal(dir / "journal/old.journal", {{start - 600 * second, {{"MESSAGE", "boot"}}}});
  DiagnosticReportSampler sampler({}, 256, DiagnosticReportSampler::defaultMaxPendingFiles,
                                  platform::journalInFolder((dir / "journal").string()),
                                  CrashOwners{testing_support::coreDumpUser});
  // This first poll sees only the old journal's "boot" entry; the 26 reports asserted below all
  // come from the journal written after it.
  ASSERT_TRUE(sampler.poll(start / second, TimeZone::utc()));

  // 24 crashes of "agent", one every 2 minutes, and one crash of another
  // process and an out-of-memory kill that make no loop.
  std::vector<JournalFixtureEntry> entries;
  // Crashes at start + 30 s, 150 s, …, 2790 s (k = 23), all before the second poll at start + 3000
  // s.
  for (int k = 0; k < 24; ++k) {
    entries.push_back(coreDump("agent", start + (30 + 120 * k) * second));
  }
  entries.push_back(coreDump("other", start + 45 * second));
  entries.push_back({start + 50 * second, {{"_TRANSPORT", "kernel"}, {"MESSAGE", "Killed process 9 (hog) total-vm:1kB"}}});
  testing_support::writeJournal(dir / "journal/new.journal", entries);
  const auto reports = sampler.poll(start / second + 3000, TimeZone::utc());
  ASSERT_TRUE(reports);
  // Each of the 24 agent dumps, the other dump and the kernel's out-of-memory message makes one
  // report: 24 + 1 + 1 = 26.
  ASSERT_EQ(reports->size(), 26u);

  // Minute samples, each with the counts of the reports of its minute.
  FixtureDatabase db(dir / "collector.sqlite", 9);
  const int64_t first = start / second;
  int64_t t = first;
  // Sample ends run from first + 60 to first + 3600 s. Each sample takes the reports with
  // reportedAt in (t − 60, t], so a report on a boundary counts once; the crash at first + 30 goes
  // to the sample ending at first + 60.
  for (int minute = 0; minute < 60; ++minute) {
    t += 60;
    db.addSample({.timestamp = t, .intervalSeconds = 60, .quietGroups = 0, .diagnosticReportsChecked = 1});
    std::vector<DiagnosticReport> ofMinute;
    for (const DiagnosticReport& report : *reports) {
      if (report.reportedAt > t - 60 && report.reportedAt <= t) ofMinute.push_back(report);
    }
    for (const DiagnosticReportCount& count : DiagnosticReportCount::counts(ofMinute)) {
      db.addReport(t, count.processName, std::string(toString(count.kind)), std::string(toString(count.origin)),
                   count.simulatorDevice, count.coalition, count.reports, count.firstReportedAt, count.lastReportedAt);
    }
  }
  const FindingsData data = FindingsData::load(db.connection(), 0, t);
  const RuleContext context(data, FindingsConfiguration{}, TimeZone::utc());
  const std::vector<Finding> loops = ReportRules::crashLoopFindings(context);
  // Only agent repeats: the other process crashed once and the out-of-memory kill is no crash of
  // its own.
  ASSERT_EQ(loops.size(), 1u);
  const Finding& loop = loops[0];
  EXPECT_EQ(loop.rule, FindingRule::crashLoop);
  EXPECT_EQ(loop.subject.name, "agent");
  ASSERT_GE(loop.evidence.size(), 6u);
  EXPECT_EQ(loop.evidence[0], FindingValue("crashReports", "crash reports in the episode", 24, "count"));
  EXPECT_EQ(loop.evidence[2], FindingValue("firstCrashAt", "first crash", static_cast<double>(first + 30), "unix_s"));
  EXPECT_EQ(loop.evidence[3],
            FindingValue("lastCrashAt", "last crash", static_cast<double>(first + 30 + 120 * 23), "unix_s"));
  // 23 gaps of 120 s from first + 30 to first + 2790 average 120 s.
  EXPECT_EQ(loop.evidence[5], FindingValue("secondsBetweenCrashes", "average time between crashes", 120, "s"));
  // Every evidence query of the finding must run on this database, so the list of failures is
  // empty.
  EXPECT_EQ(findings_fixtures::failingQueries(db.connection(), loops), std::vector<std::string>{});
}

}  // namespace journal_crash_findings_test
