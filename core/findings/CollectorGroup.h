#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/findings/FindingsConfiguration.h"
#include "core/sampling/ProcessGroup.h"

// The groups the collector's own processes are recorded in. Run as a process
// tree it is named as the collector (configuration.collectorName); no other
// tree is, while it records. Run as the systemd user service the app sets
// up, it is its unit's cgroup, named by the unit's description, or by the
// unit's name where the service manager did not answer; while it records,
// any other group named like its own is named apart. Each is the user's,
// without desktop id or device.
namespace CollectorGroup {

// The description of the collector's service unit.
inline constexpr std::string_view serviceDescription = "Quillmere collector";
// The label of the collector's service unless the bundle names another; its
// unit is "<label>.service".
inline constexpr std::string_view defaultServiceLabel = "app.quillmere.Quillmere.collector";

// The names of the collector's possible groups, the tree's first.
std::vector<std::string> names(const FindingsConfiguration& configuration);

// The collector's possible groups, in names() order.
std::vector<ProcessGroup> candidates(const FindingsConfiguration& configuration);

// Whether a group, of any owner, is named like one of the collector's.
bool hasCollectorName(const ProcessGroup& group, const FindingsConfiguration& configuration);

}  // namespace CollectorGroup
