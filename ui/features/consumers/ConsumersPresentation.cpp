/*
 * Builds the Consumers screen from a usage report. content() skips ungrouped groups and keeps
 * those in the chosen scope that have a value under the metric. It sorts them with
 * isOrderedBefore, keeps rowLimit, picks column scales from the leader (and from the largest peak
 * for memory), and turns each group into a row with row(). It then adds notes, scope chips, the
 * summary and the empty line. row() fills identity through identifiedRow and, for app rows,
 * sub-rows from processRows, which matches report processes to the group by name. Battery is
 * delegated to batteryContent, and unmeasured energy falls back to the CPU list.
 */
#include "ui/features/consumers/ConsumersPresentation.h"

#include <algorithm>
#include <set>

#include "base/CLocale.h"
#include "base/UnicodeText.h"
#include "core/reader/DisplayText.h"
#include "ui/foundations/content/ProcessLines.h"
#include "ui/foundations/text/SystemServiceNames.h"
#include "base/SystemWords.h"

namespace ConsumersPresentation {
namespace {

// An em dash fills a value that has no figure, such as a memory row without an average.
constexpr std::string_view missing = "\u2014";
constexpr std::string_view energyNotMeasuredNote =
    "Energy was not measured here: apps are listed by their CPU time instead.";

// Values are in base units. Missing GPU time and a missing average both read as 0, so such groups
// rank and draw bars as zero.
double groupValue(const GroupTotal& group, ConsumerMetric metric) {
  switch (metric) {
    case ConsumerMetric::cpu:
      return group.cpuSeconds;
    case ConsumerMetric::gpu:
      return group.gpuSeconds.value_or(0);
    case ConsumerMetric::battery:
    case ConsumerMetric::energy:
      return group.energyJoules;
    case ConsumerMetric::memory:
      return group.averageFootprintBytes ? static_cast<double>(*group.averageFootprintBytes) : 0;
    case ConsumerMetric::disk:
      return static_cast<double>(group.diskWrittenBytes);
  }
  return 0;
}

// None under gpu: processes have no GPU figures.
std::optional<double> processValue(const ProcessTotal& process, ConsumerMetric metric) {
  switch (metric) {
    case ConsumerMetric::cpu:
      return process.cpuSeconds;
    case ConsumerMetric::gpu:
      return std::nullopt;
    case ConsumerMetric::battery:
    case ConsumerMetric::energy:
      return process.energyJoules;
    case ConsumerMetric::memory:
      return static_cast<double>(process.maxFootprintBytes);
    case ConsumerMetric::disk:
      return static_cast<double>(process.diskWrittenBytes);
  }
  return std::nullopt;
}

// Memory tests the peak, not the average, so a group with only a peak is still listed, with a dash
// for its average.
bool isMeasured(const GroupTotal& group, ConsumerMetric metric) {
  switch (metric) {
    case ConsumerMetric::cpu:
      return group.cpuSeconds > 0;
    case ConsumerMetric::gpu:
      return group.gpuSeconds && *group.gpuSeconds > 0;
    case ConsumerMetric::battery:
    case ConsumerMetric::energy:
      return group.energyJoules > 0;
    case ConsumerMetric::memory:
      return group.maxFootprintBytes > 0;
    case ConsumerMetric::disk:
      return group.diskWrittenBytes > 0;
  }
  return false;
}

std::string unitWord(std::string_view columnTitle) {
  // Takes the unit word from the end of the column title: "Average, GB" gives "GB", and anything
  // else, including "Average, MB", gives "MB".
  return columnTitle.size() >= 2 && columnTitle.substr(columnTitle.size() - 2) == "GB" ? "GB" : "MB";
}

std::string peakTitle(const std::string& averageTitle) {
  std::string title = averageTitle;
  // "Average, MB" becomes "Peak, MB", since 7 is the length of "Average". A title without that
  // word stays unchanged.
  const size_t at = title.find("Average");
  if (at != std::string::npos) {
    title.replace(at, 7, "Peak");
  }
  return title;
}

std::vector<GroupRowContent::SubRow> processRows(const GroupTotal& group, ConsumerMetric metric,
                                                 const ConsumerScale& scale, const UsageReport& report,
                                                 const std::optional<ConsumerScale>& peakScale) {
  struct Entry {
    const ProcessTotal* process;
    double value;
  };
  std::vector<Entry> entries;
  for (const ProcessTotal& process : report.processes) {
    if (process.groupName != group.name) {
      continue;
    }
    const std::optional<double> value = processValue(process, metric);
    // Processes with no value or a zero value are dropped. Under gpu every process is dropped, so
    // GPU rows get no sub-rows.
    if (value && *value > 0) {
      entries.push_back({&process, *value});
    }
  }
  // The stable sort keeps the report's order among processes with equal values.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.value > b.value; });
  const double peakDivisor = (peakScale ? *peakScale : scale).divisor;
  const auto text = [&scale](double value) { return valueText(value, scale.divisor); };
  std::vector<GroupRowContent::SubRow> rows;
  double listed = 0;
  double more = 0;
  // listed adds up every entry, while more adds only those past processLimit. With 7 processes, 5
  // get rows and a "more" line carries the sum of the last 2.
  for (size_t index = 0; index < entries.size(); ++index) {
    const Entry& entry = entries[index];
    listed += entry.value;
    if (index >= processLimit) {
      more += entry.value;
      continue;
    }
    GroupRowContent::SubRow sub{entry.process->name, GroupIdentity::displayable(entry.process->name), "", std::nullopt};
    if (metric == ConsumerMetric::memory) {
      // Process memory has no average, so the first column shows the dash and the peak goes in the
      // second column under the peak divisor.
      sub.value = std::string(missing);
      sub.secondaryValue = valueText(static_cast<double>(entry.process->maxFootprintBytes), peakDivisor);
    } else {
      sub.value = text(entry.value);
    }
    rows.push_back(std::move(sub));
  }
  // Peak footprints do not add up to the app's average: memory lists its
  // processes alone.
  if (metric == ConsumerMetric::memory || rows.empty()) {
    return rows;
  }
  if (entries.size() > processLimit) {
    rows.push_back({"more", ProcessLines::moreName(entries.size() - processLimit), text(more), std::nullopt});
  }
  // The rest line is given the group's total, the sum of all its process values and one shown unit
  // in base units. It is appended only when restLine returns one.
  if (auto rest = ProcessLines::restLine(std::string(ProcessLines::unrecordedName), groupValue(group, metric), listed,
                                         1 / scale.divisor, text)) {
    rows.push_back(std::move(*rest));
  }
  return rows;
}

}  // namespace

ConsumerScope scopeOf(std::string_view name, const std::optional<std::string>& bundleID, GroupOwner owner) {
  if (isSimulator(name, bundleID, owner)) {
    return ConsumerScope::simulators;
  }
  // The kernel's threads are the system's, whichever account recorded them.
  return owner == GroupOwner::user && !SystemServiceNames::isKernel(name, bundleID) ? ConsumerScope::apps
                                                                                    : ConsumerScope::system;
}

// A bundle id takes precedence over the name, so two groups with the same owner and bundle id
// share an id until makeIDsUnique adds suffixes.
std::string rowID(std::string_view name, const std::optional<std::string>& bundleID, GroupOwner owner) {
  std::string id(toString(owner));
  id += "|";
  id += bundleID ? std::string_view(*bundleID) : name;
  return id;
}

ConsumerRow identifiedRow(std::string_view name, const std::optional<std::string>& bundleID, GroupOwner owner,
                          int64_t processCount) {
  Identity shown = identity(name, bundleID, owner, processCount);
  ConsumerRow row;
  row.id = rowID(name, bundleID, owner);
  row.kind = shown.kind;
  row.name = std::move(shown.name);
  row.subtitle = std::move(shown.subtitle);
  row.bundleID = bundleID;
  row.symbol = std::move(shown.symbol);
  row.explanation = std::move(shown.explanation);
  return row;
}

std::vector<ConsumersContent::ScopeItem> scopeItems(const std::vector<ConsumerScope>& scopes) {
  std::vector<ConsumersContent::ScopeItem> items;
  for (ConsumerScope scope : ConsumerScopes::all) {
    if (scope == ConsumerScope::simulators) {
      continue;  // this system runs no simulators
    }
    // The All chip has no count and is always enabled.
    if (scope == ConsumerScope::all) {
      items.push_back({scope, "All", true});
      continue;
    }
    // Counts every non-ungrouped group in this scope, whatever scope is selected and whether or
    // not the group is measured. A zero count disables the chip.
    const auto count = std::count(scopes.begin(), scopes.end(), scope);
    items.push_back({scope, std::string(ConsumerScopes::title(scope)) + " " + CLocale::decimal(count), count > 0});
  }
  return items;
}

std::string valueText(double value, double divisor) {
  const double shown = value / divisor;
  // For example, with a divisor of 60: 3 gives "<0.1", 90 gives "1.5", and 6000 gives "100".
  if (shown < 0.1) {
    return "<0.1";
  }
  return shown < 100 ? CLocale::printed("%.1f", shown) : CLocale::printed("%.0f", shown);
}

bool isOrderedBefore(const GroupTotal& a, const GroupTotal& b, ConsumerMetric metric) {
  // Under memory, groups with an average come before those without. Then the larger average wins,
  // and then the larger peak.
  if (metric == ConsumerMetric::memory) {
    // Groups without an average come last, by peak.
    if (a.averageFootprintBytes.has_value() != b.averageFootprintBytes.has_value()) {
      return a.averageFootprintBytes.has_value();
    }
    if (a.averageFootprintBytes != b.averageFootprintBytes) {
      return a.averageFootprintBytes > b.averageFootprintBytes;
    }
    if (a.maxFootprintBytes != b.maxFootprintBytes) {
      return a.maxFootprintBytes > b.maxFootprintBytes;
    }
  } else {
    const double left = groupValue(a, metric);
    const double right = groupValue(b, metric);
    if (left != right) {
      return left > right;
    }
  }
  // Equal values are ordered by name.
  return UnicodeText::isOrderedBefore(a.name, b.name);
}

ConsumerRow row(const GroupTotal& group, size_t index, ConsumerMetric metric, const ConsumerScale& scale,
                const UsageReport& report, const std::optional<ConsumerScale>& peakScale, double reference) {
  const double value = groupValue(group, metric);
  ConsumerRow result = identifiedRow(group.name, group.bundleID, group.owner, group.processCount);
  // Only app rows get process sub-rows; other kinds show the group alone.
  if (result.kind == ConsumerRow::Kind::app) {
    result.processes = processRows(group, metric, scale, report, peakScale);
  }
  std::string spoken;
  if (metric == ConsumerMetric::memory) {
    // Without a peak scale, the peak falls back to the average column's scale.
    const ConsumerScale& peak = peakScale ? *peakScale : scale;
    const std::string peakText = valueText(static_cast<double>(group.maxFootprintBytes), peak.divisor);
    result.secondaryValue = peakText;
    if (group.averageFootprintBytes) {
      result.value = valueText(value, scale.divisor);
      spoken = result.value + " " + unitWord(scale.title) + " on average, " + peakText + " " + unitWord(peak.title) +
               " at peak";
    } else {
      result.value = std::string(missing);
      spoken = "no average, " + peakText + " " + unitWord(peak.title) + " at peak";
    }
  } else {
    result.value = valueText(value, scale.divisor);
    spoken = result.value + " " + scale.unitPhrase;
  }
  // The bar length is relative to the leader. For example, a leader at 600 s and this group at 150
  // s give 0.25. A zero reference gives 0.
  result.fraction = reference > 0 ? value / reference : 0;
  result.isLeader = index == 0;
  // For example: "Name, subtitle, 1.5 CPU minutes".
  result.accessibilityLabel = result.name + ", " + result.subtitle + ", " + spoken;
  return result;
}

ConsumersContent content(const UsageReport& report, ConsumerScope scope, ConsumerMetric metric,
                         ConsumerPeriod period, const std::optional<BatteryUsage>& battery, bool isOnBattery) {
  const std::string phrase(ConsumerPeriods::phrase(period, isOnBattery));
  if (metric == ConsumerMetric::battery) {
    return batteryContent(battery, scope, period, phrase, isOnBattery);
  }
  if (metric == ConsumerMetric::energy && !report.energyMeasured()) {
    // No energy to rank by: the apps by their CPU time, said so.
    ConsumersContent byCpu = content(report, scope, ConsumerMetric::cpu, period, battery, isOnBattery);
    byCpu.notes.insert(byCpu.notes.begin(), std::string(energyNotMeasuredNote));
    return byCpu;
  }
  std::vector<ConsumerScope> listedScopes;
  std::vector<const GroupTotal*> measured;
  for (const GroupTotal& group : report.groups) {
    // Ungrouped groups are neither listed nor counted on the chips.
    if (group.ungrouped) {
      continue;
    }
    const ConsumerScope groupScope = scopeOf(group.name, group.bundleID, group.owner);
    listedScopes.push_back(groupScope);
    // listedScopes records every group for the chip counts, while measured keeps only the rows to
    // show.
    if ((scope == ConsumerScope::all || scope == groupScope) && isMeasured(group, metric)) {
      measured.push_back(&group);
    }
  }
  std::stable_sort(measured.begin(), measured.end(),
                   [metric](const GroupTotal* a, const GroupTotal* b) { return isOrderedBefore(*a, *b, metric); });
  // The reference is the sorted leader's value. It is taken before truncation and also decides the
  // column scale.
  const double reference = measured.empty() ? 0 : groupValue(*measured.front(), metric);
  if (measured.size() > rowLimit) {
    // Truncation comes after the reference, so rows past rowLimit never affect the notes or the
    // peak scale.
    measured.resize(rowLimit);
  }

  ConsumersContent result;
  const ConsumerScale scale = ConsumerMetrics::scale(metric, reference);
  result.columns = {scale.title};
  std::optional<ConsumerScale> peakScale;
  if (metric == ConsumerMetric::memory) {
    // The peak scale comes from the largest peak among the kept rows, so the peak column can be in
    // GB while the average column is in MB.
    uint64_t largestPeak = 0;
    for (const GroupTotal* group : measured) {
      largestPeak = std::max(largestPeak, group->maxFootprintBytes);
    }
    peakScale = ConsumerMetrics::scale(metric, static_cast<double>(largestPeak));
    peakScale->title = peakTitle(peakScale->title);
    result.columns.push_back(peakScale->title);
  }
  for (size_t index = 0; index < measured.size(); ++index) {
    result.rows.push_back(row(*measured[index], index, metric, scale, report, peakScale, reference));
  }
  // Rows sharing an owner and bundle id get "#2", "#3" and so on.
  makeIDsUnique(result.rows);

  // The note shows when fewer than half the samples had system groups. For example, 10 samples
  // with 4 such samples add it, while 5 do not.
  if (report.samplesWithSystemGroups < report.sampleCount && report.samplesWithSystemGroups < report.sampleCount / 2) {
    result.notes.push_back("Part of this period was recorded before system services had their own rows.");
  }
  if (metric == ConsumerMetric::energy) {
    result.notes.push_back("Energy is CPU energy: the display, GPU and radios are not in it.");
  }
  // Looks only at the rows kept after truncation.
  const auto anyShown = [&](auto predicate) { return std::any_of(measured.begin(), measured.end(), predicate); };
  if (metric == ConsumerMetric::gpu &&
      anyShown([](const GroupTotal* group) { return isSimulatorService(group->name); })) {
    result.notes.push_back("Simulators draw through the Simulator service, so their GPU time is counted there.");
  }
  if (metric == ConsumerMetric::memory &&
      anyShown([](const GroupTotal* group) { return !group->averageFootprintBytes.has_value(); })) {
    result.notes.push_back("\u2014 means " SYSTEM_WORD_THE_SYSTEM
                           " did not report that app's memory over time; it is listed last, by its peak.");
  }
  result.scopes = scopeItems(listedScopes);
  result.summary = ConsumerMetrics::summary(metric, phrase);
  // For example, "Nothing recorded today in apps." The scope is added only when it is not all.
  if (result.rows.empty()) {
    std::string line = "Nothing recorded " + phrase;
    if (scope != ConsumerScope::all) {
      line += " in " + UnicodeText::lowerCased(ConsumerScopes::title(scope));
    }
    result.emptyLine = line + ".";
  }
  return result;
}

}  // namespace ConsumersPresentation
