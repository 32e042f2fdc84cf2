#pragma once

#include <functional>
#include <string>

#include "base/TimeZone.h"
#include "ui/foundations/content/NowChartMetric.h"

// The texts the screens hand the design system's power charts.
namespace ChartTexts {

// The short month and day of a local date in the reader's locale, for the
// charts' callouts over more than a day.
std::string monthDay(const LocalDateTime& local);

// The callouts' value text of a metric other than power ("1.3 cores", "42%");
// none for power, whose callouts read watts.
std::function<std::string(double)> valueText(NowChartMetric metric);

}  // namespace ChartTexts
