#include "core/findings/RegressionRules.h"

namespace RegressionRules {

std::vector<Finding> weeklyRegression(const RuleContext&) { return {}; }

}  // namespace RegressionRules
