#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// How far back a Now chart reaches.
enum class NowRange { oneHour, sixHours, twelveHours, day };

namespace NowRanges {
inline constexpr std::array<NowRange, 4> all{NowRange::oneHour, NowRange::sixHours, NowRange::twelveHours,
                                             NowRange::day};
// The popover offers no day-long chart.
inline constexpr std::array<NowRange, 3> popoverRanges{NowRange::oneHour, NowRange::sixHours, NowRange::twelveHours};
inline constexpr std::array<NowRange, 4> windowRanges = all;

// How far back from now the chart reaches: 3600, 21600, 43200, 86400 s.
double duration(NowRange range);
// The bucket of the stored timeline read for the range: 60, 120, 300, 300 s.
int64_t storedBucketSeconds(NowRange range);
// The bucket in which live readings are averaged: 20, 60, 120, 120 s.
double liveBucketSeconds(NowRange range);
// "1 h ago", "6 h ago", "12 h ago", "24 h ago".
std::string agoLabel(NowRange range);
// "the last hour", "the last 6 hours", …
std::string spanPhrase(NowRange range);

// The range a stored text names when it is one of `allowed`; anything else,
// no text included, gives oneHour.
NowRange restored(std::optional<std::string_view> text, std::span<const NowRange> allowed);
}  // namespace NowRanges

// The raw value, which is also the range's identity: "1h", "6h", "12h", "24h".
std::string_view toString(NowRange range);
// The range of exactly that raw text, or none.
std::optional<NowRange> parseNowRange(std::string_view text);
