#include "cli/ToolText.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace tool_text_test {

Finding drain(double recordedSeconds) {
  Finding finding;
  finding.id = "f1";
  finding.rule = FindingRule::fastDrain;
  finding.title = "Fast drain";
  finding.period.start = 1794571200;
  finding.period.end = 1794571200 + 600;
  finding.period.recordedSeconds = recordedSeconds;
  finding.relatedApps = {FindingApp{"cpu-energy", "Firefox", std::nullopt, 1200, "J", 0.5},
                         FindingApp{"sleep-blocker", "zoom", std::nullopt, 1, "count", std::nullopt},
                         FindingApp{"some-new-role", "x", std::nullopt, 1, "count", std::nullopt}};
  return finding;
}

// A finding in full names each related app's role as the app's windows do,
// and its recorded time as the tool's other durations read.
TEST(ToolTextTest, AFindingNamesRolesAndRecordedTimeForPeople) {
  struct Case {
    double recordedSeconds;
    std::string recorded;
  };
  const Case cases[] = {
      {0, "(0s recorded)"},           {0.02, "(under 0.1s recorded)"}, {0.05, "(0.1s recorded)"},
      {4.2, "(4.2s recorded)"},       {125, "(2m 5s recorded)"},
  };
  for (const Case& c : cases) {
    const std::string text = ToolText::finding(drain(c.recordedSeconds), {}, {}, TimeZone::utc());
    EXPECT_NE(text.find(c.recorded), std::string::npos) << text;
    EXPECT_EQ(text.find("0.0s"), std::string::npos) << text;
    EXPECT_NE(text.find("  Top app by CPU energy: Firefox "), std::string::npos) << text;
    EXPECT_NE(text.find("  Kept the computer awake: zoom "), std::string::npos) << text;
    // A role the tool has no name for is shown as stored.
    EXPECT_NE(text.find("  some-new-role: x "), std::string::npos) << text;
    EXPECT_EQ(text.find("cpu-energy"), std::string::npos) << text;
  }
}

// The status closes with what the check of the whole file for damage found
// and how long it ran: the whole file, or the pages it reached before its
// time ran out.
TEST(ToolTextTest, TheStatusClosesWithTheDamageCheckAndItsTime) {
  struct Case {
    bool complete;
    std::chrono::nanoseconds time;
    std::string line;
  };
  const Case cases[] = {
      {true, std::chrono::milliseconds(1314), "Damage check: none found in the whole file, in 1.31 s\n"},
      {true, std::chrono::microseconds(40), "Damage check: none found in the whole file, in 0.00 s\n"},
      {false, std::chrono::milliseconds(5002),
       "Damage check: none found in the pages checked in 5.00 s, when the check stopped; the rest of the file was "
       "not checked\n"},
  };
  StoreSummary summary;
  summary.path = "/tmp/q.sqlite";
  for (const Case& c : cases) {
    const std::string text = ToolText::status(summary, std::nullopt, CollectorPause::Marker{}, "/tmp/q.sqlite.paused",
                                              "/tmp/user.sqlite", 0, TimeZone::utc(),
                                              StoreReader::IntactCheck{c.complete, c.time});
    EXPECT_TRUE(text.ends_with("Notes and statuses: /tmp/user.sqlite\n" + c.line)) << text;
  }
}

}  // namespace tool_text_test
