#pragma once

#include <vector>

#include "core/findings/Finding.h"
#include "core/findings/RuleContext.h"

// A background service busy on battery.
// Rules are pure functions of the context: they never throw and keep no state.
namespace BusyServiceRules {

std::vector<Finding> busyServiceOnBattery(const RuleContext& context);

}  // namespace BusyServiceRules
