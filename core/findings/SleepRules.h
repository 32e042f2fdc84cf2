#pragma once

#include <utility>
#include <vector>

#include "core/findings/Finding.h"
#include "core/findings/RuleContext.h"

// Sleep: an app keeping the machine from sleeping, and a machine awake and
// unattended. Rules are pure functions of the context: they never throw and
// keep no state.
namespace SleepRules {

// The sleep-prevented findings and the awake-unattended findings.
std::pair<std::vector<Finding>, std::vector<Finding>> findings(const RuleContext& context);

}  // namespace SleepRules
