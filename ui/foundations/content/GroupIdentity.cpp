/*
 * Turns an app group's raw name, bundle ID, owner and process count into the name, kind, subtitle
 * and symbol a list shows. Simulator groups are recognised first, then kernel threads are treated
 * as the system's. Remaining groups are system services, other users or apps. `makeUnique` renames
 * repeated row ids after the list is built.
 */
#include "ui/foundations/content/GroupIdentity.h"

#include <set>

#include "base/CLocale.h"
#include "base/UnicodeText.h"
#include "core/reader/DisplayText.h"
#include "ui/foundations/text/SystemServiceNames.h"
#include "base/SystemWords.h"

namespace GroupIdentity {
namespace {

constexpr std::string_view coreSimulatorPrefix = "com.apple.CoreSimulator";
constexpr std::string_view simulatorSuffix = " (sim)";

}  // namespace

bool isSimulatorService(std::string_view name) {
  // `substr` clamps at the name's length, so a name shorter than the prefix simply does not match.
  return name.substr(0, coreSimulatorPrefix.size()) == coreSimulatorPrefix;
}

std::string displayable(std::string_view name) { return DisplayText::name(name, nameLimit); }

bool isSimulator(std::string_view name, const std::optional<std::string>& bundleID, GroupOwner owner) {
  if (isSimulatorService(name)) {
    return true;
  }
  // The looser simulator signs (a " (sim)" suffix, "launchd_sim", a "Simulator" prefix) count only
  // for user-owned groups without a bundle ID.
  return owner == GroupOwner::user && !bundleID &&
         (UnicodeText::hasSuffixByCharacters(simulatorSuffix, name) || name == "launchd_sim" ||
          UnicodeText::hasPrefixByCharacters("Simulator", name));
}

Identity identity(std::string_view name, const std::optional<std::string>& bundleID, GroupOwner owner,
                  int64_t processCount) {
  using Kind = ConsumerRow::Kind;
  if (isSimulator(name, bundleID, owner)) {
    if (isSimulatorService(name)) {
      return {Kind::simulator, "Simulator service", "Simulator", "iphone", std::nullopt};
    }
    // The suffix is cut by characters, so "iPhone 15 (sim)" is shown as "iPhone 15".
    if (UnicodeText::hasSuffixByCharacters(simulatorSuffix, name)) {
      return {Kind::simulator, displayable(UnicodeText::droppingLastCharacters(name, simulatorSuffix.size())),
              "Simulator", "iphone", std::nullopt};
    }
    const std::optional<SystemServiceNames::SimulatorService> service = SystemServiceNames::simulatorService(name);
    return {Kind::simulator, service ? service->displayName : displayable(name), "Simulator", "iphone",
            std::nullopt};
  }
  // The kernel's threads are the system's work even when the collector,
  // running as root, counts them among its own processes.
  switch (SystemServiceNames::isKernel(name, bundleID) ? GroupOwner::system : owner) {
    case GroupOwner::system: {
      // With a readable name, that becomes the row's name and the raw name moves into the subtitle
      // next to "part of …".
      const std::optional<std::string> readable = SystemServiceNames::readableName(name);
      const std::optional<std::string> explained = SystemServiceNames::explanation(name);
      return {
          Kind::system, readable ? *readable : displayable(name),
          readable ? displayable(name) + " \u00B7 part of " SYSTEM_WORD_THE_SYSTEM : "Part of " SYSTEM_WORD_THE_SYSTEM,
          SystemServiceNames::drawsTheScreen(name) ? "display" : "cpu",
          (explained ? *explained : std::string("A service of " SYSTEM_WORD_THE_SYSTEM ".")) +
              " Part of " SYSTEM_WORD_THE_SYSTEM " \u00B7 can't be quit."};
    }
    case GroupOwner::otherUser:
      return {Kind::otherUsers, "Other users", "Other people logged in on this " SYSTEM_WORD_COMPUTER, "person.2",
              std::nullopt};
    case GroupOwner::user:
      break;
  }
  // The subtitle depends on the process count: zero or a negative count gives "App", 1 gives "1
  // process", and 3 gives "3 processes".
  std::string subtitle = processCount < 1    ? "App"
                         : processCount == 1 ? "1 process"
                                             : CLocale::decimal(processCount) + " processes";
  // Symbol precedence: a bundle ID gives "app", then a known simulator service's symbol, then the
  // terminal symbol, otherwise a gear.
  std::string symbol = "gearshape";
  if (bundleID) {
    symbol = "app";
  } else if (const auto service = SystemServiceNames::simulatorService(name)) {
    symbol = service->symbol;
  } else if (SystemServiceNames::isTerminalTool(name)) {
    symbol = "apple.terminal";
  }
  return {Kind::app, displayable(name), std::move(subtitle), std::move(symbol), std::nullopt};
}

void makeUnique(std::vector<std::string>& ids) {
  // `taken` starts with every original id, so a generated id never collides with one that appears
  // later, while `seen` tracks which ids have already been kept. For example, ["a","a","a#2"]
  // becomes ["a","a#3","a#2"].
  std::set<std::string, std::less<>> taken(ids.begin(), ids.end());
  std::set<std::string, std::less<>> seen;
  for (std::string& id : ids) {
    if (seen.insert(id).second) {
      continue;
    }
    for (int64_t number = 2;; ++number) {
      std::string candidate = id + "#" + CLocale::decimal(number);
      if (!taken.contains(candidate)) {
        taken.insert(candidate);
        seen.insert(candidate);
        id = std::move(candidate);
        break;
      }
    }
  }
}

}  // namespace GroupIdentity
