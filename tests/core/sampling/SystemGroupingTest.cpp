/*
 * Tests for SystemGrouping, which gives a ProcessGroup to processes outside the user's own
 * samples. isSystemAccount decides by uid and asks for the account name only when the uid alone
 * cannot decide. groups takes the facts of those processes, the user's coalition groups and a
 * cache of system coalition groups. It names each coalition after its leader, turns a coalition
 * that mixes system and non-system processes into the shared otherUsers group, and prunes the
 * cache to the coalitions seen.
 */
#include "core/sampling/SystemGrouping.h"

#include <gtest/gtest.h>

namespace system_grouping_test {

ProcessGroup group(const std::string& name, std::optional<std::string> bundle, GroupOwner owner) {
  return ProcessGroup(name, std::move(bundle), owner, std::nullopt);
}

OtherProcessFacts facts(int32_t pid, const std::string& name, uint32_t uid, int64_t start,
                        std::optional<uint64_t> coalition, bool system, std::optional<AppBundle> app = std::nullopt) {
  // The constructor takes the app bundle before the system flag, the reverse of this helper's
  // order.
  return OtherProcessFacts(pid, name, uid, start, coalition, std::move(app), system);
}

TEST(SystemGroupingTest, SystemAccountRuleAsksForTheNameOnlyWhenNeeded) {
  struct Case {
    uint32_t uid;
    std::optional<std::string> name;
    bool platformRange;
    bool expected;
    int nameCalls;
  };
  // Uids up to 499, 4294967294 and a uid in the platform range count as system without asking for
  // the name. Otherwise the name is fetched once, and only a name starting with an underscore
  // counts as system.
  const Case cases[] = {
      {0, std::nullopt, false, true, 0},
      {88, std::nullopt, false, true, 0},
      {499, std::nullopt, false, true, 0},
      {4294967294u, std::nullopt, false, true, 0},
      {999, std::nullopt, true, true, 0},  // the platform's system range
      {501, std::nullopt, false, false, 1},
      {501, "_spotlight", false, true, 1},
      {501, "alice", false, false, 1},
      {501, "", false, false, 1},
      {500, "_x", false, true, 1},
  };
  for (const Case& c : cases) {
    int calls = 0;
    const bool result = SystemGrouping::isSystemAccount(
        c.uid, [&] { ++calls; return c.name; }, c.platformRange);
    EXPECT_EQ(result, c.expected) << c.uid;
    EXPECT_EQ(calls, c.nameCalls) << c.uid;
  }
}

TEST(SystemGroupingTest, OtherUsersGroup) {
  EXPECT_EQ(SystemGrouping::otherUsers().key(), "other-user|n:Other users");
  // otherUsers hands back the same object on every call.
  EXPECT_EQ(&SystemGrouping::otherUsers(), &SystemGrouping::otherUsers());
}

TEST(SystemGroupingTest, CoalitionLeaderIsEarliestThenSmallestPid) {
  std::unordered_map<uint64_t, ProcessGroup> cache;
  const AppBundle bundle{"Helper", std::string("com.example.helper")};
  // The leader is the earliest start, with ties going to the smaller pid: 300 and 120 both started
  // at 1000, so 120 leads and its bundle names the group for all three.
  auto result = SystemGrouping::groups(
      {facts(300, "late", 0, 1000, 9, true), facts(120, "leader", 0, 1000, 9, true, bundle),
       facts(130, "later", 0, 2000, 9, true)},
      {}, cache);
  EXPECT_EQ(result.at(300), group("Helper", "com.example.helper", GroupOwner::system));
  EXPECT_EQ(result.at(300).name, "Helper");
  EXPECT_EQ(result.at(130), result.at(120));
  // The leader's group is cached under coalition id 9.
  EXPECT_EQ(cache.at(9).name, "Helper");

  // Without a bundle the leader's name, and no bundle id.
  cache.clear();
  result = SystemGrouping::groups({facts(300, "late", 0, 1000, 9, true), facts(120, "leader", 0, 1000, 9, true)}, {},
                                  cache);
  EXPECT_EQ(result.at(300).key(), "system|n:leader");
}

TEST(SystemGroupingTest, MixedCoalitionBecomesOtherUsers) {
  std::unordered_map<uint64_t, ProcessGroup> cache;
  const auto result = SystemGrouping::groups(
      {facts(300, "a", 0, 1000, 9, true), facts(120, "b", 0, 1000, 9, true), facts(400, "c", 502, 5, 9, false)}, {},
      cache);
  for (const int32_t pid : {120, 300, 400}) {
    EXPECT_EQ(result.at(pid), SystemGrouping::otherUsers()) << pid;
    EXPECT_EQ(result.at(pid).owner, GroupOwner::otherUser);
  }
}

TEST(SystemGroupingTest, CachedSystemGroupsAreKeptOthersAreNotAndUnseenOnesDrop) {
  // Entry 9 holds a system group and is reused as is, even though its leader is now newleader.
  // Entries 10 and 12 hold otherUsers and a user group, and are rebuilt from their leaders. Entry
  // 11 is not seen and is dropped.
  std::unordered_map<uint64_t, ProcessGroup> cache{
      {9, group("Old name", std::nullopt, GroupOwner::system)},
      {10, SystemGrouping::otherUsers()},
      {11, group("Gone", std::nullopt, GroupOwner::system)},
      {12, group("User's", std::nullopt, GroupOwner::user)},
  };
  const auto result = SystemGrouping::groups(
      {facts(1, "newleader", 0, 1, 9, true), facts(2, "daemon", 0, 1, 10, true), facts(3, "proc", 0, 1, 12, true)}, {},
      cache);
  EXPECT_EQ(result.at(1).name, "Old name");  // kept, name included
  EXPECT_EQ(result.at(2).key(), "system|n:daemon");
  EXPECT_EQ(result.at(3).key(), "system|n:proc");
  EXPECT_EQ(cache.size(), 3u);
  EXPECT_FALSE(cache.contains(11));
  // The otherUsers entry has been replaced by the rebuilt system group.
  EXPECT_EQ(cache.at(10).key(), "system|n:daemon");
}

TEST(SystemGroupingTest, UsersCoalitionsAndProcessesWithoutCoalition) {
  const ProcessGroup editor = group("Editor", std::string("com.example.editor"), GroupOwner::user);
  std::unordered_map<uint64_t, ProcessGroup> cache{{7, group("stale", std::nullopt, GroupOwner::system)}};
  // Coalition 7 is the user's, so its group overrides the stale cache entry for every process in
  // it, system or not. Processes without a coalition get their own bundle or name when they are
  // system processes, and otherUsers otherwise.
  const auto result = SystemGrouping::groups(
      {facts(1, "rootHelper", 0, 1, 7, true), facts(2, "stray", 502, 1, 7, false),
       facts(3, "daemon", 0, 1, std::nullopt, true, AppBundle{"Tool", std::nullopt}),
       facts(4, "bash", 0, 1, std::nullopt, true), facts(5, "bob's", 502, 1, std::nullopt, false)},
      {{7, editor}}, cache);
  EXPECT_EQ(result.at(1), editor);
  EXPECT_EQ(result.at(2), editor);
  EXPECT_EQ(result.at(3), group("Tool", std::nullopt, GroupOwner::system));
  EXPECT_EQ(result.at(4), group("bash", std::nullopt, GroupOwner::system));
  EXPECT_EQ(result.at(5), SystemGrouping::otherUsers());
  EXPECT_TRUE(cache.empty());  // the user's coalition is not cached here
}

}  // namespace system_grouping_test
