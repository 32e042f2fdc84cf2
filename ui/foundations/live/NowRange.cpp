/*
 * Maps each Now range to its span in hours, its stored and live bucket lengths and its display
 * texts, all read from one table; restored turns saved text into an allowed range.
 */
#include "ui/foundations/live/NowRange.h"

#include <algorithm>

#include "base/EnumText.h"

namespace {

struct RangeFacts {
  std::string_view raw;
  int64_t hours;
  int64_t storedBucketSeconds;
  double liveBucketSeconds;
};

constexpr std::array<RangeFacts, 4> facts{{
    {"1h", 1, 60, 20},
    {"6h", 6, 120, 60},
    {"12h", 12, 300, 120},
    {"24h", 24, 300, 120},
}};

const RangeFacts& factsOf(NowRange range) {
  const auto index = static_cast<size_t>(range);
  // Rows follow the enum's order; a value beyond the table falls back to the first row.
  return facts[index < facts.size() ? index : 0];
}

}  // namespace

namespace NowRanges {

// Six hours, for example, gives 21600 seconds.
double duration(NowRange range) { return static_cast<double>(factsOf(range).hours * 3600); }

int64_t storedBucketSeconds(NowRange range) { return factsOf(range).storedBucketSeconds; }

double liveBucketSeconds(NowRange range) { return factsOf(range).liveBucketSeconds; }

std::string agoLabel(NowRange range) { return std::to_string(factsOf(range).hours) + " h ago"; }

std::string spanPhrase(NowRange range) {
  const int64_t hours = factsOf(range).hours;
  return hours == 1 ? "the last hour" : "the last " + std::to_string(hours) + " hours";
}

NowRange restored(std::optional<std::string_view> text, std::span<const NowRange> allowed) {
  if (!text) {
    return NowRange::oneHour;
  }
  const std::optional<NowRange> range = parseNowRange(*text);
  // Absent, unparsable or disallowed text all fall back to one hour.
  if (!range || std::find(allowed.begin(), allowed.end(), *range) == allowed.end()) {
    return NowRange::oneHour;
  }
  return *range;
}

}  // namespace NowRanges

std::string_view toString(NowRange range) { return factsOf(range).raw; }

std::optional<NowRange> parseNowRange(std::string_view text) { return EnumText::parse(NowRanges::all, text); }
