#include "core/findings/CollectorBudgetRules.h"

namespace CollectorBudgetRules {

std::vector<Finding> collectorOverBudget(const RuleContext&) { return {}; }

}  // namespace CollectorBudgetRules
