#include "core/reader/SideBySide.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

namespace SideBySide {

void run(int threads, const std::vector<std::function<void()>>& tasks) {
  std::vector<std::exception_ptr> failures(tasks.size());
  std::atomic<size_t> next{0};
  const auto take = [&] {
    for (size_t task = next.fetch_add(1); task < tasks.size(); task = next.fetch_add(1)) {
      try {
        tasks[task]();
      } catch (...) {
        failures[task] = std::current_exception();
      }
    }
  };
  const size_t extra = tasks.empty() ? 0 : std::min(tasks.size() - 1, static_cast<size_t>(std::max(threads - 1, 0)));
  std::vector<std::thread> helpers;
  helpers.reserve(extra);
  for (size_t helper = 0; helper < extra; ++helper) {
    helpers.emplace_back(take);
  }
  take();
  for (std::thread& helper : helpers) {
    helper.join();
  }
  for (const std::exception_ptr& failure : failures) {
    if (failure) {
      std::rethrow_exception(failure);
    }
  }
}

}  // namespace SideBySide
