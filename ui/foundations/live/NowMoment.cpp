/*
 * Builds the Now window's moment from live history points or from a stored usage report. live
 * averages the per-app watts, CPU and system watts of the points in one time bucket; stored
 * divides a report's energy and CPU time by its recorded seconds. group turns report rows into
 * process groups, so stored apps key like live ones.
 */
#include "ui/foundations/live/NowMoment.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "ui/foundations/live/GroupWattSums.h"

namespace {

constexpr std::string_view simulatorSuffix = " (sim)";

}  // namespace

std::optional<NowMoment> NowMoment::live(Date date, std::span<const LiveHistoryPoint> points, double bucketSeconds) {
  const double bucket = bucketSeconds > 0.001 ? bucketSeconds : 0.001;
  // Buckets are multiples of the bucket length in Unix seconds: with 20 s buckets and a date at
  // 1013 s, points from 1000 to 1013 s match and one at 999 s does not.
  const double wanted = std::floor(unixSeconds(date) / bucket);
  std::vector<const LiveHistoryPoint*> matched;
  for (const LiveHistoryPoint& point : points) {
    if (point.date <= date && std::floor(unixSeconds(point.date) / bucket) == wanted) {
      matched.push_back(&point);
    }
  }
  if (matched.empty()) {
    return std::nullopt;
  }
  GroupWattSums sums;
  GroupWattSums cpu;
  double systemWatts = 0;
  int64_t withSystemWatts = 0;
  for (const LiveHistoryPoint* point : matched) {
    sums.add(point->wattsByApp);
    cpu.add(point->cpuByApp);
    if (point->systemWatts) {
      systemWatts += *point->systemWatts;
      ++withSystemWatts;
    }
  }
  NowMoment moment;
  moment.date = date;
  // start is the first matched point in the span's order.
  moment.start = matched.front()->date;
  moment.end = date;
  moment.source = Source::live;
  // Dividing by every matched point makes an absent app count 0: 3 W in one of three points
  // averages 1 W.
  moment.wattsByApp = sums.averages(static_cast<double>(matched.size()));
  moment.cpuByApp = cpu.averages(static_cast<double>(matched.size()));
  // System watts are averaged only over the points that had a figure.
  if (withSystemWatts > 0) {
    moment.macWatts = systemWatts / static_cast<double>(withSystemWatts);
  }
  return moment;
}

NowMoment NowMoment::stored(Date date, Date end, const UsageReport& report, std::optional<double> macWatts) {
  NowMoment moment;
  moment.date = date;
  moment.start = date;
  moment.end = end;
  moment.source = Source::stored;
  moment.energyMeasured = report.energyMeasured();
  const double recorded = report.recordedSeconds;
  // Zero, negative or NaN recorded time gives no apps and uses only the hint, not the report's
  // averages.
  if (!(recorded > 0)) {
    moment.macWatts = macWatts;
    return moment;
  }
  for (const GroupTotal& row : report.groups) {
    if (!row.ungrouped && row.cpuSeconds > 0) {
      // For example, 30 CPU seconds over 60 recorded seconds gives 50 percent.
      moment.cpuByApp[group(row)] += row.cpuSeconds / recorded * 100;
    }
    if (row.ungrouped || !(row.energyJoules > 0)) {
      continue;
    }
    moment.wattsByApp[group(row)] += row.energyJoules / recorded;
    // Only user-owned rows get a process count, and that count decides whose processes are listed
    // below.
    if (row.owner == GroupOwner::user) {
      moment.processCounts[row.name] = row.processCount;
    }
  }
  for (const ProcessTotal& process : report.processes) {
    if (!(process.energyJoules > 0) || !process.groupName || !moment.processCounts.contains(*process.groupName)) {
      continue;
    }
    moment.processes[*process.groupName].push_back(ProcessWatts{process.name, process.energyJoules / recorded});
  }
  for (auto& [name, list] : moment.processes) {
    std::stable_sort(list.begin(), list.end(), [](const ProcessWatts& a, const ProcessWatts& b) {
      return a.watts != b.watts ? a.watts > b.watts : a.name < b.name;
    });
  }
  moment.macWatts = macWatts ? macWatts : report.averageSystemWatts ? report.averageSystemWatts
                                                                    : report.averageDischargeWattsOnBattery;
  return moment;
}

ProcessGroup NowMoment::group(const GroupTotal& row) {
  if (row.owner == GroupOwner::user && !row.bundleID && row.name.ends_with(simulatorSuffix)) {
    // Strips the six-character suffix, so "Phone (sim)" names the device "Phone".
    std::string deviceName = row.name.substr(0, row.name.size() - simulatorSuffix.size());
    // The device keeps its UDID upper-cased.
    SimulatorDevice device(row.name, std::move(deviceName), std::nullopt, std::nullopt);
    return ProcessGroup(row.name, std::nullopt, GroupOwner::user, std::move(device));
  }
  return ProcessGroup(row.name, row.bundleID, row.owner, std::nullopt);
}
