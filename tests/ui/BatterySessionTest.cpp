#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "ui/BatterySession.h"

namespace {

constexpr double R = 1794571200;

TimelinePoint point(double start, double onBatteryFraction, double length = 60) {
  TimelinePoint point;
  point.start = start;
  point.end = start + length;
  point.onBatteryFraction = onBatteryFraction;
  return point;
}

struct SessionCase {
  const char* name;
  std::vector<TimelinePoint> points;
  std::optional<double> now;
  std::optional<BatterySession> session;
};

TEST(BatterySessionTest, LatestFindsTheNewestRunOnBattery) {
  const std::vector<SessionCase> cases{
      {"no points", {}, R, std::nullopt},
      {"exactly half is not on battery", {point(R, 0.5), point(R + 60, 0.2)}, R + 120, std::nullopt},
      {"a single point", {point(R, 0.51)}, R + 60, BatterySession{R, R + 60, true}},
      {"the newest run, not an older one",
       {point(R, 1), point(R + 60, 0), point(R + 120, 1), point(R + 180, 1)},
       R + 240,
       BatterySession{R + 120, R + 240, true}},
      {"a gap of 7,200 s joins the run",
       {point(R, 1), point(R + 60 + 7200, 1)},
       R + 7320,
       BatterySession{R, R + 7320, true}},
      {"a gap of 7,201 s splits it",
       {point(R, 1), point(R + 60 + 7201, 1)},
       R + 7321,
       BatterySession{R + 7261, R + 7321, true}},
      {"followed by a point on power it is never ongoing",
       {point(R, 1), point(R + 60, 0)},
       R + 120,
       BatterySession{R, R + 60, false}},
      {"ending exactly 600 s before now is ongoing", {point(R, 1)}, R + 660, BatterySession{R, R + 60, true}},
      {"601 s before now is not", {point(R, 1)}, R + 661, BatterySession{R, R + 60, false}},
      {"without a current time the newest point decides", {point(R, 1)}, std::nullopt, BatterySession{R, R + 60, true}},
      {"without a current time, ended on power",
       {point(R, 1), point(R + 60, 0.5)},
       std::nullopt,
       BatterySession{R, R + 60, false}},
  };
  for (const SessionCase& c : cases) {
    EXPECT_EQ(BatterySession::latest(c.points, c.now), c.session) << c.name;
  }
}

}  // namespace
