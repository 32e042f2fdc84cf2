#pragma once

#include <vector>

#include "core/findings/Finding.h"
#include "core/findings/RuleContext.h"

// Heavy disk writes of an app in a day.
// Rules are pure functions of the context: they never throw and keep no state.
namespace DiskWriteRules {

std::vector<Finding> heavyDiskWrites(const RuleContext& context);

}  // namespace DiskWriteRules
