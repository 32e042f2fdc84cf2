/*
 * Checks how FindingsPresentation turns a Finding, with an optional user state or record, into
 * display text: the compact row, the full detail and the recent-findings list. Most cases build on
 * drainFinding, whose period sits at fixed offsets from now, so every expected relative time and
 * clock range follows by arithmetic from those constants. Row calls take a FindingState; detail
 * calls take a FindingUserRecord, a time zone and an optional database path, and report the
 * resulting status through their row and userState parts. recentFindings is checked with bare
 * findings from findingEnding, which set only an id and a period.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/findings/FindingState.h"
#include "ui/features/findings/FindingsPresentation.h"

namespace findings_presentation_test {

// Friday 13 November 2026, 12:00 UTC.
constexpr int64_t now = 1794571200;
// The same instant as now, as a Date, for the calls that take a Date rather than seconds.
const Date nowDate = dateFromUnixSeconds(static_cast<double>(now));

// 12:40 to 13:30 UTC on the 13th, ended 90 minutes before a `now` of 15:00.
Finding drainFinding() {
  // The clock figures in the comment above come from laterDate, three hours after now, not from
  // now itself.
  Finding finding;
  finding.id = "drain-1";
  finding.rule = FindingRule::fastDrain;
  // This newline, like those in the advice and in a linked id, comes back as a no-break space, a
  // return symbol and a no-break space, so the text stays on one line.
  finding.title = "Fast\nbattery drain";
  finding.severity = FindingSeverity::high;
  finding.summary = "The battery drained at 20 W.";
  // Starts 2400 s and ends 5400 s after now, is not ongoing, and was awake 3000 s, which the
  // detail prints as 50m 0s.
  finding.period = FindingPeriod{now + 2400, now + 5400, false, 3000};
  finding.subject.kind = FindingSubject::Kind::app;
  finding.subject.name = "Xcode";
  finding.subject.bundleID = "com.apple.dt.Xcode";
  // 20.04 W is shown rounded as 20 W, and the 15 W threshold with its comparison as >= 15 W.
  finding.evidence = {FindingValue("averageWatts", "average power", 20.04, "W", 15.0, ">="),
                      FindingValue("onBatterySeconds", "time on battery", 3000, "s")};
  finding.cost = {FindingValue("energyWh", "energy", 16.7, "Wh"), FindingValue("batteryPercent", "of battery", 23, "percent")};
  // Three roles get fixed descriptions, other-role is shown as it stands, and the empty name
  // becomes a placeholder; only the first app has a share, 0.62 shown as 62.0%.
  finding.relatedApps = {FindingApp{"cpu-energy", "Xcode", "com.apple.dt.Xcode", 10.5, "Wh", 0.62},
                         FindingApp{"memory-growth", "Safari", std::nullopt, 2e9, "bytes", std::nullopt},
                         FindingApp{"sleep-blocker", "caffeinate", std::nullopt, 3000, "s", std::nullopt},
                         FindingApp{"other-role", "", std::nullopt, 1, "count", std::nullopt}};
  // Edge figures: -5 and -1 bytes show as 0 bytes, 1.5e9 bytes as 1.4 GB (divided by 1024 three
  // times), 754.2 s as 12m 34s, and 1234 pids with a thousands comma.
  finding.relatedProcesses = {FindingProcess{"xcodebuild", 754.2, -5, 1.5e9, 1234},
                              FindingProcess{"swift-frontend", 12.5, 2500.9, -1, 1}};
  finding.relatedFindings = {"busy-2", "storm\n3"};
  finding.advice = "Quit Xcode\nwhen unplugged.";
  finding.confidence = FindingConfidence{FindingConfidence::Level::estimated, "From the battery gauge."};
  // The tab in the purpose turns into a plain space, and the single quote in the SQL has to
  // survive shell quoting in the command.
  finding.queries = {FindingQuery{"Samples\tin the period", "SELECT * FROM samples WHERE ts >= 'x'"}};
  return finding;
}

// 15:00 UTC, so the drain that ended at 13:30 reads as ended 1h 30m ago.
const Date laterDate = dateFromUnixSeconds(static_cast<double>(now + 3 * 3600));

TEST(FindingsPresentationTest, TheRowCleansTextsAndJoinsTheCostFigures) {
  const Finding finding = drainFinding();
  // With no state the row is open, has no status label and counts zero notes.
  const FindingRow row = FindingsPresentation::row(finding, std::nullopt, laterDate);
  EXPECT_EQ(row.id, "drain-1");
  EXPECT_EQ(row.title, "Fast\u00A0\u23CE\u00A0battery drain");
  EXPECT_EQ(row.severity, FindingSeverity::high);
  EXPECT_EQ(row.summary, "The battery drained at 20 W.");
  EXPECT_EQ(row.context, "Xcode · ended 1h 30m ago");
  // Cost figures are joined with a comma; the percent unit becomes a % sign with no space.
  EXPECT_EQ(row.cost, "16.7 Wh energy, 23% of battery");
  EXPECT_FALSE(row.ongoing);
  EXPECT_EQ(row.status, FindingStatus::open);
  EXPECT_EQ(row.statusLabel, std::nullopt);
  EXPECT_EQ(row.noteCount, 0);
}

TEST(FindingsPresentationTest, TheRowTakesStatusLabelAndNotesFromTheState) {
  Finding finding = drainFinding();
  finding.cost.clear();
  // A system subject on an ongoing period gives the context System · ongoing, and no cost values
  // give a cost of nullopt.
  finding.subject = FindingSubject::system();
  finding.period.ongoing = true;
  FindingState state;
  state.status = FindingStatus::resolved;
  // The resolved status is set both as current and as recorded, and the row shows it as the
  // Resolved label.
  state.recordedStatus = FindingStatus::resolved;
  state.noteCount = 2;
  const FindingRow row = FindingsPresentation::row(finding, state, laterDate);
  EXPECT_EQ(row.context, "System · ongoing");
  EXPECT_EQ(row.cost, std::nullopt);
  EXPECT_TRUE(row.ongoing);
  EXPECT_EQ(row.status, FindingStatus::resolved);
  EXPECT_EQ(row.statusLabel, "Resolved");
  EXPECT_EQ(row.noteCount, 2);
}

TEST(FindingsPresentationTest, TheDetailShowsEveryPartOfTheFinding) {
  const FindingDetail detail =
      FindingsPresentation::detail(drainFinding(), std::nullopt, laterDate, TimeZone::utc(), std::nullopt);
  EXPECT_EQ(detail.rule, "fast-drain");
  // Both ends fall on the 13th, so the date is written once, followed by the zone abbreviation and
  // the awake time.
  EXPECT_EQ(detail.period, "2026-11-13 12:40 – 13:30 UTC, 50m 0s awake");
  EXPECT_EQ(detail.subject, "Xcode (com.apple.dt.Xcode)");
  EXPECT_EQ(detail.confidence, "Estimated: From the battery gauge.");
  EXPECT_EQ(detail.evidence, (std::vector<FindingDetail::Value>{{"averageWatts", "average power", "20 W", ">= 15 W"},
                                                                {"onBatterySeconds", "time on battery", "50m 0s", ""}}));
  EXPECT_EQ(detail.cost, (std::vector<FindingDetail::Value>{{"energyWh", "energy", "16.7 Wh", ""},
                                                            {"batteryPercent", "of battery", "23%", ""}}));
  ASSERT_EQ(detail.relatedApps.size(), 4u);
  // The id joins index, role and name with hyphens, so it differs even for two entries with the
  // same role and name.
  EXPECT_EQ(detail.relatedApps[0],
            (FindingDetail::RelatedApp{"0-cpu-energy-Xcode", "Xcode", "Top app by CPU energy", "10.5 Wh", "62.0%"}));
  EXPECT_EQ(detail.relatedApps[1].role, "Grew in memory");
  EXPECT_EQ(detail.relatedApps[1].share, std::nullopt);
  EXPECT_EQ(detail.relatedApps[2].id, "2-sleep-blocker-caffeinate");
  EXPECT_EQ(detail.relatedApps[2].role, "Kept the computer awake");
  EXPECT_EQ(detail.relatedApps[3].id, "3-other-role-");
  EXPECT_EQ(detail.relatedApps[3].name, "\u27E8no name\u27E9");
  EXPECT_EQ(detail.relatedApps[3].role, "other-role");
  // Columns are name, pid count, CPU time, bytes written and peak memory; 12.5 s rounds to 13s and
  // 2500.9 bytes shows as 2 KB.
  const std::vector<std::vector<std::string>> processes{{"xcodebuild", "1,234 pids", "12m 34s", "0 bytes", "1.4 GB"},
                                                        {"swift-frontend", "1 pid", "13s", "2 KB", "0 bytes"}};
  ASSERT_EQ(detail.processes.size(), processes.size());
  for (size_t index = 0; index < processes.size(); ++index) {
    const FindingDetail::Process& process = detail.processes[index];
    EXPECT_EQ((std::vector<std::string>{process.name, process.pids, process.cpuTime, process.written,
                                        process.peakMemory}),
              processes[index]);
  }
  EXPECT_EQ(detail.linkedFindings, (std::vector<std::string>{"busy-2", "storm\u00A0\u23CE\u00A03"}));
  // The linked text adds a warning that the linked findings' costs overlap this one's.
  EXPECT_EQ(detail.linkedText,
            "busy-2, storm\u00A0\u23CE\u00A03 (same time; the costs overlap, so do not add them up)");
  EXPECT_EQ(detail.advice, "Quit Xcode\u00A0\u23CE\u00A0when unplugged.");
  ASSERT_EQ(detail.queries.size(), 1u);
  EXPECT_EQ(detail.queries[0].purpose, "Samples in the period");
  EXPECT_EQ(detail.queries[0].sql, "SELECT * FROM samples WHERE ts >= 'x'");
  // The SQL is wrapped in single quotes, and each quote inside it becomes '\'' so the shell hands
  // the query over unchanged.
  EXPECT_EQ(detail.queries[0].command, "quillmere query 'SELECT * FROM samples WHERE ts >= '\\''x'\\'''");
}

TEST(FindingsPresentationTest, WithoutARecordTheDetailIsUntouchedAndOpen) {
  const FindingDetail detail =
      FindingsPresentation::detail(drainFinding(), std::nullopt, laterDate, TimeZone::utc(), std::nullopt);
  EXPECT_EQ(detail.row.status, FindingStatus::open);
  EXPECT_EQ(detail.row.statusLabel, std::nullopt);
  EXPECT_EQ(detail.userState.statusLine, "Not resolved or ignored yet.");
  // An open finding offers two actions, Resolve first.
  ASSERT_EQ(detail.userState.actions.size(), 2u);
  EXPECT_EQ(detail.userState.actions[0].title, "Resolve");
}

TEST(FindingsPresentationTest, ARecordIsJudgedAgainstThePeriodEnd) {
  Finding finding = drainFinding();
  FindingUserRecord record;
  // Resolved at 12:50 on a period that ended then; the finding ran until 13:30.
  record.latest = FindingStatusChange{FindingStatus::resolved, now + 3000, "ann", "app", now + 3000};
  record.history = {*record.latest};
  record.noteCount = 1;
  record.notes = {FindingNote{7, now + 3100, "codex", "cli", "Found it."}};
  // The database path holds a space and so is passed quoted, after --db.
  const FindingDetail detail = FindingsPresentation::detail(finding, record, laterDate, TimeZone::utc(), "/d b");
  // The record's period end, 12:50, lies 40 min before the finding's end at 13:30, more than the
  // 30 min the status line names, so the row is open again although the record says resolved.
  EXPECT_EQ(detail.row.status, FindingStatus::open);
  EXPECT_EQ(detail.row.statusLabel, "Open again");
  EXPECT_EQ(detail.row.noteCount, 1);
  // 15:00 less the 12:50 of the change gives 2h 10m.
  EXPECT_EQ(detail.userState.statusLine,
            "Open again: resolved by ann 2h 10m ago, but it went on more than 30 min after that.");
  EXPECT_EQ(detail.userState.notes.size(), 1u);
  EXPECT_EQ(detail.queries[0].command, "quillmere query --db '/d b' 'SELECT * FROM samples WHERE ts >= '\\''x'\\'''");
}

TEST(FindingsPresentationTest, SubjectsAndPeriodsByKindAndZone) {
  Finding finding = drainFinding();
  // An app subject with no name: the row's context falls back to System while the detail shows the
  // no-name placeholder.
  finding.subject = FindingSubject{};
  finding.subject.kind = FindingSubject::Kind::app;
  EXPECT_EQ(FindingsPresentation::row(finding, std::nullopt, laterDate).context, "System · ended 1h 30m ago");
  EXPECT_EQ(FindingsPresentation::detail(finding, std::nullopt, laterDate, TimeZone::utc(), std::nullopt).subject,
            "\u27E8no name\u27E9");

  // A system subject reads System even with a name set.
  finding.subject = FindingSubject::system();
  finding.subject.name = "kernel_task";
  EXPECT_EQ(FindingsPresentation::detail(finding, std::nullopt, laterDate, TimeZone::utc(), std::nullopt).subject,
            "System");

  finding.period.ongoing = true;
  // Berlin is one hour ahead of UTC in November, so 12:40 to 13:30 UTC reads 13:40 to 14:30 CET,
  // with ongoing appended.
  EXPECT_EQ(FindingsPresentation::detail(finding, std::nullopt, laterDate, TimeZone::named("Europe/Berlin").value(),
                                         std::nullopt)
                .period,
            "2026-11-13 13:40 – 14:30 CET, 50m 0s awake, ongoing");
}

// Sets only an id and a 600 s period ending at end, which is enough for the recentFindings cases.
Finding findingEnding(const std::string& id, int64_t end, bool ongoing) {
  Finding finding;
  finding.id = id;
  finding.period = FindingPeriod{end - 600, end, ongoing, 600};
  return finding;
}

std::vector<std::string> idsOf(const std::vector<Finding>& findings) {
  std::vector<std::string> ids;
  for (const Finding& finding : findings) ids.push_back(finding.id);
  return ids;
}

TEST(FindingsPresentationTest, RecentFindingsAreOngoingFirstThenEndedWithinADay) {
  // ended-day-ago ended exactly 86400 s before now and is dropped; ended-just-inside, one second
  // later, is kept.
  const std::vector<Finding> findings{
      findingEnding("ended-day-ago", now - 86400, false),
      findingEnding("ended-just-inside", now - 86399, false),
      findingEnding("live-1", now, true),
      findingEnding("ended-recently", now - 60, false),
      findingEnding("live-2", now - 30, true),
  };
  // Ongoing findings come first, then those that ended less than a day before now.
  EXPECT_EQ(idsOf(FindingsPresentation::recentFindings(findings, nowDate, 10)),
            (std::vector<std::string>{"live-1", "live-2", "ended-just-inside", "ended-recently"}));
  // The limit trims from the end of that order, so ended findings are dropped before any ongoing
  // one.
  EXPECT_EQ(idsOf(FindingsPresentation::recentFindings(findings, nowDate, 3)),
            (std::vector<std::string>{"live-1", "live-2", "ended-just-inside"}));
  EXPECT_TRUE(FindingsPresentation::recentFindings(findings, nowDate, 0).empty());

  std::vector<Finding> fiveLive;
  for (int index = 0; index < 5; ++index) fiveLive.push_back(findingEnding("live" + std::to_string(index), now, true));
  fiveLive.push_back(findingEnding("ended", now - 10, false));
  // With more ongoing findings than the limit, only the first three ongoing ones remain, in input
  // order, and the ended one is left out.
  EXPECT_EQ(idsOf(FindingsPresentation::recentFindings(fiveLive, nowDate, 3)),
            (std::vector<std::string>{"live0", "live1", "live2"}));
}

}  // namespace findings_presentation_test
