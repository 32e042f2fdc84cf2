// The agent guide, as `quillmere agent-guide` prints it, describes this
// computer: every example query runs as written, through `quillmere query`,
// on a short recording that the real collector made of this machine, and no
// line speaks of the other system.

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/cli/ToolFixture.h"
#include "tests/collector/CollectorProcess.h"
#include "tests/support/GuideText.h"

namespace agent_guide_recording_test {

using namespace tool_testing;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
using testing_support::TempDir;

// Samples in the database so far (0 while it is not there yet).
int64_t samples(const std::filesystem::path& database) {
  try {
    return collector_tests::scalar(database, "SELECT count(*) FROM sample");
  } catch (const std::exception&) {
    return 0;
  }
}

// The real collector's recording of this machine: four readings a second apart.
void recordThisMachine(const TempDir& dir, const std::filesystem::path& database) {
  collector_tests::CollectorProcess collector(
      dir.path(), {"--db", database.string(), "--interval", "1", "--flush-every", "1", "--no-reports"});
  const auto deadline = std::chrono::steady_clock::now() + 240s;
  while (samples(database) < 4 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_GE(samples(database), 4) << collector.log();
  collector.signal(SIGTERM);
  ASSERT_EQ(collector.wait(), 0) << collector.log();
}

TEST(AgentGuideRecordingTest, EveryExampleQueryRunsOnARecordingOfThisMachine) {
  TempDir dir;
  const std::filesystem::path database = dir / "quillmere.sqlite";
  ASSERT_NO_FATAL_FAILURE(recordThisMachine(dir, database));

  const testing_support::ChildProcess::Result guide = runTool({"agent-guide", "--db", database.string()});
  ASSERT_EQ(guide.status, 0) << guide.output;
  const std::vector<std::string> examples = testing_support::guideExamples(guide.output);
  const std::vector<std::string>& plainQueries = testing_support::plainGuideExamples();
  ASSERT_EQ(examples.size(), plainQueries.size()) << guide.output;
  for (size_t i = 0; i < examples.size(); ++i) {
    SCOPED_TRACE(examples[i]);
    const testing_support::ChildProcess::Result result =
        runTool({"query", examples[i], "--db", database.string(), "--json"});
    ASSERT_EQ(result.status, 0) << result.output;
    const Json answer = Json::parse(result.output);
    EXPECT_FALSE(answer["columns"].empty());
    // The example answers as the plain query over the views does.
    const testing_support::ChildProcess::Result plain =
        runTool({"query", plainQueries[i], "--db", database.string(), "--json"});
    ASSERT_EQ(plain.status, 0) << plain.output;
    EXPECT_EQ(answer, Json::parse(plain.output));
    // Every reading has its apps: the queries over them find the recording.
    if (plainQueries[i].find("FROM app_history") != std::string::npos) {
      EXPECT_FALSE(answer["rows"].empty()) << result.output;
    }
  }
}

TEST(AgentGuideRecordingTest, TheGuideSpeaksOfThisSystemOnly) {
  TempDir dir;
  const testing_support::ChildProcess::Result guide =
      runTool({"agent-guide", "--db", (dir / "quillmere.sqlite").string()});
  ASSERT_EQ(guide.status, 0) << guide.output;

  // The other system's words, and what the guide's columns were named after
  // there: its app packages, service labels, power assertions and indexer.
  const std::vector<std::string> otherSystem{
      std::string(testing_support::otherSystemWordsPattern),
      "\\bbundle identifier",
      "\\bapp bundles?\\b",
      "\\bresource coalition",
      "\\bjob label",
      "\\b(Prevent\\w*Sleep|NoDisplaySleep|NoIdleSleep)\\w*",
      "\\bSpotlight\\b",
      "\\bWindowServer\\b",
  };
  for (const std::string& pattern : otherSystem) {
    const std::regex words(pattern);
    for (const std::string& line : testing_support::lines(guide.output)) {
      EXPECT_FALSE(std::regex_search(line, words)) << pattern << " in: " << line;
    }
  }
  // The names kept from the file format say what they mean here.
  for (const std::string_view explained :
       {"origin 'mac' means this computer", "bundle_id holds a desktop id", "logind's inhibitors"}) {
    EXPECT_NE(guide.output.find(explained), std::string::npos) << explained;
  }
}

}  // namespace agent_guide_recording_test
