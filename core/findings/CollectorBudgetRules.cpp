#include "core/findings/CollectorBudgetRules.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/SystemWords.h"
#include "core/findings/CollectorGroup.h"
#include "core/findings/Decimals.h"
#include "core/findings/FindingID.h"
#include "core/findings/RuleFunctions.h"
#include "core/reader/Format.h"

namespace CollectorBudgetRules {

namespace {

// The collector's possible groups that the data holds, as app indices, in
// CollectorGroup::candidates() order.
std::vector<size_t> collectorApps(const RuleContext& context) {
  std::vector<size_t> apps;
  for (const ProcessGroup& group : CollectorGroup::candidates(context.configuration)) {
    if (const auto found = context.data.appIndex.find(group); found != context.data.appIndex.end()) {
      apps.push_back(found->second);
    }
  }
  return apps;
}

Finding finding(const RuleContext& context, int64_t dayStart, size_t app, const AppSum& sum, size_t first,
                size_t last, double recorded, double rate) {
  const FindingsConfiguration& configuration = context.configuration;
  const double cpu = sum.cpuSeconds;
  const double wattHours = sum.energyJoules / 3600;

  Finding f;
  f.subject = FindingSubject::forGroup(context.data.apps[app]);
  f.rule = FindingRule::collectorOverBudget;
  // Anchored on the day, so the id stays while the day is still recorded.
  f.id = FindingID::derive(f.rule, f.subject, dayStart);
  f.title = std::string(FindingRules::title(f.rule));
  f.severity = rate > 5 * configuration.collectorBudgetCpuSecondsPerHour ? FindingSeverity::medium
                                                                        : FindingSeverity::low;
  f.summary = "The Quillmere collector used " + Decimals::oneDecimal(rate) +
              " CPU seconds per awake hour (usually about 0.65 to 0.95), " + Format::duration(cpu) +
              " of CPU in the day.";
  f.period = context.dayPeriod(first, last);
  f.evidence = {
      FindingValue("cpuSecondsPerHour", "CPU per awake hour", rate, "cpu_s",
                   configuration.collectorBudgetCpuSecondsPerHour, ">"),
      FindingValue("awakeSeconds", "awake time recorded", recorded, "s", configuration.collectorMinAwakeSeconds,
                   ">="),
  };
  f.cost = {
      FindingValue("cpuSeconds", "CPU time", cpu, "cpu_s"),
      FindingValue("cpuWattHours", "CPU energy", wattHours, "Wh"),
  };
  f.costWattHours = wattHours;
  f.advice =
      "Read the collector's log (~/.local/state/Quillmere/quillmered.log) for retries or errors, and check the "
      "database size with `quillmere status`; report it to the Quillmere developers with both.";
  f.confidence = {FindingConfidence::Level::measured, "the kernel's CPU counters for the collector's own " SYSTEM_WORD_CGROUP};
  f.queries = {
      {"the collector's CPU per hour",
       "SELECT datetime(ts - ts % 3600, 'unixepoch', 'localtime') AS hour, sum(cpu_s) AS cpu_s, sum(interval_s) AS "
       "awake_s FROM app_usage WHERE " +
           RuleFunctions::subjectCondition(f.subject) + " AND " +
           RuleFunctions::timeCondition(f.period.start, f.period.end) + " GROUP BY ts / 3600 ORDER BY hour"},
  };
  return f;
}

}  // namespace

std::vector<Finding> collectorOverBudget(const RuleContext& context) {
  const FindingsConfiguration& configuration = context.configuration;
  std::vector<Finding> findings;
  const std::vector<size_t> apps = collectorApps(context);
  if (apps.empty()) {
    return findings;
  }
  for (const auto& [dayStart, range] : context.days()) {
    const auto [first, last] = range;
    const double recorded = context.recordedPrefix.sum(first, last);
    // A day without recorded time has no rate (whatever the minimum says).
    if (recorded < configuration.collectorMinAwakeSeconds || !(recorded > 0)) {
      continue;
    }
    // The day's collector is the first of its groups with usage that day: its
    // tree's name is never another process's, while a service of the same
    // description may be another collector's when this one ran as a tree.
    const AppSums sums = context.appSums(first, last);
    const auto app = std::find_if(apps.begin(), apps.end(), [&](size_t index) { return sums.contains(index); });
    if (app == apps.end()) {
      continue;
    }
    const AppSum& sum = sums.at(*app);
    const double rate = sum.cpuSeconds / (recorded / 3600);
    if (rate > configuration.collectorBudgetCpuSecondsPerHour) {
      findings.push_back(finding(context, dayStart, *app, sum, first, last, recorded, rate));
    }
  }
  return findings;
}

}  // namespace CollectorBudgetRules
