/*
 * Finds stretches of battery discharge and reports them under two rules: fast drain, where average
 * discharge passes a limit, and high drain while no user app was busy. Both rules build running
 * sums of per-sample discharge energy and hand EpisodeFinder a run test, a window test and a
 * per-sample trim test. Each found episode is measured into a shared Episode record that the
 * finding builders read. The high-drain rule also precomputes per sample the busiest user app's
 * power and cores and all groups' CPU, so windows and summaries average them by dividing running
 * sums by recorded time.
 */
#include "core/findings/DrainRules.h"

#include <algorithm>
#include <string>
#include <utility>

#include "core/findings/BusyServiceRules.h"
#include "core/findings/EpisodeFinder.h"
#include "core/findings/FindingID.h"
#include "core/findings/RuleFunctions.h"
#include "core/reader/Format.h"
#include "base/SystemWords.h"

namespace DrainRules {

namespace {

using Sample = FindingsData::Sample;

// Runs are stretches on battery with a discharge reading.
bool drains(const Sample& sample) { return sample.onBattery == true && sample.dischargeWatts.has_value(); }

// A missing reading counts as 0 W here, both in the energy sums and in the per-sample trim tests.
double dischargeOf(const Sample& sample) { return sample.dischargeWatts.value_or(0.0); }

// Discharge energy per sample (a missing reading counts as 0 W).
Prefix dischargeEnergy(const FindingsData& data) {
  // Each sample's discharge energy is its interval times its watts, e.g. 60 s at 12 W is 720 J;
  // the Prefix built from them gives a span's energy through sum(first, last).
  std::vector<double> joules;
  joules.reserve(data.samples.size());
  for (const Sample& sample : data.samples) {
    joules.push_back(sample.intervalSeconds * dischargeOf(sample));
  }
  return Prefix(joules);
}

// "%.0f%%", as percent figures are written.
std::string percentText(double percent) { return Format::value(percent, "percent", ""); }

std::string wattHoursText(double wattHours) { return Format::value(wattHours, "Wh", ""); }

// Sums the CPU energy of every app in the sums, in joules; compared against the battery's energy
// to judge how much of the drain apps explain.
double totalEnergy(const AppSums& sums) {
  double joules = 0;
  for (const auto& entry : sums) {
    joules += entry.second.energyJoules;
  }
  return joules;
}

// What the two drain findings share: the episode's period, system subject,
// id, cost and the apps' sums.
struct Episode {
  size_t first = 0;
  size_t last = 0;
  FindingPeriod period;
  // Recorded seconds of the period; the divisor for every per-second average of the episode.
  double recorded = 0;
  double averageWatts = 0;
  double batteryJoules = 0;
  double percentDropped = 0;
  // Every app's sums over first…last, from which the related apps and services are chosen.
  AppSums sums;
};

// The period is taken first because averageWatts divides the span's discharge energy by its
// recorded seconds: 43200 J over 3600 s is 12 W.
Episode measure(const RuleContext& context, const Prefix& discharge, EpisodeFinder::Episode found) {
  Episode episode;
  episode.first = found.first;
  episode.last = found.last;
  episode.period = context.period(found.first, found.last);
  episode.recorded = episode.period.recordedSeconds;
  episode.averageWatts = discharge.sum(found.first, found.last) / episode.recorded;
  episode.batteryJoules = context.batteryEnergyJoules(found.first, found.last);
  episode.percentDropped = context.batteryPercentDrop(found.first, found.last).value_or(0.0);
  episode.sums = context.appSums(found.first, found.last);
  return episode;
}

// Fills what both drain rules share; cost and costWattHours turn joules into watt-hours by
// dividing by 3600, so 36000 J is 10 Wh. The id derives from the rule, the system subject and the
// episode's start, so it moves when trimming moves the start.
Finding systemFinding(FindingRule rule, const Episode& episode) {
  Finding f;
  f.subject = FindingSubject::system();
  f.id = FindingID::derive(rule, f.subject, episode.period.start);
  f.rule = rule;
  f.title = std::string(FindingRules::title(rule));
  f.period = episode.period;
  f.cost = {
      FindingValue("batteryPercentDropped", "battery used", episode.percentDropped, "percent"),
      FindingValue("batteryWattHours", "battery energy", episode.batteryJoules / 3600, "Wh"),
  };
  f.costWattHours = episode.batteryJoules / 3600;
  return f;
}

// Advice is built from sentences that each end in a space so the next can follow; this drops the
// one left after the last sentence.
void stripTrailingBlanks(std::string& text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
    text.pop_back();
  }
}

Finding fastDrainFinding(const RuleContext& context, const Episode& episode) {
  const FindingsConfiguration& configuration = context.configuration;
  Finding f = systemFinding(FindingRule::fastDrain, episode);
  // High when either the average discharge or the share of charge dropped reaches its high
  // threshold; otherwise medium, since the episode already passed fastDrainWatts.
  f.severity = episode.averageWatts >= configuration.fastDrainHighWatts ||
                       episode.percentDropped >= configuration.fastDrainHighBatteryPercent
                   ? FindingSeverity::high
                   : FindingSeverity::medium;

  const double appJoules = totalEnergy(episode.sums);
  // At most three apps by CPU energy in joules; the summary names only the first, converting its
  // joules to watt-hours.
  f.relatedApps = context.relatedAppsByEnergy(episode.sums, 3, "cpu-energy", "J");
  f.summary = "Battery drained at " + Format::watts(episode.averageWatts) + " for " +
              Format::duration(episode.recorded) + ": " + percentText(episode.percentDropped) + " of charge, " +
              wattHoursText(episode.batteryJoules / 3600) + ".";
  if (!f.relatedApps.empty()) {
    const FindingApp& top = f.relatedApps.front();
    f.summary += " Top app by CPU energy: " + top.name + " (" + wattHoursText(top.value / 3600) + ").";
  }

  f.advice =
      "Find what kept the " SYSTEM_WORD_COMPUTER " this busy on battery and stop or defer it until it is on power. ";
  // The share sentence is added only when the top app has a share; the share is a fraction, shown
  // times 100 as a percent.
  if (!f.relatedApps.empty() && f.relatedApps.front().share) {
    const FindingApp& top = f.relatedApps.front();
    f.advice += top.name + " used " + percentText(*top.share * 100) + " of the apps' CPU energy here; " +
                "check what it was running (builds, indexing, a runaway tab or loop). ";
  }
  // Apps explain too little when their CPU energy is under 0.3 of the battery's: with 36000 J
  // drained, 9000 J of app energy is below 10800 J and adds the display and GPU hint.
  if (appJoules < 0.3 * episode.batteryJoules) {
    f.advice +=
        "Apps' CPU energy explains less than a third of the drain, so look also at display brightness, the GPU "
        "and processes Quillmere cannot read.";
  }
  stripTrailingBlanks(f.advice);

  // Values with a limit carry the configured threshold and the comparison the episode passed, so
  // the evidence shows why it qualified.
  f.evidence = {
      FindingValue("averageDischargeWatts", "average discharge", episode.averageWatts, "W",
                   configuration.fastDrainWatts, ">"),
      FindingValue("onBatterySeconds", "time on battery", episode.recorded, "s", configuration.fastDrainMinSeconds,
                   ">="),
      FindingValue("averageCpuPercent", "average CPU", context.averageCpuPercent(episode.first, episode.last).first,
                   "percent"),
      FindingValue("appCpuEnergyJoules", "CPU energy of all apps", appJoules, "J"),
  };
  f.confidence = {FindingConfidence::Level::measured,
                  "discharge is the battery's own power reading; app shares are CPU energy only"};
  // Both queries cover the episode's period, the first minute by minute and the second by app
  // group.
  const std::string period = RuleFunctions::timeCondition(episode.period.start, episode.period.end);
  f.queries = {
      {"the episode minute by minute",
       "SELECT datetime(ts, 'unixepoch', 'localtime') AS time, discharge_w, battery_pct, cpu_pct FROM sample WHERE " +
           period + " ORDER BY ts"},
      {"apps by CPU energy in the episode",
       "SELECT group_name, sum(energy_j) / 3600 AS cpu_wh, sum(cpu_s) AS cpu_s, sum(gpu_s) AS gpu_s FROM app_usage "
       "WHERE " +
           period + " GROUP BY group_name, group_bundle_id ORDER BY cpu_wh DESC LIMIT 10"},
  };
  return f;
}

// The per-sample series of the high-drain rule, as running sums.
struct BackgroundSeries {
  // Per sample: the busiest user app's CPU power and cores, times the interval.
  std::vector<double> power;
  std::vector<double> cores;
  // Their running sums.
  Prefix busiestPower;
  Prefix busiestCores;
  // CPU seconds in any group: the quiet system groups and every row.
  Prefix groupCpu;
};

// Walks each sample's rows, rowStart[k] up to rowStart[k+1], keeping the largest CPU power and
// cores of any user-owned app, and the CPU of every row plus the quiet system groups. Rates divide
// by the interval floored at 1 s and are multiplied back by the real interval, so a span's sum
// over its recorded seconds is a time-weighted average: a 60 s sample whose busiest app used 120 J
// and 30 CPU s stores 120 and 30, that is 2 W and 0.5 cores.
BackgroundSeries backgroundSeries(const FindingsData& data) {
  std::vector<double> power(data.samples.size(), 0.0);
  std::vector<double> cores(data.samples.size(), 0.0);
  std::vector<double> groups(data.samples.size(), 0.0);
  for (size_t k = 0; k < data.samples.size(); ++k) {
    const Sample& sample = data.samples[k];
    const double seconds = std::max(sample.intervalSeconds, 1.0);
    double mostWatts = 0;
    double mostCores = 0;
    double cpu = sample.quietSystemCpuSeconds;
    for (size_t r = data.rowStart[k]; r < data.rowStart[k + 1]; ++r) {
      const FindingsData::Row& row = data.rows[r];
      cpu += row.usage.cpuSeconds;
      // Only user-owned apps decide whether an app was busy; services still count in the group CPU
      // above.
      if (data.apps[row.app].owner == GroupOwner::user) {
        mostWatts = std::max(mostWatts, row.usage.energyJoules / seconds);
        mostCores = std::max(mostCores, row.usage.cpuSeconds / seconds);
      }
    }
    power[k] = mostWatts * sample.intervalSeconds;
    cores[k] = mostCores * sample.intervalSeconds;
    groups[k] = cpu;
  }
  return {power, cores, Prefix(power), Prefix(cores), Prefix(groups)};
}

// The services of an episode: apps not of the user, by cores, at most 3,
// each with at least 0.05 cores; with the app index of the first.
std::pair<std::vector<FindingApp>, std::optional<size_t>> serviceList(const RuleContext& context,
                                                                      const Episode& episode) {
  // Keeps every app not owned by the user, so system services and other users' processes alike.
  AppSums services;
  for (const auto& [app, sum] : episode.sums) {
    if (context.data.apps[app].owner != GroupOwner::user) {
      services.emplace(app, sum);
    }
  }
  std::vector<FindingApp> list = context.relatedAppsByCores(services, episode.recorded, 3, "cpu-energy", "cores");
  // The negated test also drops entries whose value is NaN.
  std::erase_if(list, [](const FindingApp& app) { return !(app.value >= 0.05); });
  if (list.empty()) {
    return {list, std::nullopt};
  }
  // Equal figures and names are listed by ascending index, so the first app
  // that matches the entry is the one listed.
  for (const auto& [app, sum] : services) {
    // Recovers the first entry's app index by matching name, bundle id and cores, computed as
    // cpuSeconds over recorded seconds; when none matches there is no index and the caller uses
    // the general service wording.
    const ProcessGroup& group = context.data.apps[app];
    if (group.name == list.front().name && group.bundleID == list.front().bundleID &&
        sum.cpuSeconds / episode.recorded == list.front().value) {
      return {list, app};
    }
  }
  return {list, std::nullopt};
}

constexpr const char* displayAdvice = "Also check the display (brightness, external monitors, animations the window server redraws).";

Finding highBackgroundFinding(const RuleContext& context, const BackgroundSeries& series, const Episode& episode) {
  const FindingsConfiguration& configuration = context.configuration;
  const FindingsData& data = context.data;
  Finding f = systemFinding(FindingRule::highBackground, episode);
  const double recorded = episode.recorded;
  // Low for episodes shorter than backgroundMediumSeconds, medium from there; this rule has no
  // high severity.
  f.severity = recorded >= configuration.backgroundMediumSeconds ? FindingSeverity::medium : FindingSeverity::low;

  // Busiest-app averages over the episode, e.g. 1800 J of busiest-app energy across 1800 recorded
  // seconds is 1 W.
  const double busiestWatts = series.busiestPower.sum(episode.first, episode.last) / recorded;
  const double busiestCores = series.busiestCores.sum(episode.first, episode.last) / recorded;
  // Average CPU percent over 100 gives cores, so 150 percent is 1.5 cores; subtracting the groups'
  // CPU per second, e.g. 1800 s over 1800 s, leaves 0.5 cores unattributed, floored at zero.
  const double systemCores = context.averageCpuPercent(episode.first, episode.last).first / 100;
  const double unattributedCores =
      std::max(0.0, systemCores - series.groupCpu.sum(episode.first, episode.last) / recorded);
  // True when any sample of the episode read system groups; this decides the summary wording and
  // whether services or user apps become the related apps.
  bool systemGroupsSeen = false;
  for (size_t k = episode.first; k <= episode.last; ++k) {
    systemGroupsSeen = systemGroupsSeen || data.samples[k].hasSystemGroups;
  }
  const auto [services, firstService] = serviceList(context, episode);

  f.summary = "Battery drained at " + Format::watts(episode.averageWatts) + " for " + Format::duration(recorded) +
              " while none of your apps was busy (busiest app " + Format::watts(busiestWatts) + " on average); ";
  // Services are named only when system groups were read and at least one service reached 0.05
  // cores.
  if (systemGroupsSeen && !services.empty()) {
    f.summary += "busiest system services: ";
    for (size_t i = 0; i < services.size(); ++i) {
      f.summary += (i == 0 ? "" : ", ") + services[i].name + " " + Format::value(services[i].value, "cores", "");
    }
    f.summary += ".";
    const FindingApp& first = services.front();
    // Only a service of the system is called a part of macOS; another
    // user's process gets the general wording of a launchd-started service.
    if (firstService && data.apps[*firstService].owner == GroupOwner::system) {
      f.advice = first.name + " is a part of " SYSTEM_WORD_THE_SYSTEM "; " + BusyServiceRules::serviceText(first.name) +
                 " " + displayAdvice;
    } else {
      f.advice = BusyServiceRules::generalServiceText(first.name) + " " + displayAdvice;
    }
  } else {
    // Without services to name, the summary says either that none was busy or, when groups were
    // never read, how much CPU no readable app accounts for.
    if (systemGroupsSeen) {
      f.summary += "no system service was busy either, so the drain went to the display, GPU or radios.";
    } else {
      f.summary += Format::value(unattributedCores, "cores", "") + " of CPU were not attributed to any readable app.";
    }
    f.advice =
        "The drain did not come from an app Quillmere can read: suspect the display (brightness, external "
        "monitors, animations the window server redraws), the GPU, radios, or root daemons. Check "
        "`" SYSTEM_WORD_PROCESS_VIEWER
        "` "
        "for all users' processes and `" SYSTEM_WORD_SLEEP_BLOCKERS_COMMAND "` for what kept the " SYSTEM_WORD_COMPUTER
        " awake.";
  }

  // The busiest-app values carry "<" because the window required them below notableAppWatts and
  // notableAppCores.
  f.evidence = {
      FindingValue("averageDischargeWatts", "average discharge", episode.averageWatts, "W",
                   configuration.backgroundWatts, ">"),
      FindingValue("onBatterySeconds", "time on battery", recorded, "s", configuration.backgroundMinSeconds, ">="),
      FindingValue("busiestAppWatts", "busiest app per minute, CPU power", busiestWatts, "W",
                   configuration.notableAppWatts, "<"),
      FindingValue("busiestAppCores", "busiest app per minute, CPU", busiestCores, "cores",
                   configuration.notableAppCores, "<"),
      FindingValue("systemCores", "whole-system CPU", systemCores, "cores"),
      FindingValue("unattributedCores", systemGroupsSeen ? "CPU not in any group" : "CPU not in any readable app",
                   unattributedCores, "cores"),
  };
  // One extra evidence line per listed service, in list order.
  for (const FindingApp& service : services) {
    f.evidence.emplace_back("systemServiceCores", service.name, service.value, "cores");
  }
  // With system groups read, the listed services are the related apps and the cause is measured;
  // otherwise the top three apps by energy stand in and the cause is only estimated.
  if (systemGroupsSeen) {
    f.relatedApps = services;
    f.confidence = {FindingConfidence::Level::measured,
                    "discharge is measured; system services' CPU comes from their " SYSTEM_WORD_CGROUP "s' counters"};
  } else {
    f.relatedApps = context.relatedAppsByEnergy(episode.sums, 3, "cpu-energy", "J");
    f.confidence = {FindingConfidence::Level::estimated,
                    "discharge is measured, but the cause is inferred: other users' processes were not read"};
  }
  // Bounds samples by the period with the start excluded and the end included.
  f.queries = {{"discharge against the CPU readable apps account for",
                "SELECT datetime(s.ts, 'unixepoch', 'localtime') AS time, s.discharge_w, s.cpu_pct, (SELECT "
                "sum(a.cpu_s) FROM app_usage AS a WHERE a.ts = s.ts) * 100 / s.interval_s AS apps_cpu_pct, (SELECT "
                "max(a.energy_j) FROM app_usage AS a WHERE a.ts = s.ts) / s.interval_s AS busiest_app_w FROM sample "
                "AS s WHERE s.ts > " +
                    std::to_string(episode.period.start) + " AND s.ts <= " + std::to_string(episode.period.end) +
                    " ORDER BY s.ts"}};
  return f;
}

}  // namespace

// A run is consecutive samples on battery with a discharge reading; a window qualifies when its
// discharge energy over recorded seconds passes fastDrainWatts, and ends are trimmed to samples
// whose own reading passes it.
std::vector<Finding> fastDrain(const RuleContext& context) {
  const FindingsData& data = context.data;
  const FindingsConfiguration& configuration = context.configuration;
  const Prefix discharge = dischargeEnergy(data);
  EpisodeFinder::Conditions conditions;
  conditions.inRun = [&data](size_t k) { return drains(data.samples[k]); };
  conditions.window = [&](size_t first, size_t last) {
    return discharge.sum(first, last) / context.recordedPrefix.sum(first, last) > configuration.fastDrainWatts;
  };
  conditions.sample = [&](size_t k) { return dischargeOf(data.samples[k]) > configuration.fastDrainWatts; };
  conditions.minSeconds = configuration.fastDrainMinSeconds;

  std::vector<Finding> findings;
  for (const EpisodeFinder::Episode& found : EpisodeFinder::find(context, conditions)) {
    findings.push_back(fastDrainFinding(context, measure(context, discharge, found)));
  }
  return findings;
}

// The window needs high average discharge with the busiest user app below both the power and the
// cores limits; the sample test checks the same three for one sample, dividing by the interval
// floored at 1 s as backgroundSeries did.
std::vector<Finding> highBackground(const RuleContext& context) {
  const FindingsData& data = context.data;
  const FindingsConfiguration& configuration = context.configuration;
  const Prefix discharge = dischargeEnergy(data);
  const BackgroundSeries series = backgroundSeries(data);
  EpisodeFinder::Conditions conditions;
  conditions.inRun = [&data](size_t k) { return drains(data.samples[k]); };
  conditions.window = [&](size_t first, size_t last) {
    const double recorded = context.recordedPrefix.sum(first, last);
    return discharge.sum(first, last) / recorded > configuration.backgroundWatts &&
           series.busiestPower.sum(first, last) / recorded < configuration.notableAppWatts &&
           series.busiestCores.sum(first, last) / recorded < configuration.notableAppCores;
  };
  conditions.sample = [&](size_t k) {
    const double seconds = std::max(data.samples[k].intervalSeconds, 1.0);
    return dischargeOf(data.samples[k]) > configuration.backgroundWatts &&
           series.power[k] / seconds < configuration.notableAppWatts &&
           series.cores[k] / seconds < configuration.notableAppCores;
  };
  conditions.minSeconds = configuration.backgroundMinSeconds;

  std::vector<Finding> findings;
  for (const EpisodeFinder::Episode& found : EpisodeFinder::find(context, conditions)) {
    findings.push_back(highBackgroundFinding(context, series, measure(context, discharge, found)));
  }
  return findings;
}

}  // namespace DrainRules
