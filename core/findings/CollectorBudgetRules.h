#pragma once

#include <vector>

#include "core/findings/Finding.h"
#include "core/findings/RuleContext.h"

// The collector using more CPU than its budget.
// Rules are pure functions of the context: they never throw and keep no state.
namespace CollectorBudgetRules {

std::vector<Finding> collectorOverBudget(const RuleContext& context);

}  // namespace CollectorBudgetRules
