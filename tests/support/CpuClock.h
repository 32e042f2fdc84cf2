#pragma once

#include <chrono>

namespace testing_support {

// The CPU time the calling thread has used. Unlike the wall clock it does
// not run on while the thread waits for a core on a loaded machine.
std::chrono::nanoseconds threadCpuTime();

// Keeps the calling thread busy until its own CPU clock has advanced by
// `amount`, however long that takes on a slow build or a loaded machine, so
// that a figure the kernel counts (in clock ticks, say) has certainly moved
// by nearly as much.
void burnCpu(std::chrono::nanoseconds amount);

}  // namespace testing_support
