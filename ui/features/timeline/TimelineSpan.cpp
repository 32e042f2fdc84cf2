/*
 * Keeps each span's raw text, title, length, bucket length and step words in one table row. Every
 * accessor reads its fact from that row.
 */
#include "ui/features/timeline/TimelineSpan.h"

#include "base/EnumText.h"

namespace {

struct SpanFacts {
  std::string_view raw;
  std::string_view title;
  int64_t seconds;
  int64_t bucketSeconds;
  std::string_view unitWord;
  std::string_view latestLabel;
};

// The table is indexed by the enum's underlying value, so its rows must stay in declaration order:
// hour, sixHours, twelveHours, day. `at` throws `std::out_of_range` for a value outside the four.
const SpanFacts& facts(TimelineSpan span) {
  static constexpr std::array<SpanFacts, 4> table{{
      {"1h", "1 hour", 3600, 60, "hour", "Show the last hour"},
      {"6h", "6 hours", 21600, 60, "6 hours", "Show the last 6 hours"},
      {"12h", "12 hours", 43200, 120, "12 hours", "Show the last 12 hours"},
      {"1d", "1 day", 86400, 300, "day", "Show today"},
  }};
  return table.at(static_cast<size_t>(span));
}

}  // namespace

std::string_view toString(TimelineSpan span) { return facts(span).raw; }

std::optional<TimelineSpan> parseTimelineSpan(std::string_view text) {
  return EnumText::parse(allTimelineSpans, text);
}

namespace TimelineSpans {

std::string_view title(TimelineSpan span) { return facts(span).title; }
int64_t seconds(TimelineSpan span) { return facts(span).seconds; }
int64_t bucketSeconds(TimelineSpan span) { return facts(span).bucketSeconds; }
std::string_view unitWord(TimelineSpan span) { return facts(span).unitWord; }
std::string_view latestLabel(TimelineSpan span) { return facts(span).latestLabel; }
bool isDay(TimelineSpan span) { return span == TimelineSpan::day; }

}  // namespace TimelineSpans
