#pragma once

#include <functional>
#include <string>

#include "ui/features/timeline/TimelineScope.h"
#include "ui/features/timeline/TimelineSpan.h"

// Every choice the Timeline section passes out to its host. Each callback
// does nothing until the host sets it.
struct TimelineActions {
  // A pick in the period menu.
  std::function<void(TimelineScope)> setScope = [](TimelineScope) {};
  // A click on an event row or a capsule that stands for a finding.
  std::function<void(const std::string& findingID)> openFinding = [](const std::string&) {};
  // A pick in the span control.
  std::function<void(TimelineSpan)> setSpan = [](TimelineSpan) {};
  // A chevron of the date stepper: -1 back, +1 forward.
  std::function<void(int)> step = [](int) {};
  // The "Now" button.
  std::function<void()> showLatest = [] {};
};
