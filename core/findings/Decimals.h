#pragma once

#include <string>

// A figure with exactly one decimal ("%.1f"), as summaries show ratios and
// rates.
namespace Decimals {

std::string oneDecimal(double value);

}  // namespace Decimals
