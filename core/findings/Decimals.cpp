#include "core/findings/Decimals.h"

#include "core/common/CLocale.h"

namespace Decimals {

std::string oneDecimal(double value) { return CLocale::printed("%.1f", value); }

}  // namespace Decimals
