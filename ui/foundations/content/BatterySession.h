#pragma once

#include <chrono>
#include <optional>
#include <vector>

#include "ui/foundations/environment/AppEnvironment.h"
#include "ui/foundations/content/TimelineContent.h"

// The latest stretch of time on battery in a timeline.
struct BatterySession {
  // Start of the stretch's earliest point.
  Date start;
  // End of its newest point.
  Date end;
  // The stretch reaches the newest point, and that point ended recently.
  bool ongoing = false;

  // A point is on battery when more than this share of it was.
  static constexpr double onBatteryShare = 0.5;
  // Two on-battery points belong to one stretch when at most this many
  // seconds lie between them.
  static constexpr std::chrono::seconds largestGap{7200};
  // A stretch whose last point ended at most this long before now is ongoing.
  static constexpr std::chrono::seconds ongoingWindow{600};

  // The newest run of on-battery points (oldest first in `points`), or none
  // when no point is on battery. Without a current time, a run that reaches
  // the newest point is ongoing.
  static std::optional<BatterySession> latest(const std::vector<TimelinePoint>& points, std::optional<Date> now);

  friend bool operator==(const BatterySession&, const BatterySession&) = default;
};
