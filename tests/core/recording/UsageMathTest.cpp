/*
 * Checks how UsageMath turns two Snapshots into rates: per-process values and per-system-group
 * values. CPU percent is CPU nanoseconds over elapsed uptime, and watts are nanojoules over the
 * same interval. Small helpers build ProcessGroup, ProcessSample, CoalitionCounters and
 * OtherProcess values with only the fields each test varies. Results are compared whole, including
 * their order and their JSON encoding.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/recording/UsageMath.h"

namespace usage_math_test {

// Energy counters in nanojoules share this scale, so secondNs of energy over one second of uptime
// is one watt.
constexpr uint64_t secondNs = 1'000'000'000;
constexpr uint64_t MiB = 1048576;

// Groups default to user ownership. systemGroups() in a test below leaves out a coalition whose
// group has that owner.
ProcessGroup app(const std::string& name, GroupOwner owner = GroupOwner::user) {
  return ProcessGroup(name, std::nullopt, owner, std::nullopt);
}

// The name is "p" followed by the pid, which is what the expected ProcessUsage values spell out
// (p1, p4). coalitionID links the process to a CoalitionSample that supplies its app footprint.
ProcessSample process(int32_t pid, uint64_t startTime, uint64_t cpuNs, uint64_t energyNj, uint64_t footprint,
                      uint64_t disk, const ProcessGroup& group, std::optional<uint64_t> coalitionID = std::nullopt) {
  return ProcessSample(pid, "p" + std::to_string(pid), startTime, cpuNs, energyNj, footprint, disk, 1, group,
                       coalitionID);
}

// Footprint stays unset unless given, which lets the tests check that a group's footprint is
// reported only when its coalitions carry one.
CoalitionCounters counters(uint64_t cpuNs, uint64_t energyNj, std::optional<uint64_t> footprint = std::nullopt) {
  CoalitionCounters c;
  c.cpuTimeNs = cpuNs;
  c.energyNj = energyNj;
  c.physFootprintBytes = footprint;
  return c;
}

// These carry no CPU or energy of their own here. The tests use them only to count members of a
// system group, through the group or the coalitionID.
OtherProcess other(int32_t pid, const ProcessGroup& group, std::optional<uint64_t> coalitionID = std::nullopt) {
  return OtherProcess(pid, "o" + std::to_string(pid), 0, 0, coalitionID, group);
}

// CPU counters advance by a second in both cases, yet equal uptimes and uptime falling from 10 s
// to 5 s must both give empty results. No rate comes out of a zero or negative interval.
TEST(UsageMathTest, NoRatesWithoutAnAdvancingClock) {
  const ProcessGroup a = app("A");
  const ProcessGroup daemon = app("daemon", GroupOwner::system);
  const Snapshot snapshot(10 * secondNs, {process(1, 1, 0, 0, 0, 0, a)}, 0,
                          std::vector<CoalitionSample>{CoalitionSample{1, daemon, counters(0, 0)}});
  Snapshot later = snapshot;
  later.processes.at(1).cpuTimeNs = secondNs;
  later.coalitions->at(1).counters.cpuTimeNs = secondNs;
  EXPECT_TRUE(UsageMath::processes(snapshot, later).empty());
  EXPECT_TRUE(UsageMath::systemGroups(snapshot, later).empty());
  later.uptimeNs = 5 * secondNs;
  EXPECT_TRUE(UsageMath::processes(snapshot, later).empty());
  EXPECT_TRUE(UsageMath::systemGroups(snapshot, later).empty());
}

TEST(UsageMathTest, ProcessRatesBetweenTwoSnapshots) {
  const ProcessGroup a = app("A");
  const ProcessGroup b = app("B");
  const Snapshot previous(0,
                          {process(1, 1, 0, 0, 0, 0, a, 7), process(2, 1, 0, 0, 0, 0, b), process(3, 1, 0, 0, 0, 0, b),
                           process(4, 1, 0, 5 * secondNs, 0, 0, b), process(5, 1, 0, 0, 0, 0, b)},
                          0);
  // Over the 2 s interval, pid 1 used 1 s of CPU, which is 50%. It also used 4e9 nJ, which is 4 J,
  // for 2 W. Its coalition 7 supplies the 100 MiB app footprint.
  const Snapshot current(2 * secondNs,
                         {process(1, 1, secondNs, 4 * secondNs, 30 * MiB, MiB, a, 7),
                          process(2, 2, secondNs, 99 * secondNs, 0, 0, b),         // reused pid
                          process(3, 1, secondNs / 2, secondNs, 5 * MiB, 0, b),
                          process(4, 1, secondNs, 0, 0, 0, b),                     // energy went backwards
                          process(5, 1, secondNs / 2, secondNs, 0, 0, b),          // ties with pid 3
                          process(6, 1, secondNs, secondNs, 0, 0, b)},             // no earlier sample
                         0, std::vector<CoalitionSample>{CoalitionSample{7, a, counters(0, 0, 100 * MiB)}});
  const auto rates = UsageMath::processes(previous, current);
  // Pids 2 and 6 are dropped: one differs in start time from its earlier sample and the other has
  // none, so four rates remain.
  ASSERT_EQ(rates.size(), 4u);
  EXPECT_EQ(rates[0], (ProcessUsage{1, "p1", a, 50.0, 2.0, 30 * MiB, MiB, 100 * MiB}));
  // The order is by watts, highest first: pid 1 at 2 W, then pids 3 and 5 at 0.5 W with the lower
  // pid first, then pid 4 at 0 W despite its 50% CPU.
  EXPECT_EQ(rates[1].pid, 3);
  EXPECT_EQ(rates[2].pid, 5);
  // For pid 3, 1e9 nJ over 2 s is 0.5 W, and 0.5 s of CPU over 2 s is 25%.
  EXPECT_DOUBLE_EQ(rates[1].watts, 0.5);
  EXPECT_DOUBLE_EQ(rates[1].cpuPercent, 25.0);
  // A falling energy counter gives 0 W rather than a negative or wrapped value, while CPU from the
  // same sample still counts.
  EXPECT_EQ(rates[3], (ProcessUsage{4, "p4", b, 50.0, 0.0, 0, 0, std::nullopt}));

  // ordered_json keeps the encoder's field order, and the dump shows appFootprintBytes left out
  // when it is absent.
  nlohmann::ordered_json json = rates[3];
  EXPECT_EQ(json.dump(),
            R"({"pid":4,"name":"p4","group":{"name":"B","owner":"user"},"cpuPercent":50.0,"watts":0.0,)"
            R"("footprintBytes":0,"diskWrittenBytes":0})");
  // It is present here because pid 1 belongs to a coalition that reported a footprint.
  json = rates[0];
  EXPECT_EQ(json["appFootprintBytes"], 100 * MiB);
}

// Over 4 s the two daemon coalitions add up. CPU is 2 s + 1 s = 3 s, which is 75%. Energy is 2 J +
// 2 J = 4 J, which is 1 W. Footprint is 10 + 5 = 15 MiB.
TEST(UsageMathTest, SystemAppRatesFromCoalitionsPresentInBothSnapshots) {
  const ProcessGroup daemon = app("daemon", GroupOwner::system);
  const ProcessGroup others = app("Other users", GroupOwner::otherUser);
  const ProcessGroup user = app("Editor");
  const ProcessGroup late = app("late", GroupOwner::system);
  const std::vector<CoalitionSample> before{
      CoalitionSample{1, daemon, counters(secondNs, 0)}, CoalitionSample{2, daemon, counters(0, 0)},
      CoalitionSample{3, others, counters(0, 0)}, CoalitionSample{4, user, counters(0, 0)}};
  const std::vector<CoalitionSample> after{
      CoalitionSample{1, daemon, counters(3 * secondNs, 2 * secondNs, 10 * MiB)},
      CoalitionSample{2, daemon, counters(secondNs, 2 * secondNs, 5 * MiB)},
      CoalitionSample{3, others, counters(secondNs, 0)},
      CoalitionSample{4, user, counters(40 * secondNs, 40 * secondNs)},
      CoalitionSample{5, late, counters(40 * secondNs, 40 * secondNs)}};
  const Snapshot previous(0, {}, 0, before);
  // Pids 100 and 101 count toward daemon and pid 103 toward Other users. Pid 102 belongs to late,
  // whose coalition 5 has no earlier sample, so that group is not reported.
  const Snapshot current(4 * secondNs, {}, 0, after,
                         {other(100, daemon, 1), other(101, daemon, 2), other(102, late, 5), other(103, others)});
  const auto rates = UsageMath::systemGroups(previous, current);
  // The user-owned Editor coalition is left out despite its large counters, which leaves two
  // groups.
  ASSERT_EQ(rates.size(), 2u);
  EXPECT_EQ(rates[0], (SystemGroupUsage{daemon, 75.0, 1.0, 15 * MiB, 2}));
  // Other users used 1 s of CPU over 4 s, which is 25%. Unchanged energy gives 0 W, and neither
  // sample had a footprint, so it stays unset.
  EXPECT_EQ(rates[1], (SystemGroupUsage{others, 25.0, 0.0, std::nullopt, 1}));

  // An absent footprint is omitted, and the otherUser owner is written as other-user.
  nlohmann::ordered_json json = rates[1];
  EXPECT_EQ(json.dump(),
            R"({"group":{"name":"Other users","owner":"other-user"},"cpuPercent":25.0,"watts":0.0,"processCount":1})");

  // Without a previous coalition table nothing is reported, other processes or not.
  const Snapshot noTable(0, {}, 0);
  EXPECT_TRUE(UsageMath::systemGroups(noTable, current).empty());
}

// Three groups with identical 100% CPU and 1 W must come out sorted by name, not in the order
// their coalitions were added.
TEST(UsageMathTest, SystemAppsTiedInWattsAndCpuComeInAppOrder) {
  std::vector<CoalitionSample> before;
  std::vector<CoalitionSample> after;
  uint64_t id = 1;
  for (const char* name : {"zeta", "alpha", "mu"}) {
    before.push_back(CoalitionSample{id, app(name, GroupOwner::system), counters(0, 0)});
    after.push_back(CoalitionSample{id, app(name, GroupOwner::system), counters(secondNs, secondNs)});
    ++id;
  }
  const auto rates = UsageMath::systemGroups(Snapshot(0, {}, 0, before), Snapshot(secondNs, {}, 0, after));
  ASSERT_EQ(rates.size(), 3u);
  EXPECT_EQ(rates[0].group.name, "alpha");
  EXPECT_EQ(rates[1].group.name, "mu");
  EXPECT_EQ(rates[2].group.name, "zeta");
}

}  // namespace usage_math_test
