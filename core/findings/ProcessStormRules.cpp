/*
 * Flags, for each recorded day, user-owned app groups that started many tasks and spent much of
 * their CPU in processes that exited too quickly to be listed. processStorm walks context.days(),
 * sums each app over the day with appSums, and keeps apps that pass all of isCandidate's
 * thresholds. It then narrows the period to the first and last rows that started tasks and builds
 * the finding. The finding carries evidence, a cost taken as the unlisted share of the app's
 * energy, advice for a simulator or the host, and SQL that reproduces the figures. Nothing is kept
 * between calls.
 */
#include "core/findings/ProcessStormRules.h"

#include <algorithm>
#include <optional>
#include <string>

#include "base/SystemWords.h"
#include "core/findings/DayRows.h"
#include "core/findings/FindingID.h"
#include "core/findings/RuleFunctions.h"
#include "core/reader/Format.h"

namespace ProcessStormRules {

namespace {

// A row without a tasksStarted figure counts as zero. It neither raises the peak nor marks where
// the day's tasks began.
double tasksOf(const FindingsData::Row& row) { return row.usage.tasksStarted.value_or(0.0); }

bool isCandidate(const ProcessGroup& group, const AppSum& sum, const FindingsConfiguration& configuration) {
  // Written as a negated comparison so that a zero or NaN CPU total is rejected. That keeps the
  // share division below defined. Only groups owned by the user qualify.
  if (!(sum.cpuWithTotals > 0) || group.owner != GroupOwner::user) {
    return false;
  }
  // For example, 300 unlisted seconds out of 400 seconds of CPU gives a share of 0.75.
  const double share = sum.unlistedCpuSeconds / sum.cpuWithTotals;
  return sum.unlistedCpuSeconds >= configuration.stormUnlistedCpuSeconds &&
         share >= configuration.stormUnlistedShare && sum.tasksStarted >= configuration.stormMinTasks;
}

// The most tasks the app started per minute in one sample with app totals.
double peakTasksPerMinute(const FindingsData& data, size_t first, size_t last, size_t app) {
  // Starts at zero, so a range with no sample that has both app totals and a row for the app
  // reports a peak of zero.
  double peak = 0;
  for (size_t k = first; k <= last; ++k) {
    const FindingsData::Sample& sample = data.samples[k];
    const FindingsData::Row* row = DayRows::rowOf(data, k, app);
    if (sample.hasAppTotals && row != nullptr) {
      // The sample's count is scaled to one minute: 50 tasks in a 30 s interval give 100 per
      // minute. The interval is clamped to at least 1 s, so a zero or tiny interval cannot divide
      // by zero or inflate the rate.
      peak = std::max(peak, tasksOf(*row) * 60 / std::max(sample.intervalSeconds, 1.0));
    }
  }
  return peak;
}

std::string advice(const ProcessGroup& group) {
  // The simulator wording is used only when the group has a device with a non-empty UDID. Any
  // other group gets the host advice below.
  if (group.device && !group.device->udid.empty()) {
    const std::string& udid = group.device->udid;
    const std::optional<std::string>& name = group.device->name;
    // With no device name, the first eight characters of the UDID stand in. A shorter UDID is used
    // whole.
    const std::string device = name && !name->empty() ? *name : udid.substr(0, 8);
    return "Something in the simulator " + device +
           " starts processes in a loop: usually "
           "a daemon of its runtime or an app that crashes and is relaunched (look for crash-loop findings "
           "for it), or a test run. If you are not using it, shut it down: `xcrun simctl shutdown " +
           udid + "`.";
  }
  return "Something in " + group.name +
         " starts processes in a loop: a build or test watcher, a shell "
         "prompt or script calling git or other tools on every refresh, an agent re-running commands, or a "
         "crash-restart cycle. Each fork and exec counts as a task, so a command is about two. Find the "
         "parent loop in its terminals or helpers and slow it down or stop it.";
}

// Builds the finding for one app on one day. first and last are the sample indices of the narrowed
// period, and isCandidate has already ensured the CPU total is above zero.
Finding finding(const RuleContext& context, int64_t dayStart, size_t app, const AppSum& sum, size_t first,
                size_t last) {
  const FindingsConfiguration& configuration = context.configuration;
  const ProcessGroup& group = context.data.apps[app];
  const double tasks = sum.tasksStarted;
  const double unlisted = sum.unlistedCpuSeconds;
  const double cpu = sum.cpuWithTotals;
  const double share = unlisted / cpu;
  // Energy is split in proportion to the unlisted share and turned from joules into watt hours.
  // For example, 7200 J at a share of 0.5 gives 1 Wh.
  const double unlistedWattHours = sum.energyWithTotals * share / 3600;
  const FindingPeriod period = context.dayPeriod(first, last);

  Finding f;
  f.subject = FindingSubject::forGroup(group);
  f.rule = FindingRule::processStorm;
  // Anchored on the day, so the id stays while the day is still recorded.
  f.id = FindingID::derive(f.rule, f.subject, dayStart);
  f.title = std::string(FindingRules::title(f.rule));
  // Only the unlisted CPU seconds decide severity. Reaching stormHighUnlistedCpuSeconds makes it
  // high, anything less is medium.
  f.severity =
      unlisted >= configuration.stormHighUnlistedCpuSeconds ? FindingSeverity::high : FindingSeverity::medium;
  f.summary = group.name + " started " + RuleFunctions::count(tasks) + " tasks in a day; " +
              Format::duration(unlisted) + " of CPU (" + Format::percent(share * 100) +
              " of its CPU) ran in processes too short-lived to be listed.";
  f.period = period;
  // The first three values carry their thresholds and the comparison isCandidate applied, so the
  // reader can see how close each one came.
  f.evidence = {
      FindingValue("tasksStarted", "tasks started", tasks, "count", configuration.stormMinTasks, ">="),
      FindingValue("unlistedCpuSeconds", "CPU in unlisted processes", unlisted, "cpu_s",
                   configuration.stormUnlistedCpuSeconds, ">="),
      FindingValue("unlistedShare", "unlisted share of the app's CPU", share, "ratio", configuration.stormUnlistedShare,
                   ">="),
      FindingValue("peakTasksPerMinute", "most tasks started in one minute",
                   peakTasksPerMinute(context.data, first, last, app), "count"),
      FindingValue("cpuSeconds", "the app's CPU that day", cpu, "cpu_s"),
  };
  f.cost = {
      FindingValue("unlistedCpuSeconds", "CPU time", unlisted, "cpu_s"),
      FindingValue("unlistedCpuWattHours", "CPU energy (share of the app's)", unlistedWattHours, "Wh"),
  };
  f.costWattHours = unlistedWattHours;
  f.advice = advice(group);
  f.confidence = {FindingConfidence::Level::measured,
                  "the kernel's " SYSTEM_WORD_CGROUP " counters include processes that exited between samples"};

  // The queries use the narrowed period rather than the whole day, so they cover the same rows the
  // finding reports.
  const std::string time = RuleFunctions::timeCondition(period.start, period.end);
  // The first query repeats the day hour by hour. The second lists names with many distinct pids,
  // which is how a repeatedly restarted process shows up.
  f.queries = {
      {"tasks and unlisted CPU per hour",
       "SELECT datetime(ts - ts % 3600, 'unixepoch', 'localtime') AS hour, sum(tasks_started) AS tasks, "
       "sum(cpu_s - listed_cpu_s) / 60 AS unlisted_cpu_min, sum(cpu_s) / 60 AS cpu_min FROM app_usage WHERE " +
           RuleFunctions::subjectCondition(f.subject) + " AND " + time + " GROUP BY ts / 3600 ORDER BY hour"},
      {"process names caught with many pids (started again and again)",
       "SELECT name, count(DISTINCT pid) AS pids, sum(cpu_s) AS cpu_s FROM usage WHERE " +
           RuleFunctions::usageSubjectCondition(f.subject) + " AND " + time +
           " GROUP BY name ORDER BY pids DESC, cpu_s DESC, name LIMIT 15"},
  };
  return f;
}

}  // namespace

std::vector<Finding> processStorm(const RuleContext& context) {
  std::vector<Finding> findings;
  // Each day is judged on its own, so an app can get one finding per recorded day.
  for (const auto& [dayStart, range] : context.days()) {
    const auto [first, last] = range;
    for (const auto& [app, sum] : context.appSums(first, last)) {
      if (!isCandidate(context.data.apps[app], sum, context.configuration)) {
        continue;
      }
      // Finds the first and last rows of the day that started any task. If there are none, the
      // candidate yields no finding.
      const auto started = DayRows::firstAndLast(context.data, first, last, app,
                                                 [](const FindingsData::Row& row) { return tasksOf(row) > 0; });
      if (started) {
        findings.push_back(finding(context, dayStart, app, sum, started->first, started->second));
      }
    }
  }
  return findings;
}

}  // namespace ProcessStormRules
