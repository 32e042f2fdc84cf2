/*
 * Picks the label that a scope choice shows in the picker.
 */
#include "ui/features/timeline/TimelineScreenContent.h"

// No scope gives the plain "Since unplugged", while `sinceUnplugged` gives `sessionScopeTitle`,
// which may read "Last time on battery".
std::string TimelineScreenContent::title(std::optional<TimelineScope> scope) const {
  if (!scope) {
    return std::string(TimelineScopes::title(TimelineScope::sinceUnplugged));
  }
  return *scope == TimelineScope::wholeDay ? std::string(TimelineScopes::title(TimelineScope::wholeDay))
                                           : sessionScopeTitle;
}
