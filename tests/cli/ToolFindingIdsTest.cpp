// A finding whose problem began before the data the tool reads (the last
// seven days and the eight before them) keeps its id while the period moves
// on, and when the hour the problem began in is rolled up, so a note left on
// it is shown with it a moment later and an hour later.
#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/findings/FindingState.h"
#include "core/findings/FindingsReport.h"
#include "core/findings/StoreFindings.h"
#include "core/storage/RetentionPolicy.h"
#include "core/storage/StoreWriter.h"
#include "tests/cli/ToolFixture.h"
#include "tests/support/HeldSleepRecording.h"

namespace tool_finding_ids_test {

using namespace tool_testing;
using Json = nlohmann::ordered_json;

TEST(ToolFindingIdsTest, ANoteOnAHoldOlderThanThePeriodStaysWithItAsThePeriodMoves) {
  testing_support::TempDir dir;
  const std::filesystem::path database = dir / "data/quillmere.sqlite";
  std::filesystem::create_directories(database.parent_path());
  // Sixteen days of a held assertion, read every second around where the
  // tool's data begin (fifteen days back) for the next ten minutes.
  const int64_t now = unixNow();
  const int64_t dataStart = now - 15 * 86400;
  StoreWriter(database.string())
      .append(heldSleepRecording(now - 16 * 86400, now, dataStart - 10, dataStart + 600, 1));
  const auto run = [&](std::vector<std::string> arguments) {
    arguments.insert(arguments.end(), {"--db", database.string()});
    const testing_support::ChildProcess::Result result = runTool(arguments);
    EXPECT_EQ(result.status, 0) << result.output;
    return result.output;
  };
  const auto sleepID = [&] {
    const FindingsReport report = Json::parse(run({"findings", "--json"}))["report"].get<FindingsReport>();
    const auto held = std::find_if(report.findings.begin(), report.findings.end(),
                                   [](const Finding& finding) { return finding.rule == FindingRule::sleepPrevented; });
    EXPECT_NE(held, report.findings.end());
    return held == report.findings.end() ? std::string() : held->id;
  };

  const std::string id = sleepID();
  ASSERT_FALSE(id.empty());
  run({"note", id, "Player keeps a stream open overnight."});
  // The data of a run two seconds later begin at another sample.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_EQ(sleepID(), id);
  const Json shown = Json::parse(run({"finding", id, "--json"}));
  ASSERT_EQ(shown["notes"].size(), 1u) << shown.dump();
  EXPECT_EQ(shown["notes"][0]["text"], "Player keeps a stream open overnight.");
  EXPECT_EQ(shown["state"].get<FindingState>().noteCount, 1);
  EXPECT_NE(run({"finding", id}).find("Player keeps a stream open overnight."), std::string::npos);
}

// The collector's maintenance rolls the minute rows older than sixteen days
// into hours; the hour a hold began in goes with the first of them, and the
// rules then anchor the hold on that hour's start.
TEST(ToolFindingIdsTest, ANoteAndAResolutionStayWithAHoldWhenTheHourItBeganInIsRolledUp) {
  testing_support::TempDir dir;
  const std::filesystem::path database = dir / "data/quillmere.sqlite";
  std::filesystem::create_directories(database.parent_path());
  // Sixteen days of a held assertion ending two hours ago, a reading every
  // ten minutes: it began at the oldest minute row.
  const int64_t now = unixNow();
  StoreWriter(database.string()).append(heldSleepRecording(now - 16 * 86400 - 7200, now - 7200, 0, 0, 600));
  const auto run = [&](std::vector<std::string> arguments) {
    arguments.insert(arguments.end(), {"--db", database.string()});
    const testing_support::ChildProcess::Result result = runTool(arguments);
    EXPECT_EQ(result.status, 0) << result.output;
    return result.output;
  };
  const auto heldOf = [](const FindingsReport& report) {
    const auto held = std::find_if(report.findings.begin(), report.findings.end(),
                                   [](const Finding& finding) { return finding.rule == FindingRule::sleepPrevented; });
    EXPECT_NE(held, report.findings.end());
    return held == report.findings.end() ? std::string() : held->id;
  };
  const auto shownID = [&] { return heldOf(Json::parse(run({"findings", "--json"}))["report"].get<FindingsReport>()); };

  const std::string id = shownID();
  ASSERT_FALSE(id.empty());
  run({"note", id, "Player keeps a stream open overnight."});
  run({"resolve", id});

  // A few readings now, with the holder's process, and the maintenance.
  {
    std::vector<IntervalRecord> readings = heldSleepRecording(now - 6600, now, 0, 0, 600);
    for (IntervalRecord& reading : readings) {
      reading.processes.push_back(ProcessRecord{41, "player", sleepHolder(), 1.5, 0, 300'000'000, 0});
    }
    StoreWriter writer(database.string());
    writer.append(readings);
    while (!writer.maintenanceStep(now, RetentionPolicy::standard, TimeZone::utc(), 6).isIdle()) {
    }
  }
  // The rules anchor the hold on its hour now.
  const std::set<FindingRule> rules{FindingRule::sleepPrevented};
  const FindingsReport engine = StoreFindings::findingsReport(
      database.string(), ReadOnlyOpen::Mode::shared, now - 604800, now + 1, FindingsConfiguration::standard,
      TimeZone::utc(), rules);
  const std::string rolledID = heldOf(engine);
  ASSERT_NE(rolledID, id);

  EXPECT_EQ(shownID(), id);
  const Json shown = Json::parse(run({"finding", id, "--json"}));
  ASSERT_EQ(shown["notes"].size(), 1u) << shown.dump();
  EXPECT_EQ(shown["notes"][0]["text"], "Player keeps a stream open overnight.");
  ASSERT_EQ(shown["history"].size(), 1u);
  EXPECT_EQ(shown["history"][0]["status"], "resolved");
  // The recorded processes of the finding asked for are read.
  ASSERT_EQ(shown["finding"]["relatedProcesses"].size(), 1u) << shown["finding"].dump();
  EXPECT_EQ(shown["finding"]["relatedProcesses"][0]["name"], "player");
  const Json listed = Json::parse(run({"findings", "--json"}));
  EXPECT_EQ(listed["states"][id]["noteCount"], 1);
  // The rules' own id leads to the same finding, under the id it keeps.
  run({"note", rolledID, "Still there after the roll-up."});
  const Json followed = Json::parse(run({"finding", rolledID, "--json"}));
  EXPECT_EQ(followed["finding"]["id"], id);
  EXPECT_EQ(followed["notes"].size(), 2u);
}

}  // namespace tool_finding_ids_test
