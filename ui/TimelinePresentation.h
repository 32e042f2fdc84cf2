#pragma once

#include <optional>
#include <string>

#include "core/common/TimeZone.h"
#include "ui/AppEnvironment.h"
#include "ui/DayTimelineData.h"
#include "ui/TimelineContent.h"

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

}  // namespace TimelinePresentation
