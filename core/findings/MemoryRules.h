#pragma once

#include <vector>

#include "core/findings/Finding.h"
#include "core/findings/RuleContext.h"

// Memory: an app's memory growing hour after hour, and the machine short of memory.
// Rules are pure functions of the context: they never throw and keep no state.
namespace MemoryRules {

std::vector<Finding> growthFindings(const RuleContext& context);
std::vector<Finding> pressureFindings(const RuleContext& context);

}  // namespace MemoryRules
