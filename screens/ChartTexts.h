#pragma once

#include <string>

#include "base/TimeZone.h"

// The texts the screens hand the design system's power charts.
namespace ChartTexts {

// The short month and day of a local date in the reader's locale, for the
// charts' callouts over more than a day.
std::string monthDay(const LocalDateTime& local);

}  // namespace ChartTexts
