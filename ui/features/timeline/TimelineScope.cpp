/*
 * Maps the two scopes to their stored case names and back through one table, and gives each scope
 * its picker title.
 */
#include "ui/features/timeline/TimelineScope.h"

#include "base/EnumText.h"

namespace {

constexpr EnumText::Table<TimelineScope, 2> texts{{
    {TimelineScope::sinceUnplugged, "sinceUnplugged"},
    {TimelineScope::wholeDay, "wholeDay"},
}};

}  // namespace

std::string_view toString(TimelineScope scope) {
  return EnumText::text(texts, scope, TimelineScope::wholeDay);
}

std::optional<TimelineScope> parseTimelineScope(std::string_view text) {
  return EnumText::value(texts, text);
}

namespace TimelineScopes {

std::string_view title(TimelineScope scope) {
  // Any value other than `sinceUnplugged` reads "Whole day".
  return scope == TimelineScope::sinceUnplugged ? "Since unplugged" : "Whole day";
}

}  // namespace TimelineScopes
