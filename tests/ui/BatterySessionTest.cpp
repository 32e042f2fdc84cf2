/*
 * Checks BatterySession::latest against a table of cases, each with a timeline of points, an
 * optional current time and the session expected, or none. The rows fix its thresholds. A point
 * counts as on battery only above a fraction of 0.5. Points up to 7,200 s apart stay in one run,
 * 7,201 s splits it, and the newest run wins. A run followed by an on-power point is never
 * ongoing. Otherwise a run is ongoing if it ended at most 600 s before now, or, with no current
 * time, if the newest point is on battery.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "ui/foundations/content/BatterySession.h"
#include "ui/foundations/text/LocalCalendar.h"

namespace battery_session_test {

using namespace std::chrono_literals;

const Date R = LocalCalendar::dateFromWholeSeconds(1794571200);

// Each point lasts 60 s unless told otherwise, so point(R) ends at R + 60s, and a next point at R
// + 7260s leaves a gap of exactly 7,200 s.
TimelinePoint point(Date start, double onBatteryFraction, std::chrono::seconds length = 60s) {
  TimelinePoint point;
  point.start = start;
  point.end = start + length;
  point.onBatteryFraction = onBatteryFraction;
  return point;
}

struct SessionCase {
  const char* name;
  std::vector<TimelinePoint> points;
  std::optional<Date> now;
  std::optional<BatterySession> session;
};

TEST(BatterySessionTest, LatestFindsTheNewestRunOnBattery) {
  const std::vector<SessionCase> cases{
      {"no points", {}, R, std::nullopt},
      {"exactly half is not on battery", {point(R, 0.5), point(R + 60s, 0.2)}, R + 120s, std::nullopt},
      {"a single point", {point(R, 0.51)}, R + 60s, BatterySession{R, R + 60s, true}},
      {"the newest run, not an older one",
       {point(R, 1), point(R + 60s, 0), point(R + 120s, 1), point(R + 180s, 1)},
       R + 240s,
       BatterySession{R + 120s, R + 240s, true}},
      {"a gap of 7,200 s joins the run",
       {point(R, 1), point(R + 7260s, 1)},
       R + 7320s,
       BatterySession{R, R + 7320s, true}},
      {"a gap of 7,201 s splits it",
       {point(R, 1), point(R + 7261s, 1)},
       R + 7321s,
       BatterySession{R + 7261s, R + 7321s, true}},
      {"followed by a point on power it is never ongoing",
       {point(R, 1), point(R + 60s, 0)},
       R + 120s,
       BatterySession{R, R + 60s, false}},
      {"ending exactly 600 s before now is ongoing", {point(R, 1)}, R + 660s, BatterySession{R, R + 60s, true}},
      {"601 s before now is not", {point(R, 1)}, R + 661s, BatterySession{R, R + 60s, false}},
      {"without a current time the newest point decides",
       {point(R, 1)},
       std::nullopt,
       BatterySession{R, R + 60s, true}},
      {"without a current time, ended on power",
       {point(R, 1), point(R + 60s, 0.5)},
       std::nullopt,
       BatterySession{R, R + 60s, false}},
  };
  for (const SessionCase& c : cases) {
    EXPECT_EQ(BatterySession::latest(c.points, c.now), c.session) << c.name;
  }
}

}  // namespace battery_session_test
