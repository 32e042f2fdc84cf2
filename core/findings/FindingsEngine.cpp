/*
 * Runs the requested rule families over one period's data and merges their findings into a single
 * ranked list. evaluateAll builds one RuleContext and passes it to every family. The sleep family
 * runs once for either sleep rule, and the other families run through runFamily in
 * FindingRules::all order. The gathered list is then stable-sorted by isOrderedBefore. The `since`
 * cut-off is applied only afterwards, by endingAfter, so no family ever receives it.
 */
#include "core/findings/FindingsEngine.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "core/findings/BusyServiceRules.h"
#include "core/findings/CollectorBudgetRules.h"
#include "core/findings/DiskWriteRules.h"
#include "core/findings/DrainRules.h"
#include "core/findings/MemoryRules.h"
#include "core/findings/ProcessStormRules.h"
#include "core/findings/RegressionRules.h"
#include "core/findings/ReportRules.h"
#include "core/findings/RuleContext.h"
#include "core/findings/SleepRules.h"

namespace FindingsEngine {

namespace {

// Moves the elements of `from` onto the end of `to` in their order; callers pass temporaries that
// are dropped afterwards.
void append(std::vector<Finding>& to, std::vector<Finding>&& from) {
  to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

// The family of every rule but the two sleep rules, which share one run.
std::vector<Finding> runFamily(const RuleFamilies& families, FindingRule rule, const RuleContext& context) {
  // The memoryGrowth rule runs two families and returns growth findings before pressure findings.
  // Both sleep rules yield an empty list here, because evaluateAll runs their shared family
  // itself.
  switch (rule) {
    case FindingRule::fastDrain:
      return families.fastDrain(context);
    case FindingRule::highBackground:
      return families.highBackground(context);
    case FindingRule::heavyDiskWrites:
      return families.heavyDiskWrites(context);
    case FindingRule::memoryGrowth: {
      std::vector<Finding> findings = families.memoryGrowth(context);
      append(findings, families.memoryPressure(context));
      return findings;
    }
    case FindingRule::busyServiceOnBattery:
      return families.busyServiceOnBattery(context);
    case FindingRule::weeklyRegression:
      return families.weeklyRegression(context);
    case FindingRule::processStorm:
      return families.processStorm(context);
    case FindingRule::collectorOverBudget:
      return families.collectorOverBudget(context);
    case FindingRule::crashLoop:
      return families.crashLoop(context);
    case FindingRule::resourceReport:
      return families.resourceReport(context);
    case FindingRule::sleepPrevented:
    case FindingRule::awakeUnattended:
      break;
  }
  return {};
}

// A finding without a cost (or with one that is not a number) ranks as −1.
double rankedCost(const Finding& finding) {
  // A NaN would compare unequal to every cost, so it ranks as −1 and keeps the ordering
  // consistent. For example, a NaN cost and a missing cost both rank −1 and are then ordered by
  // period end.
  const double cost = finding.costWattHours.value_or(-1.0);
  return std::isnan(cost) ? -1.0 : cost;
}

}  // namespace

const RuleFamilies& RuleFamilies::standard() {
  // Built on the first call and shared by every later call.
  static const RuleFamilies families{
      DrainRules::fastDrain,
      DrainRules::highBackground,
      DiskWriteRules::heavyDiskWrites,
      MemoryRules::growthFindings,
      MemoryRules::pressureFindings,
      BusyServiceRules::busyServiceOnBattery,
      RegressionRules::weeklyRegression,
      ProcessStormRules::processStorm,
      CollectorBudgetRules::collectorOverBudget,
      SleepRules::findings,
      ReportRules::crashLoopFindings,
      ReportRules::resourceFindings,
  };
  return families;
}

std::vector<Finding> evaluate(const FindingsData& data, const FindingsConfiguration& configuration,
                              const TimeZone& timeZone, int64_t since, const std::set<FindingRule>& rules,
                              const RuleFamilies& families, const EpisodeOrigins& origins) {
  return endingAfter(evaluateAll(data, configuration, timeZone, rules, families, origins), since);
}

std::vector<Finding> evaluateAll(const FindingsData& data, const FindingsConfiguration& configuration,
                                 const TimeZone& timeZone, const std::set<FindingRule>& rules,
                                 const RuleFamilies& families, const EpisodeOrigins& origins) {
  // Returns before building a context, so no family is called for data without samples.
  if (data.samples.empty()) {
    return {};
  }
  const RuleContext context(data, configuration, timeZone, origins);
  std::vector<Finding> findings;

  const bool sleepPrevented = rules.contains(FindingRule::sleepPrevented);
  const bool awakeUnattended = rules.contains(FindingRule::awakeUnattended);
  // Runs the sleep family at most once, even when both sleep rules are requested, and keeps only
  // the halves that were asked for.
  if (sleepPrevented || awakeUnattended) {
    auto [prevented, unattended] = families.sleep(context);
    if (sleepPrevented) {
      append(findings, std::move(prevented));
    }
    if (awakeUnattended) {
      append(findings, std::move(unattended));
    }
  }
  // Gathering follows FindingRules::all, so equal-ranked findings keep rule order after the stable
  // sort.
  for (FindingRule rule : FindingRules::all) {
    if (rules.contains(rule)) {
      append(findings, runFamily(families, rule, context));
    }
  }

  sort(findings);
  return findings;
}

std::vector<Finding> endingAfter(const std::vector<Finding>& findings, int64_t since) {
  std::vector<Finding> kept;
  std::copy_if(findings.begin(), findings.end(), std::back_inserter(kept),
               [since](const Finding& finding) { return finding.period.end > since; });
  return kept;
}

bool isOrderedBefore(const Finding& a, const Finding& b) {
  if (a.severity != b.severity) {
    return a.severity > b.severity;
  }
  // Severities are equal here. For example, costs of 2.5 and none (−1) put the 2.5 finding first.
  const double costA = rankedCost(a);
  const double costB = rankedCost(b);
  if (costA != costB) {
    return costA > costB;
  }
  if (a.period.end != b.period.end) {
    return a.period.end > b.period.end;
  }
  return a.id < b.id;
}

// The sort is stable, so findings equal on all four keys keep their gathering order.
void sort(std::vector<Finding>& findings) { std::stable_sort(findings.begin(), findings.end(), isOrderedBefore); }

std::vector<Finding> sorted(std::vector<Finding> findings) {
  sort(findings);
  return findings;
}

}  // namespace FindingsEngine
