/*
 * Tests the diagnostic report kind and origin enums and DiagnosticReportCount.
 * DiagnosticReportCount folds individual reports into one row per distinct key, with a count and
 * the earliest and latest report times. Kinds must round-trip exactly through raw text and JSON.
 * Keys compare field by field in a fixed order and hash consistently with equality.
 */
#include "core/sampling/DiagnosticReportCount.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

namespace diagnostic_report_count_test {

using Kind = DiagnosticReportKind;
using Origin = DiagnosticReportOrigin;
using Key = DiagnosticReportCount::Key;

// Origin defaults to mac and both optional fields to absent, so each case below names only what
// differs from a plain local report.
DiagnosticReport report(std::string name, Kind kind, int64_t at, Origin origin = Origin::mac,
                        std::optional<std::string> device = std::nullopt,
                        std::optional<std::string> coalition = std::nullopt) {
  return DiagnosticReport{std::move(name), kind, origin, std::move(device), std::move(coalition), at};
}

// Raw values are checked both ways and through nlohmann JSON, in the order of
// DiagnosticReportKinds::all.
TEST(DiagnosticReportKindTest, RawValuesRoundTripAndAreExact) {
  const std::vector<std::string> raws{"crash", "hang", "kernel-panic", "jetsam", "cpu-usage", "wakeups", "disk-writes"};
  ASSERT_EQ(raws.size(), DiagnosticReportKinds::all.size());
  for (size_t i = 0; i < raws.size(); ++i) {
    EXPECT_EQ(toString(DiagnosticReportKinds::all[i]), raws[i]);
    EXPECT_EQ(parseDiagnosticReportKind(raws[i]), DiagnosticReportKinds::all[i]);
    nlohmann::ordered_json json = DiagnosticReportKinds::all[i];
    EXPECT_EQ(json, raws[i]);
    EXPECT_EQ(nlohmann::json(raws[i]).get<Kind>(), DiagnosticReportKinds::all[i]);
  }
  // Parsing is exact: a change of case, a different separator or a trailing space makes a string
  // unknown.
  for (const char* other : {"Crash", "kernelPanic", "", "crash ", "cpu_usage"}) {
    EXPECT_FALSE(parseDiagnosticReportKind(other).has_value()) << other;
  }
  // Through JSON an unknown kind throws std::invalid_argument rather than yielding an empty
  // optional.
  EXPECT_THROW(nlohmann::json("panic").get<Kind>(), std::invalid_argument);
  EXPECT_EQ(parseDiagnosticReportOrigin("simulator"), Origin::simulator);
  EXPECT_FALSE(parseDiagnosticReportOrigin("Mac").has_value());
  // Origins compare with mac first, which the key order below relies on.
  EXPECT_LT(Origin::mac, Origin::simulator);
}

// The enum's order follows its raw text alphabetically, not declaration order, so cpu-usage sorts
// before crash.
TEST(DiagnosticReportKindTest, SortsByRawValueAndKnowsResourceReports) {
  std::vector<Kind> kinds(DiagnosticReportKinds::all.begin(), DiagnosticReportKinds::all.end());
  std::sort(kinds.begin(), kinds.end());
  std::vector<std::string> sorted;
  for (const Kind kind : kinds) sorted.emplace_back(toString(kind));
  EXPECT_EQ(sorted, (std::vector<std::string>{"cpu-usage", "crash", "disk-writes", "hang", "jetsam", "kernel-panic",
                                              "wakeups"}));
  // Only the three resource kinds pass isResourceReport, and copy_if keeps them in their sorted
  // order.
  std::vector<Kind> resources;
  std::copy_if(kinds.begin(), kinds.end(), std::back_inserter(resources), isResourceReport);
  EXPECT_EQ(resources, (std::vector<Kind>{Kind::cpuUsage, Kind::diskWrites, Kind::wakeups}));
}

TEST(DiagnosticReportCountTest, GroupsByAllFiveFieldsAndWidensTimes) {
  // No reports give no rows.
  EXPECT_TRUE(DiagnosticReportCount::counts({}).empty());

  // The two plain A crashes at 100 and 50 merge into one row with count 2, spanning 50 to 100. A
  // differing origin, device or coalition keeps a crash in a row of its own.
  const auto counts = DiagnosticReportCount::counts({
      report("A", Kind::crash, 100),
      report("B", Kind::crash, 10),
      report("A", Kind::crash, 50),
      report("A", Kind::crash, 70, Origin::simulator, "UDID-1"),
      report("A", Kind::crash, 80, Origin::mac, std::nullopt, "co"),
      report("A", Kind::hang, 60),
  });
  // Rows are expected in key order, whatever the order of the input.
  const std::vector<DiagnosticReportCount> expected{
      {"A", Kind::crash, Origin::mac, std::nullopt, std::nullopt, 2, 50, 100},
      {"A", Kind::crash, Origin::mac, std::nullopt, "co", 1, 80, 80},
      {"A", Kind::crash, Origin::simulator, "UDID-1", std::nullopt, 1, 70, 70},
      {"A", Kind::hang, Origin::mac, std::nullopt, std::nullopt, 1, 60, 60},
      {"B", Kind::crash, Origin::mac, std::nullopt, std::nullopt, 1, 10, 10},
  };
  EXPECT_EQ(counts, expected);
}

// Each case pairs a key with one that must follow it. The reverse check makes the order strict, so
// the first differing field alone decides.
TEST(DiagnosticReportCountTest, KeyOrderDecidesByFirstDifferingField) {
  struct Case {
    Key before;
    Key after;
    const char* why;
  };
  const Key base{"Safari", Kind::hang, Origin::mac, std::nullopt, std::nullopt};
  // Copies base and applies one change, so each case shows only the fields that matter.
  auto with = [&](auto change) {
    Key key = base;
    change(key);
    return key;
  };
  const std::vector<Case> cases{
      {base, with([](Key& k) { k.processName = "Safarj"; }), "name decides first"},
      {with([](Key& k) { k.kind = Kind::wakeups; }), with([](Key& k) { k.processName = "Tab"; k.kind = Kind::cpuUsage; }),
       "name before kind"},
      {with([](Key& k) { k.kind = Kind::cpuUsage; }), base, "kinds by raw text: cpu-usage before hang"},
      {with([](Key& k) { k.kind = Kind::crash; }), with([](Key& k) { k.kind = Kind::diskWrites; }),
       "crash before disk-writes"},
      {with([](Key& k) { k.origin = Origin::mac; }), with([](Key& k) { k.origin = Origin::simulator; }),
       "mac before simulator"},
      {base, with([](Key& k) { k.simulatorDevice = ""; }), "absent device before any device, even empty"},
      {with([](Key& k) { k.simulatorDevice = "A"; }), with([](Key& k) { k.simulatorDevice = "B"; }), "device text"},
      {with([](Key& k) { k.simulatorDevice = "Z"; }), with([](Key& k) { k.simulatorDevice = "Z"; k.coalition = "c"; }),
       "absent coalition first"},
      {with([](Key& k) { k.processName = "Zoo"; }), with([](Key& k) { k.processName = "\xC3\xA9t\xC3\xA9"; }),
       "non-ASCII after ASCII by scalar"},
      // "e" + combining acute composes to U+00E9, which sorts after "f".
      {with([](Key& k) { k.processName = "f"; }), with([](Key& k) { k.processName = "e\xCC\x81"; }),
       "canonical composition first"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(Key::isOrderedBefore(c.before, c.after)) << c.why;
    EXPECT_FALSE(Key::isOrderedBefore(c.after, c.before)) << c.why;
  }
  // A key is not before itself, as a strict ordering for sorting requires.
  EXPECT_FALSE(Key::isOrderedBefore(base, base));
}

// The same text placed in the device instead of the coalition makes a different key. The test
// expects the hashes to differ too, so the hash covers which optional is present, not just its
// text.
TEST(DiagnosticReportCountTest, EqualKeysHashAlikeAndPresenceMatters) {
  const Key a{"n", Kind::crash, Origin::mac, std::nullopt, "x"};
  const Key b{"n", Kind::crash, Origin::mac, std::nullopt, "x"};
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<Key>{}(a), std::hash<Key>{}(b));
  const Key moved{"n", Kind::crash, Origin::mac, "x", std::nullopt};
  EXPECT_NE(a, moved);
  EXPECT_NE(std::hash<Key>{}(a), std::hash<Key>{}(moved));
}

}  // namespace diagnostic_report_count_test
