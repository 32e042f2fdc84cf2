#include "core/findings/ProcessStormRules.h"

namespace ProcessStormRules {

std::vector<Finding> processStorm(const RuleContext&) { return {}; }

}  // namespace ProcessStormRules
