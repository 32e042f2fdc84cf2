#pragma once

#include <vector>

#include "core/findings/Finding.h"
#include "core/findings/RuleContext.h"

// More CPU energy than on the same weekday a week earlier.
// Rules are pure functions of the context: they never throw and keep no state.
namespace RegressionRules {

std::vector<Finding> weeklyRegression(const RuleContext& context);

}  // namespace RegressionRules
