#pragma once

#include <vector>

#include "core/findings/Finding.h"
#include "core/findings/RuleContext.h"

// Short-lived processes started again and again.
// Rules are pure functions of the context: they never throw and keep no state.
namespace ProcessStormRules {

std::vector<Finding> processStorm(const RuleContext& context);

}  // namespace ProcessStormRules
