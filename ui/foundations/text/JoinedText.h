#pragma once

#include <string>
#include <string_view>
#include <vector>

// The parts in order with the separator between each two ("" for none).
inline std::string joinedText(const std::vector<std::string>& parts, std::string_view separator) {
  std::string result;
  for (size_t index = 0; index < parts.size(); ++index) {
    if (index > 0) result += separator;
    result += parts[index];
  }
  return result;
}
