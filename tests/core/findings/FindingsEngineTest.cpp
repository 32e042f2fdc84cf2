/*
 * Tests FindingsEngine's evaluation: which rule families run for a requested set of rules, the
 * order their findings are gathered in, the dropping of findings that end at or before a start
 * time, and the sort by severity, cost, end and id. Stub families log each call and return
 * findings that tie on every sort key, so the result shows the gathering order, which the sort
 * keeps for ties. A last test runs the default families over generated samples and checks only
 * that the result comes back sorted.
 */
#include "core/findings/FindingsEngine.h"

#include <gtest/gtest.h>

using FindingsEngine::RuleFamilies;
using Sample = FindingsData::Sample;

namespace findings_engine_test {

// Builds a finding whose period is the 60 seconds ending at end; only id, rule, severity, cost and
// period are set, so the other fields compare equal across findings.
Finding finding(std::string id, FindingSeverity severity, std::optional<double> cost, int64_t end,
                FindingRule rule = FindingRule::fastDrain) {
  Finding f;
  f.id = std::move(id);
  f.rule = rule;
  f.severity = severity;
  f.costWattHours = cost;
  f.period.start = end - 60;
  f.period.end = end;
  return f;
}

std::vector<std::string> ids(const std::vector<Finding>& findings) {
  std::vector<std::string> result;
  for (const Finding& f : findings) {
    result.push_back(f.id);
  }
  return result;
}

// Every title shares id, severity, cost and end, so the sort cannot tell them apart and the title
// shows where each finding came from.
Finding titled(std::string title) {
  Finding f = finding("same", FindingSeverity::low, std::nullopt, 1000);
  f.title = std::move(title);
  return f;
}

std::vector<std::string> titles(const std::vector<Finding>& findings) {
  std::vector<std::string> result;
  for (const Finding& f : findings) {
    result.push_back(f.title);
  }
  return result;
}

// Families that each return one finding titled after the family, all with
// equal keys and ids, so the result shows the order of gathering.
RuleFamilies recordingFamilies(std::vector<std::string>& calls) {
  // Each family logs its name on every call, which lets the tests check both what ran and how
  // often.
  const auto family = [&calls](std::string name) {
    return [&calls, name](const RuleContext&) {
      calls.push_back(name);
      return std::vector<Finding>{titled(name)};
    };
  };
  RuleFamilies families;
  families.fastDrain = family("fast");
  families.highBackground = family("background");
  families.heavyDiskWrites = family("disk");
  families.memoryGrowth = family("growth");
  families.memoryPressure = family("pressure");
  families.busyServiceOnBattery = family("service");
  families.weeklyRegression = family("regression");
  families.processStorm = family("storm");
  families.collectorOverBudget = family("collector");
  // The sleep family returns two lists in one call, one for each of its rules; the engine must
  // keep the first list before the second.
  families.sleep = [&calls](const RuleContext&) {
    calls.push_back("sleep");
    return std::pair{std::vector<Finding>{titled("prevented")}, std::vector<Finding>{titled("unattended")}};
  };
  families.crashLoop = family("crash");
  families.resourceReport = family("resource");
  return families;
}

// A single sample is enough for the engine to run families; with none it runs nothing.
FindingsData oneSample() {
  FindingsData data;
  data.append(Sample{.timestamp = 1000, .intervalSeconds = 60}, {});
  return data;
}

// Every rule in FindingRules::all, so every family is called.
std::set<FindingRule> allRules() { return {FindingRules::all.begin(), FindingRules::all.end()}; }

TEST(FindingsEngineTest, GathersSleepRulesFirstThenTheOthersInRuleOrder) {
  std::vector<std::string> calls;
  const auto found = FindingsEngine::evaluate(oneSample(), FindingsConfiguration{}, TimeZone::utc(), 0, allRules(),
                                              recordingFamilies(calls));
  // The titles show the gathering order, since every stub finding ties on all sort keys and the
  // sort keeps ties in place.
  EXPECT_EQ(titles(found), (std::vector<std::string>{"prevented", "unattended", "fast", "background", "disk", "growth",
                                                  "pressure", "service", "regression", "storm", "collector", "crash",
                                                  "resource"}));
  // The sleep family runs once for both of its rules.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "sleep"), 1);
}

TEST(FindingsEngineTest, RunsOnlyTheRequestedFamilies) {
  std::vector<std::string> calls;
  const RuleFamilies families = recordingFamilies(calls);
  // Asking for awakeUnattended still calls the sleep family, but only its second list is kept.
  const auto onlyUnattended = FindingsEngine::evaluate(oneSample(), FindingsConfiguration{}, TimeZone::utc(), 0,
                                                       {FindingRule::awakeUnattended}, families);
  EXPECT_EQ(titles(onlyUnattended), (std::vector<std::string>{"unattended"}));
  EXPECT_EQ(calls, (std::vector<std::string>{"sleep"}));

  calls.clear();
  const auto memory = FindingsEngine::evaluate(oneSample(), FindingsConfiguration{}, TimeZone::utc(), 0,
                                               {FindingRule::memoryGrowth, FindingRule::crashLoop}, families);
  // Requesting memoryGrowth runs both the growth and the pressure families and returns both
  // findings.
  EXPECT_EQ(titles(memory), (std::vector<std::string>{"growth", "pressure", "crash"}));
  EXPECT_EQ(calls, (std::vector<std::string>{"growth", "pressure", "crash"}));

  calls.clear();
  EXPECT_TRUE(
      FindingsEngine::evaluate(oneSample(), FindingsConfiguration{}, TimeZone::utc(), 0, {}, families).empty());
  EXPECT_TRUE(calls.empty());
}

TEST(FindingsEngineTest, DataWithoutSamplesRunsNoRule) {
  std::vector<std::string> calls;
  EXPECT_TRUE(FindingsEngine::evaluate(FindingsData{}, FindingsConfiguration{}, TimeZone::utc(), 0, allRules(),
                                       recordingFamilies(calls))
                  .empty());
  EXPECT_TRUE(calls.empty());
}

TEST(FindingsEngineTest, DropsFindingsEndingAtOrBeforeSinceAndSorts) {
  std::vector<std::string> calls;
  RuleFamilies families = recordingFamilies(calls);
  families.fastDrain = [](const RuleContext&) {
    return std::vector<Finding>{
        finding("at-since", FindingSeverity::high, 5, 500),
        finding("after", FindingSeverity::low, std::nullopt, 501),
        finding("long", FindingSeverity::medium, 1, 900),
    };
  };
  families.crashLoop = [](const RuleContext&) {
    Finding straddling = finding("straddling", FindingSeverity::medium, 2, 600);
    straddling.period.start = 100;
    return std::vector<Finding>{straddling, finding("before", FindingSeverity::high, 9, 499)};
  };
  // With since 500, "at-since" (ending at 500) and "before" (ending at 499) are dropped. Of the
  // rest, both medium findings precede the low one, and straddling's cost of 2 puts it ahead of
  // long's 1, although long ends later.
  const auto found = FindingsEngine::evaluate(oneSample(), FindingsConfiguration{}, TimeZone::utc(), 500,
                                              {FindingRule::fastDrain, FindingRule::crashLoop}, families);
  EXPECT_EQ(ids(found), (std::vector<std::string>{"straddling", "long", "after"}));
  // A finding that began before the period keeps its whole span.
  EXPECT_EQ(found[0].period.start, 100);
}

// One evaluation of every finding, cut at each start, gives what an
// evaluation for that start gives, ties in the same order.
TEST(FindingsEngineTest, AllFindingsCutAtAStartEqualThatStartsEvaluation) {
  std::vector<std::string> calls;
  RuleFamilies families = recordingFamilies(calls);
  families.fastDrain = [](const RuleContext&) {
    Finding twin = finding("twin", FindingSeverity::medium, 2, 700);
    twin.title = "first";
    return std::vector<Finding>{finding("early", FindingSeverity::high, 9, 100), twin,
                                finding("late", FindingSeverity::low, std::nullopt, 900)};
  };
  families.crashLoop = [](const RuleContext&) {
    Finding twin = finding("twin", FindingSeverity::medium, 2, 700, FindingRule::crashLoop);
    twin.title = "second";
    return std::vector<Finding>{twin, finding("middle", FindingSeverity::medium, 5, 400, FindingRule::crashLoop)};
  };
  const std::set<FindingRule> rules = {FindingRule::fastDrain, FindingRule::crashLoop};
  // Five findings: the twins share an id and all keys but are not merged.
  const auto all = FindingsEngine::evaluateAll(oneSample(), FindingsConfiguration{}, TimeZone::utc(), rules, families);
  EXPECT_EQ(all.size(), 5u);
  // The starts sit on and beside the ends: at 399 "middle" (ending at 400) stays, at 400 it drops,
  // and at 900 only findings ending after 900 could remain, so none do.
  for (const int64_t since : {int64_t{0}, int64_t{100}, int64_t{399}, int64_t{400}, int64_t{699}, int64_t{900}}) {
    EXPECT_EQ(FindingsEngine::endingAfter(all, since),
              FindingsEngine::evaluate(oneSample(), FindingsConfiguration{}, TimeZone::utc(), since, rules, families))
        << since;
  }
}

TEST(FindingsEngineTest, OrderBySeverityCostEndAndId) {
  const std::vector<Finding> findings = {
      finding("low", FindingSeverity::low, 100, 9000),
      finding("no-cost", FindingSeverity::medium, std::nullopt, 9000),
      finding("zero-cost", FindingSeverity::medium, 0, 1000),
      finding("b-late", FindingSeverity::medium, 0, 2000),
      finding("c-same", FindingSeverity::medium, 0, 2000),
      finding("a-same", FindingSeverity::medium, 0, 2000),
      finding("high", FindingSeverity::high, std::nullopt, 1),
      finding("costly", FindingSeverity::medium, 3, 1),
  };
  // High severity comes first; among the mediums, cost 3 leads, then cost 0 ending at 2000 ordered
  // by id a, b, c, then cost 0 ending at 1000, then no cost; low comes last despite its cost of
  // 100.
  EXPECT_EQ(ids(FindingsEngine::sorted(findings)),
            (std::vector<std::string>{"high", "costly", "a-same", "b-late", "c-same", "zero-cost", "no-cost", "low"}));
  // Zero cost precedes a missing cost and not the reverse, so a missing cost ranks below any known
  // one.
  EXPECT_TRUE(FindingsEngine::isOrderedBefore(findings[2], findings[1]));
  EXPECT_FALSE(FindingsEngine::isOrderedBefore(findings[1], findings[2]));
  // Equal keys and ids: neither first, the sort keeps the given order.
  Finding twin = findings[4];
  twin.title = "second";
  EXPECT_FALSE(FindingsEngine::isOrderedBefore(findings[4], twin));
  const auto twins = FindingsEngine::sorted({findings[4], twin});
  EXPECT_EQ(twins[1].title, "second");
}

TEST(FindingsEngineTest, StandardFamiliesRunOnRealData) {
  FindingsData data;
  const ProcessGroup app("App", std::nullopt, GroupOwner::user, std::nullopt);
  for (int64_t k = 1; k <= 120; ++k) {
    // Two hours of one-minute samples on battery at 8 W, with the battery falling 0.5 points a
    // minute from 99.5 to 40 and one busy app in every sample.
    data.append(Sample{.timestamp = k * 60, .intervalSeconds = 60, .cpuPercent = 50, .onBattery = true,
                       .batteryPercent = 100.0 - static_cast<double>(k) * 0.5, .dischargeWatts = 8,
                       .hasAppTotals = true},
                {{app, FindingsData::AppUsage(30, 300, 1000, 10.0, 20.0, 1e9, {1, 2})}});
  }
  // Whatever the rules find, the engine returns it sorted and after since.
  const auto found = FindingsEngine::evaluate(data, FindingsConfiguration::standard, TimeZone::utc(), 0, allRules());
  EXPECT_EQ(found, FindingsEngine::sorted(found));
}

}  // namespace findings_engine_test
