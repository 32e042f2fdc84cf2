#pragma once

#include <string>
#include <vector>

#include "base/TimeZone.h"
#include "ui/features/timeline/TimelineSpan.h"
#include "ui/features/timeline/TimelineWindow.h"

// The date stepper's state and texts for one window.
struct TimelineWindowControls {
  TimelineSpan span = TimelineSpan::day;
  // A day window: its day ("Fri, Nov 13"), today included. An hour-span
  // window: "Today", "Yesterday" or its day, then its clock times
  // ("Today, 09:30–10:30"); across midnight the day of each end
  // ("Yesterday, 23:53 – Today, 00:53").
  std::string title;
  bool canGoBack = false;
  bool canGoForward = false;
  bool isLatest = true;
  // "Previous hour", "Previous day", …
  std::string backLabel;
  // "Next hour", "Next day", …
  std::string forwardLabel;
  // "Show the last hour", "Show today", …
  std::string latestLabel;

  static TimelineWindowControls make(const TimelineWindow& window, Date now, const TimeZone& calendar);

  // Titles of the form that the windows of `span` have, so that the stepper
  // can keep the room of the widest and its chevrons stay in place from one
  // window to the next: for the day span, a day of every weekday in every
  // month; none for the hour spans, whose titles change width only across
  // midnight.
  static const std::vector<std::string>& titlesAlike(TimelineSpan span);

  friend bool operator==(const TimelineWindowControls&, const TimelineWindowControls&) = default;
};
