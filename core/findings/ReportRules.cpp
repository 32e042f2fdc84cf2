#include "core/findings/ReportRules.h"

namespace ReportRules {

std::vector<Finding> crashLoopFindings(const RuleContext&) { return {}; }

std::vector<Finding> resourceFindings(const RuleContext&) { return {}; }

}  // namespace ReportRules
