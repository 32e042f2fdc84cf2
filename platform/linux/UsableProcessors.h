#pragma once

namespace platform {

// The processors this process may run on: those of its affinity mask (as
// `taskset` or a cgroup's cpuset narrows it), else those online; at least 1.
int usableProcessors();

}  // namespace platform
