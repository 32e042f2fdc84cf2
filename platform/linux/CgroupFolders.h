#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Where a process sits in the cgroup v2 hierarchy. Shared by the process
// census (which keys its counters by coalition) and the coalition reader.
namespace platform::cgroups {

// The cgroup v2 mount folder, from <procRoot>/self/mountinfo, taken under
// `fsRoot` (so tests can use a fixture tree); none without a cgroup2 mount.
// A hybrid layout (v1 controllers and a v2 tree, often at
// /sys/fs/cgroup/unified) is found as well: only the mount type counts.
std::optional<std::string> findMount(const std::string& procRoot, const std::string& fsRoot);

// A leaf cgroup: its folder and its id (the folder's inode).
struct Leaf {
  uint64_t id = 0;
  std::string folder;
};

// The cgroup of a pid when it is a leaf other than the root; none for the
// root cgroup, an inner cgroup, a removed one, or an unreadable membership.
std::optional<Leaf> leafOf(const std::string& procRoot, const std::string& mount, int32_t pid);

// Whether a folder holds a child folder (an inner cgroup); true when it
// cannot be listed.
bool hasChildFolder(const std::string& folder);

}  // namespace platform::cgroups
