// The app model's members that join the Timeline and Week models with the
// rest of the app into their screens' content.
// The builders come before any Qt header: Qt defines the macro `slots`,
// a name they use.
#include "ui/features/timeline/TimelineMomentPresentation.h"
#include "ui/features/timeline/TimelineEvents.h"
#include "ui/features/timeline/TimelinePresentation.h"
#include "ui/features/timeline/TimelineWindowControls.h"
#include "ui/features/week/WeekPresentation.h"

#include "ui/model/AppModel.h"

std::optional<TimelineScreenContent> AppModel::timelineContent() const {
  const std::optional<DayTimelineData>& data = dayTimeline_->data();
  if (!data) {
    return std::nullopt;
  }
  const Date now = environment_.now();
  const TimeZone& zone = environment_.timeZone();
  TimelineWindowControls controls = TimelineWindowControls::make(dayTimeline_->window(), now, environment_.calendar);
  // A window stepped to shows its own date at once, and no other window's
  // day under it until its own data is in.
  if (!TimelinePresentation::isOfWindow(*data, dayTimeline_->window(), now, zone)) {
    return TimelinePresentation::reading(std::move(controls));
  }
  TimelineScreenContent content =
      TimelinePresentation::content(*data, data->endsNow, live_->latest(), live_->powerSources(), now, zone,
                                    batteryForecast_->watts());
  content.controls = std::move(controls);
  // Findings marked fixed read as the Findings section shows them.
  TimelinePresentation::markFixed(content.events, *data, findings_->states());
  if (const std::optional<Date> selection = dayTimeline_->selection()) {
    content.moment = TimelineMomentPresentation::content(*selection, *data, dayTimeline_->moment(), zone);
  }
  return content;
}

void AppModel::reloadTimeline(std::function<void()> done) { dayTimeline_->load(status_.get(), std::move(done)); }

std::optional<WeekContent> AppModel::weekContent() const {
  const std::optional<WeekData>& data = week_->data();
  if (!data) {
    return std::nullopt;
  }
  const std::optional<FindingsReport>& report = findings_->report();
  static const std::vector<Finding> none;
  return WeekPresentation::make(*data, report ? report->findings : none, findings_->states(), live_->powerSources());
}
