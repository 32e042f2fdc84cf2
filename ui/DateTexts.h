#pragma once

#include <string>

#include "core/common/TimeZone.h"

// Dates in the app are seconds since 1970 as doubles; these texts read the
// local clock of the zone at the whole second at or before the date. Names of
// days and months are fixed English abbreviations, never the process locale,
// so every screen reads the same whatever the user's language settings.

// "09:05": two-digit hour and minute on the zone's clock; midnight is "00:00".
std::string clockTimeText(double date, const TimeZone& zone);

namespace DateTexts {

// "Fri, Nov 13": abbreviated weekday, abbreviated month and the day without a
// leading zero.
std::string weekdayMonthDay(double date, const TimeZone& zone);

// "Nov 13".
std::string monthDay(double date, const TimeZone& zone);

// The zone's calendar fields of the date, at the whole second at or before it.
LocalDateTime localFields(double date, const TimeZone& zone);

}  // namespace DateTexts
