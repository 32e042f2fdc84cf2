/*
 * Names the Consumers periods for the picker and for the summary sentence, and turns a period into
 * a (since, until] range of unix seconds. The since-unplugged period is taken from the latest
 * battery run in BatteryStatus. Today, 24 hours and 7 days defer to ReportPeriods, while 14 days
 * is computed here from the current second.
 */
#include "ui/features/consumers/ConsumerPeriod.h"

#include <algorithm>
#include <cstdint>

#include "base/EnumText.h"

namespace ConsumerPeriods {

std::string_view title(ConsumerPeriod period, bool isOnBattery) {
  switch (period) {
    case ConsumerPeriod::sinceUnplugged:
      // The wording depends on whether the machine is on battery now, matching which run range()
      // picks.
      return isOnBattery ? "Since unplugged" : "Last time on battery";
    case ConsumerPeriod::today:
      return "Today";
    case ConsumerPeriod::last24Hours:
      return "24 hours";
    case ConsumerPeriod::last7Days:
      return "7 days";
    case ConsumerPeriod::last14Days:
      return "14 days";
  }
  return "Today";
}

std::string_view phrase(ConsumerPeriod period, bool isOnBattery) {
  switch (period) {
    case ConsumerPeriod::sinceUnplugged:
      return isOnBattery ? "since unplugged" : "the last time on battery";
    case ConsumerPeriod::today:
      return "today";
    case ConsumerPeriod::last24Hours:
      return "in the last 24 hours";
    case ConsumerPeriod::last7Days:
      return "in the last 7 days";
    case ConsumerPeriod::last14Days:
      return "in the last 14 days";
  }
  return "today";
}

PeriodRange range(ConsumerPeriod period, Date now, const TimeZone& calendar, const BatteryStatus& battery) {
  const int64_t seconds = wholeUnixSeconds(now);
  switch (period) {
    case ConsumerPeriod::sinceUnplugged:
      // Both run ends are needed; without either one, the period falls back to today's range.
      if (battery.latestRunStart && battery.latestRunEnd) {
        const int64_t start = *battery.latestRunStart;
        // A run still going on ends now rather than at its recorded end. For example, start 1000
        // and end 1500 give (999, 1500]. An end before the start clamps until to the start, giving
        // (999, 1000].
        const int64_t end = battery.isOnBattery ? seconds : *battery.latestRunEnd;
        // The run's first sample counts: reads take (since, until].
        return PeriodRange{std::max<int64_t>(0, start - 1), std::max(start, end)};
      }
      return ReportPeriods::range(ReportPeriod::today, now, calendar);
    case ConsumerPeriod::today:
      return ReportPeriods::range(ReportPeriod::today, now, calendar);
    case ConsumerPeriod::last24Hours:
      return ReportPeriods::range(ReportPeriod::last24Hours, now, calendar);
    case ConsumerPeriod::last7Days:
      return ReportPeriods::range(ReportPeriod::last7Days, now, calendar);
    case ConsumerPeriod::last14Days:
      // 1,209,600 is 14 × 86,400 seconds. For example, now = 2,000,000 gives (790,400, 2,000,000].
      // The clamps keep since at 0 or more and until at 1 or more.
      return PeriodRange{std::max<int64_t>(0, seconds - 1'209'600), std::max<int64_t>(seconds, 1)};
  }
  // Reached only for a value outside the enum.
  return ReportPeriods::range(ReportPeriod::today, now, calendar);
}

}  // namespace ConsumerPeriods

namespace {

constexpr EnumText::Table<ConsumerPeriod, 5> texts{{
    {ConsumerPeriod::sinceUnplugged, "sinceUnplugged"},
    {ConsumerPeriod::today, "today"},
    {ConsumerPeriod::last24Hours, "last24Hours"},
    {ConsumerPeriod::last7Days, "last7Days"},
    {ConsumerPeriod::last14Days, "last14Days"},
}};

}  // namespace

std::string_view toString(ConsumerPeriod period) {
  // today's text is returned for a value missing from the table.
  return EnumText::text(texts, period, ConsumerPeriod::today);
}

std::optional<ConsumerPeriod> parseConsumerPeriod(std::string_view text) {
  return EnumText::value(texts, text);
}
