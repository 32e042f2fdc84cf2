#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ui/foundations/environment/AppEnvironment.h"
#include "ui/foundations/content/NowChartMetric.h"
#include "ui/foundations/content/PowerSample.h"
#include "ui/foundations/text/ClosedDateRange.h"
#include "ui/features/timeline/StatTileContent.h"
#include "ui/features/timeline/TimelineCapsule.h"
#include "ui/features/timeline/TimelineEvent.h"
#include "ui/features/timeline/TimelineMomentContent.h"
#include "ui/features/timeline/TimelineScope.h"
#include "ui/features/timeline/TimelineWindowControls.h"

// What the Timeline screen draws, as ready-to-show values.
struct TimelineScreenContent {
  // One time label under the chart; identified by its date.
  struct AxisLabel {
    Date date;
    std::string text;
    // The label stands for the present moment ("Now").
    bool isNow = false;

    Date id() const { return date; }

    friend bool operator==(const AxisLabel&, const AxisLabel&) = default;
  };

  // The window's own data is still being read: only the controls and the
  // placeholder (the reading line) hold anything.
  bool reading = false;
  // The loaded day, "Fri, Nov 13".
  std::string dayTitle;
  // Power, Battery, Background and Sleep, always in this order.
  std::vector<StatTileContent> tiles;
  std::string chartTitle;
  std::optional<std::string> chartSubtitle;
  // What the chart draws: power, or the CPU (cores) where power is not measured.
  NowChartMetric metric = NowChartMetric::power;
  // One sample per point with a figure of the metric, at the point's plot date.
  std::vector<PowerSample> series;
  // The stretches without a figure of the metric, in order: the chart's line
  // stops across them.
  std::vector<ClosedDateRange> gaps;
  // The chart's ends: the loaded period.
  Date start;
  Date end;
  // Top of the axis, in the metric's unit.
  double maximum = 0;
  // The shaded fast-drain band.
  std::optional<Date> bandStart = std::nullopt;
  std::optional<Date> bandEnd = std::nullopt;
  std::optional<std::string> bandLabel;
  // The background line, in watts, and its label.
  std::optional<double> referenceWatts;
  std::optional<std::string> referenceLabel;
  std::vector<AxisLabel> axisLabels;
  std::vector<TimelineCapsule> capsules;
  // The scope choices to offer; empty for the hour spans.
  std::vector<TimelineScope> scopes;
  // The scope the data was loaded for.
  TimelineScope scope = TimelineScope::wholeDay;
  // The label of the sinceUnplugged choice.
  std::string sessionScopeTitle;
  std::vector<TimelineEvent> events;
  // Set only when the period holds no sample at all.
  std::optional<std::string> placeholder;
  // One sentence on the chart's range of power.
  std::string chartSummary;
  // Shown for an empty event list.
  std::string emptyEvents;
  TimelineWindowControls controls;
  // The hover text of a sample, keyed by the sample's date.
  std::map<Date, std::string> pointDetails;
  // The selected moment's card.
  std::optional<TimelineMomentContent> moment = std::nullopt;

  // The label of a scope choice in the picker; no scope reads "Since unplugged".
  std::string title(std::optional<TimelineScope> scope) const;

  friend bool operator==(const TimelineScreenContent&, const TimelineScreenContent&) = default;
};
