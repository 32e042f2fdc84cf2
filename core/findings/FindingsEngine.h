#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "base/TimeZone.h"
#include "core/findings/EpisodeOrigins.h"
#include "core/findings/Finding.h"
#include "core/findings/FindingRule.h"
#include "core/findings/FindingsConfiguration.h"
#include "core/findings/FindingsData.h"
#include "core/findings/RuleContext.h"

// Turns the recorded data of a period into ordered findings. Deterministic:
// the same data, configuration, zone, start and rules give the same findings
// in the same order. Reads no database and keeps no state.
namespace FindingsEngine {

// The rule family behind each rule. The memory rules are two functions whose
// findings are joined (growth first); the two sleep rules share one function
// that returns the sleep-prevented and the awake-unattended findings.
struct RuleFamilies {
  using Family = std::function<std::vector<Finding>(const RuleContext&)>;
  using SleepFamily = std::function<std::pair<std::vector<Finding>, std::vector<Finding>>(const RuleContext&)>;

  Family fastDrain;
  Family highBackground;
  Family heavyDiskWrites;
  Family memoryGrowth;
  Family memoryPressure;
  Family busyServiceOnBattery;
  Family weeklyRegression;
  Family processStorm;
  Family collectorOverBudget;
  SleepFamily sleep;
  Family crashLoop;
  Family resourceReport;

  // The system's rules.
  static const RuleFamilies& standard();
};

// Runs the requested rule families over the data (the period and the days of
// lookback before it), keeps the findings whose period ends after `since` and
// returns them in the engine's order. Data without samples give no findings.
// `origins` tell where the runs open at the data's first sample began (read
// by EpisodeLookBack); without them every episode begins in the data.
// Families are gathered sleep rules first, then the others in rule order;
// the stable sort keeps that order among findings with equal keys.
std::vector<Finding> evaluate(const FindingsData& data, const FindingsConfiguration& configuration,
                              const TimeZone& timeZone, int64_t since, const std::set<FindingRule>& rules,
                              const RuleFamilies& families = RuleFamilies::standard(),
                              const EpisodeOrigins& origins = {});

// The same for every start at once: all the findings of the data, in the
// engine's order. The rules see the same data whatever the start, so
// endingAfter(evaluateAll(...), since) equals evaluate(..., since, ...).
std::vector<Finding> evaluateAll(const FindingsData& data, const FindingsConfiguration& configuration,
                                 const TimeZone& timeZone, const std::set<FindingRule>& rules,
                                 const RuleFamilies& families = RuleFamilies::standard(),
                                 const EpisodeOrigins& origins = {});

// The findings whose period ends after `since`, in their order.
std::vector<Finding> endingAfter(const std::vector<Finding>& findings, int64_t since);

// The engine's order: higher severity first, then larger cost in watt-hours
// (none counts as −1), then later period end, then smaller id.
bool isOrderedBefore(const Finding& a, const Finding& b);

// Stable sorts by that order.
void sort(std::vector<Finding>& findings);
std::vector<Finding> sorted(std::vector<Finding> findings);

}  // namespace FindingsEngine
