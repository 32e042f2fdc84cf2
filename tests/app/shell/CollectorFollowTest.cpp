// The collector followed while a widget shows it, over the fake collector
// system: the state changes of a collector started or ended elsewhere reach
// the widget's owner within an interval, and nothing is asked while hidden.

#include "app/shell/CollectorFollow.h"

#include <algorithm>

#include <QElapsedTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include "tests/app/shell/ShellFixture.h"

namespace collector_follow_test {

using namespace shell_testing;
using namespace std::chrono_literals;
using Kind = CollectorState::Kind;

class CollectorFollowTest : public ShellTest {
 protected:
  // Turns the event loop until `done` holds, for at most five seconds.
  static bool turnUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
  }
  // Turns the event loop for five intervals, to see that nothing comes.
  static void turnFiveIntervals() {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 100) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
  }
};

TEST_F(CollectorFollowTest, ACollectorStartedOrEndedElsewhereShowsWhileTheWidgetIsShown) {
  std::shared_ptr<CollectorController> collector = collectorWith(AgentRegistration::notRegistered, false);
  ASSERT_EQ(collector->state().kind, Kind::firstRun);
  QWidget widget;
  auto* follow = new CollectorFollow(
      &widget, [&collector] { return collector; }, 20ms);
  // Hidden: nothing is asked.
  system->locked = true;
  QCoreApplication::processEvents();
  EXPECT_EQ(follow->refreshes(), 0);

  // Shown: at once, then every interval.
  widget.show();
  EXPECT_EQ(follow->refreshes(), 1);
  EXPECT_TRUE(turnUntil([&] { return collector->state().kind == Kind::startedOutside; }));
  system->locked = false;
  EXPECT_TRUE(turnUntil([&] { return collector->state().kind == Kind::firstRun; }));
  EXPECT_GE(follow->refreshes(), 2);

  // Not while an operation runs: it ends with its own refresh.
  system->registered = AgentRegistration::enabled;
  system->setJob(collector->configuration().label, FakeCollectorSystem::runningJob());
  ASSERT_TRUE(testing_support::runOnClock(collector->refresh(), *clock));
  system->afterCall = nullptr;  // the collector does not end
  bool paused = false;
  TaskRunning::run(collector->pause(), [&paused] { paused = true; });
  ASSERT_EQ(collector->activity(), CollectorController::Activity::pausing);
  const int during = follow->refreshes();
  turnFiveIntervals();
  EXPECT_EQ(follow->refreshes(), during);
  system->setJob(collector->configuration().label, std::nullopt);
  ASSERT_TRUE(testing_support::finishOnClock(paused, *clock));

  // Hidden again: no more refreshes.
  widget.hide();
  const int before = follow->refreshes();
  turnFiveIntervals();
  EXPECT_EQ(follow->refreshes(), before);
}

// The service manager is asked when the widget shows, then on a beat only
// once the lock or the files moved, and in full every so many beats.
TEST_F(CollectorFollowTest, ABeatAsksTheServiceManagerOnlyWhenSomethingMoved) {
  std::shared_ptr<CollectorController> collector = collectorWith(AgentRegistration::notRegistered, false);
  const std::string job = "job " + collector->configuration().label;
  const auto jobCalls = [&] { return std::count(system->calls.begin(), system->calls.end(), job); };
  QWidget widget;
  auto* follow = new CollectorFollow(
      &widget, [&collector] { return collector; }, 10ms);
  system->calls.clear();
  widget.show();
  EXPECT_TRUE(turnUntil([&] { return follow->refreshes() >= 3; }));
  EXPECT_EQ(jobCalls(), 1);

  system->locked = true;
  EXPECT_TRUE(turnUntil([&] { return collector->state().kind == Kind::startedOutside; }));
  EXPECT_EQ(jobCalls(), 2);

  const int beats = follow->refreshes();
  EXPECT_TRUE(turnUntil([&] { return follow->refreshes() >= beats + CollectorFollow::fullRefreshBeats; }));
  EXPECT_GE(jobCalls(), 3);
}

// The full refresh the widget's showing asks for, while no beat is wanted,
// is the first beat that is.
TEST_F(CollectorFollowTest, AFullRefreshAskedWhenNoneCanRunIsTheNextOne) {
  std::shared_ptr<CollectorController> collector = collectorWith(AgentRegistration::notRegistered, false);
  const std::string job = "job " + collector->configuration().label;
  bool wanted = false;
  CollectorFollow::Beat beat;
  beat.wanted = [&wanted] { return wanted; };
  QWidget widget;
  auto* follow = new CollectorFollow(&widget, [&collector] { return collector; }, beat, 10ms);
  widget.show();
  turnFiveIntervals();
  system->calls.clear();
  wanted = true;
  EXPECT_TRUE(turnUntil([&] { return follow->refreshes() >= 1; }));
  EXPECT_EQ(std::count(system->calls.begin(), system->calls.end(), job), 1);
}

// The figures read on the same beat as the collector, and a beat that is not
// wanted reads nothing; without a controller the figures alone.
TEST_F(CollectorFollowTest, TheFiguresFollowOnTheSameBeatWhileWanted) {
  std::shared_ptr<CollectorController> collector = collectorWith(AgentRegistration::notRegistered, false);
  int figures = 0;
  bool wanted = false;
  CollectorFollow::Beat beat;
  beat.figures = [&figures](std::function<void()> done) {
    ++figures;
    done();
  };
  beat.wanted = [&wanted] { return wanted; };
  QWidget widget;
  auto* follow = new CollectorFollow(&widget, [&collector] { return collector; }, beat, 20ms);
  widget.show();
  system->locked = true;
  turnFiveIntervals();
  EXPECT_EQ(follow->refreshes(), 0);
  EXPECT_EQ(figures, 0);
  EXPECT_EQ(collector->state().kind, Kind::firstRun);

  wanted = true;
  EXPECT_TRUE(turnUntil([&] { return collector->state().kind == Kind::startedOutside; }));
  EXPECT_GE(figures, 1);
  EXPECT_EQ(figures, follow->refreshes());

  collector.reset();
  const int before = figures;
  EXPECT_TRUE(turnUntil([&] { return figures > before; }));
}

}  // namespace collector_follow_test
