/*
 * Starts helpers one by one until the count is reached or one fails to start, runs the caller's
 * share, joins every started helper, then rethrows what that share threw.
 */
#include "base/HelperThreads.h"

#include <exception>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

namespace HelperThreads {

std::thread startThread(std::function<void()> body) { return std::thread(std::move(body)); }

size_t run(size_t helpers, const std::function<void()>& helper, const std::function<void()>& own,
           const Start& start) {
  std::vector<std::thread> started;
  try {
    started.reserve(helpers);
  } catch (const std::bad_alloc&) {
    // Without the reserved room, push_back could throw after its thread had started and destroy a
    // joinable thread, so with no room no helper starts.
    helpers = 0;
  }
  for (size_t index = 0; index < helpers; ++index) {
    try {
      started.push_back(start([&helper] { helper(); }));
    } catch (const std::system_error&) {
      break;
    } catch (const std::bad_alloc&) {
      break;
    }
  }
  std::exception_ptr failure;
  try {
    own();
  } catch (...) {
    failure = std::current_exception();
  }
  for (std::thread& thread : started) {
    thread.join();
  }
  if (failure) {
    std::rethrow_exception(failure);
  }
  return started.size();
}

}  // namespace HelperThreads
