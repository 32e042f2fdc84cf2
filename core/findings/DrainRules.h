#pragma once

#include <vector>

#include "core/findings/Finding.h"
#include "core/findings/RuleContext.h"

// Battery drain: fast drain, and high drain that no busy app explains.
// Rules are pure functions of the context: they never throw and keep no state.
namespace DrainRules {

std::vector<Finding> fastDrain(const RuleContext& context);
std::vector<Finding> highBackground(const RuleContext& context);

}  // namespace DrainRules
