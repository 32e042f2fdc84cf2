/*
 * Walks the timeline from its newest point backwards to find the latest run of on-battery points.
 */
#include "ui/foundations/content/BatterySession.h"

namespace {

bool isOnBattery(const TimelinePoint& point) { return point.onBatteryFraction > BatterySession::onBatteryShare; }

}  // namespace

std::optional<BatterySession> BatterySession::latest(const std::vector<TimelinePoint>& points,
                                                     std::optional<Date> now) {
  size_t last = points.size();
  // Skips trailing points that are not on battery, so the run may end before the newest point.
  while (last > 0 && !isOnBattery(points[last - 1])) {
    --last;
  }
  if (last == 0) {
    return std::nullopt;
  }
  const size_t newest = last - 1;
  size_t first = newest;
  // Extends the run backwards while the earlier point is on battery and the gap between the two
  // points is at most 7200 seconds; a longer gap starts a separate stretch.
  while (first > 0 && isOnBattery(points[first - 1]) && points[first].start - points[first - 1].end <= largestGap) {
    --first;
  }
  const bool reachesNewest = newest == points.size() - 1;
  // Ongoing requires both conditions; with no `now`, reaching the newest point is enough.
  const bool endedRecently = !now || *now - points[newest].end <= ongoingWindow;
  return BatterySession{points[first].start, points[newest].end, reachesNewest && endedRecently};
}
