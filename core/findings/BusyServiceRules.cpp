/*
 * Finds background services using a lot of CPU on battery and turns each episode into a finding.
 * candidates picks groups that reach half the core threshold in at least one on-battery sample,
 * then collects their CPU per sample. busyServiceOnBattery runs EpisodeFinder over each series
 * with a per-sample test, a window test against recorded time and the minimum duration. finding
 * computes sums over the episode and builds the texts, evidence, costs and queries, taking its
 * advice from serviceText.
 */
#include "core/findings/BusyServiceRules.h"

#include <algorithm>
#include <array>
#include <map>
#include <string_view>
#include <utility>

#include "core/findings/CollectorGroup.h"
#include "core/findings/EpisodeFinder.h"
#include "core/findings/FindingID.h"
#include "core/findings/RuleFunctions.h"
#include "core/reader/Format.h"
#include "base/SystemWords.h"

namespace BusyServiceRules {

namespace {

// One row of the advice table: the exact process-group names it covers and the text shown for any
// of them.
struct KnownServices {
  std::vector<std::string_view> names;
  std::string_view text;
};

const std::array<KnownServices, 5>& knownServices() {
  // Built once on first use and shared afterwards. A name listed in more than one entry gets the
  // first entry's text, because serviceText stops at the first match.
  static const std::array<KnownServices, 5> services{{
      {{"tracker-miner-fs-3", "tracker-extract-3", "tracker-miner-fs", "tracker-extract", "localsearch-3",
        "localsearch-extractor-3", "baloo_file", "baloo_file_extractor"},
       "The desktop's file indexer is indexing; a folder that changes all the time (build output, node_modules, "
       "caches) keeps it busy. Keep such folders out of the index: " SYSTEM_WORD_INDEXER_EXCLUSION "."},
      {{"packagekitd", "fwupd", "snapd", "flatpak-system-helper", "apt", "apt-get", "dpkg", "dnf", "zypper"},
       SYSTEM_WORD_THE_SYSTEM_START
       " is downloading or installing updates (software, firmware, snaps or Flatpak apps); let it finish on power, "
       "or install pending updates."},
      {{"deja-dup", "duplicity", "restic", "borg", "timeshift", "rsync"},
       "A backup (Deja Dup, Timeshift, restic) is running; large changing files (VM images, caches) make each "
       "backup long. Leave them out of the backup, or let it run on power."},
      {{"nextcloud", "owncloud", "dropbox", "onedrive", "insync", "rclone"},
       "A sync client (Nextcloud, Dropbox, OneDrive) is syncing; a large or constantly changing synced folder keeps "
       "it busy."},
      {{"systemd-journald", "rsyslogd", "dbus-daemon", "dbus-broker"},
       "Another program keeps it busy: it writes log lines or sends messages very fast. `journalctl -f` shows "
       "who logs, `busctl monitor` who sends; that program's settings usually quiet it."},
  }};
  return services;
}

// Groups that the service manager started: the system's, and the user's
// without a desktop id.
bool isServiceGroup(const ProcessGroup& group, const FindingsConfiguration& configuration) {
  // A system group counts whatever its bundle id; a user group counts only without one. Groups
  // named like the collector are excluded, so its own work is never reported.
  const bool service = group.owner == GroupOwner::system || (group.owner == GroupOwner::user && !group.bundleID);
  return service && !CollectorGroup::hasCollectorName(group, configuration);
}

// CPU seconds per second of the interval, the interval counting at least 1 s.
double coresOf(const FindingsData::Row& row, const FindingsData::Sample& sample) {
  // Clamping the interval to 1 s keeps short or zero intervals from dividing by zero or inflating
  // the rate: 0.3 CPU seconds over 0.2 s count as 0.3 cores.
  return row.usage.cpuSeconds / std::max(sample.intervalSeconds, 1.0);
}

// Candidates by ascending app index, each with its CPU seconds per sample.
std::map<size_t, std::vector<double>> candidates(const RuleContext& context) {
  const FindingsData& data = context.data;
  const FindingsConfiguration& configuration = context.configuration;
  std::map<size_t, std::vector<double>> series;
  for (size_t k = 0; k < data.samples.size(); ++k) {
    const FindingsData::Sample& sample = data.samples[k];
    // Only samples whose battery state compares equal to true count here; any other state is
    // skipped like mains power.
    if (sample.onBattery != true) {
      continue;
    }
    for (size_t r = data.rowStart[k]; r < data.rowStart[k + 1]; ++r) {
      const FindingsData::Row& row = data.rows[r];
      // The cheap contains check comes first, so an app already chosen is not tested again. With
      // serviceCores 1.0, one on-battery sample of 30 CPU seconds in 60 s (0.5 cores) makes the
      // app a candidate.
      if (!series.contains(row.app) && coresOf(row, sample) >= 0.5 * configuration.serviceCores &&
          isServiceGroup(data.apps[row.app], configuration)) {
        series.emplace(row.app, std::vector<double>(data.samples.size(), 0.0));
      }
    }
  }
  // When nothing qualifies, the second pass over all rows is skipped.
  if (series.empty()) {
    return series;
  }
  // The second pass covers every sample, on battery or not, and fills each candidate's series with
  // its raw CPU seconds; samples where it has no row stay 0.
  for (size_t k = 0; k < data.samples.size(); ++k) {
    for (size_t r = data.rowStart[k]; r < data.rowStart[k + 1]; ++r) {
      const auto found = series.find(data.rows[r].app);
      if (found != series.end()) {
        found->second[k] = data.rows[r].usage.cpuSeconds;
      }
    }
  }
  return series;
}

Finding finding(const RuleContext& context, size_t app, const Prefix& cpu, EpisodeFinder::Episode episode) {
  const FindingsConfiguration& configuration = context.configuration;
  const ProcessGroup& group = context.data.apps[app];
  // All figures are taken over the episode's sample range. cores divides CPU seconds by recorded
  // seconds: 900 CPU seconds over 600 recorded seconds give 1.5 cores.
  const FindingPeriod period = context.period(episode.first, episode.last);
  const double recorded = period.recordedSeconds;
  const double cpuSeconds = cpu.sum(episode.first, episode.last);
  const double cores = cpuSeconds / recorded;
  const AppSums sums = context.appSums(episode.first, episode.last);
  const auto sum = sums.find(app);
  // Joules to watt-hours; a group with no sum in the period counts as 0 Wh.
  const double cpuWattHours = (sum == sums.end() ? 0.0 : sum->second.energyJoules) / 3600;
  const double batteryWattHours = context.batteryEnergyJoules(episode.first, episode.last) / 3600;
  const double percentDropped = context.batteryPercentDrop(episode.first, episode.last).value_or(0.0);

  Finding f;
  f.subject = FindingSubject::forGroup(group);
  // Derived from the rule, the subject and the period start, so the same episode gets the same id
  // on every run.
  f.id = FindingID::derive(FindingRule::busyServiceOnBattery, f.subject, period.start);
  f.rule = FindingRule::busyServiceOnBattery;
  f.title = std::string(FindingRules::title(f.rule));
  // Severity depends only on how long the episode lasted, not on how many cores it used.
  f.severity = recorded >= configuration.serviceHighSeconds ? FindingSeverity::high : FindingSeverity::medium;
  f.summary = group.name + ", " + (group.owner == GroupOwner::system ? "a system service" : "a background service") +
              ", used " + Format::value(cores, "cores", "") + " for " + Format::duration(recorded) + " on battery (" +
              Format::duration(cpuSeconds) + " of CPU, " + Format::value(cpuWattHours, "Wh", "") + " of CPU energy).";
  f.period = period;
  f.evidence = {
      FindingValue("averageCores", "average CPU", cores, "cores", configuration.serviceCores, ">="),
      FindingValue("onBatterySeconds", "time on battery", recorded, "s", configuration.serviceMinSeconds, ">="),
      FindingValue("batteryWattHours", "battery energy in the period", batteryWattHours, "Wh"),
  };
  f.cost = {
      FindingValue("cpuSeconds", "CPU time", cpuSeconds, "cpu_s"),
      FindingValue("cpuWattHours", "CPU energy", cpuWattHours, "Wh"),
      FindingValue("batteryPercentDropped", "battery used meanwhile", percentDropped, "percent"),
  };
  f.costWattHours = cpuWattHours;
  f.advice = serviceText(group.name);
  f.confidence = {FindingConfidence::Level::measured, "the kernel's CPU counters for the service's " SYSTEM_WORD_CGROUP};

  // Both queries restrict their table to this group and to the episode's time range.
  const std::string condition = RuleFunctions::subjectCondition(f.subject) + " AND " +
                                RuleFunctions::timeCondition(period.start, period.end);
  f.queries.push_back({"the service minute by minute",
                       "SELECT datetime(ts, 'unixepoch', 'localtime') AS time, cpu_s / interval_s AS cores, "
                       "energy_j / interval_s AS cpu_w, tasks_started FROM app_usage WHERE " +
                           condition + " ORDER BY ts"});
  // The per-process query is added only for user-owned groups.
  if (group.owner == GroupOwner::user) {
    f.queries.push_back({"its processes", "SELECT name, count(DISTINCT pid) AS pids, sum(cpu_s) AS cpu_s FROM usage WHERE " +
                                              condition + " GROUP BY name ORDER BY cpu_s DESC LIMIT 10"});
  }
  return f;
}

}  // namespace

std::vector<Finding> busyServiceOnBattery(const RuleContext& context) {
  const FindingsData& data = context.data;
  const FindingsConfiguration& configuration = context.configuration;
  std::vector<Finding> findings;
  // The map iterates by ascending app index, which sets the order of findings across apps.
  for (const auto& [app, series] : candidates(context)) {
    const Prefix cpu(series);
    EpisodeFinder::Conditions conditions;
    conditions.inRun = [&data](size_t k) { return data.samples[k].onBattery == true; };
    // Compares the window's total CPU with its total recorded time, so a brief dip below
    // serviceCores can be carried by busier samples around it.
    conditions.window = [&context, &cpu, &configuration](size_t first, size_t last) {
      return cpu.sum(first, last) / context.recordedPrefix.sum(first, last) >= configuration.serviceCores;
    };
    conditions.sample = [&data, &series, &configuration](size_t k) {
      const double interval = data.samples[k].intervalSeconds;
      // Same scaling as coresOf: intervals of 1 s or less use the raw CPU seconds.
      const double cores = interval > 1 ? series[k] / interval : series[k];
      return cores >= configuration.serviceCores;
    };
    conditions.minSeconds = configuration.serviceMinSeconds;
    // Each episode returned becomes one finding, in the order EpisodeFinder returns them.
    for (const EpisodeFinder::Episode& episode : EpisodeFinder::find(context, conditions)) {
      findings.push_back(finding(context, app, cpu, episode));
    }
  }
  return findings;
}

std::string serviceText(const std::string& name) {
  // Names are compared exactly; a name absent from every entry falls back to the general text.
  for (const KnownServices& services : knownServices()) {
    if (std::find(services.names.begin(), services.names.end(), name) != services.names.end()) {
      return std::string(services.text);
    }
  }
  return generalServiceText(name);
}

std::string generalServiceText(const std::string& name) {
  // Apart from the name at its start, the text is fixed, built from the system word macros.
  return name + " runs outside any app (" SYSTEM_WORD_SERVICE_MANAGER
                " started it). If it belongs to a tool you installed (a " SYSTEM_WORD_USER_SERVICE
                ", a snap, an updater), check its unit and logs; if it is part of " SYSTEM_WORD_THE_SYSTEM
                ", it usually finishes a "
                "one-off task, and running it on power lets it do so without the battery.";
}

}  // namespace BusyServiceRules
