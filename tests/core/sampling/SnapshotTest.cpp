/*
 * Tests for the sampling value types. A ProcessSample without a group gets a user group named
 * after the process. A Snapshot turns its lists into maps keyed by pid and by coalition id, and a
 * later duplicate replaces an earlier one. group(pid) checks process samples before other
 * processes. Equality of CoalitionCounters counts unset optional fields as differences, while
 * groups compare by key.
 */
#include "core/sampling/Snapshot.h"

#include <gtest/gtest.h>

namespace snapshot_test {

ProcessGroup userGroup(const std::string& name) { return ProcessGroup(name, std::nullopt, GroupOwner::user, std::nullopt); }

TEST(ProcessSampleTest, WithoutGroupIsNamedAfterProcessAndComparesAllFields) {
  ProcessSample sample(7, "zsh", 11, 12, 13, 14, 15, 1);
  // With no bundle id the key is the owner joined with the name.
  EXPECT_EQ(sample.group.key(), "user|n:zsh");
  EXPECT_EQ(sample.parentPid, 1);
  EXPECT_EQ(sample.diskWrittenBytes, 15u);
  EXPECT_FALSE(sample.coalitionID.has_value());

  ProcessSample other = sample;
  EXPECT_EQ(sample, other);
  other.group.name = "renamed";  // no bundle id: the name is the key
  EXPECT_NE(sample, other);
  other = sample;
  // An unset coalition id differs from 0.
  other.coalitionID = 0;
  EXPECT_NE(sample, other);
  other = sample;
  other.footprintBytes = 99;
  EXPECT_NE(sample, other);
}

TEST(SnapshotTest, ListConstructorKeysEntriesAndLaterReplacesEarlier) {
  // Both samples share pid 7, so only the later one remains.
  Snapshot snapshot(5, {ProcessSample(7, "first", 1, 0, 0, 0, 0, 1), ProcessSample(7, "second", 2, 0, 0, 0, 0, 1)}, 3);
  EXPECT_EQ(snapshot.uptimeNs, 5u);
  EXPECT_EQ(snapshot.unreadableCount, 3);
  ASSERT_EQ(snapshot.processes.size(), 1u);
  EXPECT_EQ(snapshot.processes.at(7).name, "second");
  EXPECT_FALSE(snapshot.coalitions.has_value());
  EXPECT_TRUE(snapshot.otherProcesses.empty());

  CoalitionSample a{9, userGroup("a"), {}};
  CoalitionSample b{9, userGroup("b"), {}};
  Snapshot withCoalitions(0, {}, 0, std::vector<CoalitionSample>{a, b});
  ASSERT_TRUE(withCoalitions.coalitions.has_value());
  ASSERT_EQ(withCoalitions.coalitions->size(), 1u);
  EXPECT_EQ(withCoalitions.coalitions->at(9).group.name, "b");
  // An empty list still gives a present, empty coalition map, unlike std::nullopt.
  Snapshot emptyCoalitions(0, {}, 0, std::vector<CoalitionSample>{});
  EXPECT_TRUE(emptyCoalitions.coalitions.has_value());
}

TEST(SnapshotTest, GroupOfPIDPrefersProcessSamplesThenOtherProcesses) {
  Snapshot snapshot(0, {ProcessSample(7, "mine", 1, 0, 0, 0, 0, 1)}, 0, std::nullopt,
                    {OtherProcess(7, "root's", 0, 0, std::nullopt, ProcessGroup("sys", std::nullopt, GroupOwner::system, std::nullopt)),
                     OtherProcess(8, "root's", 0, 0, std::nullopt, ProcessGroup("sys", std::nullopt, GroupOwner::system, std::nullopt))});
  // Pid 7 appears in both lists, and the process sample wins.
  EXPECT_EQ(snapshot.group(7)->key(), "user|n:mine");
  EXPECT_EQ(snapshot.group(8)->key(), "system|n:sys");
  EXPECT_FALSE(snapshot.group(9).has_value());
}

TEST(CoalitionCountersTest, OptionalFieldsTakePartInEquality) {
  CoalitionCounters a;
  a.gpuTimeNs = 1;
  CoalitionCounters b = a;
  EXPECT_EQ(a, b);
  // A value set to 0 differs from an unset one.
  b.gpuEnergyNj = 0;
  EXPECT_NE(a, b);

  CoalitionSample first{3, ProcessGroup("One", std::string("com.example"), GroupOwner::user, std::nullopt), a};
  CoalitionSample second{3, ProcessGroup("Renamed", std::string("com.example"), GroupOwner::user, std::nullopt), a};
  // The groups share a bundle id, so they compare equal despite their names, and only the counters
  // can tell these samples apart.
  EXPECT_EQ(first, second);
  second.counters = b;
  EXPECT_NE(first, second);
}

}  // namespace snapshot_test
