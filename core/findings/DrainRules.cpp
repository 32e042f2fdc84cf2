#include "core/findings/DrainRules.h"

namespace DrainRules {

std::vector<Finding> fastDrain(const RuleContext&) { return {}; }

std::vector<Finding> highBackground(const RuleContext&) { return {}; }

}  // namespace DrainRules
