#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ui/foundations/program/StateMessage.h"
#include "base/TimeZone.h"
#include "core/findings/Finding.h"
#include "ui/foundations/environment/AppEnvironment.h"
#include "ui/foundations/live/LiveFrame.h"
#include "ui/foundations/live/LiveGlance.h"
#include "ui/foundations/live/LiveHistoryPoint.h"
#include "ui/foundations/content/NowChartMetric.h"
#include "ui/foundations/live/NowMoment.h"
#include "ui/foundations/live/NowRange.h"
#include "ui/foundations/content/PowerSample.h"
#include "ui/foundations/text/RateFormat.h"
#include "ui/foundations/content/TimelineContent.h"
#include "ui/foundations/live/UsualBaseline.h"

namespace PopoverNowPresentation {

// Everything the Now builders read: the popover's Now tab and the Now
// window's section. The popover passes the environment's current time as
// `now`, no moment, its own range and the power metric. Built with
// designated initializers; frame, glance, notice, now and moment default to
// absent (every other field has a neutral default too, for tests and
// previews).
struct Inputs {
  // The newest full live reading.
  std::optional<LiveFrame> frame = std::nullopt;
  // The newest quick battery and power reading.
  std::optional<LiveGlance> glance = std::nullopt;
  // The live history, oldest first (up to five minutes).
  std::vector<LiveHistoryPoint> history = {};
  // What is usual for this weekday and hour.
  std::optional<UsualBaseline> baseline = std::nullopt;
  // The findings to list, in the order to show them.
  std::vector<Finding> findings = {};
  // About the database or the collector.
  std::optional<StateMessage> notice = std::nullopt;
  NowRange range = NowRange::oneHour;
  // The stored points of the range, ascending.
  std::vector<TimelinePoint> stored = {};
  std::optional<Date> now = std::nullopt;
  // The moment picked in the Now window's chart.
  std::optional<NowMoment> moment = std::nullopt;
  // The user's time zone and locale identifier (the Now window's).
  TimeZone timeZone = TimeZone::utc();
  std::string locale = {};
  // The battery forecast's estimated draw (W).
  std::optional<double> forecastWatts = std::nullopt;
  NowChartMetric chartMetric = NowChartMetric::power;

  // The moment the content describes: the live date (the frame's, else the
  // last history point's) while it is less than 30 s before `now` or later
  // than it, else `now`; without `now` the live date, or the epoch when there
  // is none.
  Date currentDate() const;
  // The glance while it is less than 30 s before the current date and newer
  // than the frame; else none.
  std::optional<LiveGlance> freshGlance() const;
  // Percent of the battery per hour while the fresh glance (else the frame)
  // shows the Mac on battery with a known capacity; else watts.
  RateFormat rateFormat() const;
  // Whether any power is measured: the Mac's own (a gauge or the battery's
  // draw) or its apps' CPU energy. Before the first frame a glance without
  // the Mac's power counts as not measured; with neither, measured.
  bool powerMeasured() const;
  // The chart's metric to open on: power where it is measured, else CPU.
  NowChartMetric openingMetric() const { return powerMeasured() ? NowChartMetric::power : NowChartMetric::cpu; }

  friend bool operator==(const Inputs&, const Inputs&) = default;
};

// How long a live reading or a glance stays current (s).
inline constexpr double freshSeconds = 30;

// The mean watts of the samples dated less than `within` seconds before
// `before`, in list order; none when none is.
std::optional<double> recentAverageWatts(std::span<const PowerSample> samples, Date before, double within);

}  // namespace PopoverNowPresentation
