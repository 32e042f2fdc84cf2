#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <utility>

#include "desktop/BackgroundRunner.h"

// Keeps posted work until the test runs it: a test can stop a loop while its
// background step is still pending, then let the step finish.
class ManualRunner final : public BackgroundRunner {
 public:
  void post(std::function<void()> work, std::function<void()> done) override;

  size_t pendingCount() const { return jobs_.size(); }
  // Runs the oldest pending work and hands back its result; false when there
  // is none.
  bool runNext();
  // Runs pending work, also what finished work posts, until none is left;
  // returns how many ran.
  size_t runAll();

 private:
  std::deque<std::pair<std::function<void()>, std::function<void()>>> jobs_;
};
