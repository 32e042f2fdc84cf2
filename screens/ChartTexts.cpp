/*
 * Turns local dates and metric values into chart callout texts using the default QLocale; for
 * power, valueText returns an empty std::function.
 */
#include "screens/ChartTexts.h"

#include <QLocale>

#include "ui/foundations/text/LocaleMonthDay.h"

namespace ChartTexts {

std::string monthDay(const LocalDateTime& local) { return localeMonthDay(local, QLocale()); }

std::function<std::string(double)> valueText(NowChartMetric metric) {
  if (metric == NowChartMetric::power) {
    return {};
  }
  return [metric](double value) { return NowChartMetrics::format(metric, value); };
}

}  // namespace ChartTexts
