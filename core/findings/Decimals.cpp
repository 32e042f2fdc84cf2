#include "core/findings/Decimals.h"

#include <cstdio>

namespace Decimals {

std::string oneDecimal(double value) {
  // Only a huge figure needs more than the buffer; snprintf says how much.
  char buffer[64];
  const int length = std::snprintf(buffer, sizeof buffer, "%.1f", value);
  if (length < 0) {
    return {};
  }
  if (static_cast<size_t>(length) < sizeof buffer) {
    return std::string(buffer, static_cast<size_t>(length));
  }
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), "%.1f", value);
  text.resize(static_cast<size_t>(length));
  return text;
}

}  // namespace Decimals
