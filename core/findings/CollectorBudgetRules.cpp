#include "core/findings/CollectorBudgetRules.h"

#include <optional>
#include <string>

#include "base/SystemWords.h"
#include "core/findings/Decimals.h"
#include "core/findings/FindingID.h"
#include "core/findings/RuleFunctions.h"
#include "core/reader/Format.h"

namespace CollectorBudgetRules {

namespace {

// The collector's own group: its name, no bundle id, the user's, no device;
// the first app with that group's key.
std::optional<size_t> collectorApp(const RuleContext& context) {
  const ProcessGroup collector(context.configuration.collectorName, std::nullopt, GroupOwner::user, std::nullopt);
  const auto found = context.data.appIndex.find(collector);
  if (found == context.data.appIndex.end()) {
    return std::nullopt;
  }
  return found->second;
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
  const std::optional<size_t> app = collectorApp(context);
  if (!app) {
    return findings;
  }
  for (const auto& [dayStart, range] : context.days()) {
    const auto [first, last] = range;
    const double recorded = context.recordedPrefix.sum(first, last);
    // A day without recorded time has no rate (whatever the minimum says).
    if (recorded < configuration.collectorMinAwakeSeconds || !(recorded > 0)) {
      continue;
    }
    const AppSums sums = context.appSums(first, last);
    const auto sum = sums.find(*app);
    if (sum == sums.end()) {
      continue;
    }
    const double rate = sum->second.cpuSeconds / (recorded / 3600);
    if (rate > configuration.collectorBudgetCpuSecondsPerHour) {
      findings.push_back(finding(context, dayStart, *app, sum->second, first, last, recorded, rate));
    }
  }
  return findings;
}

}  // namespace CollectorBudgetRules
