#include "core/collector-support/ExecutableUUID.h"

#include <cstdio>

#include "platform/ExecutableIdentity.h"

namespace ExecutableUUID {

std::optional<std::string> text(const std::vector<uint8_t>& bytes) {
  if (bytes.size() != 16) {
    return std::nullopt;
  }
  std::string result;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) {
      result += '-';
    }
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(bytes[i]));
    result += digits;
  }
  return result;
}

std::optional<std::string> current() {
  const auto bytes = platform::mainExecutableIdentity();
  return bytes ? text(*bytes) : std::nullopt;
}

}  // namespace ExecutableUUID
