#include "core/findings/FindingID.h"

#include <algorithm>
#include <cstdio>

#include "base/UnicodeText.h"

namespace FindingID {

namespace {

constexpr uint64_t kOffsetBasis = 0xcbf29ce484222325ULL;
constexpr uint64_t kPrime = 0x100000001b3ULL;

uint64_t fnv1a(std::string_view text) {
  uint64_t hash = kOffsetBasis;
  for (char byte : text) {
    hash ^= static_cast<unsigned char>(byte);
    hash *= kPrime;
  }
  return hash;
}

std::optional<FindingRule> ruleOfFamily(std::string_view family) {
  for (FindingRule candidate : FindingRules::all) {
    if (FindingRules::idFamily(candidate) == family) {
      return candidate;
    }
  }
  return std::nullopt;
}

bool isLowerHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

}  // namespace

std::string derive(FindingRule rule, const FindingSubject& subject, int64_t anchor,
                   const std::optional<std::string>& discriminator) {
  std::string text(toString(rule));
  text += "|";
  text += subject.key();
  if (discriminator) {
    text += "|";
    text += *discriminator;
  }
  text += "|";
  text += std::to_string(anchor);
  char digits[16];
  std::snprintf(digits, sizeof digits, "%010llx", static_cast<unsigned long long>(fnv1a(text) >> 24));
  return std::string(FindingRules::idFamily(rule)) + "-" + digits;
}

bool isValid(std::string_view text) {
  const size_t dash = text.find('-');
  if (dash == std::string_view::npos) {
    return false;
  }
  const std::string_view digits = text.substr(dash + 1);
  return digits.size() == digitCount && std::all_of(digits.begin(), digits.end(), isLowerHexDigit) &&
         ruleOfFamily(text.substr(0, dash)).has_value();
}

std::optional<std::string> normalized(std::string_view text) {
  std::string candidate = UnicodeText::lowerCased(UnicodeText::trimmingWhiteSpace(text));
  if (!isValid(candidate)) {
    return std::nullopt;
  }
  return candidate;
}

std::optional<FindingRule> rule(std::string_view id) {
  const size_t dash = id.find('-');
  if (dash == std::string_view::npos) {
    return std::nullopt;
  }
  return ruleOfFamily(id.substr(0, dash));
}

}  // namespace FindingID
