#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "ui/foundations/program/ReportPeriod.h"
#include "base/TimeZone.h"
#include "core/reader/BatteryStatus.h"
#include "ui/foundations/environment/AppEnvironment.h"

// The time the Consumers section covers. Only `sinceUnplugged` depends on
// the battery: while on battery it is the run still going on, otherwise the
// most recent finished run.
enum class ConsumerPeriod { sinceUnplugged, today, last24Hours, last7Days, last14Days };

namespace ConsumerPeriods {
inline constexpr std::array<ConsumerPeriod, 5> all{ConsumerPeriod::sinceUnplugged, ConsumerPeriod::today,
                                                   ConsumerPeriod::last24Hours, ConsumerPeriod::last7Days,
                                                   ConsumerPeriod::last14Days};

// The picker's name: "Since unplugged" / "Last time on battery", "Today", "24 hours", …
std::string_view title(ConsumerPeriod period, bool isOnBattery);
// The period's part of a sentence: "since unplugged" / "the last time on
// battery", "today", "in the last 24 hours", …
std::string_view phrase(ConsumerPeriod period, bool isOnBattery);

// The period as unix seconds (since, until] ending at `now` (rounded down).
// `sinceUnplugged` without both ends of the latest run is today's range.
PeriodRange range(ConsumerPeriod period, Date now, const TimeZone& calendar, const BatteryStatus& battery);
}  // namespace ConsumerPeriods

// The raw value: "sinceUnplugged", "today", "last24Hours", "last7Days", "last14Days".
std::string_view toString(ConsumerPeriod period);
// The period of exactly that raw text, or none.
std::optional<ConsumerPeriod> parseConsumerPeriod(std::string_view text);
