#include "core/reader/SnapshotWorkers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "platform/linux/UsableProcessors.h"
#include "tests/core/reader/UsageFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/ThreadLimit.h"

using testing_support::TempDir;

namespace snapshot_workers_test {

TEST(SnapshotWorkersTest, ScansUseTheConnectionsAskedForOrUpToEightIdleCores) {
  EXPECT_EQ(SnapshotWorkers::connectionsFor(1), 1);
  EXPECT_EQ(SnapshotWorkers::connectionsFor(12), 12);
  const int most = std::min(platform::usableProcessors(), 8);
  EXPECT_EQ(SnapshotWorkers::defaultConnections(), most);
  const int chosen = SnapshotWorkers::connectionsFor(0);
  EXPECT_GE(chosen, 1);
  EXPECT_LE(chosen, most);

  struct Case {
    double load;
    int cores;
    int connections;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const Case& test : {Case{0.0, 8, 8}, Case{0.49, 8, 8}, Case{0.5, 8, 7}, Case{1.4, 8, 7}, Case{2.6, 8, 5},
                           Case{7.6, 8, 1}, Case{40, 8, 1}, Case{0.2, 16, 8}, Case{9.7, 16, 6}, Case{0.3, 2, 2},
                           Case{1.2, 2, 1}, Case{0, 1, 1}, Case{-3, 4, 4}, Case{nan, 4, 4}}) {
    EXPECT_EQ(SnapshotWorkers::connectionsForLoad(test.load, test.cores), test.connections)
        << test.load << " on " << test.cores;
  }
}

TEST(SnapshotWorkersTest, TheTasksReadyNowAreTheFourthFieldOfTheLoadLessTheReader) {
  struct Case {
    std::string_view text;
    std::optional<int> others;
  };
  for (const Case& test : {Case{"0.52 0.58 0.59 3/467 12345\n", 2}, Case{"5.77 2.25 3.34 1/169 10440", 0},
                           Case{"9.00 9.00 9.00 12/1000 1", 11}, Case{"0.00 0.00 0.00 0/12 1", std::nullopt},
                           Case{"0.52 0.58 0.59 /467 1", std::nullopt}, Case{"0.52 0.58 0.59 x/467 1", std::nullopt},
                           Case{"0.52 0.58 3/467", std::nullopt}, Case{"", std::nullopt}}) {
    EXPECT_EQ(SnapshotWorkers::otherRunnableTasks(test.text), test.others) << test.text;
  }
}

TEST(SnapshotWorkersTest, SplitCutsPeriodsIntoPartsOfAboutEqualLength) {
  using SnapshotWorkers::Ranges;
  EXPECT_EQ(SnapshotWorkers::split({{0, 100}}, 4),
            (std::vector<Ranges>{{{0, 25}}, {{25, 50}}, {{50, 75}}, {{75, 100}}}));
  EXPECT_EQ(SnapshotWorkers::split({{0, 10}, {20, 30}}, 2), (std::vector<Ranges>{{{0, 10}}, {{20, 30}}}));
  EXPECT_EQ(SnapshotWorkers::split({{0, 3}}, 2), (std::vector<Ranges>{{{0, 1}}, {{1, 3}}}));
  // Never more parts than seconds, never an empty part.
  EXPECT_EQ(SnapshotWorkers::split({{5, 7}}, 4), (std::vector<Ranges>{{{5, 6}}, {{6, 7}}}));
  EXPECT_TRUE(SnapshotWorkers::split({}, 3).empty());
  EXPECT_EQ(SnapshotWorkers::split({{0, 10}, {15, 16}}, 3),
            (std::vector<Ranges>{{{0, 3}}, {{3, 7}}, {{7, 10}, {15, 16}}}));
}

class SnapshotWorkersRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    usage_fixtures::write(path_, {usage_fixtures::minute(60), usage_fixtures::minute(120)});
    connection_ = ReadOnlyOpen::open(path_, ReadOnlyOpen::Mode::shared);
    connection_->execute("BEGIN");
    state_ = SnapshotWorkers::read(*connection_, FileIdentity::ofPath(path_));
  }
  void TearDown() override { connection_->execute("COMMIT"); }

  // Runs `count` tasks and tells on which connection each ran (and how
  // often). Unless `busyCaller` is off, the caller's connection holds on to
  // its first task until every other task has been started elsewhere (for at
  // most five seconds), as a connection on a slow core would; the others are
  // left to the extra connections then.
  std::vector<std::vector<const Connection*>> run(const SnapshotWorkers::State& state, size_t count,
                                                  int failing = -1, bool busyCaller = true,
                                                  const HelperThreads::Start& start = HelperThreads::startThread) {
    std::vector<std::vector<const Connection*>> ranOn(count);
    std::mutex mutex;
    std::condition_variable changed;
    size_t startedElsewhere = 0;
    std::vector<std::function<void(Connection&)>> tasks;
    for (size_t task = 0; task < count; ++task) {
      tasks.push_back([&, task](Connection& on) {
        std::unique_lock lock(mutex);
        ranOn[task].push_back(&on);
        if (&on != connection_.get()) {
          ++startedElsewhere;
          changed.notify_all();
          // A task fails on an extra connection only; the caller's runs it again.
          if (static_cast<int>(task) == failing) {
            throw std::runtime_error("failed");
          }
        } else if (busyCaller && ranOn[task].size() == 1) {
          changed.wait_for(lock, std::chrono::seconds(5), [&] { return startedElsewhere >= count - 1; });
        }
      });
    }
    SnapshotWorkers::run(*connection_, state, path_, ReadOnlyOpen::Mode::shared, 4, tasks, start);
    return ranOn;
  }

  TempDir dir_;
  std::string path_ = (dir_ / "collector.sqlite").string();
  std::shared_ptr<Connection> connection_;
  SnapshotWorkers::State state_;
};

TEST_F(SnapshotWorkersRunTest, ConnectionsTakeTheTasksLeftWhileOneIsBusy) {
  // Eight tasks, three extra connections: the caller's is busy with its first
  // task, so the other seven are shared among the extra ones.
  const auto ranOn = run(state_, 8);
  std::set<const Connection*> extra;
  size_t onCaller = 0;
  for (const auto& connections : ranOn) {
    ASSERT_EQ(connections.size(), 1u);
    if (connections[0] == connection_.get()) {
      ++onCaller;
    } else {
      extra.insert(connections[0]);
    }
  }
  EXPECT_EQ(onCaller, 1u);
  EXPECT_GE(extra.size(), 1u);
  EXPECT_LE(extra.size(), 3u);
}

TEST_F(SnapshotWorkersRunTest, AnotherStateOrAFailureFallsBackToTheCallersConnection) {
  SnapshotWorkers::State rolledOn = state_;
  rolledOn.minutesRolledThrough += 3600;
  for (const SnapshotWorkers::State& state : {rolledOn, SnapshotWorkers::State{}}) {
    for (const auto& connections : run(state, 4, -1, false)) {
      // An extra connection that saw another state ran nothing.
      EXPECT_EQ(connections, (std::vector<const Connection*>{connection_.get()}));
    }
  }
  const auto ranOn = run(state_, 4, 2);
  ASSERT_EQ(ranOn[2].size(), 2u);
  EXPECT_NE(ranOn[2][0], connection_.get());
  EXPECT_EQ(ranOn[2][1], connection_.get());
  for (const size_t task : {0u, 1u, 3u}) {
    EXPECT_EQ(ranOn[task].size(), 1u) << task;
  }
}

// Where the system gives fewer threads than connections asked for (its limit
// of processes, or memory), the tasks run on those it gave and the caller's.
TEST_F(SnapshotWorkersRunTest, TasksOfThreadsThatCannotStartRunOnTheOthers) {
  for (const size_t startable : {0u, 1u, 2u}) {
    SCOPED_TRACE(startable);
    testing_support::ThreadLimit limit{startable};
    std::set<const Connection*> used;
    for (const auto& connections : run(state_, 12, -1, false, limit.start())) {
      ASSERT_EQ(connections.size(), 1u);
      used.insert(connections[0]);
    }
    EXPECT_LE(used.size(), startable + 1);
    EXPECT_EQ(limit.asked.load(), startable + 1);
  }
}

TEST(SnapshotWorkersTest, AScanIsCutIntoAFewTasksPerConnection) {
  EXPECT_EQ(SnapshotWorkers::tasksFor(1), 1u);
  EXPECT_EQ(SnapshotWorkers::tasksFor(0), 1u);
  EXPECT_EQ(SnapshotWorkers::tasksFor(4), 4 * SnapshotWorkers::tasksPerConnection);
}

}  // namespace snapshot_workers_test
