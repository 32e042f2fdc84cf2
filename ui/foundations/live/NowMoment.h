#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/reader/GroupTotal.h"
#include "core/reader/UsageReport.h"
#include "core/sampling/ProcessGroup.h"
#include "ui/foundations/environment/AppEnvironment.h"
#include "ui/foundations/live/LiveHistoryPoint.h"

// One process of an app in a moment, with its average watts.
struct ProcessWatts {
  std::string name;
  double watts = 0;

  friend bool operator==(const ProcessWatts&, const ProcessWatts&) = default;
};

// What was using power at a moment or over a stretch picked in the Now
// window's chart: each app's average watts over the window the choice covers,
// the Mac's own power and, for recorded data, the user's apps' processes.
struct NowMoment {
  // Where the figures come from: the app's live readings or the database.
  enum class Source { live, stored };

  // The picked date; for a stretch its start.
  Date date;
  // The window the figures cover.
  Date start;
  Date end;
  Source source = Source::live;
  std::unordered_map<ProcessGroup, double> wattsByApp;
  // Each app's CPU over the window, in percent of one core: what a moment
  // whose energy was not measured lists.
  std::unordered_map<ProcessGroup, double> cpuByApp;
  std::optional<double> macWatts;
  // By the app's name as the report gives it (only the user's apps, only for
  // stored moments): its processes, most watts first, then by name.
  std::map<std::string, std::vector<ProcessWatts>> processes;
  std::map<std::string, int64_t> processCounts;
  // The store's error text when the read failed.
  std::optional<std::string> message;
  bool isRange = false;
  // False for a stored moment whose apps' energy was not measured (see
  // UsageReport::energyMeasured); live moments go by the live frame.
  bool energyMeasured = true;

  // The moment of the live bucket of `bucketSeconds` (at least 0.001 s) that
  // holds `date`, from its points dated at or before it: each app's watts
  // averaged over those points (an absent app counts 0), the mean of their
  // system watts, from the first of them to the date, and the same of the
  // apps' CPU. None when no point matches.
  static std::optional<NowMoment> live(Date date, std::span<const LiveHistoryPoint> points, double bucketSeconds);

  // The moment of a usage report from `date` to `end`: energy (and CPU time)
  // over recorded time per app group and, under the user's app names, per
  // process. The
  // Mac's power is the hint, else the report's average system watts, else its
  // average discharge on battery. A report without recorded time gives no apps.
  static NowMoment stored(Date date, Date end, const UsageReport& report, std::optional<double> macWatts);

  // The app group of a report row. A user's row without bundle id whose name
  // ends in " (sim)" is a simulator app: its device is named without the
  // suffix and its UDID is the whole name upper-cased.
  static ProcessGroup group(const GroupTotal& row);

  friend bool operator==(const NowMoment&, const NowMoment&) = default;
};
