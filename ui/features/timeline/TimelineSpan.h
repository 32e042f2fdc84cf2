#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// How much time the Timeline section shows: the last hour, 6 or 12 hours, or
// one calendar day. The raw texts are stored in the user defaults.
enum class TimelineSpan { hour, sixHours, twelveHours, day };

// In the order of the span picker.
inline constexpr std::array<TimelineSpan, 4> allTimelineSpans{TimelineSpan::hour, TimelineSpan::sixHours,
                                                              TimelineSpan::twelveHours, TimelineSpan::day};

// "1h", "6h", "12h", "1d".
std::string_view toString(TimelineSpan span);
// Exactly one of the four raw texts; anything else gives none.
std::optional<TimelineSpan> parseTimelineSpan(std::string_view text);

// The span's facts, qualified so that they never meet members of the same
// name (a `title` or `latestLabel` field).
namespace TimelineSpans {

// "1 hour", "6 hours", "12 hours", "1 day".
std::string_view title(TimelineSpan span);
// The span's length; for a day the nominal 86,400 (day windows follow the
// calendar).
int64_t seconds(TimelineSpan span);
// The bucket length of the span's timeline reads: 60, 60, 120, 300.
int64_t bucketSeconds(TimelineSpan span);
// What one step moves by, for "Previous …" and "Next …": "hour", "6 hours",
// "12 hours", "day".
std::string_view unitWord(TimelineSpan span);
// "Show the last hour", "Show the last 6 hours", "Show the last 12 hours",
// "Show today".
std::string_view latestLabel(TimelineSpan span);
bool isDay(TimelineSpan span);

}  // namespace TimelineSpans
