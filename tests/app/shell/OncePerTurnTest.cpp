/*
 * Checks that OncePerTurn folds any number of schedule() calls made before the event loop runs
 * into one run of its work, that a later schedule runs it again, and that nothing runs once the
 * work and its owner are destroyed.
 */
#include "app/shell/OncePerTurn.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <memory>

namespace once_per_turn_test {

// The owner a view would be, with its coalesced work as a member.
struct Owner : QObject {
  int runs = 0;
  OncePerTurn work{this, [this] { ++runs; }};
};

TEST(OncePerTurnTest, ABurstRunsOnceFromTheEventLoopAndALaterAskRunsAgain) {
  Owner owner;
  owner.work.schedule();
  owner.work.schedule();
  owner.work.schedule();
  EXPECT_EQ(owner.runs, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(owner.runs, 1);
  QCoreApplication::processEvents();
  EXPECT_EQ(owner.runs, 1);

  owner.work.schedule();
  QCoreApplication::processEvents();
  EXPECT_EQ(owner.runs, 2);
}

TEST(OncePerTurnTest, NothingRunsOnceTheOwnerIsGone) {
  int runs = 0;
  auto owner = std::make_unique<QObject>();
  auto work = std::make_unique<OncePerTurn>(owner.get(), [&runs] { ++runs; });
  work->schedule();
  // Both are destroyed before processEvents, with the scheduled run still pending.
  work.reset();
  owner.reset();
  QCoreApplication::processEvents();
  EXPECT_EQ(runs, 0);
}

}  // namespace once_per_turn_test
