#include "core/findings/BusyServiceRules.h"

namespace BusyServiceRules {

std::vector<Finding> busyServiceOnBattery(const RuleContext&) { return {}; }

}  // namespace BusyServiceRules
