#pragma once

#include <functional>
#include <vector>

// Independent pieces of work run on a few threads at once.
namespace SideBySide {

// Runs every task on up to `threads` threads, the caller's among them; each
// thread takes the next task left as soon as it is free, so tasks may run in
// any order and at once. Returns when every task has ended; when any threw,
// the first of them (in the tasks' order) is thrown then.
void run(int threads, const std::vector<std::function<void()>>& tasks);

}  // namespace SideBySide
