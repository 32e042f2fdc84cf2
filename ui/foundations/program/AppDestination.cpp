/*
 * Turns link names into destinations and reads the section back out of a destination's variant.
 */
#include "ui/foundations/program/AppDestination.h"

#include <string>

#include "base/UnicodeText.h"

std::optional<AppSection> AppDestination::appSection() const {
  if (const auto* found = std::get_if<AppSection>(&target)) {
    return *found;
  }
  return std::nullopt;
}

std::optional<AppDestination> AppDestination::fromLinkName(std::string_view name) {
  // Lower-cased first because `parseAppSection` is case-sensitive; "settings" and "today" are
  // checked before it as extra names.
  const std::string lowered = UnicodeText::lowerCased(name);
  if (lowered == "settings") {
    return settings();
  }
  if (lowered == "today") {
    return section(AppSection::timeline);
  }
  if (const auto found = parseAppSection(lowered)) {
    return section(*found);
  }
  return std::nullopt;
}
