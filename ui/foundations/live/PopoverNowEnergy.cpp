/*
 * Builds the popover card that shows what is using energy right now. `energy` takes the recent
 * live points and has three outcomes. Without points or a frame it returns a placeholder. When the
 * frame does not measure energy it builds a CPU card from the newest frame's apps. Otherwise
 * `RecentWatts` indexes the points once; its per-group averages go to `energyRows`, and its
 * sparklines are reached through a function that captures it by reference. `energyRows` sorts the
 * groups by watts and splits user apps from the other owners. It then emits app rows, an optional
 * System row and an "Everything else" row, and finally sets the sparkline scale and the footnote.
 * `cpuCard` reuses that layout and rewrites its texts as CPU percent.
 */
#include "ui/foundations/live/PopoverNowEnergy.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/CLocale.h"
#include "core/reader/Format.h"
#include "ui/foundations/live/GroupWattSums.h"
#include "ui/foundations/live/NowSeries.h"
#include "ui/foundations/live/PopoverNowHero.h"
#include "ui/foundations/text/SystemServiceNames.h"
#include "base/SystemWords.h"

namespace PopoverNowPresentation {

namespace {

constexpr std::string_view cardTitle = "Using energy now";
constexpr std::string_view cpuCardTitle = "Using CPU now";
constexpr std::string_view placeholderText = "Measuring what your " SYSTEM_WORD_COMPUTER " is doing\u2026";
constexpr std::string_view footnotePrefix = "CPU energy only \u00B7 ";
constexpr std::string_view notMeasuredFootnote = "CPU time only \u00B7 energy is not measured here";

// The recent points' watts per app, indexed once so that the averages and
// every row's sparkline come from one pass over the points.
class RecentWatts {
 public:
  // Each entry keeps the index that `sums_` returns for its group, so a sparkline can later pick
  // out groups without looking up any hash keys.
  explicit RecentWatts(std::span<const LiveHistoryPoint* const> points) {
    entries_.reserve(points.size());
    for (const LiveHistoryPoint* point : points) {
      std::vector<Entry>& entries = entries_.emplace_back();
      entries.reserve(point->wattsByApp.size());
      for (const auto& [group, watts] : point->wattsByApp) {
        entries.push_back(Entry{sums_.add(group, watts), watts});
      }
    }
  }

  const GroupWattSums& sums() const { return sums_; }

  std::vector<double> sparkline(const std::unordered_set<ProcessGroup>& groups) const {
    // Groups that the sums never saw are not marked, so their sparkline is all zeros.
    std::vector<char> chosen(sums_.size(), 0);
    for (const ProcessGroup& group : groups) {
      if (const auto index = sums_.indexOf(group)) {
        chosen[*index] = 1;
      }
    }
    std::vector<double> values;
    values.reserve(entries_.size());
    for (const std::vector<Entry>& entries : entries_) {
      double sum = 0;
      for (const Entry& entry : entries) {
        if (chosen[entry.index] != 0) {
          sum += entry.watts;
        }
      }
      // Every point yields one value, 0 when none of its groups were chosen, before `slotMeans`
      // reduces the values to the slot count.
      values.push_back(sum);
    }
    return slotMeans(values, sparklineSlotCount);
  }

 private:
  struct Entry {
    size_t index = 0;
    double watts = 0;
  };

  GroupWattSums sums_;
  // Per point, its apps' indices and watts.
  std::vector<std::vector<Entry>> entries_;
};

std::string unitChip(const RateFormat& rateFormat) { return rateFormat.usesPercent() ? "%/h, est." : "W, est."; }

// "%.1f" of the rate, never below 0.
std::string rowValueText(const RateFormat& rateFormat, double watts) {
  // With a full-charge capacity, watts become percent of the battery per hour: 5 W on a 50 Wh
  // battery gives 10.0. A negative or NaN rate prints as 0.0.
  const double rate = rateFormat.fullChargeWattHours ? watts / *rateFormat.fullChargeWattHours * 100 : watts;
  return CLocale::printed("%.1f", rate > 0 ? rate : 0.0);
}

std::vector<double> sparklineOf(const SparklineFunction& sparkline, const std::unordered_set<ProcessGroup>& groups) {
  // An empty function gives every row an empty sparkline.
  return sparkline ? sparkline(groups) : std::vector<double>{};
}

struct GroupWatts {
  // Points at a key of the map that `sortedByWatts` read, so it is valid only while that map
  // lives.
  const ProcessGroup* group = nullptr;
  double watts = 0;
};

std::unordered_set<ProcessGroup> groupSet(std::span<const GroupWatts> pairs) {
  std::unordered_set<ProcessGroup> groups;
  groups.reserve(pairs.size());
  for (const GroupWatts& pair : pairs) {
    groups.insert(*pair.group);
  }
  return groups;
}

double wattsSum(std::span<const GroupWatts> pairs) {
  double sum = 0;
  for (const GroupWatts& pair : pairs) {
    sum += pair.watts;
  }
  return sum;
}

// Most watts first, then the group order; a reading that is not a number
// sorts last instead of breaking the order.
std::vector<GroupWatts> sortedByWatts(const std::unordered_map<ProcessGroup, double>& wattsByApp) {
  std::vector<GroupWatts> pairs;
  pairs.reserve(wattsByApp.size());
  for (const auto& [group, watts] : wattsByApp) {
    pairs.push_back(GroupWatts{&group, watts});
  }
  // NaN ranks as minus infinity, so it sorts below every real reading; equal ranks fall back to
  // the group order.
  const auto rank = [](double watts) { return std::isnan(watts) ? -INFINITY : watts; };
  std::stable_sort(pairs.begin(), pairs.end(), [&rank](const GroupWatts& a, const GroupWatts& b) {
    if (rank(a.watts) != rank(b.watts)) {
      return rank(a.watts) > rank(b.watts);
    }
    return ProcessGroup::isOrderedBefore(*a.group, *b.group);
  });
  return pairs;
}

// A row that stands for several groups: their summed watts and sparkline,
// no bundle id, chip or usual watts.
GroupRowContent summaryRow(std::string id, std::string name, std::string symbol, GroupRowContent::Emphasis emphasis,
                           std::span<const GroupWatts> groups, const SparklineFunction& sparkline,
                           const RateFormat& rateFormat) {
  const double sum = wattsSum(groups);
  GroupRowContent row;
  row.id = std::move(id);
  row.name = std::move(name);
  row.symbol = std::move(symbol);
  row.valueText = rowValueText(rateFormat, sum);
  row.watts = sum;
  row.sparkline = sparklineOf(sparkline, groupSet(groups));
  row.emphasis = emphasis;
  return row;
}

GroupRowContent systemRow(std::span<const GroupWatts> services, const SparklineFunction& sparkline,
                          const RateFormat& rateFormat) {
  GroupRowContent row =
      summaryRow("system", "System", "cpu", GroupRowContent::Emphasis::normal, services, sparkline, rateFormat);
  // `summaryRow` has just set `watts`, so dereferencing it is valid.
  row.accessibilityLabel = "System services, about " + rateFormat.spokenText(*row.watts);
  row.meta = services.size() == 1 ? "1 service" : CLocale::decimal(static_cast<int64_t>(services.size())) + " services";
  // `services` arrives in watts order, so the sub-rows are the heaviest services, at most
  // `systemSubRowCount` of them.
  for (const GroupWatts& service : services.first(std::min(services.size(), systemSubRowCount))) {
    row.subRows.push_back(GroupRowContent::SubRow{"system:" + service.group->name,
                                                  SystemServiceNames::serviceRowName(service.group->name),
                                                  rateFormat.valueText(service.watts), std::nullopt});
  }
  return row;
}

GroupRowContent everythingElseRow(std::span<const GroupWatts> apps, const SparklineFunction& sparkline,
                                  const RateFormat& rateFormat) {
  GroupRowContent row = summaryRow("everything-else", "Everything else", "ellipsis", GroupRowContent::Emphasis::rest,
                                   apps, sparkline, rateFormat);
  row.accessibilityLabel = "Everything else, " + CLocale::decimal(static_cast<int64_t>(apps.size())) +
                           " apps, about " + rateFormat.spokenText(*row.watts);
  return row;
}

std::string footnote(std::optional<double> macWatts, double groupWatts, const RateFormat& rateFormat) {
  if (!macWatts) {
    return std::string(footnotePrefix) + "the " SYSTEM_WORD_COMPUTER "'s own power is not measured here";
  }
  const double difference = *macWatts - groupWatts;
  // When the groups add up to more than the Mac's own watts, the rest shows as 0 instead of a
  // negative value.
  const double rest = difference > 0 ? difference : 0.0;
  return std::string(footnotePrefix) + "display, GPU and the rest " +
         (rateFormat.usesPercent() ? rateFormat.valueText(rest) : Format::watts(rest));
}

UsingEnergyContent placeholderCard(const RateFormat& rateFormat) {
  UsingEnergyContent card;
  card.title = cardTitle;
  card.unitChip = unitChip(rateFormat);
  card.footnote = "";
  card.sparklineSlots = sparklineSlotCount;
  card.sparklineScale = 1.0;
  card.placeholder = std::string(placeholderText);
  card.valueSuffix = " W";
  return card;
}

std::string cpuText(double percent) { return CLocale::printed("%.1f", percent > 0 ? percent : 0.0); }

}  // namespace

UsingEnergyContent cpuCard(const std::unordered_map<ProcessGroup, double>& cpuByApp, int64_t maxRows) {
  // With no baseline, sparkline or system watts, its rows carry no chips, sparklines or usual
  // watts, and `watts` holds CPU percent.
  UsingEnergyContent card = energyRows(cpuByApp, maxRows, std::nullopt, {}, std::nullopt, RateFormat::watts());
  // Its figures are CPU, so its title says so.
  card.title = cpuCardTitle;
  card.unitChip = "% CPU";
  // Moved in as a string: GCC 12 warns of an overlapping copy (-Wrestrict)
  // where a literal is copied into the string.
  card.valueSuffix = std::string("%");
  card.footnote = std::string(notMeasuredFootnote);
  for (GroupRowContent& row : card.rows) {
    row.valueText = cpuText(row.watts.value_or(0));
    row.accessibilityLabel = row.name + ", " + row.valueText + " percent CPU";
    for (GroupRowContent::SubRow& sub : row.subRows) {
      // A sub-row's id is "system:" plus a group name, so it is matched back to `cpuByApp` to find
      // its CPU. When several groups share that name, the first one found is used, and no match
      // shows a dash.
      const auto found = std::find_if(cpuByApp.begin(), cpuByApp.end(),
                                      [&sub](const auto& app) { return "system:" + app.first.name == sub.id; });
      sub.value = found == cpuByApp.end() ? std::string("\u2014") : cpuText(found->second) + "%";
    }
  }
  return card;
}

namespace {

// Where the apps' energy is not measured: the apps of the newest frame by
// their CPU.
UsingEnergyContent liveCpuCard(const LiveFrame& frame, int64_t maxRows) {
  std::unordered_map<ProcessGroup, double> cpuByApp;
  for (const LiveApp& app : frame.apps) {
    // Only positive CPU counts, and apps that share a group add up.
    if (app.cpuPercent > 0) {
      cpuByApp[app.group] += app.cpuPercent;
    }
  }
  return cpuCard(cpuByApp, maxRows);
}

}  // namespace

UsingEnergyContent energy(const Inputs& inputs, int64_t maxRows) {
  // Only points from the last 300 s up to the current date count toward the card.
  const LivePoints points = NowSeries::recent(inputs.history, inputs.currentDate());
  const RateFormat rateFormat = inputs.rateFormat();
  if (points.empty() || !inputs.frame) {
    return placeholderCard(rateFormat);
  }
  if (!inputs.frame->energyMeasured) {
    return liveCpuCard(*inputs.frame, maxRows);
  }
  const RecentWatts recent(points);
  // The Mac's watts are averaged only over the points that report them; when none report them the
  // footnote says power is not measured.
  double systemWatts = 0;
  int64_t withSystemWatts = 0;
  for (const LiveHistoryPoint* point : points) {
    if (point->systemWatts) {
      systemWatts += *point->systemWatts;
      ++withSystemWatts;
    }
  }
  const std::optional<double> macWatts =
      withSystemWatts > 0 ? std::optional(systemWatts / static_cast<double>(withSystemWatts)) : std::nullopt;
  // The function captures `recent` by reference, so it is valid only during this call to
  // `energyRows`.
  const SparklineFunction sparklineFunction = [&recent](const std::unordered_set<ProcessGroup>& groups) {
    return recent.sparkline(groups);
  };
  return energyRows(recent.sums().averages(static_cast<double>(points.size())), maxRows, inputs.baseline,
                    sparklineFunction, macWatts, rateFormat);
}

UsingEnergyContent energyRows(const std::unordered_map<ProcessGroup, double>& wattsByApp, int64_t maxRows,
                              const std::optional<UsualBaseline>& baseline, const SparklineFunction& sparkline,
                              std::optional<double> systemWatts, const RateFormat& rateFormat) {
  const std::vector<GroupWatts> sorted = sortedByWatts(wattsByApp);
  std::vector<GroupWatts> apps;
  std::vector<GroupWatts> services;
  for (const GroupWatts& pair : sorted) {
    (pair.group->isUser() ? apps : services).push_back(pair);
  }

  const bool showsSystem = wattsSum(services) >= systemRowMinimumWatts;
  // With a System row the apps keep at least one row, so `maxRows` 1 can still give an app row,
  // the System row and an "Everything else" row. Without it, a negative limit gives no app rows.
  const int64_t appRowLimit = showsSystem ? std::max<int64_t>(maxRows - 1, 1) : std::max<int64_t>(maxRows, 0);
  const size_t appRowCount = std::min(apps.size(), static_cast<size_t>(appRowLimit));

  UsingEnergyContent card;
  card.title = cardTitle;
  card.unitChip = unitChip(rateFormat);
  for (size_t index = 0; index < appRowCount; ++index) {
    card.rows.push_back(appRow(index, *apps[index].group, baseline, rateFormat, sparkline, apps[index].watts));
  }
  if (showsSystem) {
    card.rows.push_back(systemRow(services, sparkline, rateFormat));
  }
  // Apps past the row limit are folded into one row.
  if (apps.size() > appRowCount) {
    card.rows.push_back(everythingElseRow(std::span(apps).subspan(appRowCount), sparkline, rateFormat));
  }

  // The scale starts at 1, so readings under 1 share a scale of 1. It also covers each row's usual
  // watts, so the usual marker fits on the chart.
  double scale = 1;
  for (const GroupRowContent& row : card.rows) {
    for (const double value : row.sparkline) {
      scale = value > scale ? value : scale;
    }
    if (row.usualWatts && *row.usualWatts > scale) {
      scale = *row.usualWatts;
    }
  }
  // The footnote compares the Mac's watts with the sum of every group, apps and services alike.
  card.footnote = footnote(systemWatts, wattsSum(sorted), rateFormat);
  card.sparklineSlots = sparklineSlotCount;
  card.sparklineScale = scale;
  card.valueSuffix = rateFormat.usesPercent() ? "%/h" : " W";
  return card;
}

GroupRowContent appRow(size_t index, const ProcessGroup& group, const std::optional<UsualBaseline>& baseline,
                       const RateFormat& rateFormat, const SparklineFunction& sparkline, double watts) {
  GroupRowContent row;
  row.id = "app:" + group.key();
  row.name = SystemServiceNames::groupName(group);
  row.bundleID = group.bundleID;
  row.symbol = SystemServiceNames::groupSymbol(group);
  row.valueText = rowValueText(rateFormat, watts);
  row.watts = watts;
  // Usual watts are set only for the "higher" comparison, and only when the baseline has this
  // group.
  const UsualComparison comparison = UsualBaseline::comparison(group, baseline, watts);
  if (comparison.kind == UsualComparison::Kind::higher) {
    row.chip = multipleText(comparison.factor) + " usual";
    if (baseline) {
      if (const auto usual = baseline->wattsByApp.find(group); usual != baseline->wattsByApp.end()) {
        row.usualWatts = usual->second;
      }
    }
  } else if (comparison.kind == UsualComparison::Kind::unusuallyActive) {
    row.chip = "Usually idle";
  }
  row.sparkline = sparklineOf(sparkline, {group});
  // Only the first app row is drawn as the top consumer.
  row.emphasis = index == 0 ? GroupRowContent::Emphasis::top : GroupRowContent::Emphasis::normal;
  row.accessibilityLabel = row.name + ", about " + rateFormat.spokenText(watts);
  if (row.chip) {
    row.accessibilityLabel += ", " + *row.chip;
  }
  // A simulator device's meta text is chosen before the kernel note.
  if (group.device) {
    row.meta = SystemServiceNames::simulatorMeta(*group.device);
  } else if (SystemServiceNames::isKernel(group)) {
    row.meta = std::string(SystemServiceNames::kernelProcessName) + " \u00B7 part of " SYSTEM_WORD_THE_SYSTEM;
  }
  return row;
}

std::vector<double> sparkline(const std::unordered_set<ProcessGroup>& groups,
                              std::span<const LiveHistoryPoint* const> history) {
  // The points are indexed again on every call.
  return RecentWatts(history).sparkline(groups);
}

std::vector<double> slotMeans(std::span<const double> values, int64_t count) {
  if (count <= 0 || values.size() <= static_cast<size_t>(count)) {
    return std::vector<double>(values.begin(), values.end());
  }
  // The chunk is rounded up. With 45 values and a count of 30 it is 2, so 22 slots of two and one
  // oldest slot of one give 23 slots, fewer than the count.
  const size_t chunk = (values.size() + static_cast<size_t>(count) - 1) / static_cast<size_t>(count);
  std::vector<double> result;
  result.reserve(static_cast<size_t>(count));
  size_t end = values.size();
  while (end > 0) {
    const size_t begin = end > chunk ? end - chunk : 0;
    double sum = 0;
    for (size_t at = begin; at < end; ++at) {
      sum += values[at];
    }
    result.push_back(sum / static_cast<double>(end - begin));
    end = begin;
  }
  // Slots are filled newest first, then reversed so the result runs oldest first.
  std::reverse(result.begin(), result.end());
  return result;
}

}  // namespace PopoverNowPresentation
