#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/TimeZone.h"
#include "core/reader/UsageReport.h"
#include "core/sampling/ProcessGroup.h"
#include "ui/foundations/environment/AppEnvironment.h"

// One past clock hour whose recorded usage counts toward the baseline, in
// unix seconds, with 0 <= since < until (what a usage report needs).
struct UsualWindow {
  int64_t since = 0;
  int64_t until = 0;

  friend bool operator==(const UsualWindow&, const UsualWindow&) = default;
};

// How an app's current watts compare with its usual watts.
struct UsualComparison {
  enum class Kind {
    // Clearly above the usual level, by `factor` (current ÷ usual).
    higher,
    // There is no baseline.
    unknown,
    // About as usual, or too little to judge.
    usual,
    // Busy now, but usually idle at this hour.
    unusuallyActive,
    // At most half the usual level.
    lower,
  };

  Kind kind = Kind::unknown;
  // Only `higher` has a factor; the others keep 0.
  double factor = 0;

  static UsualComparison higher(double factor) { return {Kind::higher, factor}; }
  static UsualComparison of(Kind kind) { return {kind, 0}; }

  // Two comparisons of one kind are equal; two `higher` ones only with equal factors.
  friend bool operator==(const UsualComparison& a, const UsualComparison& b) {
    return a.kind == b.kind && (a.kind != Kind::higher || a.factor == b.factor);
  }
};

// How much power each app usually draws at this clock hour of this weekday:
// the average over the same hour in past weeks. Held as an optional value;
// none means there is not enough history.
struct UsualBaseline {
  // A window counts only with at least this much recorded time (s).
  static constexpr double minimumRecordedSeconds = 1200;
  // Fewer usable windows give no baseline.
  static constexpr int64_t minimumUsableWindows = 2;
  // A usual value below this counts as usually idle (W).
  static constexpr double minimumUsualWatts = 0.2;
  // The least excess over usual for `higher`, and the least current value
  // for `unusuallyActive` (W).
  static constexpr double minimumWatts = 1.0;
  // The least current ÷ usual ratio for `higher`.
  static constexpr double higherFactor = 2.0;

  // When the baseline applies, such as "Tuesdays at 14:00".
  std::string label;
  int64_t usableWindows = 0;
  double recordedSeconds = 0;
  // Keys are made from report rows: their name and bundle id, owner user and
  // no device, whatever the row's own owner.
  std::unordered_map<ProcessGroup, double> wattsByApp;

  friend bool operator==(const UsualBaseline&, const UsualBaseline&) = default;

  // The start (unix seconds) of the clock hour of the calendar's local
  // clock that holds `now`.
  static int64_t hourStart(Date now, const TimeZone& calendar);

  // The clock hour that holds `now`, moved back one week, two weeks, … up to
  // max(1, weeks) weeks on the calendar's local clock (the same wall-clock
  // hour across clock changes), newest first. A window that would start
  // before 1970 is left out.
  static std::vector<UsualWindow> windows(Date now, const TimeZone& calendar, int weeks);

  // "<Weekday>s at <HH>:00" for the local weekday and hour of `now`. The
  // weekday names are English for every locale; the app passes "en_US_POSIX".
  static std::string windowLabel(Date now, const TimeZone& calendar, std::string_view locale);

  // The baseline of the windows' usage reports (in any order), or none with
  // fewer than two usable windows or no recorded time. A window is usable with
  // at least 1,200 recorded seconds of which at least half the samples carry
  // per-app totals; each app's watts are its energy in the usable windows over
  // their total recorded time.
  static std::optional<UsualBaseline> make(const std::vector<UsageReport>& reports, std::string label);

  // The app's current watts against its usual watts.
  static UsualComparison comparison(const ProcessGroup& group, const std::optional<UsualBaseline>& baseline,
                                    double watts);
};
