#pragma once

#include <optional>
#include <vector>

#include "core/reader/UsageReport.h"
#include "ui/foundations/environment/AppEnvironment.h"
#include "ui/foundations/content/BatterySession.h"
#include "ui/features/popover/PopoverTab.h"
#include "ui/foundations/content/TimelineContent.h"

// What one of the popover's history tabs (Battery or Today) last read.
struct PopoverHistoryData {
  PopoverTab tab = PopoverTab::battery;
  // The period shown.
  Date since;
  Date until;
  // The period's timeline, oldest first.
  std::vector<TimelinePoint> points;
  std::optional<UsageReport> report;
  // The stretch on battery; Battery tab only.
  std::optional<BatterySession> session;

  friend bool operator==(const PopoverHistoryData&, const PopoverHistoryData&) = default;
};
