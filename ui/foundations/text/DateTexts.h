#pragma once

#include <string>

#include "base/TimeZone.h"
#include "ui/foundations/environment/AppEnvironment.h"

// These texts read the zone's local clock at the whole second at or before the
// date. Names of days and months are fixed English abbreviations, never the
// process locale, so every screen reads the same whatever the user's language
// settings.

// "09:05": two-digit hour and minute on the zone's clock; midnight is "00:00".
std::string clockTimeText(Date date, const TimeZone& zone);

namespace DateTexts {

// "Fri, Nov 13": abbreviated weekday, abbreviated month and the day without a
// leading zero.
std::string weekdayMonthDay(Date date, const TimeZone& zone);

// "Nov 13".
std::string monthDay(Date date, const TimeZone& zone);

}  // namespace DateTexts
