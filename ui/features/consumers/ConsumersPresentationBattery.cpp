// The battery metric's part of ConsumersPresentation: shares of the battery
// drain instead of usage report figures.
#include <algorithm>

#include "base/CLocale.h"
#include "base/UnicodeText.h"
#include "core/reader/DisplayText.h"
#include "core/reader/Format.h"
#include "ui/features/consumers/ConsumersPresentation.h"
#include "ui/foundations/content/ProcessLines.h"
#include "base/SystemWords.h"

namespace ConsumersPresentation {
namespace {

// The note that batteryContent attaches to every list it builds past the early return for no awake
// time.
constexpr std::string_view awakeNote =
    "Minutes are each row's share of the time awake on battery. Closing an app may not win back exactly that.";

// Rounds to whole minutes. Zero or negative values, including shares of a total that is not
// positive, show "0". Values between 0 and 0.5 show "<1" rather than a rounded "0": 0.3 gives "<1"
// and 12.6 gives "13".
std::string minutesText(double minutes) {
  if (minutes <= 0) {
    return "0";
  }
  return minutes < 0.5 ? "<1" : CLocale::printed("%.0f", minutes);
}

// One energy's part of the battery: percent of a full charge and minutes
// of the time awake. Nothing when there is no total to share.
struct Share {
  double percent = 0;
  double minutes = 0;

  std::string percentLabel() const { return percentText(percent); }
  std::string minutesLabel() const { return minutesText(minutes); }
  // Screen reader text, for example "3.2 percent of battery, 14 minutes".
  std::string spoken() const { return percentLabel() + " percent of battery, " + minutesLabel() + " minutes"; }
};

// Splits the awake percent and awake seconds by energy/total. For example, 300 J of a 1200 J
// total, with 20% used over 3600 s, gives part 0.25, so 5 percent and 15 minutes. A total that is
// not positive yields zeros.
Share shareOf(double energy, double total, double percentAwake, double awakeSeconds) {
  if (total <= 0) {
    return {};
  }
  const double part = energy / total;
  return {percentAwake * part, awakeSeconds * part / 60};
}

// Only exactly one is singular, so zero gives "0 items".
std::string itemCount(size_t count) { return count == 1 ? "1 item" : CLocale::decimal(int64_t(count)) + " items"; }

// Builds rows that belong to no single group. `fraction` holds the raw percent here, and
// batteryContent rescales it later against the largest row.
ConsumerRow extraRow(std::string id, ConsumerRow::Kind kind, std::string name, std::string subtitle,
                     std::string symbol, const Share& share) {
  ConsumerRow row;
  row.id = std::move(id);
  row.kind = kind;
  row.name = std::move(name);
  row.subtitle = std::move(subtitle);
  row.symbol = std::move(symbol);
  row.value = share.percentLabel();
  row.secondaryValue = share.minutesLabel();
  row.fraction = share.percent;
  row.accessibilityLabel = row.name + ", " + row.subtitle + ", " + share.spoken();
  return row;
}

}  // namespace

// For example, 0.05 gives "<0.1", 3.14 gives "3.1" and 42.4 gives "42".
std::string percentText(double value) {
  if (value <= 0) {
    return "0";
  }
  if (value < 0.1) {
    return "<0.1";
  }
  return value < 10 ? CLocale::printed("%.1f", value) : CLocale::printed("%.0f", value);
}

// Takes the id and identity from identifiedRow and the value from the group's share. `fraction` is
// the raw percent until batteryContent rescales it. Only app rows get process lines.
ConsumerRow batteryRow(const BatteryGroupUsage& group, const BatteryUsage& battery, double total,
                       double percentAwake, double awakeSeconds) {
  const Share share = shareOf(group.energyJoules, total, percentAwake, awakeSeconds);
  ConsumerRow row = identifiedRow(group.name, group.bundleID, group.owner, group.processCount);
  row.value = share.percentLabel();
  row.secondaryValue = share.minutesLabel();
  row.fraction = share.percent;
  if (row.kind == ConsumerRow::Kind::app) {
    double listed = 0;
    size_t beyond = 0;
    double beyondEnergy = 0;
    for (const BatteryProcessUsage& process : battery.processes) {
      // Processes are matched to the group by name. Entries whose energy is not positive are
      // skipped.
      if (process.groupName != group.name || !(process.energyJoules > 0)) {
        continue;
      }
      // `listed` sums every matching process, shown or not, so the unrecorded line is measured
      // against all recorded energy.
      listed += process.energyJoules;
      // Once processLimit (5) lines are shown, later processes only add to the count and energy of
      // the "more" line.
      if (row.processes.size() == processLimit) {
        ++beyond;
        beyondEnergy += process.energyJoules;
        continue;
      }
      const Share own = shareOf(process.energyJoules, total, percentAwake, awakeSeconds);
      row.processes.push_back(
          {process.name, DisplayText::name(process.name, 256), own.percentLabel(), own.minutesLabel()});
    }
    // The lines add up to the app's share: the processes past the shown ones,
    // then the energy no recorded process holds.
    const auto shareLine = [&](std::string id, std::string name, double energy) {
      const Share share = shareOf(energy, total, percentAwake, awakeSeconds);
      return GroupRowContent::SubRow{std::move(id), std::move(name), share.percentLabel(), share.minutesLabel()};
    };
    if (beyond > 0) {
      row.processes.push_back(shareLine("more", ProcessLines::moreName(beyond), beyondEnergy));
    }
    const auto percentOf = [&](double energy) {
      return shareOf(energy, total, percentAwake, awakeSeconds).percentLabel();
    };
    // ProcessLines::restLine decides whether the group energy left over after `listed` earns a
    // line. It is given a joules-to-percent scale that is zero when the total is not positive.
    if (!row.processes.empty()) {
      if (auto rest = ProcessLines::restLine(std::string(ProcessLines::unrecordedName), group.energyJoules, listed,
                                             total > 0 ? percentAwake / total : 0, percentOf)) {
        // For example, a 500 J group whose processes sum to 420 J gets an 80 J line.
        row.processes.push_back(shareLine(rest->id, rest->name, group.energyJoules - listed));
      }
    }
  }
  // Spoken text uses the group's whole share, not the process lines.
  row.accessibilityLabel = row.name + ", " + row.subtitle + ", " + share.spoken();
  return row;
}

// Adds the awake and asleep percents. For example, 150 gives "1.5 full charges", 0.4 gives "Less
// than 1% of battery" and 12.3 gives "12% of battery". The period phrase is left out only while
// still on battery in the since-unplugged period.
std::string batterySummary(const BatteryUsage& battery, ConsumerPeriod period, std::string_view phrase,
                           bool isOnBattery) {
  const double used = battery.percentUsedAwake + battery.percentUsedAsleep;
  std::string sentence = used >= 100 ? CLocale::printed("%.1f full charges", used / 100)
                         : used < 1  ? std::string("Less than 1% of battery")
                                     : CLocale::printed("%.0f%% of battery", used);
  sentence += " used over " + Format::duration(battery.awakeSeconds) + " awake";
  if (!(period == ConsumerPeriod::sinceUnplugged && isOnBattery)) {
    sentence += " ";
    sentence += phrase;
  }
  return sentence + ".";
}

ConsumersContent batteryContent(const std::optional<BatteryUsage>& battery, ConsumerScope scope,
                                ConsumerPeriod period, std::string_view phrase, bool isOnBattery) {
  using Kind = ConsumerRow::Kind;
  ConsumersContent result;
  result.columns = {"Battery, %", "Minutes"};
  // `listed` and `listedScopes` stay parallel, holding the groups with positive energy in
  // battery->groups order. The chips count them even when the list ends up empty below.
  std::vector<const BatteryGroupUsage*> listed;
  std::vector<ConsumerScope> listedScopes;
  if (battery) {
    for (const BatteryGroupUsage& group : battery->groups) {
      if (group.energyJoules > 0) {
        listed.push_back(&group);
        listedScopes.push_back(scopeOf(group.name, group.bundleID, group.owner));
      }
    }
  }
  result.scopes = scopeItems(listedScopes);
  // Without usage or awake time, the summary and the empty line are the same sentence, and there
  // are no rows or notes.
  if (!battery || battery->awakeSeconds <= 0) {
    const std::string line = "No time on battery " + std::string(phrase) + ".";
    result.summary = line;
    result.emptyLine = line;
    return result;
  }

  const double awake = battery->percentUsedAwake;
  const double awakeSeconds = battery->awakeSeconds;
  // Other-apps energy is clamped at zero before it is added.
  const double other = std::max(0.0, battery->otherAppsJoules);
  double attributed = other;
  for (const BatteryGroupUsage* group : listed) {
    attributed += group->energyJoules;
  }
  // The larger of the measured drain and the attributed sum, so the shares never exceed the awake
  // percent. For example, 1000 J drained with 1200 J attributed gives a total of 1200 and no
  // remainder.
  const double total = std::max(battery->drainedJoules, attributed);
  const auto shareOfEnergy = [&](double energy) { return shareOf(energy, total, awake, awakeSeconds); };

  // A single scope lists only its own groups, in their given order, up to rowLimit. It gets no
  // simulator merge, no other-apps, remainder or asleep rows, and no sort.
  if (scope != ConsumerScope::all) {
    for (size_t index = 0; index < listed.size() && result.rows.size() < rowLimit; ++index) {
      if (listedScopes[index] == scope) {
        result.rows.push_back(batteryRow(*listed[index], *battery, total, awake, awakeSeconds));
      }
    }
  } else {
    // For all scopes, simulator groups fold into one row whose share is their summed energy. Up to
    // processLimit of them appear as its sub-lines, in listed order.
    std::vector<const BatteryGroupUsage*> simulators;
    for (size_t index = 0; index < listed.size(); ++index) {
      if (listedScopes[index] == ConsumerScope::simulators) {
        simulators.push_back(listed[index]);
      } else {
        result.rows.push_back(batteryRow(*listed[index], *battery, total, awake, awakeSeconds));
      }
    }
    if (!simulators.empty()) {
      double energy = 0;
      for (const BatteryGroupUsage* group : simulators) {
        energy += group->energyJoules;
      }
      ConsumerRow row = extraRow("simulators", Kind::simulator, "Simulators", itemCount(simulators.size()), "iphone",
                                 shareOfEnergy(energy));
      for (size_t index = 0; index < simulators.size() && index < processLimit; ++index) {
        const BatteryGroupUsage& group = *simulators[index];
        const Share own = shareOfEnergy(group.energyJoules);
        row.processes.push_back({group.name, identity(group.name, group.bundleID, group.owner, group.processCount).name,
                                 own.percentLabel(), own.minutesLabel()});
      }
      result.rows.push_back(std::move(row));
    }
    // The other-apps and unattributed rows appear only above 0.5% of the total. For example, 8 J
    // of a 2000 J total is 0.4%, so it gets no row.
    if (total > 0 && other / total > 0.005) {
      result.rows.push_back(extraRow("other-apps", Kind::remainder, "Other apps and services",
                                     "Each too small for its own row", "ellipsis", shareOfEnergy(other)));
    }
    if (total > 0 && (total - attributed) / total > 0.005) {
      ConsumerRow row = extraRow("remainder", Kind::remainder, "Display, network, other", "Not tied to one app",
                                 "display", shareOfEnergy(total - attributed));
      row.explanation = "The display, Wi-Fi, memory and the rest of the " SYSTEM_WORD_COMPUTER
                        ", which " SYSTEM_WORD_THE_SYSTEM " does not bill to any app.";
      result.rows.push_back(std::move(row));
    }
    // The asleep row takes the asleep percent directly and is shown from 0.05 points. Its minutes
    // column is a dash because minutes are shares of the awake time.
    if (battery->percentUsedAsleep >= 0.05) {
      ConsumerRow row;
      row.id = "asleep";
      row.kind = Kind::remainder;
      row.name = "While asleep";
      row.subtitle = Format::duration(battery->asleepSeconds);
      row.symbol = "moon";
      row.value = percentText(battery->percentUsedAsleep);
      row.secondaryValue = "\u2014";
      row.fraction = battery->percentUsedAsleep;
      row.accessibilityLabel = row.name + ", " + row.subtitle + ", " + row.value + " percent of battery";
      result.rows.push_back(std::move(row));
    }
    // A stable sort by raw percent keeps the given order among equal shares. Cutting to rowLimit
    // afterwards lets the extra rows push groups off the list.
    std::stable_sort(result.rows.begin(), result.rows.end(),
                     [](const ConsumerRow& a, const ConsumerRow& b) { return a.fraction > b.fraction; });
    if (result.rows.size() > rowLimit) {
      result.rows.resize(rowLimit);
    }
  }

  // Rescales each bar so the largest row is 1. For example, 12 and 3 become 1 and 0.25. With all
  // rows at zero, every fraction becomes 0.
  double largest = 0;
  for (const ConsumerRow& row : result.rows) {
    largest = std::max(largest, row.fraction);
  }
  for (ConsumerRow& row : result.rows) {
    row.fraction = largest > 0 ? row.fraction / largest : 0;
  }
  // The leader is the first row that is not a remainder, so the Simulators row can lead.
  const auto leader =
      std::find_if(result.rows.begin(), result.rows.end(), [](const ConsumerRow& row) { return row.kind != Kind::remainder; });
  if (leader != result.rows.end()) {
    leader->isLeader = true;
  }
  // Runs after the fixed-id rows are added, so their ids take part in the deduplication too.
  makeIDsUnique(result.rows);

  result.summary = batterySummary(*battery, period, phrase, isOnBattery);
  result.notes = {std::string(awakeNote)};
  // The empty line is set only when no row survived, and it names the scope title in lower case.
  if (result.rows.empty()) {
    result.emptyLine = "Nothing used the battery " + std::string(phrase) + " in " +
                       UnicodeText::lowerCased(ConsumerScopes::title(scope)) + ".";
  }
  return result;
}

}  // namespace ConsumersPresentation
