/*
 * Tests for SleepBlocking, which decides which power assertions block sleep and totals them per
 * process group and kind. isBlocking filters by type, level, age and holder. kind maps a type to a
 * system or display blocker, and age measures time since creation. blockers groups the surviving
 * assertions by Key, resolving pids through a Snapshot or a lookup function, and caps held time by
 * the sampling interval. asleepSeconds compares the clocks of two PowerSnapshot values.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "core/sampling/SleepBlocking.h"

namespace sleep_blocking_test {

// A fixed clock, so that an assertion's age is exactly the ageSeconds it was built with.
constexpr double now = 1'700'000'000.0;

// A missing age leaves createdAt empty, and a negative one places creation in the future; level
// defaults to 255, with no name and no onBehalfOf.
PowerAssertion assertion(int32_t pid, const std::string& type, std::optional<double> ageSeconds,
                         std::optional<std::string> name = std::nullopt, int64_t level = 255,
                         std::optional<int32_t> onBehalfOf = std::nullopt) {
  std::optional<double> createdAt;
  if (ageSeconds) {
    createdAt = now - *ageSeconds;
  }
  return PowerAssertion{pid, onBehalfOf, type, std::move(name), createdAt, std::nullopt, level};
}

ProcessGroup named(const std::string& name) { return ProcessGroup(name, std::nullopt, GroupOwner::user, std::nullopt); }

ProcessGroup bundled(const std::string& name, const std::string& bundleID) {
  return ProcessGroup(name, bundleID, GroupOwner::user, std::nullopt);
}


TEST(SleepBlocking, CountsOnlyBlockingAssertionsOfKnownTypesOldEnough) {
  const struct {
    const char* name;
    PowerAssertion assertion;
    bool blocking;
  } cases[] = {
      {"9.5 s old", assertion(10, "PreventUserIdleSystemSleep", 9.5), false},
      {"10 s old", assertion(10, "PreventUserIdleSystemSleep", 10.0), true},
      {"created in the future", assertion(10, "PreventSystemSleep", -30.0), false},
      {"no creation time", assertion(10, "PreventSystemSleep", std::nullopt), false},
      {"level 0", assertion(10, "PreventSystemSleep", 60, std::nullopt, 0), false},
      {"level 1", assertion(10, "PreventSystemSleep", 60, std::nullopt, 1), true},
      {"unknown type", assertion(10, "BackgroundTask", 60), false},
      {"display type", assertion(10, "NoDisplaySleepAssertion", 60), true},
      {"held by powerd", assertion(10, "DenySystemSleep", 60, "powerd"), false},
      {"powerd on behalf of another", assertion(10, "DenySystemSleep", 60, "powerd", 255, 812), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SleepBlocking::isBlocking(c.assertion, now), c.blocking) << c.name;
  }
  // A NaN clock makes nothing blocking.
  EXPECT_FALSE(SleepBlocking::isBlocking(assertion(10, "PreventSystemSleep", 60), std::nan("")));

  EXPECT_EQ(SleepBlocking::kind("NoIdleSleepAssertion"), SleepBlockerKind::system);
  EXPECT_EQ(SleepBlocking::kind("PreventUserIdleDisplaySleep"), SleepBlockerKind::display);
  EXPECT_EQ(SleepBlocking::kind("BackgroundTask"), std::nullopt);

  // age never goes below 0: a future or missing creation time gives 0, and so does an infinite
  // now.
  EXPECT_EQ(SleepBlocking::age(assertion(1, "PreventSystemSleep", -30.0), now), 0);
  EXPECT_EQ(SleepBlocking::age(assertion(1, "PreventSystemSleep", std::nullopt), now), 0);
  EXPECT_EQ(SleepBlocking::age(assertion(1, "PreventSystemSleep", 42.0), now), 42.0);
  EXPECT_EQ(SleepBlocking::age(assertion(1, "PreventSystemSleep", 42.0), std::numeric_limits<double>::infinity()), 0);
}

TEST(SleepBlocking, GroupsAssertionsByAppAndKindThroughTheSnapshot) {
  const ProcessGroup mail = bundled("Mail", "com.example.mail");
  const ProcessGroup backup = named("backupd");  // the pid's group, owned by the system
  // Pids 100 and 101 are Mail samples and 812 is backupd in a system-owned group; pids 33, 900 and
  // 901 are absent from the snapshot.
  const Snapshot snapshot(
      0, {ProcessSample(100, "Mail", 1, 0, 0, 0, 0, 1, mail), ProcessSample(101, "Mail Helper", 1, 0, 0, 0, 0, 100,
                                                                            bundled("Mail Helper", "com.example.mail"))},
      0, std::nullopt, {OtherProcess(812, "backupd", 0, 0, std::nullopt, ProcessGroup(backup.name, std::nullopt,
                                                                                       GroupOwner::system, std::nullopt))});

  // Pid 33 is powerd acting for 812, so it is charged to backupd's system group. Pid 900 has
  // neither group nor name and becomes "(unknown process)", and 901 is named after its assertion
  // name. The 5 s assertion of 100 is too young and drops out.
  const std::vector<PowerAssertion> assertions{
      assertion(100, "PreventSystemSleep", 30),
      assertion(101, "PreventSystemSleep", 700),
      assertion(100, "PreventUserIdleDisplaySleep", 20),
      assertion(33, "PreventUserIdleSystemSleep", 15, "powerd", 255, 812),
      assertion(900, "PreventUserIdleSystemSleep", 50),
      assertion(901, "PreventUserIdleSystemSleep", 50, "caffeinate"),
      assertion(100, "PreventSystemSleep", 5),
  };
  // With an interval of 60, Mail's system blocker holds two assertions, the oldest 700 s old, so
  // its held time is capped at 60 while the younger blockers keep their ages.
  const auto blockers = SleepBlocking::blockers(assertions, snapshot, now, 60);

  // Ordered by group (names compared by their scalars), then "display" before "system".
  const ProcessGroup systemBackup(backup.name, std::nullopt, GroupOwner::system, std::nullopt);
  // '(' sorts before upper-case letters, which sort before lower-case ones, giving this order.
  const std::vector<SleepBlocker> expected{
      {named("(unknown process)"), SleepBlockerKind::system, 50, 1, 50},
      {mail, SleepBlockerKind::display, 20, 1, 20},
      {mail, SleepBlockerKind::system, 60, 2, 700},
      {systemBackup, SleepBlockerKind::system, 15, 1, 15},
      {named("caffeinate"), SleepBlockerKind::system, 50, 1, 50},
  };
  EXPECT_EQ(blockers, expected);
  // The first group met for a key names it.
  ASSERT_EQ(blockers.size(), expected.size());
  // Mail Helper shares Mail's bundle id and therefore its key, but pid 100 was met first and
  // supplies the name.
  EXPECT_EQ(blockers[2].group.name, "Mail");
}

TEST(SleepBlocking, FirstGroupMetNamesTheBlocker) {
  const auto lookup = [](int32_t pid) -> std::optional<ProcessGroup> {
    return bundled(pid == 1 ? "Editor" : "Editor Renamed", "com.example.editor");
  };
  const auto blockers = SleepBlocking::blockers(
      {assertion(2, "PreventSystemSleep", 100), assertion(1, "PreventSystemSleep", 300)}, lookup, now, 60);
  ASSERT_EQ(blockers.size(), 1u);
  EXPECT_EQ(blockers[0].group.name, "Editor Renamed");
  EXPECT_EQ(blockers[0].assertionCount, 2);
  EXPECT_EQ(blockers[0].oldestAgeSeconds, 300);
}

TEST(SleepBlocking, CapsHeldTimeByAUsableInterval) {
  const auto lookup = [](int32_t) -> std::optional<ProcessGroup> { return named("app"); };
  const std::vector<PowerAssertion> assertions{assertion(1, "PreventSystemSleep", 120)};
  const struct {
    double interval;
    double held;
  } cases[] = {
      {-5, 0},
      {std::nan(""), 0},
      {std::numeric_limits<double>::infinity(), 0},
      {60, 60},
      {std::numeric_limits<double>::max(), 120},
  };
  for (const auto& c : cases) {
    const auto blockers = SleepBlocking::blockers(assertions, lookup, now, c.interval);
    ASSERT_EQ(blockers.size(), 1u);
    EXPECT_EQ(blockers[0].heldSeconds, c.held) << c.interval;
    EXPECT_EQ(blockers[0].oldestAgeSeconds, 120);
  }
}

TEST(SleepBlocking, AsleepTimeIsTheContinuousClocksLead) {
  const auto snapshot = [](double uptimeSeconds, double continuousSeconds) {
    PowerSnapshot result;
    result.uptimeNs = static_cast<uint64_t>(std::llround(uptimeSeconds * 1e9));
    result.continuousNs = static_cast<uint64_t>(std::llround(continuousSeconds * 1e9));
    return result;
  };
  const struct {
    const char* name;
    PowerSnapshot later;
    double asleep;
  } cases[] = {
      {"slept half an hour", snapshot(160, 1960), 1800},
      {"below a millisecond", snapshot(160, 160.0005), 0},
      {"continuous clock went back", snapshot(160, 90), 0},
      {"uptime clock went back", snapshot(90, 1960), 0},
      {"no sleep", snapshot(160, 160), 0},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(SleepBlocking::asleepSeconds(snapshot(100, 100), c.later), c.asleep) << c.name;
  }
}

TEST(SleepBlocking, KeysCompareAndHashByIdentityKeyAndKind) {
  const SleepBlocking::Key a{bundled("A", "com.example.a"), SleepBlockerKind::system};
  const SleepBlocking::Key renamed{bundled("Renamed", "com.example.a"), SleepBlockerKind::system};
  const SleepBlocking::Key display{bundled("A", "com.example.a"), SleepBlockerKind::display};
  // Equal bundle id and kind make keys equal and hash alike despite different names. For the same
  // group, display is ordered before system, and equal keys are not ordered.
  EXPECT_EQ(a, renamed);
  EXPECT_EQ(std::hash<SleepBlocking::Key>{}(a), std::hash<SleepBlocking::Key>{}(renamed));
  EXPECT_FALSE(a == display);
  EXPECT_TRUE(SleepBlocking::Key::isOrderedBefore(display, a));
  EXPECT_FALSE(SleepBlocking::Key::isOrderedBefore(a, display));
  EXPECT_FALSE(SleepBlocking::Key::isOrderedBefore(a, renamed));
}

}  // namespace sleep_blocking_test
