/*
 * Builds and strictly parses app links. url joins the fixed prefix, the kind's word and the value.
 * parse checks the length and characters, the prefix, that there is exactly one slash and the
 * value's characters, then asks FindingID or the section lists whether the value is known.
 */
#include "core/findings/AppLink.h"

#include <algorithm>

#include "core/findings/FindingID.h"

namespace {

constexpr size_t kMaxBytes = 128;
constexpr std::string_view kPrefix = "quillmere://";

bool isLinkCharacter(char c) { return c >= '!' && c <= '~'; }

bool isValueCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

bool isKnownSection(std::string_view name) {
  const auto matches = [name](std::string_view section) { return section == name; };
  return std::any_of(AppLink::windowSections.begin(), AppLink::windowSections.end(), matches) ||
         std::any_of(AppLink::popoverSections.begin(), AppLink::popoverSections.end(), matches);
}

}  // namespace

std::string AppLink::url() const {
  return std::string(kPrefix) + (kind == Kind::finding ? "finding/" : "section/") + value;
}

std::optional<AppLink> AppLink::parse(std::string_view url) {
  // Every byte of a non-ASCII scalar is at least 0x80, so checking bytes
  // rejects the same texts as checking scalars.
  if (url.size() > kMaxBytes || !std::all_of(url.begin(), url.end(), isLinkCharacter)) {
    return std::nullopt;
  }
  if (url.size() < kPrefix.size() ||
      !std::equal(kPrefix.begin(), kPrefix.end(), url.begin(),
                  [](char expected, char c) { return expected == (c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); })) {
    return std::nullopt;
  }
  const std::string_view rest = url.substr(kPrefix.size());
  const size_t slash = rest.find('/');
  if (slash == std::string_view::npos || rest.find('/', slash + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view kind = rest.substr(0, slash);
  const std::string_view value = rest.substr(slash + 1);
  if (value.empty() || !std::all_of(value.begin(), value.end(), isValueCharacter)) {
    return std::nullopt;
  }
  if (kind == "finding" && FindingID::isValid(value)) {
    return finding(std::string(value));
  }
  if (kind == "section" && isKnownSection(value)) {
    return section(std::string(value));
  }
  return std::nullopt;
}
