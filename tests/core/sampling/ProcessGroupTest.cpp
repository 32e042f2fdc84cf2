/*
 * Tests ProcessGroup, the identity under which processes are grouped. Its key is made of the owner
 * plus either a bundle identifier, a device UDID or a name. Equality, hashing and set membership
 * follow that key alone and ignore display names and device details. The tests also cover the sort
 * order, which names lead and in which the device takes no part. They also cover how a group is
 * chosen from a process's facts, the JSON form, and AppBundle equality, which tells an absent
 * identifier from an empty one.
 */
#include "core/sampling/ProcessGroup.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "core/sampling/ProcessFacts.h"

namespace process_group_test {

// An upper-case UDID reused as the device identity throughout these tests.
const std::string udid = "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9";

TEST(GroupOwner, RawValuesAndJSON) {
  EXPECT_EQ(toString(GroupOwner::otherUser), "other-user");
  EXPECT_EQ(parseGroupOwner("system"), GroupOwner::system);
  EXPECT_EQ(parseGroupOwner("other_user"), std::nullopt);
  EXPECT_EQ(parseGroupOwner("User"), std::nullopt);
  nlohmann::ordered_json json = GroupOwner::otherUser;
  EXPECT_EQ(json.dump(), "\"other-user\"");
  EXPECT_EQ(json.get<GroupOwner>(), GroupOwner::otherUser);
  // Only the exact hyphenated lower-case spellings parse. A string that is none of them, or a
  // number, makes JSON decoding throw instead of yielding a default owner.
  EXPECT_THROW(nlohmann::json("root").get<GroupOwner>(), nlohmann::json::exception);
  EXPECT_THROW(nlohmann::json(3).get<GroupOwner>(), nlohmann::json::exception);
}

TEST(ProcessGroup, KeyForEachOwnerAndIdentity) {
  const SimulatorDevice device(udid, "iPhone", std::nullopt, "iOS 17.2");
  struct Case {
    ProcessGroup group;
    std::string key;
  };
  // The key is the owner text, a bar, then b: and the identifier when one is present, even if it
  // is empty. Otherwise it is d: and the UDID for a device group, else n: and the name. A bundle
  // group's device does not enter its key, as the fifth case shows.
  const std::vector<Case> cases = {
      {{"zsh", std::nullopt, GroupOwner::user, std::nullopt}, "user|n:zsh"},
      {{"Other users", std::nullopt, GroupOwner::otherUser, std::nullopt}, "other-user|n:Other users"},
      {{"Mail", "com.apple.mail", GroupOwner::system, std::nullopt}, "system|b:com.apple.mail"},
      {{"Mail", "", GroupOwner::user, std::nullopt}, "user|b:"},  // empty identifier still counts
      {{"App", "com.example.app", GroupOwner::user, device}, "user|b:com.example.app"},
      {ProcessGroup::forDevice(device), "user|d:" + udid},
      {ProcessGroup::forDevice(SimulatorDevice()), "user|d:"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.group.key(), c.key);
  }
  // A device group takes the device name with a sim suffix. It falls back to Simulator when the
  // device has no name, and here it is owned by user.
  EXPECT_EQ(ProcessGroup::forDevice(device).name, "iPhone (sim)");
  EXPECT_EQ(ProcessGroup::forDevice(SimulatorDevice()).name, "Simulator");
  EXPECT_TRUE(ProcessGroup::forDevice(device).hasDevice());
  EXPECT_TRUE(ProcessGroup::forDevice(device).isUser());
}

TEST(ProcessGroup, EqualKeysAreOneGroupWhateverTheNames) {
  const ProcessGroup a("Mail", "com.apple.mail", GroupOwner::user, std::nullopt);
  const ProcessGroup renamed("Apple Mail", "com.apple.mail", GroupOwner::user,
                             SimulatorDevice(udid, std::nullopt, std::nullopt, std::nullopt));
  const ProcessGroup otherOwner("Mail", "com.apple.mail", GroupOwner::system, std::nullopt);
  // renamed differs in name and device but shares owner and identifier, so key, equality and hash
  // all match. Only otherOwner stays separate, giving a set of two.
  EXPECT_EQ(a, renamed);
  EXPECT_EQ(std::hash<ProcessGroup>{}(a), std::hash<ProcessGroup>{}(renamed));
  EXPECT_NE(a, otherOwner);
  const std::unordered_set<ProcessGroup> set{a, renamed, otherOwner};
  EXPECT_EQ(set.size(), 2u);
  // Devices differing only in details are one group.
  EXPECT_EQ(ProcessGroup::forDevice(SimulatorDevice(udid, "A", std::nullopt, std::nullopt)),
            ProcessGroup::forDevice(SimulatorDevice(udid, "B", "iPad", std::nullopt)));
}

TEST(ProcessGroup, SortOrder) {
  const auto group = [](std::string name, std::optional<std::string> id, GroupOwner owner) {
    return ProcessGroup(std::move(name), std::move(id), owner, std::nullopt);
  };
  struct Case {
    ProcessGroup a;
    ProcessGroup b;
    bool aBeforeB;
    bool bBeforeA;
  };
  // The cases give this precedence: name first, with Zed before apple because upper case sorts
  // first; then an absent identifier before a present one; then identifier text; then owner, with
  // user before system before other-user. Identical groups order neither way, so the comparison is
  // strict.
  const std::vector<Case> cases = {
      {group("Alpha", "z", GroupOwner::otherUser), group("Beta", "a", GroupOwner::user), true, false},
      {group("Zed", std::nullopt, GroupOwner::user), group("apple", std::nullopt, GroupOwner::user), true, false},
      {group("Mail", std::nullopt, GroupOwner::system), group("Mail", "a", GroupOwner::user), true, false},
      {group("Mail", "com.a", GroupOwner::system), group("Mail", "com.b", GroupOwner::user), true, false},
      {group("Mail", "com.a", GroupOwner::user), group("Mail", "com.a", GroupOwner::system), true, false},
      {group("Mail", std::nullopt, GroupOwner::system), group("Mail", std::nullopt, GroupOwner::otherUser), true,
       false},
      {group("Mail", std::nullopt, GroupOwner::user), group("Mail", std::nullopt, GroupOwner::user), false, false},
      // Canonically equivalent names are equal; the owner decides.
      {group("Caf\xC3\xA9", std::nullopt, GroupOwner::system), group("Cafe\xCC\x81", std::nullopt, GroupOwner::user),
       false, true},
  };
  for (size_t index = 0; index < cases.size(); ++index) {
    const auto& c = cases[index];
    EXPECT_EQ(ProcessGroup::isOrderedBefore(c.a, c.b), c.aBeforeB) << "case " << index;
    EXPECT_EQ(ProcessGroup::isOrderedBefore(c.b, c.a), c.bBeforeA) << "case " << index;
  }
  // The device takes no part.
  const ProcessGroup withDevice("X", std::nullopt, GroupOwner::user, SimulatorDevice(udid, "X", {}, {}));
  const ProcessGroup withoutDevice("X", std::nullopt, GroupOwner::user, std::nullopt);
  EXPECT_FALSE(ProcessGroup::isOrderedBefore(withDevice, withoutDevice));
  EXPECT_FALSE(ProcessGroup::isOrderedBefore(withoutDevice, withDevice));
}

// Without an app, the group is named after the process, and the simulator UDID in the facts does
// not make it a device group. An app with an identifier groups by bundle under the app's name. An
// app without one falls back to an n: key on the app name.
TEST(ProcessGroup, OwnGroupOfFacts) {
  ProcessFacts facts;
  facts.pid = 10;
  facts.name = "Helper";
  facts.simulatorDeviceID = udid;
  EXPECT_EQ(ProcessGroup::forFacts(facts).key(), "user|n:Helper");
  EXPECT_FALSE(ProcessGroup::forFacts(facts).device.has_value());
  facts.app = AppBundle{"Outer", "com.example.outer"};
  const auto group = ProcessGroup::forFacts(facts);
  EXPECT_EQ(group.name, "Outer");
  EXPECT_EQ(group.key(), "user|b:com.example.outer");
  facts.app = AppBundle{"Untrusted", std::nullopt};
  EXPECT_EQ(ProcessGroup::forFacts(facts).key(), "user|n:Untrusted");
}

TEST(ProcessGroup, JSONFormKeepsFieldOrderAndLeavesOutAbsentOnes) {
  nlohmann::ordered_json plain = ProcessGroup("zsh", std::nullopt, GroupOwner::user, std::nullopt);
  EXPECT_EQ(plain.dump(), R"({"name":"zsh","owner":"user"})");
  nlohmann::ordered_json full =
      ProcessGroup("Sim", "id", GroupOwner::system, SimulatorDevice("abc", std::nullopt, "iPad", std::nullopt));
  // The device udid is given as abc but written as ABC. Absent fields, such as the device name and
  // runtime, are left out rather than written as null.
  EXPECT_EQ(full.dump(), R"({"name":"Sim","bundleID":"id","owner":"system","device":{"udid":"ABC","model":"iPad"}})");
}

TEST(AppBundle, EqualityAndHash) {
  const AppBundle a{"Mail", std::nullopt};
  const AppBundle b{"Mail", ""};
  // An absent identifier and an empty one are different bundles and hash apart here, although an
  // empty one still yields a b: key.
  EXPECT_NE(a, b);
  EXPECT_NE(std::hash<AppBundle>{}(a), std::hash<AppBundle>{}(b));
  EXPECT_EQ(b, (AppBundle{"Mail", ""}));
}

}  // namespace process_group_test
