// The build identity that the app reads from the collector's file and from
// its running process is the one the collector prints in its start line.

#include <gtest/gtest.h>

#include <signal.h>

#include <regex>

#include "core/collector-support/ExecutableUUID.h"
#include "tests/collector/CollectorProcess.h"
#include "tests/support/TempDir.h"

namespace build_identity_test {

using namespace collector_tests;
using testing_support::TempDir;

TEST(CollectorBuildIdentity, FileAndRunningProcessMatchTheStartLine) {
  TempDir dir;
  const std::string db = (dir / "q.sqlite").string();
  CollectorProcess collector(dir.path(), {"--db", db, "--interval", "60", "--no-reports"});
  ASSERT_TRUE(collector.waitForLog("recording to " + db)) << collector.log();

  std::smatch match;
  const std::string log = collector.log();
  ASSERT_TRUE(std::regex_search(log, match, std::regex(R"(\(build ([0-9A-F-]{36})\) recording to )"))) << log;
  const std::string started = match[1];

  EXPECT_EQ(ExecutableUUID::ofFile(collectorPath()), started);
  EXPECT_EQ(ExecutableUUID::ofProcess(collector.pid()), started);
  // The test program is another build.
  EXPECT_NE(ExecutableUUID::current(), started);

  collector.signal(SIGTERM);
  EXPECT_EQ(collector.wait(), 0) << collector.log();
  EXPECT_EQ(ExecutableUUID::ofProcess(collector.pid()), std::nullopt);
}

}  // namespace build_identity_test
