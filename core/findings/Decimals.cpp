/*
 * Formats a figure to one decimal through CLocale::printed with "%.1f".
 */
#include "core/findings/Decimals.h"

#include "base/CLocale.h"

namespace Decimals {

std::string oneDecimal(double value) { return CLocale::printed("%.1f", value); }

}  // namespace Decimals
