/*
 * Checks the lookup tables of readable names, explanations, simulator services and terminal tools,
 * and the functions that use them to pick a group's symbol, a row or process name and a
 * simulator's meta line. Two helpers build a simulator device with a fixed identifier and a
 * user-owned process group, so each case varies only the fields it tests. Expected results for
 * unusual input come from DisplayText::name with a limit of 256, so the tests follow that
 * function's cleaning rather than fixing its output. A second suite checks symbolName for
 * simulator devices and for each finding rule, in order.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/reader/DisplayText.h"
#include "ui/foundations/text/SymbolNames.h"
#include "ui/foundations/text/SystemServiceNames.h"

namespace system_service_names_test {

// Every device gets the same identifier; only name, model and runtime vary between cases, and any
// of them may be absent.
SimulatorDevice device(std::optional<std::string> name, std::optional<std::string> model,
                       std::optional<std::string> runtime) {
  return SimulatorDevice("1234ABCD-0000", std::move(name), std::move(model), std::move(runtime));
}

// Groups built here are always owned by the user, with no bundle and no simulator unless a case
// passes them.
ProcessGroup group(std::string name, std::optional<std::string> bundleID = std::nullopt,
                   std::optional<SimulatorDevice> simulator = std::nullopt) {
  return ProcessGroup(std::move(name), std::move(bundleID), GroupOwner::user, std::move(simulator));
}

// The sizes pin each table's entry count, so adding or removing an entry must update this test and
// the total of 134 in the threaded test below.
TEST(SystemServiceNamesTest, TablesHoldTheirEntries) {
  EXPECT_EQ(SystemServiceNames::readableNames().size(), 63u);
  EXPECT_EQ(SystemServiceNames::explanations().size(), 49u);
  EXPECT_EQ(SystemServiceNames::simulatorServices().size(), 2u);
  EXPECT_EQ(SystemServiceNames::terminalTools().size(), 20u);
  // Each entry of the tool list must be found again by isTerminalTool, so the list and the lookup
  // cannot drift apart.
  for (const auto& tool : SystemServiceNames::terminalTools()) {
    EXPECT_TRUE(SystemServiceNames::isTerminalTool(tool)) << tool;
  }
  EXPECT_EQ(SystemServiceNames::readableName("tracker-miner-fs-3"), "File indexing");
  // A lowercase spelling finds no readable name, so this lookup matches case exactly, unlike the
  // terminal tool rule, where "Node" still counts.
  EXPECT_EQ(SystemServiceNames::readableName("xorg"), std::nullopt);
  EXPECT_EQ(SystemServiceNames::explanation("systemd-resolved"), "Looks up network names for every app.");
  EXPECT_EQ(SystemServiceNames::explanation("gsd-wacom"), std::nullopt);
  EXPECT_EQ(SystemServiceNames::simulatorService("com.apple.CoreSimulator.CoreSimulatorService"),
            (SystemServiceNames::SimulatorService{"Simulator service", "iphone"}));
  EXPECT_EQ(SystemServiceNames::simulatorService("launchd"), std::nullopt);
}

// Eight threads read all four tables at once, and each must see the full sum, 63 + 49 + 2 + 20 =
// 134, so no first reader may see a table half built.
TEST(SystemServiceNamesTest, TablesBuiltFromSeveralThreadsAtOnceAgree) {
  std::vector<size_t> sizes(8);
  std::vector<std::thread> threads;
  for (size_t index = 0; index < sizes.size(); ++index) {
    threads.emplace_back([&sizes, index] {
      sizes[index] = SystemServiceNames::readableNames().size() + SystemServiceNames::explanations().size() +
                     SystemServiceNames::simulatorServices().size() + SystemServiceNames::terminalTools().size();
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(sizes, std::vector<size_t>(8, 134));
}

// The cases fix the order of the rules: a simulator device wins over a bundle, and a bundle wins
// over the kernel, simulator and terminal tool tables. A tool name must match whole, since "nodes"
// falls back to the system symbol.
TEST(SystemServiceNamesTest, GroupSymbolsByRule) {
  struct Case {
    const char* what;
    ProcessGroup group;
    std::string symbol;
  };
  const std::vector<Case> cases{
      {"system process", group("Xorg"), "gearshape"},
      {"the kernel's threads", group("kthreadd"), "cpu"},
      {"an app called kthreadd", group("kthreadd", "org.example.kthreadd"), "app"},
      {"bundle", group("Safari", "com.apple.Safari"), "app"},
      {"bundle wins over the simulator table", group("launchd_sim", "com.example"), "app"},
      {"simulator service", group("launchd_sim"), "iphone"},
      {"terminal tool in capitals", group("Node"), "apple.terminal"},
      {"terminal tool", group("swift-frontend"), "apple.terminal"},
      {"terminal tool with a bundle", group("node", "org.nodejs"), "app"},
      {"not quite a tool", group("nodes"), "gearshape"},
      {"device beats the bundle", group("Sim", "com.example", device("Watch", std::nullopt, "watchOS 11.0")),
       "applewatch"},
      {"device without name", group("launchd_sim", std::nullopt, device(std::nullopt, "iPad Air", std::nullopt)),
       "ipad"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SystemServiceNames::groupSymbol(c.group), c.symbol) << c.what;
  }
}

TEST(SystemServiceNamesTest, NamesOfGroupsProcessesAndServiceRows) {
  EXPECT_EQ(SystemServiceNames::serviceRowName("Xorg"), "Screen drawing \u00B7 Xorg");
  EXPECT_EQ(SystemServiceNames::serviceRowName("kthreadd"), "Linux kernel \u00B7 kthreadd");
  EXPECT_EQ(SystemServiceNames::serviceRowName("Other users"), "Other users");
  EXPECT_EQ(SystemServiceNames::serviceRowName("cloudd"), "cloudd");
  // A name with a control character and no table entry comes back as DisplayText::name shows it,
  // capped at 256.
  EXPECT_EQ(SystemServiceNames::serviceRowName("evil\nname"), DisplayText::name("evil\nname", 256));

  EXPECT_EQ(SystemServiceNames::processName("launchd_sim"), "iOS Simulator");
  // An empty name gives DisplayText's placeholder, and a 300-character name is cut as
  // DisplayText::name cuts it at 256.
  EXPECT_EQ(SystemServiceNames::processName(""), DisplayText::noName);
  const std::string longName(300, 'x');
  EXPECT_EQ(SystemServiceNames::processName(longName), DisplayText::name(longName, 256));

  // A device name that is present and not empty names the group; an empty or missing one falls
  // back to the group's name, shown in its readable form, as "launchd_sim" shows.
  EXPECT_EQ(SystemServiceNames::groupName(group("Sim", std::nullopt, device("iPhone 16", "iPhone 16", "iOS 18.2"))),
            "iPhone 16");
  EXPECT_EQ(SystemServiceNames::groupName(group("launchd_sim", std::nullopt, device("", "iPhone", "iOS 18.2"))),
            "iOS Simulator");
  EXPECT_EQ(SystemServiceNames::groupName(group("Sim X", std::nullopt, device(std::nullopt, "iPhone", "iOS 18.2"))),
            "Sim X");
  EXPECT_EQ(SystemServiceNames::groupName(group("Safari", "com.apple.Safari")), "Safari");
  EXPECT_EQ(SystemServiceNames::groupName(group("tab\there")), DisplayText::name("tab\there", 256));
  // The kernel's threads, which root records as its own processes.
  EXPECT_EQ(SystemServiceNames::groupName(group("kthreadd")), "Linux kernel");
  // With a bundle, kthreadd keeps its own name, just as the bundle rule gives it the app symbol.
  EXPECT_EQ(SystemServiceNames::groupName(group("kthreadd", "org.example.kthreadd")), "kthreadd");
}

// The meta line starts with the simulator label and adds the model, then the runtime, each only
// when present. The device name never appears, and an empty model still counts as present.
TEST(SystemServiceNamesTest, SimulatorMetaJoinsThePiecesPresent) {
  EXPECT_EQ(SystemServiceNames::simulatorMeta(device("Phone", "iPhone 16", "iOS 18.2")),
            "Simulator \u00B7 iPhone 16 \u00B7 iOS 18.2");
  EXPECT_EQ(SystemServiceNames::simulatorMeta(device("Phone", std::nullopt, std::nullopt)), "Simulator");
  EXPECT_EQ(SystemServiceNames::simulatorMeta(device(std::nullopt, std::nullopt, "tvOS 18.2")),
            "Simulator \u00B7 tvOS 18.2");
  EXPECT_EQ(SystemServiceNames::simulatorMeta(device(std::nullopt, "", "iOS\n18")),
            "Simulator \u00B7 " + DisplayText::name("", 256) + " \u00B7 " + DisplayText::name("iOS\n18", 256));
}

// A tvOS runtime wins over an iPad model, and "  tvOS" with leading spaces still matches while
// "tvOS18" does not. An iOS runtime leaves the choice to the model, where lowercase "ipad" falls
// to the phone symbol.
TEST(SymbolNamesTest, SimulatorDevicesByPlatformThenModel) {
  struct Case {
    std::optional<std::string> model;
    std::optional<std::string> runtime;
    std::string symbol;
  };
  const std::vector<Case> cases{
      {"iPhone 16", "iOS 18.2", "iphone"},      {"Apple TV", "tvOS 18.2", "appletv"},
      {"Watch", "watchOS 11.0", "applewatch"},  {"Vision Pro", "xrOS 2.0", "visionpro"},
      {std::nullopt, "visionOS 2.0", "visionpro"}, {"iPad Air", std::nullopt, "ipad"},
      {"ipad", std::nullopt, "iphone"},          {"iPad Pro", "iOS 18.2", "ipad"},
      {"iPad Pro", "  tvOS", "appletv"},         {"Apple TV", "tvOS18", "iphone"},
      {std::nullopt, std::nullopt, "iphone"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(symbolName(device("d", c.model, c.runtime)), c.symbol)
        << c.model.value_or("-") << " / " << c.runtime.value_or("-");
  }
}

// The expected list follows the order of FindingRules::all, so reordering the rules must reorder
// it; two rules share one symbol.
TEST(SymbolNamesTest, EveryFindingRuleHasItsSymbol) {
  const std::vector<std::string> expected{
      "bolt",         "waveform.path.ecg",         "internaldrive",
      "memorychip",   "gearshape.2",               "chart.line.uptrend.xyaxis",
      "square.stack.3d.up", "gauge.with.dots.needle.67percent", "moon",
      "moon",         "exclamationmark.triangle",  "doc.text.magnifyingglass"};
  ASSERT_EQ(FindingRules::all.size(), expected.size());
  for (size_t index = 0; index < expected.size(); ++index) {
    EXPECT_EQ(symbolName(FindingRules::all[index]), expected[index]) << index;
  }
}

}  // namespace system_service_names_test
