#include "core/findings/MemoryRules.h"

namespace MemoryRules {

std::vector<Finding> growthFindings(const RuleContext&) { return {}; }

std::vector<Finding> pressureFindings(const RuleContext&) { return {}; }

}  // namespace MemoryRules
