#include "ui/features/timeline/TimelineAxisLabels.h"

#include <cmath>

#include "ui/foundations/text/DateTexts.h"

namespace TimelinePresentation {

namespace {

using AxisLabel = TimelineScreenContent::AxisLabel;

// The ticks (unix seconds) from `first` on in steps of `step`, strictly before
// the end, that lie more than `margin` inside both ends.
std::vector<double> innerTicks(double first, double step, double start, double end, double margin) {
  std::vector<double> ticks;
  for (double tick = first; tick < end; tick += step) {
    if (tick - start > margin && end - tick > margin) {
      ticks.push_back(tick);
    }
  }
  return ticks;
}

std::vector<AxisLabel> labels(Date start, Date end, const std::vector<double>& ticks, bool endsNow,
                              const TimeZone& timeZone) {
  std::vector<AxisLabel> result;
  result.reserve(ticks.size() + 2);
  result.push_back(AxisLabel{start, clockTimeText(start, timeZone), false});
  for (double tick : ticks) {
    const Date date = dateFromUnixSeconds(tick);
    result.push_back(AxisLabel{date, clockTimeText(date, timeZone), false});
  }
  result.push_back(endsNow ? AxisLabel{end, "Now", true} : AxisLabel{end, clockTimeText(end, timeZone), false});
  return result;
}

// A length that is not a positive finite number has no labels (an endless one
// would never finish its ticks).
bool hasLength(double length) { return length > 0 && std::isfinite(length); }

double spanStep(TimelineSpan span) {
  switch (span) {
    case TimelineSpan::hour:
      return 900;
    case TimelineSpan::sixHours:
      return 3600;
    case TimelineSpan::twelveHours:
      return 7200;
    case TimelineSpan::day:
      return 10800;
  }
  return 10800;
}

}  // namespace

std::vector<AxisLabel> dayAxisLabels(Date start, Date end, bool endsNow, const TimeZone& timeZone) {
  const double first = unixSeconds(start);
  const double last = unixSeconds(end);
  const double length = last - first;
  if (!hasLength(length)) {
    return {};
  }
  const double step = length > 43200 ? 10800 : length > 14400 ? 3600 : 1800;
  std::vector<double> ticks = innerTicks(std::ceil(first / step) * step, step, first, last, 0.12 * length);
  if (ticks.size() >= 3) {
    const size_t count = ticks.size();
    ticks = {ticks[count / 3], ticks[2 * count / 3]};
  }
  return labels(start, end, ticks, endsNow, timeZone);
}

std::vector<AxisLabel> spanAxisLabels(Date start, Date end, TimelineSpan span, bool endsNow, const TimeZone& timeZone) {
  const double first = unixSeconds(start);
  const double last = unixSeconds(end);
  const double length = last - first;
  if (!hasLength(length)) {
    return {};
  }
  const double step = spanStep(span);
  // Local ticks: the zone's offset at the start moves the multiples onto the
  // local clock.
  const double offset = timeZone.offset(wholeUnixSeconds(start));
  const double firstTick = step * std::ceil((first + offset) / step) - offset;
  return labels(start, end, innerTicks(firstTick, step, first, last, 0.1 * length), endsNow, timeZone);
}

}  // namespace TimelinePresentation
