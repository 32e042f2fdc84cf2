#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "desktop/JobLookup.h"

// The collector's job as systemd describes its unit in "systemctl show".
namespace SystemdJob {

// The properties asked for, in the order of the "--property=" argument.
const std::vector<std::string>& properties();
// "--property=" + the properties joined by ",".
std::string propertyArgument();

// The job described by "Key=Value" lines: a job while the unit is active,
// activating, deactivating or reloading, or while it is loaded and enabled;
// otherwise not loaded.
JobLookup fromShow(std::string_view output);

}  // namespace SystemdJob
