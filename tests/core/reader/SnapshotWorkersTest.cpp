#include "core/reader/SnapshotWorkers.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/core/reader/UsageFixtures.h"
#include "tests/support/TempDir.h"

using testing_support::TempDir;

namespace {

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

  // Runs four tasks and tells on which connection each ran (and how often).
  std::vector<std::vector<const Connection*>> runFour(const SnapshotWorkers::State& state, int failing = -1) {
    std::vector<std::vector<const Connection*>> ranOn(4);
    std::vector<std::function<void(Connection&)>> tasks;
    for (int task = 0; task < 4; ++task) {
      tasks.push_back([&, task](Connection& on) {
        ranOn[static_cast<size_t>(task)].push_back(&on);
        // A task fails on an extra connection only; the caller's runs it again.
        if (task == failing && &on != connection_.get()) {
          throw std::runtime_error("failed");
        }
      });
    }
    SnapshotWorkers::run(*connection_, state, path_, ReadOnlyOpen::Mode::shared, 4, tasks);
    return ranOn;
  }

  TempDir dir_;
  std::string path_ = (dir_ / "collector.sqlite").string();
  std::shared_ptr<Connection> connection_;
  SnapshotWorkers::State state_;
};

TEST_F(SnapshotWorkersRunTest, TasksRunOnExtraConnectionsOfTheSameState) {
  const auto ranOn = runFour(state_);
  ASSERT_EQ(ranOn[0], (std::vector<const Connection*>{connection_.get()}));
  for (size_t task = 1; task < 4; ++task) {
    ASSERT_EQ(ranOn[task].size(), 1u) << task;
    EXPECT_NE(ranOn[task][0], connection_.get()) << task;
  }
}

TEST_F(SnapshotWorkersRunTest, AnotherStateOrAFailureFallsBackToTheCallersConnection) {
  SnapshotWorkers::State rolledOn = state_;
  rolledOn.minutesRolledThrough += 3600;
  for (const auto& ranOn : {runFour(rolledOn), runFour(SnapshotWorkers::State{})}) {
    for (const auto& connections : ranOn) {
      // An extra connection that saw another state ran nothing.
      EXPECT_EQ(connections, (std::vector<const Connection*>{connection_.get()}));
    }
  }
  const auto ranOn = runFour(state_, 2);
  ASSERT_EQ(ranOn[2].size(), 2u);
  EXPECT_EQ(ranOn[2][1], connection_.get());
}

}  // namespace
