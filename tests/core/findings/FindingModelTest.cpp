/*
 * Tests the finding model and its JSON coding: severity order, the fixed list of rules with their
 * text names, titles and id families, the texts FindingValue shows for values and thresholds,
 * subjects built from process groups, and the writing and reading of findings, subjects and
 * reports. Writing keeps a fixed key order and leaves absent optionals out, and it throws
 * EncodingError for numbers JSON cannot hold. Reading throws DecodingError carrying the dotted
 * path of the bad key, and it leaves its target as it was.
 */
#include "core/findings/Finding.h"
#include "core/findings/FindingsReport.h"
#include "core/findings/JsonCoding.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace finding_model_test {

using JsonCoding::Json;

// Keys come in the order the Json iterates them; the expected lists below are not alphabetical, so
// the tests that use this check the order in which the encoder writes members.
std::vector<std::string> keysOf(const Json& json) {
  std::vector<std::string> keys;
  for (const auto& item : json.items()) {
    keys.push_back(item.key());
  }
  return keys;
}

// Every field is set, while the second related app has no bundle id and no share, so one round
// trip covers both present and absent optionals; the period's last value, 2700.5, keeps a
// fraction. The tests below spoil one part of it at a time.
Finding sampleFinding() {
  Finding finding;
  finding.id = "drain-296fc09e84";
  finding.rule = FindingRule::fastDrain;
  finding.title = "Fast battery drain";
  finding.severity = FindingSeverity::high;
  finding.summary = "Battery drained at 18 W for 45m 0s.";
  finding.period = FindingPeriod{1700000000, 1700002700, true, 2700.5};
  finding.subject = FindingSubject::system();
  finding.evidence = {FindingValue("averageDischargeWatts", "average discharge", 18.25, "W", 15, ">"),
                      FindingValue("onBatterySeconds", "time on battery", 2700, "s", 1800, ">=")};
  finding.cost = {FindingValue("batteryWattHours", "battery energy", 13.7, "Wh")};
  finding.costWattHours = 13.7;
  finding.relatedApps = {FindingApp{"cpu-energy", "Safari", "com.apple.Safari", 3.5, "Wh", 0.4},
                         FindingApp{"cpu-energy", "zsh", std::nullopt, 0.5, "Wh", std::nullopt}};
  finding.relatedProcesses = {FindingProcess{"WebContent", 120.5, 1e6, 2.5e9, 3}};
  finding.relatedFindings = {"sleep-0123456789"};
  finding.advice = "Quit what you do not need.";
  finding.confidence = FindingConfidence{FindingConfidence::Level::measured, "The battery's own reading."};
  finding.queries = {FindingQuery{"the episode minute by minute", "SELECT ts FROM sample"}};
  return finding;
}

TEST(FindingModelTest, RulesAndSeverities) {
  EXPECT_LT(FindingSeverity::low, FindingSeverity::medium);
  EXPECT_LT(FindingSeverity::medium, FindingSeverity::high);
  // Parsing is exact and case-sensitive: "High" is rejected, not folded, and the rule names below
  // fail the same way when their case differs or a space is added.
  EXPECT_EQ(parseFindingSeverity("high"), FindingSeverity::high);
  EXPECT_EQ(parseFindingSeverity("High"), std::nullopt);

  // There are twelve rules in a fixed order, and the loop shows that toString and parseFindingRule
  // undo each other across all of them.
  ASSERT_EQ(FindingRules::all.size(), 12u);
  EXPECT_EQ(toString(FindingRules::all.front()), "fast-drain");
  EXPECT_EQ(toString(FindingRules::all.back()), "resource-report");
  EXPECT_EQ(FindingRules::title(FindingRule::collectorOverBudget), "Quillmere collector over budget");
  EXPECT_EQ(FindingRules::title(FindingRule::resourceReport), "The system flagged excessive resource use");
  EXPECT_EQ(FindingRules::idFamily(FindingRule::collectorOverBudget), "self");
  for (FindingRule rule : FindingRules::all) {
    EXPECT_EQ(parseFindingRule(toString(rule)), rule);
  }
  EXPECT_EQ(parseFindingRule("Fast-Drain"), std::nullopt);
  EXPECT_EQ(parseFindingRule(" fast-drain"), std::nullopt);
  EXPECT_EQ(parseFindingRule("fast-drain "), std::nullopt);
}

TEST(FindingModelTest, ValueComparisonGoesWithTheThreshold) {
  // A comparison is kept only beside a threshold: with no threshold the ">=" passed in is dropped,
  // and with a threshold but no comparison ">" is filled in.
  const FindingValue noThreshold("a", "A", 1, "W", std::nullopt, ">=");
  EXPECT_EQ(noThreshold.threshold, std::nullopt);
  EXPECT_EQ(noThreshold.comparison, std::nullopt);
  EXPECT_EQ(noThreshold.thresholdText(), std::nullopt);
  const FindingValue defaulted("a", "A", 1, "W", 2.0);
  EXPECT_EQ(defaulted.comparison, ">");
  EXPECT_EQ(FindingValue("a", "A", 1, "W", 2.0, ">=").comparison, ">=");
}

TEST(FindingModelTest, ValueAndThresholdTexts) {
  // Watts are rounded to whole units, so 18.25 shows as "18 W", and seconds show as minutes and
  // seconds, so 1800 gives "30m 0s".
  EXPECT_EQ(FindingValue("averageWatts", "x", 18.25, "W", 15.0).valueText(), "18 W");
  EXPECT_EQ(FindingValue("averageWatts", "x", 18.25, "W", 15.0).thresholdText(), "> 15 W");
  EXPECT_EQ(FindingValue("onBatterySeconds", "x", 2700, "s", 1800.0, ">=").thresholdText(), ">= 30m 0s");
  // The name serves as the column: shares and disk bytes follow it.
  EXPECT_EQ(FindingValue("unlistedShare", "x", 0.3, "ratio", 0.25, ">=").valueText(), "30.0%");
  EXPECT_EQ(FindingValue("unlistedShare", "x", 0.3, "ratio", 0.25, ">=").thresholdText(), ">= 25.0%");
  // The name "ratio" shows two decimals and a multiplication sign, so 1.5 gives "1.50×".
  EXPECT_EQ(FindingValue("ratio", "x", 1.5, "ratio").valueText(), "1.50\u00D7");
  // Disk bytes scale by 1000, so 1.5e10 gives 15 GB, while growth bytes scale by 1024: 536870912
  // is 512 × 1024 × 1024, which gives 512 MB.
  EXPECT_EQ(FindingValue("diskWrittenBytes", "x", 1.5e10, "bytes").valueText(), "15 GB");
  EXPECT_EQ(FindingValue("growthBytes", "x", 536870912, "bytes").valueText(), "512 MB");
  // Read from JSON, a comparison may be missing beside a threshold.
  FindingValue read("hours", "x", 4, "count");
  read.threshold = 3;
  // Here the threshold text falls back to ">", and the unit "count" adds no suffix.
  EXPECT_EQ(read.thresholdText(), "> 3");
}

TEST(FindingModelTest, SubjectOfAGroup) {
  // A group the user owns gives a subject with no owner, while otherUser is kept; an empty UDID
  // below gives no device id at all, not an empty one.
  const FindingSubject own = FindingSubject::forGroup(ProcessGroup("zsh", std::nullopt, GroupOwner::user, std::nullopt));
  EXPECT_EQ(own.kind, FindingSubject::Kind::app);
  EXPECT_EQ(own.name, "zsh");
  EXPECT_EQ(own.bundleID, std::nullopt);
  EXPECT_EQ(own.owner, std::nullopt);
  EXPECT_EQ(own.deviceID, std::nullopt);
  EXPECT_EQ(own.displayName(), "zsh");

  const SimulatorDevice unnamed("", std::nullopt, std::nullopt, std::nullopt);
  const FindingSubject emptyUdid =
      FindingSubject::forGroup(ProcessGroup("Simulator", std::nullopt, GroupOwner::user, unnamed));
  EXPECT_EQ(emptyUdid.deviceID, std::nullopt);

  const SimulatorDevice phone("ABC-123", "iPhone 15", std::nullopt, std::nullopt);
  const FindingSubject other =
      FindingSubject::forGroup(ProcessGroup("Game", "com.example.game", GroupOwner::otherUser, phone));
  EXPECT_EQ(other.owner, GroupOwner::otherUser);
  EXPECT_EQ(other.bundleID, "com.example.game");
  EXPECT_EQ(other.deviceID, "ABC-123");

  EXPECT_EQ(FindingSubject::system().displayName(), "System");
  EXPECT_EQ(FindingSubject::system().kind, FindingSubject::Kind::system);
  // Equal subjects hash alike, and subjects that differ in name, bundle id, owner and device
  // compare unequal.
  EXPECT_EQ(std::hash<FindingSubject>{}(other), std::hash<FindingSubject>{}(other));
  EXPECT_NE(other, own);
}

TEST(FindingModelTest, FindingJsonKeepsFieldOrderAndRoundTrips) {
  const Finding finding = sampleFinding();
  const Json json = finding;
  EXPECT_EQ(keysOf(json), (std::vector<std::string>{"id", "rule", "title", "severity", "summary", "period", "subject",
                                                    "evidence", "cost", "costWattHours", "relatedApps",
                                                    "relatedProcesses", "relatedFindings", "advice", "confidence",
                                                    "queries"}));
  // Enumerations are written as their text names, and the system subject is written as its kind
  // alone.
  EXPECT_EQ(json["rule"], "fast-drain");
  EXPECT_EQ(json["severity"], "high");
  EXPECT_EQ(json["subject"], Json::parse(R"({"kind":"system"})"));
  EXPECT_EQ(keysOf(json["evidence"][0]),
            (std::vector<std::string>{"name", "label", "value", "unit", "threshold", "comparison"}));
  // Values with no threshold lack the threshold and comparison keys, and the second related app
  // lacks bundleID and share, so absent optionals are left out, not written as null.
  EXPECT_EQ(keysOf(json["cost"][0]), (std::vector<std::string>{"name", "label", "value", "unit"}));
  EXPECT_EQ(keysOf(json["relatedApps"][1]), (std::vector<std::string>{"role", "name", "value", "unit"}));
  EXPECT_EQ(json["confidence"]["level"], "measured");
  // Reading the Json back gives an equal finding, fractional values and absent optionals included.
  EXPECT_EQ(json.get<Finding>(), finding);
  // Through text, as the command-line tool prints it.
  EXPECT_EQ(Json::parse(json.dump()).get<Finding>(), finding);

  Finding noCost = finding;
  // Resetting the optional removes the key outright, and reading that object back gives a finding
  // whose costWattHours is empty.
  noCost.costWattHours.reset();
  const Json withoutCost = noCost;
  EXPECT_FALSE(withoutCost.contains("costWattHours"));
  EXPECT_EQ(withoutCost.get<Finding>(), noCost);
}

TEST(FindingModelTest, SubjectJsonLeavesOutAbsentMembers) {
  // bundleID is left unset, so it is missing from the text; the keys come out as kind, name,
  // owner, deviceID, and the owner is written as "other-user".
  FindingSubject subject;
  subject.kind = FindingSubject::Kind::app;
  subject.name = "Game";
  subject.owner = GroupOwner::otherUser;
  subject.deviceID = "ABC-123";
  const Json json = subject;
  EXPECT_EQ(json.dump(), R"({"kind":"app","name":"Game","owner":"other-user","deviceID":"ABC-123"})");
  EXPECT_EQ(json.get<FindingSubject>(), subject);
  // Null optionals read as absent; unknown keys are ignored.
  const Json withNulls = Json::parse(R"({"kind":"app","name":null,"bundleID":null,"owner":null,"extra":1})");
  const FindingSubject read = withNulls.get<FindingSubject>();
  EXPECT_EQ(read.name, std::nullopt);
  EXPECT_EQ(read.owner, std::nullopt);
}

TEST(FindingModelTest, ReportWithoutSamples) {
  // With no samples the report still writes sampleCount as 0 and recordedSeconds as 0.0, but it
  // leaves out firstSampleAt and lastSampleAt.
  FindingsReport report;
  report.since = 100;
  report.until = 200;
  report.rules = {FindingRule::fastDrain, FindingRule::crashLoop};
  const Json json = report;
  EXPECT_EQ(keysOf(json), (std::vector<std::string>{"since", "until", "sampleCount", "recordedSeconds",
                                                    "samplesWithAppTotals", "findings", "rules", "thresholds"}));
  EXPECT_EQ(json["sampleCount"], 0);
  EXPECT_EQ(json["recordedSeconds"], 0.0);
  EXPECT_EQ(json["rules"], Json::parse(R"(["fast-drain","crash-loop"])"));
  EXPECT_EQ(json.get<FindingsReport>(), report);

  report.sampleCount = 2;
  report.firstSampleAt = 160;
  report.lastSampleAt = 200;
  report.findings = {sampleFinding()};
  const Json full = report;
  // Once set, the two sample times go straight after recordedSeconds, at positions four and five,
  // and push findings and the keys after it further back.
  EXPECT_EQ(keysOf(full)[4], "firstSampleAt");
  EXPECT_EQ(keysOf(full)[5], "lastSampleAt");
  EXPECT_EQ(Json::parse(full.dump()).get<FindingsReport>(), report);
}

TEST(FindingModelTest, WritingFailsForNumbersJsonCannotHold) {
  // Infinity and NaN have no JSON form, so encoding throws, and the message names the member
  // "value" that held the bad number in evidence[1].
  for (double bad : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    Finding finding = sampleFinding();
    finding.evidence[1].value = bad;
    Json json;
    try {
      json = finding;
      FAIL() << "written without error";
    } catch (const JsonCoding::EncodingError& error) {
      EXPECT_NE(std::string(error.what()).find("\"value\""), std::string::npos) << error.what();
    }
    finding = sampleFinding();
    // A non-finite top-level optional fails in the same way.
    finding.costWattHours = bad;
    EXPECT_THROW(json = finding, JsonCoding::EncodingError);
  }
}

TEST(FindingModelTest, ReadingFailsNamingTheKey) {
  const Json good = sampleFinding();
  struct Case {
    const char* what;
    Json json;
    std::string key;
  };
  // Each case copies the valid JSON and spoils one spot, so a failure can only come from that
  // spot.
  const auto changed = [&good](const std::function<void(Json&)>& change) {
    Json json = good;
    change(json);
    return json;
  };
  // Paths join members with dots and list elements with [index]; a fraction where an integer is
  // wanted, a number beyond the integer's range, text where a number is wanted, and an unknown
  // enumeration text each fail at their own key.
  const std::vector<Case> cases{
      {"missing required key", changed([](Json& j) { j.erase("advice"); }), "advice"},
      {"required key null", changed([](Json& j) { j["title"] = nullptr; }), "title"},
      {"unknown rule", changed([](Json& j) { j["rule"] = "Fast-Drain"; }), "rule"},
      {"unknown severity", changed([](Json& j) { j["severity"] = "urgent"; }), "severity"},
      {"wrong type", changed([](Json& j) { j["summary"] = 5; }), "summary"},
      {"fractional integer", changed([](Json& j) { j["period"]["start"] = 1.5; }), "period.start"},
      {"integer too large", changed([](Json& j) { j["period"]["end"] = 18446744073709551615ULL; }), "period.end"},
      {"nested list element", changed([](Json& j) { j["relatedProcesses"][0]["pidCount"] = 2.5; }),
       "relatedProcesses[0].pidCount"},
      {"nested enumeration", changed([](Json& j) { j["subject"]["owner"] = "root"; }), "subject.owner"},
      {"nested missing", changed([](Json& j) { j["evidence"][1].erase("unit"); }), "evidence[1].unit"},
      {"list of the wrong type", changed([](Json& j) { j["queries"] = "none"; }), "queries"},
      {"number as text", changed([](Json& j) { j["cost"][0]["value"] = "13.7"; }), "cost[0].value"},
  };
  for (const Case& test : cases) {
    try {
      (void)test.json.get<Finding>();
      ADD_FAILURE() << test.what << ": read without error";
    } catch (const JsonCoding::DecodingError& error) {
      EXPECT_EQ(error.key(), test.key) << test.what << ": " << error.what();
    }
  }
  // A whole number written with a fraction part is still an integer.
  Json whole = good;
  // 3.0 has no fraction part, so it is accepted where 2.5 above is rejected.
  whole["relatedProcesses"][0]["pidCount"] = 3.0;
  EXPECT_EQ(whole.get<Finding>().relatedProcesses[0].pidCount, 3);
  // Nothing is partly read.
  Finding target = sampleFinding();
  target.summary = "kept";
  Json broken = good;
  broken["queries"][0].erase("sql");
  // summary in broken is valid, yet target keeps "kept", so members that read without error are
  // not copied in when a later one fails.
  EXPECT_THROW(JsonCoding::decode(broken, target), JsonCoding::DecodingError);
  EXPECT_EQ(target.summary, "kept");
}

}  // namespace finding_model_test
