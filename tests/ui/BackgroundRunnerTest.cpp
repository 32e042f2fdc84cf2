/*
 * Tests three BackgroundRunner kinds by driving the same coroutine through each one.
 * sumInTheBackground awaits three background results in a row, and each step's result feeds the
 * next. ThreadPoolRunner computes the work on a pool thread and hands it back through the main
 * event loop. InlineRunner finishes every step inside the call. ManualRunner queues each step
 * until runNext or runAll runs it. FrameWatch and the shared token show whether the coroutine
 * frame and every captured copy of the token are released, including when a suspended step is
 * never resumed.
 */
#include "desktop/BackgroundRunner.h"

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QThread>
#include <QTest>

#include <gtest/gtest.h>

#include "desktop/WorkerThreads.h"
#include "ui/foundations/services/InlineRunner.h"
#include "ui/foundations/services/ManualRunner.h"

namespace background_runner_test {

// Sets a flag when a coroutine's frame is freed, whether it ran to its end
// or was destroyed while suspended.
struct FrameWatch {
  bool* freed;
  ~FrameWatch() { *freed = true; }
};

// The work shares `token` with the test, which checks that every copy of it
// is released exactly once.
AsyncTask sumInTheBackground(BackgroundRunner& runner, std::vector<std::string>& steps, bool& freed,
                             std::shared_ptr<int> token = std::make_shared<int>(0)) {
  FrameWatch watch{&freed};
  // With the default token of 0 this returns 20, so `a` becomes 20.
  const auto first = [token] { return 20 + *token; };
  const int a = co_await runner.result(first);
  steps.push_back("a " + std::to_string(a));
  // Uses the value from the first step: 20 + 22 + 0 gives "42".
  const auto second = [token, a] { return std::to_string(a + 22 + *token); };
  const std::string b = co_await runner.result(second);
  steps.push_back("b " + b);
  // A lambda that returns nothing checks that awaiting a void result still resumes the coroutine.
  const auto nothing = [token] {};
  co_await runner.result(nothing);
  steps.push_back("end");
}


TEST(BackgroundRunnerTest, ThreadPoolRunnerWorksOffTheMainThreadAndHandsBackThroughTheEventLoop) {
  ThreadPoolRunner runner;
  QThread* const main = QThread::currentThread();
  std::optional<bool> workOnMain;
  std::optional<bool> doneOnMain;
  std::optional<int> result;
  runner.run(
      [&] {
        workOnMain = QThread::currentThread() == main;
        return 7;
      },
      [&](int value) {
        doneOnMain = QThread::currentThread() == main;
        result = value;
      });
  // The result waits for the event loop even when the work is long done.
  WorkerThreads::shared()->waitForDone();
  EXPECT_FALSE(result.has_value());

  // qWaitFor spins the event loop for up to 10 s, which lets the queued handback run.
  ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
  EXPECT_EQ(*result, 7);
  EXPECT_EQ(workOnMain, false);
  EXPECT_EQ(doneOnMain, true);
}

TEST(BackgroundRunnerTest, CoroutineResumesOnTheMainThreadAfterEachBackgroundStep) {
  ThreadPoolRunner runner;
  std::vector<std::string> steps;
  bool freed = false;
  // The returned AsyncTask is discarded, but the coroutine keeps running. `freed` is set only when
  // its frame is destroyed after the last step.
  sumInTheBackground(runner, steps, freed);
  // The first step has only been posted to the pool, so nothing has resumed yet.
  EXPECT_TRUE(steps.empty());
  ASSERT_TRUE(QTest::qWaitFor([&] { return freed; }, 10000));
  EXPECT_EQ(steps, (std::vector<std::string>{"a 20", "b 42", "end"}));
}

TEST(BackgroundRunnerTest, InlineRunnerRunsAWholeCoroutineInsideTheCall) {
  InlineRunner runner;
  std::vector<std::string> steps;
  bool freed = false;
  const auto token = std::make_shared<int>(0);
  sumInTheBackground(runner, steps, freed, token);
  EXPECT_TRUE(freed);
  // A count of 1 means the coroutine's parameter copy and every lambda copy were released.
  EXPECT_EQ(token.use_count(), 1);
  EXPECT_EQ(steps, (std::vector<std::string>{"a 20", "b 42", "end"}));
}

TEST(BackgroundRunnerTest, ManualRunnerStepsByHand) {
  ManualRunner runner;
  std::vector<std::string> steps;
  bool freed = false;
  sumInTheBackground(runner, steps, freed);
  EXPECT_EQ(runner.pendingCount(), 1u);
  EXPECT_TRUE(steps.empty());

  EXPECT_TRUE(runner.runNext());
  EXPECT_EQ(steps, (std::vector<std::string>{"a 20"}));
  // Resuming after the first step queued the second step.
  EXPECT_EQ(runner.pendingCount(), 1u);

  // Runs the second step, then the third step that the second one queues. The coroutine reaches
  // its end inside this call.
  EXPECT_EQ(runner.runAll(), 2u);
  EXPECT_TRUE(freed);
  EXPECT_FALSE(runner.runNext());
}

TEST(BackgroundRunnerTest, ACoroutineWhoseResultIsNeverHandedBackIsFreedNotLeaked) {
  std::vector<std::string> steps;
  bool freed = false;
  const auto token = std::make_shared<int>(0);
  {
    ManualRunner runner;
    sumInTheBackground(runner, steps, freed, token);
    runner.runNext();
    EXPECT_FALSE(freed);
  }
  // Destroying the runner with a step still queued destroys the suspended frame, and with it the
  // token copies.
  EXPECT_TRUE(freed);
  EXPECT_EQ(token.use_count(), 1);
  EXPECT_EQ(steps, (std::vector<std::string>{"a 20"}));
}

}  // namespace background_runner_test
