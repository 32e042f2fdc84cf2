#include "core/findings/DiskWriteRules.h"

namespace DiskWriteRules {

std::vector<Finding> heavyDiskWrites(const RuleContext&) { return {}; }

}  // namespace DiskWriteRules
