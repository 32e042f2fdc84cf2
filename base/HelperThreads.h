#pragma once

#include <cstddef>
#include <functional>
#include <thread>

// Threads that help the caller through a shared pile of work.
namespace HelperThreads {

// Starts a thread running `body`; throws what std::thread throws when the
// system gives no thread (std::system_error: the user's limit of processes,
// no memory for its stack) or no memory for its state (std::bad_alloc).
using Start = std::function<std::thread(std::function<void()> body)>;
std::thread startThread(std::function<void()> body);

// Starts up to `helpers` threads running `helper` and runs `own` on the
// caller's thread, then waits for the helpers' end. A thread that cannot be
// started is not tried again and none after it, so `helper` and `own` must
// each take work from the same pile until it is empty: the work is done by
// the threads that did start and the caller, by the caller alone when none
// did. Returns how many helpers started. A failure of `own` is thrown after
// the helpers ended; `helper` must not throw.
size_t run(size_t helpers, const std::function<void()>& helper, const std::function<void()>& own,
           const Start& start = startThread);

}  // namespace HelperThreads
