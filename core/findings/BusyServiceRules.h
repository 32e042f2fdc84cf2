#pragma once

#include <string>
#include <vector>

#include "core/findings/Finding.h"
#include "core/findings/RuleContext.h"

// A background service busy on battery.
// Rules are pure functions of the context: they never throw and keep no state.
namespace BusyServiceRules {

// One finding per service and episode: a group owned by the system, or a
// group of the user without a bundle id (a launchd-started service), whose
// CPU averaged at least `serviceCores` for at least `serviceMinSeconds` on
// battery. The collector's own group is never reported. Findings come by
// ascending app index, then in time order.
std::vector<Finding> busyServiceOnBattery(const RuleContext& context);

// What a busy service is doing and what to do about it: a fixed explanation
// for well-known macOS services (the name compared exactly), else the general
// text of any other launchd-started service.
std::string serviceText(const std::string& name);

// The general text, whatever the name.
std::string generalServiceText(const std::string& name);

}  // namespace BusyServiceRules
