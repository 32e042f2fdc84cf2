#pragma once

#include <array>
#include <optional>
#include <string_view>

// Which part of a day a day window shows. The raw texts are the case names.
enum class TimelineScope { sinceUnplugged, wholeDay };

inline constexpr std::array<TimelineScope, 2> allTimelineScopes{TimelineScope::sinceUnplugged, TimelineScope::wholeDay};

// "sinceUnplugged", "wholeDay".
std::string_view toString(TimelineScope scope);
// Exactly one of the two raw texts; anything else gives none.
std::optional<TimelineScope> parseTimelineScope(std::string_view text);
namespace TimelineScopes {

// "Since unplugged", "Whole day".
std::string_view title(TimelineScope scope);

}  // namespace TimelineScopes
