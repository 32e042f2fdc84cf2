#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "core/reader/DatabaseGuide.h"
#include "core/reader/StoreReader.h"
#include "tests/core/reader/UsageFixtures.h"
#include "tests/support/GuideText.h"
#include "tests/support/ScopedVariable.h"
#include "tests/support/TempDir.h"

// The guide's examples read tables rather than the views where a view would
// be slow; each must still answer exactly what the plain query over the
// views answers, in every tier and at the edges of its period.
namespace guide_examples_test {

using testing_support::TempDir;
using namespace usage_fixtures;

// "Now" of the examples: 2025-06-15 15:06:40 UTC.
constexpr int64_t now = 1750000000;
constexpr int64_t dayAgo = now - 86400;
constexpr int64_t sixtyDaysAgo = now - 60 * 86400;
// Local midnight of 2025-06-15 in Asia/Kolkata (UTC+5:30), pinned below:
// a day boundary that is not on a whole UTC hour.
constexpr int64_t localMidnight = 1749925800;

const ProcessGroup editor = app("Editor", "org.example.Editor");
const ProcessGroup terminal = app("Terminal", "org.example.Terminal");
// The same name without a bundle id is another app.
const ProcessGroup terminalUnit = app("Terminal");
const ProcessGroup backup = app("backup.service", std::nullopt, GroupOwner::system);

// A minute at `ts` whose figures change with it, with app totals or (as
// before app totals were recorded) only its processes, one of them without an app.
IntervalRecord busyMinute(int64_t ts, bool withTotals) {
  IntervalRecord record = minute(ts);
  const double work = 0.1 * static_cast<double>(ts / 60 % 7 + 1);
  record.processes = {process(10, "editor", editor, work, work * 2.3, 100 << 20),
                      process(11, "editor-helper", editor, work / 3, work * 0.7),
                      process(20, "bash", terminal, work / 7, work * 0.11),
                      process(21, "zsh", terminalUnit, work / 5, work * 0.13),
                      process(30, "orphan", std::nullopt, work / 11, work * 0.17)};
  if (withTotals) {
    withAppTotals(record, {appTotal(backup, work * 1.9, work * 3.7), appTotal(editor, work * 1.5, work * 3.1),
                           appTotal(terminal, work / 6, work * 0.3), appTotal(terminalUnit, work / 4, work * 0.2)});
  }
  SleepBlocker blocker;
  blocker.group = ts % 120 == 0 ? editor : backup;
  blocker.kind = ts % 180 == 0 ? SleepBlockerKind::display : SleepBlockerKind::system;
  blocker.heldSeconds = 60 - static_cast<double>(ts / 60 % 5);
  blocker.assertionCount = 1;
  blocker.oldestAgeSeconds = 600;
  withPower(record, 0, true, {blocker});
  DiagnosticReportCount crash;
  crash.processName = ts % 120 == 0 ? "editor" : "bash";
  crash.kind = ts % 300 == 0 ? DiagnosticReportKind::jetsam : DiagnosticReportKind::crash;
  crash.reports = ts / 60 % 3 + 1;
  crash.firstReportedAt = ts - 50;
  crash.lastReportedAt = ts - 10;
  record.diagnosticReports = std::vector<DiagnosticReportCount>{crash};
  return record;
}

// Minutes at `start` + 60, + 120 and `end`, half of them with app totals.
void addSpan(std::vector<IntervalRecord>& records, int64_t start, int64_t end) {
  for (const int64_t ts : {start + 60, start + 120, end}) {
    records.push_back(busyMinute(ts, ts % 120 != 0));
  }
}

// Minutes just after a day and an hour that span the examples' period
// starts: at `now` the roll-ups straddle the starts, at `later` the starts
// fall on the first of those minutes. With an hour and a day wholly before
// the starts, minutes around a local midnight and up to now.
constexpr int64_t later = now + 1860;

std::string writeFixture(const TempDir& folder) {
  const std::string path = (folder / "q.sqlite").string();
  std::vector<IntervalRecord> records;
  addSpan(records, sixtyDaysAgo - 90000, sixtyDaysAgo - 3600);
  addSpan(records, sixtyDaysAgo - 3600, sixtyDaysAgo + 1800);
  for (const int64_t ts : {sixtyDaysAgo + 1860, sixtyDaysAgo + 1920}) {
    records.push_back(busyMinute(ts, ts % 120 == 0));
  }
  addSpan(records, dayAgo - 7200, dayAgo - 3600);
  addSpan(records, dayAgo - 1800, dayAgo + 1800);
  for (const int64_t ts : {dayAgo + 1860, dayAgo + 1920}) {
    records.push_back(busyMinute(ts, ts % 120 != 0));
  }
  for (const int64_t ts : {localMidnight - 60, localMidnight, localMidnight + 1, localMidnight + 61}) {
    records.push_back(busyMinute(ts, true));
  }
  for (const int64_t ts : {localMidnight + 120, localMidnight + 180}) {
    records.push_back(busyMinute(ts, false));
  }
  records.push_back(busyMinute(now, true));
  write(path, records);
  rollUp(path, RollupTier::daily, sixtyDaysAgo - 90000, sixtyDaysAgo - 3600);
  rollUp(path, RollupTier::daily, sixtyDaysAgo - 3600, sixtyDaysAgo + 1800);
  rollUp(path, RollupTier::hourly, dayAgo - 7200, dayAgo - 3600);
  rollUp(path, RollupTier::hourly, dayAgo - 1800, dayAgo + 1800);
  return path;
}

// The query as of `instant`: each unixepoch() replaced by its figure.
std::string asOf(std::string sql, int64_t instant) {
  const std::string call = "unixepoch()";
  for (size_t at = sql.find(call); at != std::string::npos; at = sql.find(call, at)) {
    sql.replace(at, call.size(), std::to_string(instant));
  }
  return sql;
}

// SQLite's 'localtime' in `zone` while it lives.
class PinnedZone {
 public:
  explicit PinnedZone(const std::string& zone) : variable_(std::in_place, "TZ", zone) { ::tzset(); }
  ~PinnedZone() {
    variable_.reset();
    ::tzset();
  }
  PinnedZone(const PinnedZone&) = delete;
  PinnedZone& operator=(const PinnedZone&) = delete;

 private:
  std::optional<testing_support::ScopedVariable> variable_;
};

TEST(GuideExamplesTest, AnswerAsThePlainQueriesOverTheViews) {
  const PinnedZone zone("Asia/Kolkata");
  TempDir folder;
  StoreReader reader(writeFixture(folder));
  // The fixture has rows of every tier in the longest example's period.
  EXPECT_EQ(reader.query(asOf("SELECT count(DISTINCT tier) FROM app_history WHERE period_end > unixepoch() - "
                              "60 * 86400",
                              now),
                         1)
                .rows,
            (std::vector<std::vector<QueryValue>>{{QueryValue::integer(3)}}));

  const std::vector<std::string> examples = testing_support::guideExamples(DatabaseGuide::text());
  const std::vector<std::string>& plainQueries = testing_support::plainGuideExamples();
  ASSERT_EQ(examples.size(), plainQueries.size());
  for (const int64_t instant : {now, later}) {
    for (size_t i = 0; i < examples.size(); ++i) {
      SCOPED_TRACE(std::to_string(instant) + ": " + examples[i]);
      const QueryResult expected = reader.query(asOf(plainQueries[i], instant), 1000);
      ASSERT_GE(expected.rows.size(), 2u);
      EXPECT_EQ(reader.query(asOf(examples[i], instant), 1000), expected);
    }
  }
}

}  // namespace guide_examples_test
