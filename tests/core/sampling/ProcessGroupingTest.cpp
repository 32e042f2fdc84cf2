/*
 * Tests ProcessGrouping, which turns one snapshot of process facts into a group for every pid.
 * Path helpers find an executable's app bundle, judge whether its location is trusted, and read
 * its identifier and names from fixture bundles. groups() resolves each pid through its coalition
 * leader, its responsible process or its ancestry. It keeps a caller-owned map from coalition to
 * group that carries names from one pass to the next. Simulator coalitions come from UDIDs in the
 * facts or from a launcher's open files, which GroupingState caches per pid and start time and
 * which a fake counts.
 */
#include "core/sampling/ProcessGrouping.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace process_grouping_test {

using testing_support::fixturePath;
using testing_support::TempDir;
using testing_support::writeFile;

// U is a UUID short of its last hex digit, so each test appends one character to build distinct
// device UDIDs such as U + "1".
const std::string U = "A1B2C3D4-0000-4000-8000-00000000000";

// Builds only the facts that grouping reads: the parent defaults to pid 1, the start time to 0,
// and there is no coalition unless one is given.
ProcessFacts facts(int32_t pid, std::string name, uint64_t startTime = 0, std::optional<uint64_t> coalition = {},
                   int32_t parentPid = 1) {
  ProcessFacts result;
  result.pid = pid;
  result.parentPid = parentPid;
  result.name = std::move(name);
  result.startTime = startTime;
  result.coalitionID = coalition;
  return result;
}

ProcessGroup named(const std::string& name) { return ProcessGroup(name, std::nullopt, GroupOwner::user, std::nullopt); }

// Ordering by pid lets a whole grouping be checked with one comparison and printed in pid order.
std::map<int32_t, std::string> keysByPID(const std::unordered_map<int32_t, ProcessGroup>& groups) {
  std::map<int32_t, std::string> keys;
  for (const auto& [pid, group] : groups) {
    keys[pid] = group.key();
  }
  return keys;
}

TEST(ProcessGrouping, BundlePathOfAnExecutable) {
  // The outermost .app component wins, unless a later .app sits directly in a
  // Contents/Applications folder, in which case that nested app is its own bundle. A component
  // that is exactly .app, or a path whose last component is the .app, gives no bundle.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"/Applications/Mail.app/Contents/MacOS/Mail", "/Applications/Mail.app"},
      // Helpers, login items and services belong to the outer app.
      {"/Applications/Outer.app/Contents/Library/LoginItems/Helper.app/Contents/MacOS/Helper",
       "/Applications/Outer.app"},
      {"/Applications/Outer.app/Contents/Frameworks/A.framework/XPCServices/S.app/Contents/MacOS/S",
       "/Applications/Outer.app"},
      // An app in an "Applications" folder inside another app is its own app.
      {"/Applications/Outer.app/Contents/Applications/Inner.app/Contents/MacOS/Inner",
       "/Applications/Outer.app/Contents/Applications/Inner.app"},
      {"/A/Outer.app/Contents/Applications/Mid.app/Contents/Applications/Deep.app/Contents/MacOS/Deep",
       "/A/Outer.app/Contents/Applications/Mid.app/Contents/Applications/Deep.app"},
      {"/A/Outer.app/Contents/Applications/Inner.app/Contents/Helpers/H.app/Contents/MacOS/H",
       "/A/Outer.app/Contents/Applications/Inner.app"},
      {"/Applications/A.app/B.app/Contents/MacOS/B", "/Applications/A.app"},
      // Relative paths and doubled slashes are kept as they are.
      {"Relative.app/Contents/MacOS/R", "Relative.app"},
      {"./build/Dev.app/Contents/MacOS/Dev", "./build/Dev.app"},
      {"//Applications//Mail.app/x", "//Applications//Mail.app"},
      // Decomposed letters still end with ".app"; an accent on the "p" does not.
      {"/Applications/Cafe\xCC\x81.app/x", "/Applications/Cafe\xCC\x81.app"},
      {"/Applications/Mail.app\xCC\x81/x", std::nullopt},
      // No bundle: no ".app" piece, the executable itself, or a bare ".app".
      {"/usr/bin/zsh", std::nullopt},
      {"/Applications/Tool.app", std::nullopt},
      {"/opt/.app/bin/tool", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [path, expected] : cases) {
    EXPECT_EQ(ProcessGrouping::bundlePath(path), expected) << path;
  }
}

TEST(ProcessGrouping, TrustedBundleLocations) {
  const std::optional<std::string> home = "/Users/me";
  struct Case {
    std::string path;
    std::optional<std::string> home;
    bool trusted;
  };
  // Trusted roots are /Applications, /System/Applications, anything under /Library and the cryptex
  // system applications folder. Given a home other than "/", the home's Applications,
  // Library/Developer, Library/Application Support and Library/Caches folders are trusted too. A
  // trailing slash on home is absorbed, a relative home adds nothing, and any "." or ".."
  // component rejects the path.
  const std::vector<Case> cases = {
      {"/Applications/Mail.app", std::nullopt, true},
      {"/System/Applications/Notes.app", std::nullopt, true},
      {"/Library/Apps/Tool.app", std::nullopt, true},
      {"/System/Volumes/Preboot/Cryptexes/App/System/Applications/Safari.app", std::nullopt, true},
      {"/System/Volumes/Data/Applications/Mail.app", std::nullopt, false},
      {"/Applications/../tmp/Evil.app", std::nullopt, false},
      {"/Applications/./Mail.app", std::nullopt, false},
      {"Applications/Mail.app", home, false},
      {"/Applications", std::nullopt, false},
      {"/opt/Tool.app", home, false},
      {"/Users/me/Applications/Tool.app", home, true},
      {"/Users/me/Library/Developer/Xcode/DerivedData/X/Build/App.app", home, true},
      {"/Users/me/Library/Application Support/Vendor/Helper.app", home, true},
      {"/Users/me/Library/Caches/Updater.app", home, true},
      {"/Users/me/Downloads/Tool.app", home, false},
      {"/Users/me/Applications/Tool.app", "/Users/me/", true},  // no doubled slash needed
      {"/Users/me//Applications/Tool.app", "/Users/me/", false},
      {"/Users/meme/Applications/Tool.app", home, false},
      {"/Users/me/Applications/Tool.app", std::nullopt, false},
      {"/Applications/Mail.app", "/", true},
      {"/Library/Caches/Updater.app", "/", true},
      {"/Users/Applications/Tool.app", "/", false},  // a home of "/" trusts no user location
      {"/Applications/Tool.app", "relative", true},
      {"/relative/Applications/Tool.app", "relative", false},
      // A combining mark glued to the "/" changes that character.
      {"/Applications/\xCC\x81Tool.app", std::nullopt, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProcessGrouping::isTrustedBundleLocation(c.path, c.home), c.trusted)
        << c.path << " home " << c.home.value_or("(none)");
  }
}

TEST(ProcessGrouping, IdentifierFromInfoPlist) {
  // Each fixture bundle under bundles/Applications exercises one reading rule. Flat.app keeps its
  // plist at the bundle root. An empty or non-string identifier, or no plist at all, gives no
  // identifier.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"Trusted.app", "com.example.trusted"},
      {"Binary.app", "com.example.binary"},
      {"Flat.app", "com.example.flat"},                  // only "/Info.plist"
      {"NoIdentifier.app", std::nullopt},               // the first dictionary decides
      {"NotDictionary.app", "com.example.second"},      // an array is skipped
      {"Garbage.app", "com.example.after-garbage"},     // not a property list: skipped
      {"EmptyIdentifier.app", std::nullopt},
      {"NumberIdentifier.app", std::nullopt},
      {"Missing.app", std::nullopt},
  };
  for (const auto& [bundle, expected] : cases) {
    EXPECT_EQ(ProcessGrouping::identifier(fixturePath("bundles/Applications/" + bundle).string()), expected)
        << bundle;
  }
}

TEST(ProcessGrouping, DisplayAndFolderNames) {
  // displayName drops a trailing slash and a final .app but keeps spaces and tabs. folderName
  // agrees on every case except the all-slash path, where display gives "/" and folder keeps
  // "///".
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      // path, display name, folder name
      {"/Applications/Mail.app", "Mail", "Mail"},
      {"/Applications/Mail.app/", "Mail", "Mail"},
      {"/Applications/ Spaced .app", " Spaced ", " Spaced "},
      {"/Applications/Tool", "Tool", "Tool"},
      {"Relative.app", "Relative", "Relative"},
      {"/Applications/.app", "", ""},
      {"/Applications/ \t.app", " \t", " \t"},
      {"///", "/", "///"},
  };
  for (const auto& [path, display, folder] : cases) {
    EXPECT_EQ(ProcessGrouping::displayName(path), display) << path;
    EXPECT_EQ(ProcessGrouping::folderName(path), folder) << path;
  }
}

TEST(ProcessGrouping, CoalitionLeadersNameNewCoalitions) {
  // The leader of coalition 100 is the oldest member, with ties going to the smaller pid, so pid
  // 10 (start 5) beats pid 20 (start 5) and pid 30 (start 9). Every member takes the leader's
  // group, name included, and both coalitions end up in the caller's map.
  auto older = facts(20, "older", 5, 100);
  older.app = AppBundle{"Older App", "com.example.older"};
  auto tie = facts(10, "tie", 5, 100);  // same start time, smaller pid: the leader
  tie.app = AppBundle{"Leader App", "com.example.leader"};
  const auto younger = facts(30, "younger", 9, 100);
  const auto alone = facts(40, "alone", 1, 200);
  std::unordered_map<uint64_t, ProcessGroup> coalitionGroups;
  const auto groups = ProcessGrouping::groups({older, tie, younger, alone}, coalitionGroups, {});
  EXPECT_EQ(keysByPID(groups), (std::map<int32_t, std::string>{{10, "user|b:com.example.leader"},
                                                                {20, "user|b:com.example.leader"},
                                                                {30, "user|b:com.example.leader"},
                                                                {40, "user|n:alone"}}));
  EXPECT_EQ(groups.at(20).name, "Leader App");
  EXPECT_EQ(coalitionGroups.size(), 2u);

  // Start times compare unsigned: the largest value is the youngest.
  std::unordered_map<uint64_t, ProcessGroup> fresh;
  // UINT64_MAX read as signed would be -1 and would lead, but start times compare unsigned, so pid
  // 2 with start 0 leads.
  const auto unsignedOrder =
      ProcessGrouping::groups({facts(1, "max", UINT64_MAX, 7), facts(2, "zero", 0, 7)}, fresh, {});
  EXPECT_EQ(unsignedOrder.at(1).key(), "user|n:zero");
}

TEST(ProcessGrouping, AnonymousProcessesNeverNameAGroup) {
  // A memfd: short name, a /memfd: executable path or an empty path marks a process anonymous. A
  // name like kworker, or memfd with a real path, does not.
  EXPECT_TRUE(ProcessGrouping::isAnonymous("memfd:sealed-91173221a7ea", std::nullopt));
  EXPECT_TRUE(ProcessGrouping::isAnonymous("runner", std::string("/memfd:runc_cloned:/proc/self/exe")));
  EXPECT_TRUE(ProcessGrouping::isAnonymous("x", std::string("")));
  EXPECT_FALSE(ProcessGrouping::isAnonymous("kworker/0:1", std::nullopt));
  EXPECT_FALSE(ProcessGrouping::isAnonymous("memfd", std::string("/usr/bin/memfd")));

  // Anonymous members never lead: pid 11 is older than the app, yet the app leads coalition 100.
  // An anonymous coalition with no named member takes its parent's group: 12 goes through parent
  // 10. 14 goes through 12 and so also reaches the app. 13's parent 9999 is unknown, so it keeps
  // its own name.
  auto app = facts(10, "app", 5, 100, 1);
  app.app = AppBundle{"App", "com.example.app"};
  auto early = facts(11, "memfd:sealed-1", 1, 100, 10);  // older than the app, in its coalition
  early.anonymous = true;
  auto alone = facts(12, "memfd:sealed-2", 1, 200, 10);  // alone in a coalition: its parent's app
  alone.anonymous = true;
  auto orphan = facts(13, "memfd:sealed-3", 1, 300, 9999);  // no parent known: its own name
  orphan.anonymous = true;
  auto grandchild = facts(14, "memfd:sealed-4", 1, 400, 12);  // below another anonymous coalition
  grandchild.anonymous = true;
  std::unordered_map<uint64_t, ProcessGroup> coalitionGroups;
  const auto groups = ProcessGrouping::groups({app, early, alone, orphan, grandchild}, coalitionGroups, {});
  EXPECT_EQ(keysByPID(groups), (std::map<int32_t, std::string>{{10, "user|b:com.example.app"},
                                                                {11, "user|b:com.example.app"},
                                                                {12, "user|b:com.example.app"},
                                                                {13, "user|n:memfd:sealed-3"},
                                                                {14, "user|b:com.example.app"}}));
}

TEST(ProcessGrouping, AProcessRunFromAMemoryFileIsNamedByWhatItRuns) {
  // Only a memfd: short name or an executable path that starts with /memfd: counts; memfd: later
  // in the path, or an empty path, does not.
  EXPECT_TRUE(ProcessGrouping::runsFromMemoryFile("memfd:sealed-91", std::nullopt));
  EXPECT_TRUE(ProcessGrouping::runsFromMemoryFile("sleep", std::string("/memfd:sealed-91")));
  EXPECT_FALSE(ProcessGrouping::runsFromMemoryFile("sleep", std::string("/usr/bin/sleep")));
  EXPECT_FALSE(ProcessGrouping::runsFromMemoryFile("x", std::string("/opt/memfd:x")));
  EXPECT_FALSE(ProcessGrouping::runsFromMemoryFile("x", std::string("")));
  struct Case {
    std::string shortName;
    std::vector<std::string> commandLine;
    std::optional<std::string> expected;
  };
  // A usable argv[0] supplies its last path component, minus a login shell's leading dash. If
  // argv[0] is missing, empty, a memfd name, or ends in a slash, a short name that is neither
  // memfd: nor a bare number is kept. Otherwise there is no name.
  const std::vector<Case> cases{
      {"memfd:sealed-91", {"/usr/bin/sleep", "600"}, "sleep"},
      {"memfd:sealed-91", {"sleep"}, "sleep"},
      {"3", {"-bash"}, "bash"},                    // a login shell's argv[0]
      {"runner", {}, "runner"},                    // an older kernel's real short name
      {"runner", {"/memfd:sealed-91 (deleted)"}, "runner"},
      {"3", {}, std::nullopt},                     // the descriptor's number
      {"memfd:sealed-91", {}, std::nullopt},
      {"memfd:sealed-91", {"memfd:sealed-91"}, std::nullopt},
      {"memfd:sealed-91", {""}, std::nullopt},
      {"memfd:sealed-91", {"/usr/bin/"}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProcessGrouping::memoryFileProcessName(c.shortName, c.commandLine), c.expected) << c.shortName;
  }
}

// A program that an app's script started (no coalition tells them apart)
// takes the app of its nearest ancestor that has one, not its topmost's.
TEST(ProcessGrouping, AProgramAnAppsScriptStartedTakesTheAppOfItsAncestry) {
  const auto shell = facts(10, "launcher", 1, std::nullopt, 1);
  auto script = facts(20, "load.sh", 2, std::nullopt, 10);
  script.app = AppBundle{"Loader", "org.example.Loader"};
  const auto program = facts(21, "real-program", 3, std::nullopt, 20);
  const auto worker = facts(22, "worker", 4, std::nullopt, 21);
  auto own = facts(23, "editor", 5, std::nullopt, 21);  // an app of its own keeps it
  own.app = AppBundle{"Editor", "org.example.Editor"};
  const auto sibling = facts(30, "other", 6, std::nullopt, 10);
  std::unordered_map<uint64_t, ProcessGroup> coalitionGroups;
  // No coalitions are set, so each pid walks up its parents. 21 and 22 stop at the nearest
  // ancestor with an app, 20, rather than the topmost, 10. 23 keeps its own app, and 30, with no
  // app above it, takes the topmost's name.
  const auto groups = ProcessGrouping::groups({shell, script, program, worker, own, sibling}, coalitionGroups, {});
  EXPECT_EQ(keysByPID(groups), (std::map<int32_t, std::string>{{10, "user|n:launcher"},
                                                                {20, "user|b:org.example.Loader"},
                                                                {21, "user|b:org.example.Loader"},
                                                                {22, "user|b:org.example.Loader"},
                                                                {23, "user|b:org.example.Editor"},
                                                                {30, "user|n:launcher"}}));
}

TEST(ProcessGrouping, CoalitionGroupsStickAndFollowDevices) {
  const SimulatorDevice device(U + "1", "Phone", std::nullopt, "iOS 17.2");
  std::unordered_map<uint64_t, ProcessGroup> coalitionGroups = {
      {100, named("First Name")}, {300, named("Stale")}, {999, named("Gone")}};
  // Coalition 100 already has a group, so it keeps First Name whatever its leader is called now.
  // Coalition 300 is a simulator coalition, so the device group overwrites Stale. 999 has no
  // process and is dropped, and 400 has a device but no process, so it never enters the map.
  const auto groups =
      ProcessGrouping::groups({facts(1, "newest-leader", 0, 100), facts(2, "sim app", 0, 300)}, coalitionGroups,
                              {{300, device}, {400, device}});
  EXPECT_EQ(groups.at(1).name, "First Name");
  EXPECT_EQ(groups.at(2), ProcessGroup::forDevice(device));
  EXPECT_EQ(groups.at(2).name, "Phone (sim)");
  // Only coalitions with a process now remain; the simulator group replaced the stale one.
  EXPECT_EQ(coalitionGroups.size(), 2u);
  EXPECT_EQ(coalitionGroups.count(999), 0u);
  EXPECT_EQ(coalitionGroups.at(300).key(), "user|d:" + U + "1");
}

// Trees (coalitions that follow their leader) beside a coalition that keeps
// its first group, as the sampler regroups them after execs and exits.
TEST(ProcessGrouping, ATreeIsNamedByWhatItsLeaderRunsNow) {
  // Members flagged coalitionFollowsLeader are renamed each pass from what their leader runs now.
  // A coalition without the flag, like 4 below, keeps its recorded group.
  const auto tree = [](int32_t pid, std::string name, uint64_t start, uint64_t coalition, int32_t parent = 1) {
    ProcessFacts member = facts(pid, std::move(name), start, coalition, parent);
    member.coalitionFollowsLeader = true;
    return member;
  };
  std::unordered_map<uint64_t, ProcessGroup> coalitionGroups = {
      {1, named("sh")}, {2, named("sh")}, {3, named("setsid")}, {4, named("First Name")}, {5, named("env")}};
  const auto groups = ProcessGrouping::groups(
      {
          tree(10, "spin-a", 100, 1),            // its root ran `sh -c '…; exec spin-a'`
          tree(11, "helper", 150, 1, 10),        // a member it started before: the root's name
          tree(20, "spin-b", 200, 2),            // another such tree, with another program
          tree(31, "daemon", 310, 3),            // the wrapper that rooted it ended
          tree(32, "worker", 320, 3, 31),
          facts(40, "newest-leader", 400, 4),    // a cgroup keeps its first group
          tree(50, "spinner", 500, 5),           // `env spinner`, first seen as env
      },
      coalitionGroups, {});
  // Coalition 1's recorded sh becomes spin-a, and 11 follows its root. Coalition 3's wrapper has
  // ended, so the oldest remaining member, 31, leads. Coalition 5's recorded env gives way to
  // spinner.
  EXPECT_EQ(keysByPID(groups), (std::map<int32_t, std::string>{{10, "user|n:spin-a"},
                                                                {11, "user|n:spin-a"},
                                                                {20, "user|n:spin-b"},
                                                                {31, "user|n:daemon"},
                                                                {32, "user|n:daemon"},
                                                                {40, "user|n:First Name"},
                                                                {50, "user|n:spinner"}}));
  EXPECT_EQ(coalitionGroups.at(1).name, "spin-a");
  EXPECT_EQ(coalitionGroups.at(4).name, "First Name");
}

// Only what calls itself by the collector's name without being it is set
// apart; the collector's own tree is named as the collector even when its
// executable belongs to the app's bundle, whose other programs keep the
// app's name, and so do coalitions that merely share the collector's.
TEST(ProcessGrouping, OnlyTheCollectorsCoalitionIsNamedAsTheCollector) {
  const AppBundle bundle{"Quillmere", "app.quillmere.Quillmere"};
  const auto member = [](int32_t pid, std::string name, uint64_t start, uint64_t coalition, int32_t parent = 1,
                         std::optional<AppBundle> app = std::nullopt) {
    ProcessFacts result = facts(pid, std::move(name), start, coalition, parent);
    result.coalitionFollowsLeader = true;
    result.app = std::move(app);
    return result;
  };
  const auto inCgroup = [](int32_t pid, std::string name, uint64_t start, uint64_t cgroup, std::string unit) {
    ProcessFacts result = facts(pid, std::move(name), start, cgroup);
    result.app = AppBundle{std::move(unit), std::nullopt};
    return result;
  };
  // The app and the tool of the collector's bundle, each a tree of its own.
  const ProcessFacts app = member(50, "Quillmere", 500, 5, 1, bundle);
  const ProcessFacts tool = member(60, "quillmere", 600, 6, 1, bundle);
  struct Case {
    const char* what;
    std::vector<ProcessFacts> facts;
    int32_t collector;
    std::map<int32_t, std::string> names;
  };
  // In the first case, pid 10 leads the collector's own tree, so it and its child 11 take the
  // process name instead of the bundle's app name. 20, 30 with its worker 31, and 70, whose unit
  // carries the collector's name, all get the other-process suffix. The app and tool of the same
  // bundle keep the app name.
  const std::vector<Case> cases{
      {"a tree of its own, run from the app's bundle",
       {member(10, "quillmered", 100, 1, 1, bundle), member(11, "sh", 110, 1, 10),
        member(20, "quillmered", 90, 2),                  // one that calls itself so, older
        member(30, "quillmered", 300, 3, 1, bundle),      // another collector of the bundle, --maintain-once
        member(31, "worker", 310, 3, 30), member(40, "spinner", 400, 4), app, tool,
        inCgroup(70, "daemon", 700, 900, "quillmered")},  // a unit described as the collector's tree is named
       10,
       {{10, "quillmered"},
        {11, "quillmered"},
        {20, "quillmered (other process)"},
        {30, "quillmered (other process)"},
        {31, "quillmered (other process)"},
        {40, "spinner"},
        {50, "Quillmere"},
        {60, "Quillmere"},
        {70, "quillmered (other process)"}}},
      {"a service's cgroup",
       {inCgroup(10, "quillmered", 50, 900, "Quillmere collector"), member(20, "quillmered", 90, 2),
        member(30, "Quillmere collector", 95, 3), app},
       10,
       {{10, "Quillmere collector"},
        {20, "quillmered (other process)"},
        {30, "Quillmere collector (other process)"},
        {50, "Quillmere"}}},
      {"a terminal tab's scope, which its shell leads",
       {inCgroup(9, "bash", 40, 900, "Terminal"), inCgroup(10, "quillmered", 50, 900, "Terminal"),
        inCgroup(19, "bash", 60, 901, "Terminal"), inCgroup(20, "quillmered", 70, 902, "Terminal"), app},
       10,
       {{9, "Terminal"}, {10, "Terminal"}, {19, "Terminal"}, {20, "quillmered (other process)"}, {50, "Quillmere"}}},
      {"not the collector's sampler", {member(10, "quillmered", 100, 1), member(20, "quillmered", 90, 2), app}, 0,
       {{10, "quillmered"}, {20, "quillmered"}, {50, "Quillmere"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unordered_map<uint64_t, ProcessGroup> coalitionGroups;
    // A collector of 0 in a case is passed as no collector, which sets nothing apart, as the last
    // case shows.
    const std::optional<int32_t> collector = c.collector != 0 ? std::optional<int32_t>(c.collector) : std::nullopt;
    const auto groups = ProcessGrouping::groups(c.facts, coalitionGroups, {}, collector);
    std::map<int32_t, std::string> names;
    for (const auto& [pid, group] : groups) {
      names[pid] = group.name;
    }
    EXPECT_EQ(names, c.names);
    // Kept apart in the next regrouping too.
    const auto again = ProcessGrouping::groups(c.facts, coalitionGroups, {}, collector);
    for (const auto& [pid, group] : again) {
      EXPECT_EQ(group.name, c.names.at(pid)) << pid;
    }
  }
}

TEST(ProcessGrouping, ResponsibleProcessesAndParents) {
  auto app = facts(10, "app", 1, 100);
  app.app = AppBundle{"App", "com.example.app"};
  auto responsibleInCoalition = facts(20, "xpc", 2);
  responsibleInCoalition.responsiblePid = 10;
  auto owner = facts(30, "owner-tool", 3);
  auto responsibleWithout = facts(31, "helper", 4);
  responsibleWithout.responsiblePid = 30;
  auto selfResponsible = facts(40, "self", 5, std::nullopt, 10);  // parent is in the app's coalition
  selfResponsible.responsiblePid = 40;
  auto unknownResponsible = facts(41, "orphan", 5, std::nullopt, 1);
  unknownResponsible.responsiblePid = 9999;
  const auto shell = facts(50, "shell", 6, std::nullopt, 1);
  const auto child = facts(51, "child", 7, std::nullopt, 50);
  const auto grandchild = facts(52, "grandchild", 8, std::nullopt, 51);
  // A loop: 61 → 62 → 61.
  const auto inLoop = facts(60, "looped", 9, std::nullopt, 61);
  const auto loopA = facts(61, "loop-a", 9, std::nullopt, 62);
  const auto loopB = facts(62, "loop-b", 9, std::nullopt, 61);
  const auto missingParent = facts(70, "missing-parent", 9, std::nullopt, 7777);
  const auto parentZero = facts(71, "kernel-child", 9, std::nullopt, 0);

  std::unordered_map<uint64_t, ProcessGroup> coalitionGroups;
  // A responsible pid that names another known process decides: 20 joins the app's coalition group
  // and 31 takes 30's own group. A responsible pid equal to the process's own pid (40) or unknown
  // (41) is ignored and the parent walk runs instead. In the loop, 60 reaches 61 then 62 and stops
  // when 61 repeats, so 62 names 60 and 61, while 62's own walk ends at 61.
  const auto groups = ProcessGrouping::groups(
      {app, responsibleInCoalition, owner, responsibleWithout, selfResponsible, unknownResponsible, shell, child,
       grandchild, inLoop, loopA, loopB, missingParent, parentZero},
      coalitionGroups, {});
  EXPECT_EQ(keysByPID(groups), (std::map<int32_t, std::string>{
                                   {10, "user|b:com.example.app"},
                                   {20, "user|b:com.example.app"},  // responsible process's coalition
                                   {30, "user|n:owner-tool"},
                                   {31, "user|n:owner-tool"},        // responsible process's own group
                                   {40, "user|b:com.example.app"},  // own pid skipped; parent's coalition
                                   {41, "user|n:orphan"},
                                   {50, "user|n:shell"},
                                   {51, "user|n:shell"},  // topmost ancestor
                                   {52, "user|n:shell"},
                                   {60, "user|n:loop-b"},  // the walk stops at the repeated pid
                                   {61, "user|n:loop-b"},
                                   {62, "user|n:loop-a"},
                                   {70, "user|n:missing-parent"},
                                   {71, "user|n:kernel-child"},
                               }));
}

TEST(ProcessGrouping, ALaterEntryOfTheSamePidReplacesAnEarlierOne) {
  std::unordered_map<uint64_t, ProcessGroup> coalitionGroups;
  // Facts are keyed by pid and the later entry wins, so kid 6 walks up to the replacing pid 5
  // named new.
  const auto groups =
      ProcessGrouping::groups({facts(5, "old"), facts(6, "kid", 1, std::nullopt, 5), facts(5, "new")},
                              coalitionGroups, {});
  EXPECT_EQ(keysByPID(groups), (std::map<int32_t, std::string>{{5, "user|n:new"}, {6, "user|n:new"}}));
}

TEST(ProcessGrouping, MatchBootedDevices) {
  using Result = std::unordered_map<uint64_t, std::string>;
  const std::string lower = "a1b2c3d4-0000-4000-8000-000000000002";
  // Arguments are the unidentified coalitions, the UDIDs already claimed and the booted UDIDs. A
  // match needs exactly one coalition and exactly one unclaimed booted device. UDIDs compare
  // without case and come back upper-cased, so the lower-case ...002 returns as U + "2", and a
  // lower-case spelling of U1 counts as claimed.
  EXPECT_EQ(ProcessGrouping::matchBootedDevices({7}, {U + "1"}, {U + "1", lower}), (Result{{7, U + "2"}}));
  EXPECT_EQ(ProcessGrouping::matchBootedDevices({7, 8}, {}, {U + "1"}), Result{});
  EXPECT_EQ(ProcessGrouping::matchBootedDevices({7}, {}, {U + "1", U + "2"}), Result{});
  EXPECT_EQ(ProcessGrouping::matchBootedDevices({7}, {U + "1"}, {"a1b2c3d4-0000-4000-8000-000000000001"}), Result{});
  EXPECT_EQ(ProcessGrouping::matchBootedDevices({}, {}, {U + "1"}), Result{});
}

// Serves open files from a table and counts the calls.
struct FakeOpenFiles {
  std::map<int32_t, std::vector<std::string>> paths;
  std::map<int32_t, int> calls;

  ProcessGrouping::OpenFilePathsFunction function() {
    // The lambda captures this, so the fake must outlive every function it hands out. An unknown
    // pid still counts as a call and gets an empty list.
    return [this](int32_t pid) {
      ++calls[pid];
      const auto found = paths.find(pid);
      return found == paths.end() ? std::vector<std::string>() : found->second;
    };
  }
};

GroupingState fixtureState() {
  GroupingState state{{}, {}, {}, SimulatorDevices::Lookup(std::nullopt)};
  // Device records are looked up under the fixture simulator home plus one extra profiles folder.
  state.deviceLookup = SimulatorDevices::Lookup(fixturePath("simulator/home").string(),
                                                {fixturePath("simulator/profiles").string()});
  return state;
}

// A process already tied to a simulator device through its UDID, in the given coalition.
ProcessFacts simulated(int32_t pid, uint64_t coalition, std::optional<std::string> udid) {
  auto result = facts(pid, "SimApp", 1, coalition);
  result.simulatorDeviceID = std::move(udid);
  return result;
}

TEST(ProcessGrouping, SimulatorCoalitionsFromExecutablePaths) {
  auto state = fixtureState();
  FakeOpenFiles openFiles;
  // Two UDIDs in one coalition: the first in input order decides.
  const auto result = ProcessGrouping::simulatorCoalitions(
      {simulated(1, 10, U + "1"), simulated(2, 10, U + "6"), simulated(3, 20, U + "7"), facts(4, "plain", 1, 30),
       simulated(5, 0, std::nullopt)},
      state, openFiles.function());
  ASSERT_EQ(result.size(), 2u);
  EXPECT_EQ(result.at(10), SimulatorDevice(U + "1", "Work Phone", "iPhone 15 Pro", "iOS 17.2"));
  // No device.plist in any set: the bare UDID.
  EXPECT_EQ(result.at(20), SimulatorDevice(U + "7", std::nullopt, std::nullopt, std::nullopt));
  EXPECT_TRUE(openFiles.calls.empty());
}

TEST(ProcessGrouping, LaunchersAreIdentifiedFromOpenFilesOncePerInstance) {
  auto state = fixtureState();
  FakeOpenFiles openFiles;
  // Paths are scanned in order, and the first one under a device folder decides: here U6, even
  // though U1 comes later. The log and /dev/null entries name no device.
  openFiles.paths[100] = {"/dev/null", "/Users/me/Library/Logs/CoreSimulator/x.log",
                          "/Users/me/Library/Developer/CoreSimulator/Devices/" + U + "6/data/var/run/launchd_bootstrap",
                          "/Users/me/Library/Developer/CoreSimulator/Devices/" + U + "1/data/x"};
  auto launcher = facts(100, "launchd_sim", 50, 10);
  const auto run = [&] { return ProcessGrouping::simulatorCoalitions({launcher}, state, openFiles.function()); };

  EXPECT_EQ(run().at(10).name, "Test Runner");  // the first path naming a device
  // The result is cached under the pid with its start time, so a second run with the same start
  // time does not read open files again.
  EXPECT_EQ(state.launcherDevices.at(100), (LauncherDevice{50, U + "6"}));
  run();
  EXPECT_EQ(openFiles.calls[100], 1);
  // Same pid, another start time: a new process, read again.
  launcher.startTime = 60;
  openFiles.paths[100] = {"/Users/me/Library/Developer/CoreSimulator/Devices/" + U + "1/data/x"};
  EXPECT_EQ(run().at(10).name, "Work Phone");
  EXPECT_EQ(openFiles.calls[100], 2);

  // A launcher that is gone is forgotten; without simulator coalitions all are.
  ProcessGrouping::simulatorCoalitions({facts(101, "launchd_sim", 1, 11)}, state, openFiles.function());
  EXPECT_EQ(state.launcherDevices.count(100), 0u);
  EXPECT_EQ(state.launcherDevices.count(101), 1u);
  EXPECT_TRUE(ProcessGrouping::simulatorCoalitions({facts(7, "zsh", 1, 12)}, state, openFiles.function()).empty());
  EXPECT_TRUE(state.launcherDevices.empty());
}

TEST(ProcessGrouping, UnidentifiedLaunchersTakeTheOnlyFreeBootedDevice) {
  // The fixture's first set has two booted devices: U1 and UA.
  auto state = fixtureState();
  FakeOpenFiles openFiles;
  // Launcher 100 names no device, so it takes the one booted device not claimed by coalition 10's
  // U1, which is UA. Its cache entry records no UDID.
  auto result = ProcessGrouping::simulatorCoalitions(
      {simulated(1, 10, U + "1"), facts(100, "launchd_sim", 1, 20)}, state, openFiles.function());
  // The booted device lives in a lower-case folder, which the upper-cased UDID
  // does not name on a case-sensitive file system: the device has its UDID only.
  EXPECT_EQ(result.at(20), SimulatorDevice(U + "A", std::nullopt, std::nullopt, std::nullopt));
  EXPECT_EQ(state.launcherDevices.at(100), (LauncherDevice{1, std::nullopt}));

  // Two unidentified coalitions: neither gets a device, each gets the empty one.
  result = ProcessGrouping::simulatorCoalitions(
      {simulated(1, 10, U + "1"), facts(100, "launchd_sim", 1, 20), facts(101, "launchd_sim", 1, 30)}, state,
      openFiles.function());
  EXPECT_EQ(result.at(20), SimulatorDevice());
  EXPECT_EQ(result.at(30), SimulatorDevice());
  EXPECT_EQ(ProcessGroup::forDevice(result.at(20)).key(), "user|d:");
  EXPECT_EQ(ProcessGroup::forDevice(result.at(20)).name, "Simulator");
}

TEST(ProcessGrouping, RefreshFollowsDeviceRecords) {
  TempDir home;
  GroupingState state{{}, {}, {}, SimulatorDevices::Lookup(home.path().string(), {})};
  // The record lives in the lookup's first device set, in the U1 folder.
  const auto path = std::filesystem::path(state.deviceLookup.sets[0]) / (U + "1") / "device.plist";
  const auto write = [&](const std::string& udid, const std::string& name, const std::string& runtime,
                         time_t seconds) {
    writeFile(path, "<plist version=\"1.0\"><dict><key>UDID</key><string>" + udid +
                        "</string><key>name</key><string>" + name + "</string><key>runtime</key><string>" +
                        runtime + "</string></dict></plist>");
    // UTIME_OMIT leaves the access time alone while the modification time is set to the given
    // seconds, so each rewrite carries its own distinct time.
    const timespec times[2] = {{0, UTIME_OMIT}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  };
  state.simulators = {{10, SimulatorDevice(U + "1", std::nullopt, std::nullopt, std::nullopt)},
                      {20, SimulatorDevice()}};
  write(U + "1", "Phone", "x.iOS-17-2", 1000);
  // True means some device changed. The runtime x.iOS-17-2 is reported as iOS 17.2, and the empty
  // device in coalition 20 is left untouched. A second call with nothing new returns false.
  EXPECT_TRUE(ProcessGrouping::refreshSimulatorDevices(state));  // gained a name
  EXPECT_EQ(state.simulators.at(10), SimulatorDevice(U + "1", "Phone", std::nullopt, "iOS 17.2"));
  EXPECT_EQ(state.simulators.at(20), SimulatorDevice());
  EXPECT_FALSE(ProcessGrouping::refreshSimulatorDevices(state));

  // Only the UDID differs: no change.
  write(U + "2", "Phone", "x.iOS-17-2", 2000);
  EXPECT_FALSE(ProcessGrouping::refreshSimulatorDevices(state));
  EXPECT_EQ(state.simulators.at(10).udid, U + "1");

  write(U + "1", "Phone", "x.iOS-18-0", 3000);
  // A new runtime at a later time is picked up and reported, with 18-0 becoming 18.0.
  EXPECT_TRUE(ProcessGrouping::refreshSimulatorDevices(state));
  EXPECT_EQ(state.simulators.at(10).runtime, "iOS 18.0");
}

TEST(ProcessGrouping, OpenFilePathsOfThisMachineAreUTF8) {
  TempDir dir;
  // The file name carries a byte that is not valid UTF-8, and it must be listed as the three
  // replacement bytes expected below. Canonicalising the directory matches the resolved form in
  // which the open path is listed.
  const auto path = dir / "held-\xFF";
  const int fd = ::open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  const auto paths = ProcessGrouping::openFilePaths(static_cast<int32_t>(::getpid()));
  ::close(fd);
  const std::string expected = std::filesystem::canonical(dir.path()).string() + "/held-\xEF\xBF\xBD";
  EXPECT_NE(std::find(paths.begin(), paths.end(), expected), paths.end());
}

}  // namespace process_grouping_test
