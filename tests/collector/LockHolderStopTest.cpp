// The real collector, recording as a terminal runs it, stopped from outside
// through its database's lock: it writes what it holds and lets go.

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "core/collector-support/CollectorLock.h"
#include "core/collector-support/CollectorLockHolder.h"
#include "tests/collector/CollectorProcess.h"
#include "tests/support/TempDir.h"

namespace lock_holder_stop_test {

namespace fs = std::filesystem;
using namespace collector_tests;
using testing_support::TempDir;

// Flushing only every 60 records means records are still buffered when the stop arrives, so the
// final "none left unwritten" line shows they were written rather than dropped.
TEST(LockHolderStopTest, TheUsersOwnCollectorStopsWithEverythingWrittenAndLetsGoOfTheLock) {
  TempDir dir;
  const fs::path db = dir / "q.sqlite";
  CollectorProcess collector(dir.path(), {"--db", db.string(), "--interval", "1", "--flush-every", "60",
                                          "--no-reports"});
  ASSERT_TRUE(collector.waitForLog("recording to " + db.string())) << collector.log();
  // The holder found through /proc for this user must be exactly the collector's pid, with its
  // second field empty and the name quillmered, and it must not count as another program.
  const std::optional<CollectorLockHolder::Holder> holder = CollectorLockHolder::find("/proc", db, ::geteuid());
  EXPECT_EQ(holder, (CollectorLockHolder::Holder{collector.pid(), std::nullopt, "quillmered"}));
  EXPECT_FALSE(holder->isOtherProgram());

  // stop returns nullopt when it succeeded, and the lock is checked as free right after, before
  // wait() reaps the process.
  EXPECT_EQ(CollectorLockHolder::stop("/proc", db, ::geteuid(), CollectorLockHolder::stopBound), std::nullopt)
      << collector.log();
  EXPECT_FALSE(CollectorLock::isHeld(db));
  EXPECT_EQ(collector.wait(), 0) << collector.log();
  const std::string log = collector.log();
  EXPECT_NE(log.find("stopped on SIGTERM after "), std::string::npos) << log;
  EXPECT_NE(log.find("none left unwritten\n"), std::string::npos) << log;
}

}  // namespace lock_holder_stop_test
