// Tasks awaiting tasks, run on their own, with the innermost await's
// callback held by the test: answered, or dropped unanswered as a runner or
// an event loop that ends drops it.

#include "ui/foundations/services/Task.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace task_test {

// Sets its flag when the coroutine frame holding it is freed.
struct FrameWatch {
  std::shared_ptr<bool> freed;
  ~FrameWatch() { *freed = true; }
};

struct Chain {
  std::optional<Completion<int>> held;
  std::vector<std::string> steps;
  std::shared_ptr<bool> innerFreed = std::make_shared<bool>(false);
  std::shared_ptr<bool> middleFreed = std::make_shared<bool>(false);
  std::shared_ptr<bool> outerFreed = std::make_shared<bool>(false);
};

// Keeps the await's callback in the chain for the test.
struct Hold {
  Chain* chain;
  void operator()(Completion<int> done) const { chain->held.emplace(std::move(done)); }
};

Task inner(Chain& chain) {
  const FrameWatch watch{chain.innerFreed};
  const int value = co_await awaitCompletion<int>(Hold{&chain});
  chain.steps.push_back("inner " + std::to_string(value));
}

Task middle(Chain& chain) {
  const FrameWatch watch{chain.middleFreed};
  co_await inner(chain);
  chain.steps.push_back("middle");
}

Task outer(Chain& chain) {
  const FrameWatch watch{chain.outerFreed};
  co_await middle(chain);
  chain.steps.push_back("outer");
}


// Answered, the chain runs to its end and `done` is called; dropped, every
// frame of it is freed and `done` is released uncalled, whichever way the
// callback went.
TEST(TaskTest, AChainWhoseInnermostAwaitEndsOrIsDroppedLeavesNoFrameBehind) {
  struct Case {
    const char* name;
    bool answered;
    std::vector<std::string> steps;
  };
  for (const Case& c : {Case{"answered", true, {"inner 7", "middle", "outer"}}, Case{"dropped", false, {}}}) {
    SCOPED_TRACE(c.name);
    Chain chain;
    const auto done = std::make_shared<bool>(false);
    TaskRunning::run(outer(chain), [done] { *done = true; });
    ASSERT_TRUE(chain.held.has_value());
    EXPECT_FALSE(*chain.innerFreed);
    EXPECT_FALSE(*chain.outerFreed);

    if (c.answered) {
      (*chain.held)(7);
    }
    chain.held.reset();
    EXPECT_EQ(chain.steps, c.steps);
    EXPECT_TRUE(*chain.innerFreed);
    EXPECT_TRUE(*chain.middleFreed);
    EXPECT_TRUE(*chain.outerFreed);
    EXPECT_EQ(*done, c.answered);
    // The coroutine that ran the chain is gone with its copy of `done`.
    EXPECT_EQ(done.use_count(), 1);
  }
}

}  // namespace task_test
