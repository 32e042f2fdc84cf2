#pragma once

#include <vector>

#include "core/findings/Finding.h"
#include "core/findings/RuleContext.h"

// Diagnostic reports: crash loops and resource use that the system flagged.
// Rules are pure functions of the context: they never throw and keep no state.
namespace ReportRules {

std::vector<Finding> crashLoopFindings(const RuleContext& context);
std::vector<Finding> resourceFindings(const RuleContext& context);

}  // namespace ReportRules
