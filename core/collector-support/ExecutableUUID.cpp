/*
 * Formats 16 identity bytes as UUID text and wraps the platform lookups for the main executable, a
 * file or a process, so that a missing identity and one of another size both come out as none.
 */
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
    // Hyphens go before bytes 4, 6, 8 and 10, which splits the 32 digits into groups of 8, 4, 4, 4
    // and 12.
    if (i == 4 || i == 6 || i == 8 || i == 10) {
      result += '-';
    }
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(bytes[i]));
    result += digits;
  }
  return result;
}

namespace {

std::optional<std::string> textOf(const std::optional<std::vector<uint8_t>>& bytes) {
  return bytes ? text(*bytes) : std::nullopt;
}

}  // namespace

std::optional<std::string> current() { return textOf(platform::mainExecutableIdentity()); }

std::optional<std::string> ofFile(const std::string& path) { return textOf(platform::fileExecutableIdentity(path)); }

std::optional<std::string> ofProcess(int32_t pid) { return textOf(platform::processExecutableIdentity(pid)); }

}  // namespace ExecutableUUID
