#include "core/findings/SleepRules.h"

namespace SleepRules {

std::pair<std::vector<Finding>, std::vector<Finding>> findings(const RuleContext&) { return {}; }

}  // namespace SleepRules
