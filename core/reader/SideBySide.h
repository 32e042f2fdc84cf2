#pragma once

#include <functional>
#include <vector>

#include "base/HelperThreads.h"

// Independent pieces of work run on a few threads at once.
namespace SideBySide {

// Runs every task on up to `threads` threads, the caller's among them; each
// thread takes the next task left as soon as it is free, so tasks may run in
// any order and at once. Returns when every task has ended; when any threw,
// the first of them (in the tasks' order) is thrown then. Where fewer
// threads can be started, the tasks run on those that did and the caller's.
void run(int threads, const std::vector<std::function<void()>>& tasks,
         const HelperThreads::Start& start = HelperThreads::startThread);

}  // namespace SideBySide
