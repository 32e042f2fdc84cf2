/*
 * Runs tasks on helper threads plus the caller, all drawing indexes from one shared counter.
 */
#include "core/reader/SideBySide.h"

#include <algorithm>
#include <atomic>
#include <exception>

namespace SideBySide {

void run(int threads, const std::vector<std::function<void()>>& tasks, const HelperThreads::Start& start) {
  std::vector<std::exception_ptr> failures(tasks.size());
  std::atomic<size_t> next{0};
  const std::function<void()> take = [&] {
    for (size_t task = next.fetch_add(1); task < tasks.size(); task = next.fetch_add(1)) {
      try {
        tasks[task]();
      } catch (...) {
        // Each thread writes only its own task's slot, so no two threads touch the same failure.
        failures[task] = std::current_exception();
      }
    }
  };
  // At most one thread per task: 3 threads for 2 tasks start 1 helper.
  const size_t extra = tasks.empty() ? 0 : std::min(tasks.size() - 1, static_cast<size_t>(std::max(threads - 1, 0)));
  HelperThreads::run(extra, take, take, start);
  for (const std::exception_ptr& failure : failures) {
    if (failure) {
      std::rethrow_exception(failure);
    }
  }
}

}  // namespace SideBySide
