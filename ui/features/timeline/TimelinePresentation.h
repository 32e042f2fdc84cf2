#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/TimeZone.h"
#include "ui/foundations/environment/AppEnvironment.h"
#include "ui/features/timeline/DayTimelineData.h"
#include "ui/foundations/live/LiveFrame.h"
#include "ui/foundations/live/PowerPresence.h"
#include "ui/foundations/content/TimelineContent.h"
#include "ui/features/timeline/TimelineScreenContent.h"
#include "ui/features/timeline/TimelineWindow.h"

// Pure rules that turn a loaded Timeline window into what its screen shows.
namespace TimelinePresentation {

// Where a point is drawn: the middle of its bucket, or of the recorded part of
// a bucket that runs past `until`; a point ending before its start is drawn at
// its start.
Date sampleDate(const TimelinePoint& point, Date until);

// The point drawn nearest the date; of two equally near, the earlier one.
std::optional<TimelinePoint> nearestPoint(Date date, const DayTimelineData& data);

// "Tue, Mar 3" in the zone.
std::string dayTitle(Date date, const TimeZone& zone);

// The clock times of a range with the day that `dayWord` names: "Today,
// 09:30–10:30" within one day, "Yesterday, 23:53 – Today, 00:53" across
// midnight. `endDay` is a moment of the day the end belongs to (a range that
// ends at midnight belongs to the day before).
std::string dayClockRange(Date start, Date end, Date endDay, const TimeZone& zone,
                          const std::function<std::string(Date)>& dayWord);

// Everything the Timeline screen draws for a loaded window (by its CPU where
// no point carries power: chart, title, tiles and peak), but its date
// stepper (a fixed default) and its moment card (none), which the caller
// fills in. `endsNow` is the data's own flag, `latest` the newest live
// reading, `sources` whether the machine may have a battery and a power
// meter, `forecastWatts` the battery forecast's draw.
TimelineScreenContent content(const DayTimelineData& data, bool endsNow, const std::optional<LiveFrame>& latest,
                              const PowerSources& sources, Date now, const TimeZone& timeZone,
                              std::optional<double> forecastWatts);

// What the section says while a window's own data is being read.
inline constexpr std::string_view readingLine = "Reading the day\u2026";

// Whether `data` was loaded for `window` as it stands at `now`: the same
// span, ending now exactly when the window is the latest one, and the same
// day (a day window) or the same end (a pinned hour span). Data of another
// window is never drawn under this window's controls.
bool isOfWindow(const DayTimelineData& data, const TimelineWindow& window, Date now, const TimeZone& timeZone);

// What the screen draws while the window's own data is being read: the
// window's controls, and the reading line in place of the figures, the
// chart and the events.
TimelineScreenContent reading(TimelineWindowControls controls);

// The 20th percentile of the plotted watts: none below six values.
std::optional<double> backgroundWatts(const std::vector<double>& watts);

// The chart title of an hour span: "Power in the last 6 hours" while it ends
// now, else "Power today, 08:00–14:00" or "Power on Mon, Mar 2, 14:00–20:00"
// by the day of the last second shown; across midnight both days are named
// ("Power on Thu, Nov 12, 23:30 – today, 00:30").
std::string chartTitle(const DayTimelineData& data, bool endsNow, Date now, const TimeZone& timeZone);

// "The Mac's power from 3.2 W to 18 W".
std::string chartSummary(double minimum, double maximum);
// "The Mac's CPU from 0.2 cores to 7.9 cores", for a window without power.
std::string cpuChartSummary(double minimum, double maximum);

}  // namespace TimelinePresentation
