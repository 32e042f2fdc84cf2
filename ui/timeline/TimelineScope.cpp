/*
 * Maps TimelineScope to a raw text and back, matching against the listed cases, and separately to
 * a display title.
 */
#include "ui/timeline/TimelineScope.h"

#include "ui/text/RawValues.h"

std::string_view toString(TimelineScope scope) {
  return scope == TimelineScope::sinceUnplugged ? "sinceUnplugged" : "wholeDay";
}

std::optional<TimelineScope> parseTimelineScope(std::string_view text) {
  // Comparison is exact, so text like "WholeDay" yields none.
  return RawValues::parse(allTimelineScopes, text);
}

namespace TimelineScopes {

std::string_view title(TimelineScope scope) {
  return scope == TimelineScope::sinceUnplugged ? "Since unplugged" : "Whole day";
}

}  // namespace TimelineScopes
