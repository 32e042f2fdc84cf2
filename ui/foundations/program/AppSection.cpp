/*
 * Keeps each section's raw value, title, symbol name and shortcut digit in one table indexed by
 * the enum's value. Every lookup goes through `textsOf`, and parsing matches raw text against
 * `AppSections::all`.
 */
#include "ui/foundations/program/AppSection.h"

#include "base/EnumText.h"

namespace {

struct SectionTexts {
  std::string_view raw;
  std::string_view title;
  std::string_view symbol;
  std::string_view digit;
};

// The rows must stay in the enum's order, because a section's index is its enum value.
constexpr std::array<SectionTexts, 5> texts{{
    {"now", "Now", "gauge.with.dots.needle.33percent", "1"},
    {"timeline", "Timeline", "chart.xyaxis.line", "2"},
    {"consumers", "Consumers", "list.bullet", "3"},
    {"findings", "Findings", "exclamationmark.magnifyingglass", "4"},
    {"week", "Week", "calendar", "5"},
}};

const SectionTexts& textsOf(AppSection section) {
  const auto index = static_cast<size_t>(section);
  // A value outside the table, such as one cast from the integer 7, falls back to row 0, "now".
  return texts[index < texts.size() ? index : 0];
}

}  // namespace

namespace AppSections {

std::string_view title(AppSection section) { return textsOf(section).title; }
std::string_view systemImage(AppSection section) { return textsOf(section).symbol; }
std::string_view shortcutKey(AppSection section) { return textsOf(section).digit; }

}  // namespace AppSections

std::string_view toString(AppSection section) { return textsOf(section).raw; }

std::optional<AppSection> parseAppSection(std::string_view text) {
  return EnumText::parse(AppSections::all, text);
}
