/*
 * Keeps each posted work with its completion in a queue and runs nothing until asked; then it runs
 * them oldest first, the work and then its done.
 */
#include "ui/foundations/services/ManualRunner.h"

void ManualRunner::post(std::function<void()> work, std::function<void()> done) {
  jobs_.emplace_back(std::move(work), std::move(done));
}

bool ManualRunner::runNext() {
  if (jobs_.empty()) {
    return false;
  }
  // The job leaves the queue before it runs, so work that posts more lands behind it and runAll
  // picks that up too.
  auto [work, done] = std::move(jobs_.front());
  jobs_.pop_front();
  work();
  done();
  return true;
}

size_t ManualRunner::runAll() {
  size_t count = 0;
  while (runNext()) {
    ++count;
  }
  return count;
}
