#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string_view>

// The five sections of the main window, in the order of its section picker
// and section commands.
enum class AppSection { now, timeline, consumers, findings, week };

namespace AppSections {
inline constexpr std::array<AppSection, 5> all{AppSection::now, AppSection::timeline, AppSection::consumers,
                                               AppSection::findings, AppSection::week};

// "Now", "Timeline", "Consumers", "Findings", "Week".
std::string_view title(AppSection section);
// The symbol drawn beside the title.
std::string_view systemImage(AppSection section);
// The section's position in `all` plus one, as one digit ("1" to "5"); the
// main window pairs it with the Command key.
std::string_view shortcutKey(AppSection section);
}  // namespace AppSections

// The raw value: "now", "timeline", "consumers", "findings", "week".
std::string_view toString(AppSection section);
// The section of exactly that raw text (case-sensitive), or none.
std::optional<AppSection> parseAppSection(std::string_view text);
