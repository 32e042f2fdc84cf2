/*
 * Makes and parses finding ids. An id is a rule's family word, a dash, and ten lowercase hex
 * digits: the top 40 bits of an FNV-1a hash over the rule id, the subject key, an optional
 * discriminator and the anchor's decimal digits. latestAnchor recovers an anchor by re-hashing
 * candidates until one matches a given id.
 */
#include "core/findings/FindingID.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "base/UnicodeText.h"

namespace FindingID {

namespace {

constexpr uint64_t kOffsetBasis = 0xcbf29ce484222325ULL;
constexpr uint64_t kPrime = 0x100000001b3ULL;

// Each byte is XORed in and then multiplied. Passing a saved hash resumes hashing from that state.
uint64_t fnv1a(std::string_view text, uint64_t hash = kOffsetBasis) {
  for (char byte : text) {
    hash ^= static_cast<unsigned char>(byte);
    hash *= kPrime;
  }
  return hash;
}

// Scans every rule, and the first whose family equals the text wins.
std::optional<FindingRule> ruleOfFamily(std::string_view family) {
  for (FindingRule candidate : FindingRules::all) {
    if (FindingRules::idFamily(candidate) == family) {
      return candidate;
    }
  }
  return std::nullopt;
}

bool isLowerHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// The text hashed before the anchor: rule id | subject key [| discriminator] |.
std::string hashedPrefix(FindingRule rule, const FindingSubject& subject,
                         const std::optional<std::string>& discriminator) {
  std::string text(toString(rule));
  text += "|";
  text += subject.key();
  if (discriminator) {
    text += "|";
    text += *discriminator;
  }
  text += "|";
  return text;
}

// The hash of the prefix's state continued with the anchor's decimal digits.
uint64_t anchoredHash(uint64_t prefixHash, int64_t anchor) {
  // Twenty characters cover any int64 in decimal with its sign, so to_chars always fits here.
  char digits[24];
  const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, anchor);
  return fnv1a(std::string_view(digits, static_cast<size_t>(written.ptr - digits)), prefixHash);
}

}  // namespace

std::string derive(FindingRule rule, const FindingSubject& subject, int64_t anchor,
                   const std::optional<std::string>& discriminator) {
  // The anchor continues the prefix's hash state, so latestAnchor can hash the prefix once and
  // then try many anchors.
  const uint64_t hash = anchoredHash(fnv1a(hashedPrefix(rule, subject, discriminator)), anchor);
  char digits[16];
  // Shifting off 24 bits keeps the top 40, and zero-padding makes exactly ten hex digits.
  std::snprintf(digits, sizeof digits, "%010llx", static_cast<unsigned long long>(hash >> 24));
  return std::string(FindingRules::idFamily(rule)) + "-" + digits;
}

std::optional<int64_t> latestAnchor(FindingRule rule, const FindingSubject& subject,
                                    const std::vector<std::string>& ids, int64_t from, int64_t through, int64_t step) {
  // The 40 bits each id of the rule's family stands for.
  const std::string family = std::string(FindingRules::idFamily(rule)) + "-";
  std::vector<uint64_t> wanted;
  for (const std::string& id : ids) {
    if (isValid(id) && id.starts_with(family)) {
      wanted.push_back(std::stoull(id.substr(family.size()), nullptr, 16));
    }
  }
  // With no candidate ids, or a step that is not positive, no anchor is tried.
  if (wanted.empty() || step <= 0) {
    return std::nullopt;
  }
  // The prefix is hashed without a discriminator, so only ids made without one can match.
  const uint64_t prefixHash = fnv1a(hashedPrefix(rule, subject, std::nullopt));
  // Tries anchors from newest to oldest. With from 100, through 250 and step 60, it tries 250, 190
  // and 130, then stops because 130 - 100 < 60.
  for (int64_t anchor = through; anchor >= from;) {
    const uint64_t top = anchoredHash(prefixHash, anchor) >> 24;
    if (std::find(wanted.begin(), wanted.end(), top) != wanted.end()) {
      return anchor;
    }
    if (anchor - from < step) {
      break;
    }
    anchor -= step;
  }
  return std::nullopt;
}

// Splits at the first dash. The digits have to be lowercase hex of the exact count, and the part
// before the dash has to be some rule's family.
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
  // Surrounding white space is trimmed and the text lowercased before the check, so uppercase hex
  // digits are accepted here.
  std::string candidate = UnicodeText::lowerCased(UnicodeText::trimmingWhiteSpace(text));
  if (!isValid(candidate)) {
    return std::nullopt;
  }
  return candidate;
}

// Only the family is checked, so an id whose digits are malformed still yields its rule.
std::optional<FindingRule> rule(std::string_view id) {
  const size_t dash = id.find('-');
  if (dash == std::string_view::npos) {
    return std::nullopt;
  }
  return ruleOfFamily(id.substr(0, dash));
}

}  // namespace FindingID
