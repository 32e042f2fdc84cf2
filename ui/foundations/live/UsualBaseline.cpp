/*
 * Builds and applies the per-hour usage baseline: hourStart and windows pick the same local clock
 * hour in past weeks, usage reports for those windows feed make, and comparison sets an app's
 * current watts against the result. windowLabel names that hour for display. Times are whole unix
 * seconds on the given calendar's local clock.
 */
#include "ui/foundations/live/UsualBaseline.h"

#include <algorithm>
#include <array>

#include "base/Numeric.h"

namespace {

constexpr int64_t secondsPerHour = 3600;

constexpr std::array<std::string_view, 7> weekdayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                       "Thursday", "Friday", "Saturday"};

// Two digits of an hour, written digit by digit so no locale can change them.
std::string twoDigits(int32_t value) {
  // Clamping keeps the result at two ASCII digits even for a value outside 0 to 99.
  const int32_t clamped = std::clamp(value, 0, 99);
  return {static_cast<char>('0' + clamped / 10), static_cast<char>('0' + clamped % 10)};
}

}  // namespace

int64_t UsualBaseline::hourStart(Date now, const TimeZone& calendar) {
  const int64_t whole = wholeUnixSeconds(now);
  const LocalDateTime local = calendar.localDateTime(whole);
  // Subtracting the local minutes and seconds leaves the hour's start: at 14:37:05 local this
  // removes 2225 s.
  return Numeric::saturatingSubtract(whole, int64_t{local.minute} * 60 + local.second);
}

std::vector<UsualWindow> UsualBaseline::windows(Date now, const TimeZone& calendar, int weeks) {
  const int64_t start = hourStart(now, calendar);
  std::vector<UsualWindow> result;
  // A weeks value of zero or below still yields one week back.
  for (int64_t week = 1; week <= std::max(weeks, 1); ++week) {
    const int64_t since = calendar.addingLocalDays(start, -7 * week);
    // Every later week lies further back, so the first window before 1970
    // ends the list, however many weeks were asked for.
    if (since < 0) {
      break;
    }
    const int64_t until = Numeric::saturatingAdd(since, secondsPerHour);
    // saturatingAdd leaves until equal to since only when since is already at the int64 maximum;
    // such an empty window is dropped.
    if (since < until) {
      result.push_back(UsualWindow{since, until});
    }
  }
  return result;
}

std::string UsualBaseline::windowLabel(Date now, const TimeZone& calendar, std::string_view /*locale*/) {
  const LocalDateTime local = calendar.localDateTime(wholeUnixSeconds(now));
  const auto weekday = static_cast<size_t>(local.weekday);
  // A weekday outside 0 to 6 falls back to a generic name instead of indexing past the table.
  const std::string name = weekday < weekdayNames.size() ? std::string(weekdayNames[weekday]) : "this weekday";
  return name + "s at " + twoDigits(local.hour) + ":00";
}

std::optional<UsualBaseline> UsualBaseline::make(const std::vector<UsageReport>& reports, std::string label) {
  int64_t usable = 0;
  double total = 0;
  std::unordered_map<ProcessGroup, double> energy;
  for (const UsageReport& report : reports) {
    const bool enoughTime = report.recordedSeconds >= minimumRecordedSeconds;
    // Doubling the totals count avoids a division: 5 of 10 samples with totals pass, 4 of 10 fail.
    const bool enoughTotals = Numeric::saturatingMultiply(int64_t{2}, report.samplesWithGroupTotals) >= report.sampleCount;
    if (!enoughTime || !enoughTotals) {
      continue;
    }
    ++usable;
    total += report.recordedSeconds;
    for (const GroupTotal& row : report.groups) {
      // Ungrouped rows stay out of the per-app map, though their report's time still counts in the
      // total.
      if (!row.ungrouped) {
        energy[ProcessGroup(row.name, row.bundleID, GroupOwner::user, std::nullopt)] += row.energyJoules;
      }
    }
  }
  if (usable < minimumUsableWindows || !(total > 0)) {
    return std::nullopt;
  }
  UsualBaseline baseline;
  baseline.label = std::move(label);
  baseline.usableWindows = usable;
  baseline.recordedSeconds = total;
  for (auto& [group, joules] : energy) {
    // Energy over seconds gives mean watts: 3600 J over usable windows totalling 7200 s is 0.5 W.
    baseline.wattsByApp.emplace(group, joules / total);
  }
  return baseline;
}

UsualComparison UsualBaseline::comparison(const ProcessGroup& group, const std::optional<UsualBaseline>& baseline,
                                          double watts) {
  using Kind = UsualComparison::Kind;
  if (!baseline) {
    return UsualComparison::of(Kind::unknown);
  }
  const auto found = baseline->wattsByApp.find(group);
  if (found != baseline->wattsByApp.end() && found->second >= minimumUsualWatts) {
    const double usual = found->second;
    // Example: usual 0.8 W and 2.0 W now give ratio 2.5 and an excess of 1.2 W, so higher; 1.5 W
    // now gives ratio 1.875, so usual.
    const double ratio = watts / usual;
    if (ratio >= higherFactor && watts - usual >= minimumWatts) {
      return UsualComparison::higher(ratio);
    }
    return UsualComparison::of(ratio <= 0.5 ? Kind::lower : Kind::usual);
  }
  // An app missing from the map or usually under 0.2 W counts as usually idle, so 1 W or more now
  // makes it unusually active.
  return UsualComparison::of(watts >= minimumWatts ? Kind::unusuallyActive : Kind::usual);
}
