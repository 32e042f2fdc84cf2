// The program's start-up: answers that touch nothing, bad arguments, the
// pause marker, files it refuses, and a lock held by another collector.

#include <gtest/gtest.h>

#include <filesystem>

#include "core/storage/Connection.h"
#include "tests/collector/CollectorProcess.h"
#include "tests/support/TempDir.h"

#include <sqlite3.h>

namespace {

namespace fs = std::filesystem;
using namespace collector_tests;
using testing_support::TempDir;

const std::string agentSuffix = "; exiting 0 (--agent): starting again would fail the same way";

std::vector<std::string> filesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name != "collector.out" && name != "collector.log") {
      names.push_back(name);
    }
  }
  return names;
}

TEST(CollectorStartup, VersionAndHelpPrintOnlyAndCreateNothing) {
  TempDir dir;
  const std::string db = (dir / "q.sqlite").string();
  const Finished version = runToEnd(dir.path(), {"--db", db, "--interval", "5", "--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output, "quillmered 0.1.6\n");
  EXPECT_EQ(version.log, "");

  const Finished help = runToEnd(dir.path(), {"--version", "--help", "--db", db});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.output, testing_support::readFile(testing_support::fixturePath("collector-support/usage.txt")));
  EXPECT_EQ(help.log, "");
  EXPECT_TRUE(filesIn(dir.path()).empty());
}

TEST(CollectorStartup, BadArgumentsLogTwoLines) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string first;
    std::string second;
  };
  const Case cases[] = {
      {{"--interval", "0"}, 64, "--interval must be a whole number from 1 to 3600, got '0'",
       "run 'quillmered --help' for usage\n"},
      {{"--agent", "--bogus"}, 0, "unknown argument: --bogus", "run 'quillmered --help' for usage" + agentSuffix + "\n"},
      // An inline value makes "--agent" itself the error, so it does not count.
      {{"--agent=1"}, 64, "--agent takes no value", "run 'quillmered --help' for usage\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const Finished finished = runToEnd(dir.path(), c.arguments);
    EXPECT_EQ(finished.status, c.status) << finished.log;
    EXPECT_EQ(occurrences(finished.log, "\n"), 2) << finished.log;
    EXPECT_NE(finished.log.find(" quillmered: " + c.first + "\n"), std::string::npos) << finished.log;
    EXPECT_NE(finished.log.find(" quillmered: " + c.second), std::string::npos) << finished.log;
    EXPECT_EQ(finished.output, "");
    EXPECT_TRUE(filesIn(dir.path()).empty());
  }
}

TEST(CollectorStartup, APauseMarkerEndsStartBeforeTheLock) {
  TempDir dir;
  const std::string db = (dir / "q.sqlite").string();
  testing_support::writeFile(dir / "q.sqlite.paused", "");
  const Finished finished = runToEnd(dir.path(), {"--db", db, "--no-reports"});
  EXPECT_EQ(finished.status, 0);
  EXPECT_NE(finished.log.find("recording is paused by " + db + ".paused; exiting\n"), std::string::npos)
      << finished.log;
  EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"q.sqlite.paused"});
}

void makeForeignDatabase(const fs::path& path, const std::string& sql) {
  auto connection = Connection::open(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  connection->execute(sql);
  connection->close();
}

TEST(CollectorStartup, FilesThatAreNotOursAreRefusedAndLeftAsTheyAre) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    std::string error;
  };
  const Case cases[] = {
      {"text", [](const fs::path& p) { testing_support::writeFile(p, std::string(5000, 'x') + "\nnotes\n"); },
       ": file is not a database"},
      {"another program's database",
       [](const fs::path& p) { makeForeignDatabase(p, "CREATE TABLE recipes (name TEXT); PRAGMA application_id = 7"); },
       "is not a Quillmere database"},
      {"a newer schema",
       [](const fs::path& p) {
         makeForeignDatabase(p, "CREATE TABLE t (x); PRAGMA application_id = 1364017988; PRAGMA user_version = 99");
       },
       "99"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool agent : {false, true}) {
      TempDir dir;
      const fs::path db = dir / "q.sqlite";
      c.make(db);
      const std::string before = testing_support::readFile(db);
      std::vector<std::string> arguments{"--db", db.string(), "--no-reports"};
      if (agent) {
        arguments.push_back("--agent");
      }
      const Finished finished = runToEnd(dir.path(), arguments);
      EXPECT_EQ(finished.status, agent ? 0 : 65) << finished.log;
      EXPECT_NE(finished.log.find("cannot open the store at " + db.string() + ": "), std::string::npos)
          << finished.log;
      EXPECT_NE(finished.log.find(c.error), std::string::npos) << finished.log;
      EXPECT_EQ(finished.log.find(agentSuffix) != std::string::npos, agent) << finished.log;
      EXPECT_EQ(testing_support::readFile(db), before);
      EXPECT_FALSE(fs::exists(db.string() + "-wal"));
    }
  }
}

TEST(CollectorStartup, ASecondCollectorExits75OrWaitsForTheFirst) {
  TempDir dir;
  const std::string db = (dir / "q.sqlite").string();
  CollectorProcess first(dir.path(), {"--db", db, "--interval", "1", "--flush-every", "1", "--no-reports"}, "first");
  ASSERT_TRUE(first.waitForLog("recording to " + db));

  // --agent does not change a busy lock.
  CollectorProcess second(dir.path(), {"--db", db, "--no-reports", "--agent"}, "second");
  EXPECT_EQ(second.wait(), 75);
  EXPECT_NE(second.log().find("another collector is already recording to " + db + "\n"), std::string::npos)
      << second.log();

  CollectorProcess waiting(dir.path(), {"--db", db, "--interval", "1", "--no-reports", "--wait-for-lock"}, "waiting");
  ASSERT_TRUE(waiting.waitForLog("another collector is recording to " + db + "; waiting for it to stop\n"));
  first.signal(SIGTERM);
  EXPECT_EQ(first.wait(), 0) << first.log();
  ASSERT_TRUE(waiting.waitForLog("the other collector stopped; starting\n")) << waiting.log();
  ASSERT_TRUE(waiting.waitForLog(") recording to " + db)) << waiting.log();
  waiting.signal(SIGINT);
  EXPECT_EQ(waiting.wait(), 0) << waiting.log();
  EXPECT_NE(waiting.log().find("stopped on SIGINT after "), std::string::npos) << waiting.log();
}

TEST(CollectorStartup, APauseMarkerFoundAfterWaitingForTheLock) {
  TempDir dir;
  const std::string db = (dir / "q.sqlite").string();
  CollectorProcess first(dir.path(), {"--db", db, "--interval", "1", "--no-reports"}, "first");
  ASSERT_TRUE(first.waitForLog("recording to " + db));
  CollectorProcess waiting(dir.path(), {"--db", db, "--no-reports", "--wait-for-lock"}, "waiting");
  ASSERT_TRUE(waiting.waitForLog("waiting for it to stop\n"));
  // The marker stops the first collector at its next reading and the waiting one after the lock.
  testing_support::writeFile(dir / "q.sqlite.paused", "");
  EXPECT_EQ(first.wait(), 0) << first.log();
  EXPECT_EQ(waiting.wait(), 0) << waiting.log();
  EXPECT_NE(waiting.log().find("recording is paused by " + db + ".paused; exiting\n"), std::string::npos)
      << waiting.log();
  EXPECT_EQ(waiting.log().find("starting"), std::string::npos) << waiting.log();
}

}  // namespace
