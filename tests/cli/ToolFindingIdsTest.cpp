// A finding whose problem began before the data the tool reads (the last
// seven days and the eight before them) keeps its id while the period moves
// on, so a note left on it is shown with it a moment later.
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/findings/FindingState.h"
#include "core/findings/FindingsReport.h"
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

}  // namespace tool_finding_ids_test
