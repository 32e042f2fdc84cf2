// The Now section's energy card, live or for a picked moment.
#include <algorithm>
#include <functional>
#include <unordered_map>
#include <string_view>

#include "base/CLocale.h"
#include "base/Numeric.h"
#include "core/reader/DisplayText.h"
#include "core/reader/Format.h"
#include "ui/foundations/content/ProcessLines.h"
#include "ui/foundations/text/DateTexts.h"
#include "ui/foundations/text/LocaleMonthDay.h"
#include "ui/features/now/NowWindowPresentation.h"
#include "ui/foundations/live/PopoverNowEnergy.h"

// After our headers: Qt defines the macro `slots`, a name they use.
#include <QLocale>

namespace NowWindowPresentation {

namespace {

constexpr int64_t textLimit = 256;
constexpr size_t shownProcesses = 3;
constexpr std::string_view popoverFootnote = "CPU energy only";
constexpr std::string_view windowFootnote = "App figures are estimated from CPU energy";
// Memory figures are in units of 2^30 bytes, as the memory chart's.
constexpr double gibibyte = 1024.0 * 1024.0 * 1024.0;
// One live reading's interval (s): a live moment covers it too.
constexpr double liveReadingSeconds = 2;

std::string withWindowFootnote(std::string footnote) {
  for (size_t at = footnote.find(popoverFootnote); at != std::string::npos;
       at = footnote.find(popoverFootnote, at + windowFootnote.size())) {
    footnote.replace(at, popoverFootnote.size(), windowFootnote);
  }
  return footnote;
}

bool isAppRow(const GroupRowContent& row) { return row.id.starts_with("app:"); }

// The row with its first three items as process lines, past three a line
// "more" of the rest's summed values named `moreName`, and last the line for
// what the row's figure `rowValue` holds beyond all its items, named
// `restName` (see ProcessLines::restLine; `shownPerUnit` for its rounding).
// `meta` counts `total` processes unless the row has one or lists fewer than
// two. `valueOf` gives an item's value (its watts, or its CPU), `text` writes
// one. The row is unchanged without items, and when it would get no line
// beyond a single item.
template <typename Item, typename IdOf, typename ValueOf>
GroupRowContent expanded(const GroupRowContent& row, const std::vector<Item>& items, int64_t total, IdOf idOf,
                         const std::string& moreName, ValueOf valueOf, const std::function<std::string(double)>& text,
                         double rowValue, const std::string& restName, double shownPerUnit) {
  // Without a listed process nothing is known of the row's processes (other
  // users' are not readable): the row stays as it is.
  if (items.empty()) {
    return row;
  }
  double listed = 0;
  for (const Item& item : items) {
    listed += valueOf(item);
  }
  std::optional<GroupRowContent::SubRow> rest =
      ProcessLines::restLine(restName, rowValue, listed, shownPerUnit, text);
  if (total < 2 && !rest) {
    return row;
  }
  GroupRowContent result = row;
  if (!result.meta && total >= 2) {
    result.meta = CLocale::decimal(total) + " processes";
  }
  result.subRows.clear();
  double more = 0;
  for (size_t index = 0; index < items.size(); ++index) {
    if (index < shownProcesses) {
      result.subRows.push_back(GroupRowContent::SubRow{idOf(index), DisplayText::name(items[index].name, textLimit),
                                                       text(valueOf(items[index])), std::nullopt});
    } else {
      more += valueOf(items[index]);
    }
  }
  if (items.size() > shownProcesses) {
    result.subRows.push_back(GroupRowContent::SubRow{"more", moreName, text(more), std::nullopt});
  }
  if (rest) {
    result.subRows.push_back(std::move(*rest));
  }
  return result;
}

std::function<std::string(double)> wattsText(const RateFormat& rateFormat) {
  return [rateFormat](double watts) { return rateFormat.valueText(watts); };
}

std::string cpuPercentText(double percent) { return CLocale::printed("%.1f%%", percent > 0 ? percent : 0.0); }

// The processes beyond the shown ones: "1 more process", "2 more processes".
std::string moreProcessesText(size_t count) {
  return ProcessLines::moreName(count > shownProcesses ? count - shownProcesses : 0);
}

GroupRowContent systemProcessesRow(const LiveFrame& frame) {
  const double other = frame.otherCpuPercent();
  const std::string cpu = (other > 0 && other < 0.5 ? std::string("<1%") : Format::percent(other)) + " CPU";
  GroupRowContent row;
  row.id = "system-processes";
  row.name = "System processes";
  row.symbol = "cpu";
  row.valueText = "\u2014";
  row.emphasis = GroupRowContent::Emphasis::rest;
  row.accessibilityLabel = "System processes, " + cpu + "; their power is part of the rest";
  row.meta = cpu;
  return row;
}

bool listsOnlyUserApps(const LiveFrame& frame) {
  for (const LiveApp& app : frame.apps) {
    if (!app.group.isUser()) {
      return false;
    }
  }
  return true;
}

// What an app's process lines show.
enum class ProcessFigure { watts, cpu, memory };

std::string memoryText(double gigabytes) { return NowChartMetrics::format(NowChartMetric::memory, gigabytes); }

double gigabytesOf(uint64_t bytes) { return static_cast<double>(bytes) / gibibyte; }

// An app row with its first processes from the live frame: by their watts
// in the frame's order, else by the figure, the largest first, and a closing
// line for what they do not hold (see expanded()). Other rows unchanged.
GroupRowContent withProcesses(const GroupRowContent& row, const LiveFrame& frame, ProcessFigure figure,
                              const RateFormat& rateFormat) {
  if (!isAppRow(row)) {
    return row;
  }
  const std::string_view key = std::string_view(row.id).substr(4);
  const LiveApp* app = nullptr;
  for (const LiveApp& candidate : frame.apps) {
    if (candidate.group.key() == key) {
      app = &candidate;
      break;
    }
  }
  if (!app) {
    return row;
  }
  const std::vector<LiveProcess>& processes = app->processes;
  const std::string moreName = moreProcessesText(processes.size());
  const std::string restName = ProcessLines::startedOrEndedText(app->startedOrEndedCount);
  const auto total = static_cast<int64_t>(processes.size());
  if (figure == ProcessFigure::watts) {
    const auto pidOf = [&processes](size_t index) { return CLocale::decimal(processes[index].pid); };
    return expanded(row, processes, total, pidOf, moreName, [](const LiveProcess& item) { return item.watts; },
                    wattsText(rateFormat), app->watts, restName, rateFormat.shownValue(1));
  }
  const auto valueOf = [figure](const LiveProcess& item) {
    return figure == ProcessFigure::cpu ? item.cpuPercent : gigabytesOf(item.footprintBytes);
  };
  std::vector<LiveProcess> largest = processes;
  std::stable_sort(largest.begin(), largest.end(),
                   [&valueOf](const LiveProcess& a, const LiveProcess& b) { return valueOf(a) > valueOf(b); });
  const auto largestPid = [&largest](size_t index) { return CLocale::decimal(largest[index].pid); };
  return expanded(row, largest, total, largestPid, moreName, valueOf,
                  figure == ProcessFigure::cpu ? std::function<std::string(double)>(cpuPercentText)
                                               : std::function<std::string(double)>(memoryText),
                  // Footprints share memory, so they need not add up to
                  // the app's: memory gets no closing line.
                  figure == ProcessFigure::cpu ? app->cpuPercent : 0.0, restName, 1);
}

// The live apps by their CPU, as the card of a machine without energy
// lists them.
UsingEnergyContent cpuCard(const LiveFrame& frame) {
  std::unordered_map<ProcessGroup, double> cpuByApp;
  for (const LiveApp& app : frame.apps) {
    cpuByApp[app.group] += app.cpuPercent;
  }
  UsingEnergyContent card = PopoverNowPresentation::cpuCard(cpuByApp, maxEnergyRows);
  card.title = "Using CPU";
  card.unitChip = "% CPU \u00B7 now";
  if (frame.energyMeasured) {
    // Its footnote says energy is not measured, which holds only there.
    card.footnote.clear();
  }
  for (GroupRowContent& row : card.rows) {
    row = withProcesses(row, frame, ProcessFigure::cpu, RateFormat::watts());
  }
  return card;
}

// The live apps by their memory footprint, the largest first.
UsingEnergyContent memoryCard(const LiveFrame& frame) {
  std::unordered_map<ProcessGroup, double> gigabytesByApp;
  for (const LiveApp& app : frame.apps) {
    gigabytesByApp[app.group] += gigabytesOf(app.footprintBytes);
  }
  UsingEnergyContent card =
      PopoverNowPresentation::energyRows(gigabytesByApp, maxEnergyRows, std::nullopt, {}, std::nullopt, RateFormat::watts());
  card.title = "Using memory";
  card.unitChip = "memory \u00B7 now";
  card.valueSuffix.clear();
  card.footnote.clear();
  for (GroupRowContent& row : card.rows) {
    row.valueText = memoryText(row.watts.value_or(0));
    row.accessibilityLabel = row.name + ", " + row.valueText + " of memory";
    row.chip.reset();
    row.usualWatts.reset();
    for (GroupRowContent::SubRow& sub : row.subRows) {
      const auto found = std::find_if(gigabytesByApp.begin(), gigabytesByApp.end(),
                                      [&sub](const auto& app) { return "system:" + app.first.name == sub.id; });
      sub.value = found == gigabytesByApp.end() ? std::string("\u2014") : memoryText(found->second);
    }
    row = withProcesses(row, frame, ProcessFigure::memory, RateFormat::watts());
  }
  return card;
}

}  // namespace

UsingEnergyContent energy(const PopoverNowPresentation::Inputs& inputs) {
  UsingEnergyContent card = PopoverNowPresentation::energy(inputs, maxEnergyRows);
  const RateFormat rateFormat = inputs.rateFormat();
  card.title = "Using energy";
  card.unitChip = rateFormat.usesPercent() ? "% of battery per hour \u00B7 last 5 min \u00B7 est."
                                           : "last 5 min \u00B7 est.";
  card.footnote = withWindowFootnote(std::move(card.footnote));
  if (!inputs.frame) {
    return card;
  }
  const LiveFrame& frame = *inputs.frame;
  // The list follows the chart: the apps by the figure it shows. GPU use has
  // no per-app figure, so that chart keeps the energy list.
  if (!card.placeholder && !frame.apps.empty()) {
    if (inputs.chartMetric == NowChartMetric::memory) {
      return memoryCard(frame);
    }
    if (inputs.chartMetric == NowChartMetric::cpu && frame.energyMeasured) {
      return cpuCard(frame);
    }
  }
  for (GroupRowContent& row : card.rows) {
    row = liveRow(row, frame, rateFormat);
  }
  if (!frame.energyMeasured && !card.placeholder) {
    // The apps by CPU now (see PopoverNowPresentation::energy), each
    // opening to its processes' CPU.
    card.title = "Using CPU";
    card.unitChip = "% CPU \u00B7 now";
    return card;
  }
  if (frame.unreadableProcessCount >= 1 && listsOnlyUserApps(frame)) {
    card.rows.push_back(systemProcessesRow(frame));
  }
  return card;
}

UsingEnergyContent momentEnergy(const NowMoment& moment, const PopoverNowPresentation::Inputs& inputs, Date now) {
  const RateFormat rateFormat = inputs.rateFormat();
  UsingEnergyContent card = PopoverNowPresentation::energyRows(moment.wattsByApp, maxEnergyRows, std::nullopt, {},
                                                               moment.macWatts, rateFormat);
  if (moment.isRange) {
    card.title = "Using energy " + momentTimeText(moment.start, now, inputs.timeZone, inputs.locale) + "\u2013" +
                 clockTimeText(moment.end, inputs.timeZone);
  } else {
    card.title = "Using energy at " + momentTimeText(moment.date, now, inputs.timeZone, inputs.locale);
  }
  card.unitChip = (rateFormat.usesPercent() ? "%/h \u00B7 " : "") + averagingCaption(moment) + " \u00B7 est.";
  card.footnote = withWindowFootnote(std::move(card.footnote));
  for (GroupRowContent& row : card.rows) {
    row = momentRow(row, moment, rateFormat);
  }
  const bool measured = moment.source == NowMoment::Source::stored
                            ? moment.energyMeasured
                            : !inputs.frame || inputs.frame->energyMeasured;
  if (moment.message) {
    card.rows.clear();
    card.placeholder = "Cannot read that moment. " + *moment.message;
  } else if (!measured) {
    // The apps by their CPU over that moment, as the live card lists them.
    UsingEnergyContent cpu = PopoverNowPresentation::cpuCard(moment.cpuByApp, maxEnergyRows);
    // "Using energy at 12:00" becomes "Using CPU at 12:00".
    cpu.title = "Using CPU" + card.title.substr(std::string_view("Using energy").size());
    cpu.unitChip = "% CPU \u00B7 " + averagingCaption(moment);
    if (cpu.rows.empty()) {
      cpu.placeholder = "Nothing was recorded at that moment.";
    }
    return cpu;
  } else if (card.rows.empty()) {
    card.placeholder = "Nothing was recorded at that moment.";
  }
  return card;
}

GroupRowContent liveRow(const GroupRowContent& row, const LiveFrame& frame, const RateFormat& rateFormat) {
  // Without energy the processes go by their CPU.
  return withProcesses(row, frame, frame.energyMeasured ? ProcessFigure::watts : ProcessFigure::cpu, rateFormat);
}

GroupRowContent momentRow(const GroupRowContent& row, const NowMoment& moment, const RateFormat& rateFormat) {
  if (!isAppRow(row)) {
    return row;
  }
  const std::string_view key = std::string_view(row.id).substr(4);
  const ProcessGroup* group = nullptr;
  double appWatts = 0;
  for (const auto& entry : moment.wattsByApp) {
    if (entry.first.key() == key) {
      group = &entry.first;
      appWatts = entry.second;
      break;
    }
  }
  if (!group) {
    return row;
  }
  const auto listed = moment.processes.find(group->name);
  if (listed == moment.processes.end() || listed->second.empty()) {
    return row;
  }
  const std::vector<ProcessWatts>& list = listed->second;
  const auto countedEntry = moment.processCounts.find(group->name);
  const int64_t counted = countedEntry == moment.processCounts.end() ? 0 : countedEntry->second;
  const int64_t length = static_cast<int64_t>(list.size());
  const int64_t total = std::max(counted, length);
  const auto positionOf = [](size_t index) { return CLocale::decimal(static_cast<int64_t>(index)); };
  // More processes ran than the report lists: the line cannot count them.
  const std::string moreName = counted > length ? std::string("Other processes") : moreProcessesText(list.size());
  return expanded(row, list, total, positionOf, moreName, [](const ProcessWatts& item) { return item.watts; },
                  wattsText(rateFormat), appWatts, std::string(ProcessLines::unrecordedName),
                  rateFormat.shownValue(1));
}

std::string momentTimeText(Date date, Date now, const TimeZone& zone, const std::string& locale) {
  const std::string clock = clockTimeText(date, zone);
  const LocalDateTime local = zone.localDateTime(wholeUnixSeconds(date));
  const LocalDateTime today = zone.localDateTime(wholeUnixSeconds(now));
  if (local.year == today.year && local.month == today.month && local.day == today.day) {
    return clock;
  }
  return localeMonthDay(local, QLocale(QString::fromStdString(locale))) + ", " + clock;
}

std::string averagingCaption(const NowMoment& moment) {
  const bool live = moment.source == NowMoment::Source::live;
  const int64_t seconds =
      Numeric::roundToInt64(secondsBetween(moment.end, moment.start) + (live ? liveReadingSeconds : 0));
  if (seconds < 60 || (live && seconds % 60 != 0)) {
    return CLocale::decimal(std::max<int64_t>(seconds, 1)) + "-s average";
  }
  const int64_t minutes = Numeric::roundToInt64(static_cast<double>(seconds) / 60);
  return CLocale::decimal(std::max<int64_t>(minutes, 1)) + "-min average";
}

}  // namespace NowWindowPresentation
