/*
 * Turns findings, their user states and detail texts into the Findings screen's list, detail page
 * and power chart content. listItem sorts each finding into a group through findingGroup, from its
 * effective status and whether its period goes on, and builds its subtitle, cost and badge.
 * listContent builds items for every finding, counts them for the filter chips, and then keeps
 * sections only for the filter's group. detailContent copies the detail texts and user state into
 * the page, picks the status chip from status and period, and gets at most three figure tiles from
 * tilesOf. chartContent labels the chart's axis and averages the power readings inside and outside
 * the finding's band, with every day and clock text read in the given time zone.
 */
#include "ui/features/findings/FindingsScreenPresentation.h"

#include <algorithm>

#include <utf8proc.h>

#include "base/EnumText.h"
#include "base/Numeric.h"
#include "base/UnicodeText.h"
#include "core/reader/DisplayText.h"
#include "core/reader/Format.h"
#include "base/SystemWords.h"
#include "ui/foundations/text/DateTexts.h"
#include "ui/foundations/text/FindingStatusWords.h"
#include "ui/foundations/text/JoinedText.h"
#include "ui/foundations/text/SymbolNames.h"

namespace {

// The raw values shared by toString and parseFindingGroup, so a group written by one is read back
// by the other.
constexpr EnumText::Table<FindingGroup, 4> groupTexts{{
    {FindingGroup::open, "open"},
    {FindingGroup::ended, "ended"},
    {FindingGroup::fixed, "fixed"},
    {FindingGroup::ignored, "ignored"},
}};

}  // namespace

std::string_view toString(FindingGroup group) {
  // FindingGroup::open is handed over as the fallback group.
  return EnumText::text(groupTexts, group, FindingGroup::open);
}

std::optional<FindingGroup> parseFindingGroup(std::string_view text) {
  return EnumText::value(groupTexts, text);
}

std::string_view title(FindingGroup group) {
  switch (group) {
    case FindingGroup::open:
      return FindingStatusWords::open;
    case FindingGroup::ended:
      return FindingStatusWords::ended;
    case FindingGroup::fixed:
      return FindingStatusWords::resolved;
    case FindingGroup::ignored:
      return FindingStatusWords::ignored;
  }
  // Reached only for a value outside the four enumerators, such as one cast from an integer; it
  // reads as Open.
  return FindingStatusWords::open;
}

FindingGroup findingGroup(const Finding& finding, FindingStatus status) {
  switch (status) {
    case FindingStatus::resolved:
      return FindingGroup::fixed;
    case FindingStatus::ignored:
      return FindingGroup::ignored;
    case FindingStatus::open:
      break;
  }
  return finding.period.ongoing ? FindingGroup::open : FindingGroup::ended;
}

std::vector<std::string> FindingsListContent::itemIDs() const {
  std::vector<std::string> ids;
  for (const Section& section : sections) {
    for (const FindingListItem& item : section.items) ids.push_back(item.id);
  }
  return ids;
}

// Copies `other`, gives the copy this page's three time-dependent fields, and compares the whole.
// An earlier line that appears or disappears still counts as a real change, because presence must
// match on both sides.
bool FindingDetailContent::differsOnlyInTimes(const FindingDetailContent& other) const {
  FindingDetailContent same = other;
  same.statusLine = statusLine;
  same.earlierLine = earlierLine;
  same.textsChangeAt = textsChangeAt;
  return earlierLine.has_value() == other.earlierLine.has_value() && same == *this;
}

namespace FindingsScreenPresentation {

namespace {

constexpr int64_t maxNameCharacters = FindingsPresentation::maxNameCharacters;

// True when any scalar is numeric by UnicodeText. With `countingZero` false the digit '0' is
// skipped, so "0 Wh" holds no number while "10 Wh" does, because of its '1'.
bool holdsNumeric(std::string_view text, bool countingZero = true) {
  for (char32_t scalar : UnicodeText::scalars(text)) {
    if (UnicodeText::isNumeric(scalar) && (countingZero || scalar != U'0')) return true;
  }
  return false;
}

// The subject as a list row and a chip name it.
std::string subjectName(const FindingSubject& subject) {
  // An app subject without a name reads "an app"; every name is cleaned and capped at
  // maxNameCharacters.
  if (subject.kind == FindingSubject::Kind::system) return "System";
  return DisplayText::name(subject.name.value_or("an app"), maxNameCharacters);
}

// The first character upper-cased when it is a lower-case letter.
std::string withCapitalLetter(const std::string& text) {
  // Only a first scalar in Unicode category Ll changes, so "energy used" becomes "Energy used".
  // Empty text, and text starting with anything else, comes back unchanged.
  const std::u32string scalars = UnicodeText::scalars(text);
  if (scalars.empty() ||
      utf8proc_category(static_cast<utf8proc_int32_t>(scalars[0])) != UTF8PROC_CATEGORY_LL) {
    return text;
  }
  std::u32string result = scalars;
  result[0] = static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(scalars[0])));
  return UnicodeText::fromScalars(result);
}

std::string valueText(const FindingValue& figure) { return Format::value(figure.value, figure.unit, figure.name); }

// Tiles match on number and split-off unit and ignore labels, so a cost equal to a shown evidence
// figure is not shown twice.
bool sameFigure(const DetailTile& a, const DetailTile& b) { return a.value == b.value && a.unit == b.unit; }

bool repeatsATile(const std::vector<DetailTile>& tiles, const DetailTile& candidate) {
  return std::any_of(tiles.begin(), tiles.end(), [&](const DetailTile& tile) { return sameFigure(tile, candidate); });
}

std::vector<DetailTile> tilesOf(const Finding& finding) {
  std::vector<DetailTile> candidates;
  for (const FindingValue& figure : finding.evidence) {
    candidates.push_back(
        tile(withCapitalLetter(DisplayText::singleLine(figure.label, maxNameCharacters)), valueText(figure)));
  }
  std::vector<DetailTile> tiles;
  if (!candidates.empty()) tiles.push_back(candidates.front());
  // Records whether the second slot went to the cost; only when it did not is another evidence
  // figure looked for.
  bool costShown = false;
  if (const std::optional<FindingValue> cost = costTileValue(finding.cost)) {
    const DetailTile costTile = tile("Cost", valueText(*cost));
    if (!repeatsATile(tiles, costTile)) {
      tiles.push_back(costTile);
      costShown = true;
    }
  }
  if (!costShown) {
    // Starts at 1 because the front candidate is already a tile, and the break keeps this to one
    // extra tile.
    for (size_t index = 1; index < candidates.size(); ++index) {
      if (!repeatsATile(tiles, candidates[index])) {
        tiles.push_back(candidates[index]);
        break;
      }
    }
  }
  tiles.push_back(DetailTile{"Confidence", FindingsPresentation::confidenceLevelText(finding.confidence.level), std::nullopt});
  return tiles;
}

}  // namespace

std::string missingFindingText(const std::string& id) {
  return "Finding " + id + " is not among the findings " + std::string(windowText) + ".";
}

std::string dayText(int64_t unixSeconds, const TimeZone& timeZone) {
  // Converts the seconds to a Date, then formats its month and day in the zone.
  return DateTexts::monthDay(dateFromUnixSeconds(static_cast<double>(unixSeconds)), timeZone);
}

// Builds the start clock, an en dash and the end clock. The end's day is prefixed when the span is
// 86400 seconds or more, and the start's day unless the start is on today's local day. Example:
// 12:40 to 13:30 today gives "12:40–13:30"; the same times yesterday give "Nov 12, 12:40–13:30".
std::string endedRangeText(int64_t start, int64_t end, Date now, const TimeZone& timeZone) {
  std::string endText = clockTimeText(dateFromUnixSeconds(static_cast<double>(end)), timeZone);
  // A day or more: the end's clock alone would read as the start's day.
  if (end - start >= 86400) endText = dayText(end, timeZone) + ", " + endText;
  const std::string range =
      clockTimeText(dateFromUnixSeconds(static_cast<double>(start)), timeZone) + "\u2013" + endText;
  // "Today" means the same local day in the zone, not within 24 hours of now.
  if (timeZone.startOfLocalDay(start) == timeZone.startOfLocalDay(wholeUnixSeconds(now))) return range;
  return dayText(start, timeZone) + ", " + range;
}

namespace {

// The number of whole local days the period spans from midnight to midnight,
// whatever their length in hours (23 or 25 on a daylight-saving change), or
// none when either end is not a local day's start.
std::optional<int64_t> wholeDays(const FindingPeriod& period, const TimeZone& timeZone) {
  // The period must be non-empty, with both ends exactly at a local day's start.
  if (period.end <= period.start || timeZone.startOfLocalDay(period.start) != period.start ||
      timeZone.startOfLocalDay(period.end) != period.end) {
    return std::nullopt;
  }
  // Counts by adding local days until the end is reached, so a 23- or 25-hour day still counts as
  // one. Example: Nov 12 00:00 to Nov 14 00:00 goes Nov 13 < end, so days becomes 2; Nov 14 is not
  // < end, so it returns 2.
  int64_t days = 1;
  while (timeZone.addingLocalDays(period.start, days) < period.end) ++days;
  return days;
}

}  // namespace

std::string findingDayText(const FindingPeriod& period, const TimeZone& timeZone) {
  const std::string first = dayText(period.start, timeZone);
  const std::optional<int64_t> days = wholeDays(period, timeZone);
  // A period that is not whole days, or is exactly one day, reads as its start day alone.
  if (!days || *days == 1) return first;
  // The last day is the one before the end's midnight.
  return first + "\u2013" + dayText(timeZone.addingLocalDays(period.start, *days - 1), timeZone);
}

std::string endedPeriodText(const FindingPeriod& period, Date now, const TimeZone& timeZone) {
  // Whole-day periods read as days, as in findingDayText; all others read as a clock range.
  if (wholeDays(period, timeZone)) return findingDayText(period, timeZone);
  return endedRangeText(period.start, period.end, now, timeZone);
}

// Empty cost gives none. When the first unit is "s" or "cpu_s", the first "Wh" or "percent" figure
// whose formatted text holds a digit other than '0' wins. Otherwise the first figure is used.
std::optional<FindingValue> costTileValue(const std::vector<FindingValue>& cost) {
  if (cost.empty()) return std::nullopt;
  const FindingValue& first = cost.front();
  if (first.unit == "s" || first.unit == "cpu_s") {
    for (const FindingValue& figure : cost) {
      if ((figure.unit == "Wh" || figure.unit == "percent") && holdsNumeric(valueText(figure), false)) return figure;
    }
  }
  return first;
}

DetailTile tile(const std::string& label, const std::string& text) {
  // Splits at the first space only when the head holds a number and the tail is non-empty and
  // holds none. "12.3 W" gives "12.3" and "W"; "1 h 20 min" stays whole because its tail holds
  // "20"; "about 5" stays whole because its head holds none.
  const size_t space = text.find(' ');
  if (space != std::string::npos) {
    const std::string head = text.substr(0, space);
    const std::string tail = text.substr(space + 1);
    if (!tail.empty() && !holdsNumeric(tail) && holdsNumeric(head)) return DetailTile{label, head, tail};
  }
  return DetailTile{label, text, std::nullopt};
}

FindingListItem listItem(const Finding& finding, const std::optional<FindingState>& state, Date now,
                         const TimeZone& timeZone) {
  FindingListItem item;
  item.id = finding.id;
  // A finding without a state is grouped as open, so its period alone picks Open or Ended.
  item.group = findingGroup(finding, state ? state->status : FindingStatus::open);
  item.symbol = std::string(symbolName(finding.rule));
  item.title = DisplayText::singleLine(finding.title, maxNameCharacters);
  item.subtitle = subjectName(finding.subject);
  // Fixed and ignored items add their start day or days, ended items their period text, and open
  // items only the subject.
  switch (item.group) {
    case FindingGroup::fixed:
    case FindingGroup::ignored:
      item.subtitle += " · " + findingDayText(finding.period, timeZone);
      break;
    case FindingGroup::ended:
      item.subtitle += " · " + endedPeriodText(finding.period, now, timeZone);
      break;
    case FindingGroup::open:
      break;
  }
  // Shows the first cost figure as formatted, not costTileValue's pick.
  if (!finding.cost.empty()) item.cost = valueText(finding.cost.front());
  if (state) {
    std::vector<std::string> parts;
    const std::optional<std::string> label = FindingStatePresentation::statusLabel(*state);
    // The status label is left out of fixed and ignored items; the note count is kept for every
    // group.
    if (label && (item.group == FindingGroup::open || item.group == FindingGroup::ended)) parts.push_back(*label);
    // One note reads "1 note", three read "3 notes".
    if (state->noteCount > 0) {
      parts.push_back(std::to_string(state->noteCount) + " " + (state->noteCount == 1 ? "note" : "notes"));
    }
    if (!parts.empty()) item.badge = joinedText(parts, " · ");
  }
  // The spoken label is the group's title, the title and the subtitle, then the cost and badge
  // when present, joined by ", ".
  std::vector<std::string> spoken{std::string(title(item.group)), item.title, item.subtitle};
  if (item.cost) spoken.push_back(*item.cost);
  if (item.badge) spoken.push_back(*item.badge);
  item.accessibilityLabel = joinedText(spoken, ", ");
  return item;
}

namespace {

// "No findings in the last 7 days.", or none of the filter's group.
std::string emptyListLine(const FindingsFilter& filter) {
  // Uses the group's title lower-cased, so the fixed filter gives "No resolved findings in the
  // last 7 days.".
  return filter.group ? "No " + UnicodeText::lowerCased(title(*filter.group)) + " findings " +
                            std::string(windowText) + "."
                      : "No findings " + std::string(windowText) + ".";
}

// All, then a chip per group with its count among `items`; without items
// (not read yet) no count. Ignored only when it counts any.
std::vector<FindingsListContent::Filter> filterChips(const std::vector<FindingListItem>* items) {
  // Chips run All, then the groups in FindingGroups::all order. With nullptr every count is 0, so
  // labels carry no number and Ignored is dropped.
  std::vector<FindingsListContent::Filter> filters{{FindingsFilter::all(), "All"}};
  for (FindingGroup group : FindingGroups::all) {
    const auto count = items == nullptr ? 0
                                        : std::count_if(items->begin(), items->end(), [&](const FindingListItem& item) {
                                            return item.group == group;
                                          });
    if (group == FindingGroup::ignored && count == 0) continue;
    std::string label(title(group));
    if (items != nullptr) label += " " + std::to_string(count);
    filters.push_back({FindingsFilter::only(group), std::move(label)});
  }
  return filters;
}

}  // namespace

FindingsListContent readingListContent(const FindingsFilter& filter) {
  FindingsListContent content;
  content.filters = filterChips(nullptr);
  // Reading content has no sections, so the empty line is always set, worded for the filter.
  content.emptyLine = emptyListLine(filter);
  return content;
}

FindingsListContent listContent(const std::vector<Finding>& findings, const std::map<std::string, FindingState>& states,
                                const FindingsFilter& filter, Date now, const TimeZone& timeZone) {
  std::vector<FindingListItem> items;
  for (const Finding& finding : findings) {
    // Findings missing from `states` get no state and are grouped by their period.
    const auto found = states.find(finding.id);
    items.push_back(listItem(finding, found == states.end() ? std::nullopt : std::optional(found->second), now,
                             timeZone));
  }
  FindingsListContent content;
  // Chip counts come from all items, before the filter narrows the sections.
  content.filters = filterChips(&items);
  // Sections follow FindingGroups::all order; inside a section, items keep the findings' order.
  // Empty sections are dropped.
  for (FindingGroup group : FindingGroups::all) {
    if (filter.group && *filter.group != group) continue;
    FindingsListContent::Section section{group, {}};
    for (const FindingListItem& item : items) {
      if (item.group == group) section.items.push_back(item);
    }
    if (!section.items.empty()) content.sections.push_back(std::move(section));
  }
  // Set only when no section remains, such as a filter on a group with no items.
  if (content.sections.empty()) {
    content.emptyLine = emptyListLine(filter);
  }
  return content;
}

FindingDetailContent detailContent(const Finding& finding, const FindingDetail& detail, const TimeZone& timeZone,
                                   const FindingChartState& chart) {
  const FindingRow& row = detail.row;
  // "Open again" is detected by comparing the row's label text with FindingStatusWords::openAgain.
  const bool openAgain = row.statusLabel == FindingStatusWords::openAgain;
  FindingDetailContent content;
  content.id = finding.id;
  ChipContent statusChip;
  switch (row.status) {
    case FindingStatus::resolved:
      content.group = FindingGroup::fixed;
      // Resolved while it still goes on (not yet back by the resurfacing
      // rule): said as the Timeline says it.
      statusChip = {FindingStatusWords::resolvedNow(finding.period.ongoing), ChipTone::done};
      break;
    case FindingStatus::ignored:
      content.group = FindingGroup::ignored;
      statusChip = {std::string(FindingStatusWords::ignored), ChipTone::neutral};
      break;
    // An open finding's chip has severity tone while it goes on and neutral tone once it ended,
    // both saying "open again" when the label does.
    case FindingStatus::open:
      if (finding.period.ongoing) {
        content.group = FindingGroup::open;
        statusChip = {std::string(openAgain ? FindingStatusWords::openAgain : FindingStatusWords::open),
                      ChipTone::severity};
      } else {
        content.group = FindingGroup::ended;
        statusChip = {std::string(openAgain ? FindingStatusWords::openAgain : FindingStatusWords::ended),
                      ChipTone::neutral};
      }
      break;
  }
  content.symbol = std::string(symbolName(finding.rule));
  content.title = row.title;
  const FindingStateDetail& userState = detail.userState;
  // Subject and day chips come first; the status chip, when known, is inserted before them.
  content.chips = {{subjectName(finding.subject), ChipTone::neutral},
                   {findingDayText(finding.period, timeZone), ChipTone::neutral}};
  // A status not read yet is not shown as any status.
  if (userState.statusKnown) content.chips.insert(content.chips.begin(), statusChip);
  content.summary = row.summary;
  content.tiles = tilesOf(finding);
  content.advice = detail.advice;
  content.statusLine = userState.statusLine;
  content.earlierLine = userState.earlierLine;
  content.textsChangeAt = userState.textsChangeAt;
  content.notes = userState.notes;
  content.notesCaption = userState.notesCaption();
  content.actions = userState.actions;
  content.statusKnown = userState.statusKnown;
  content.notesLine = userState.notesLine;
  // The facts keep this fixed order, with Linked appended only when a linked text exists.
  content.facts = {{"Period", detail.period, std::nullopt},
                   {"Rule", detail.rule, std::nullopt},
                   {"Confidence", detail.confidence, std::nullopt},
                   {"Id", row.id, std::nullopt}};
  if (detail.linkedText) content.facts.push_back({"Linked", *detail.linkedText, std::nullopt});
  content.evidence = detail.evidence;
  content.relatedApps = detail.relatedApps;
  content.processes = detail.processes;
  content.processesNote = detail.processesNote;
  content.queries = detail.queries;
  content.history = userState.history;
  content.chart = chart;
  return content;
}

FindingChartContent chartContent(const FindingChartData& data, Date now, const TimeZone& timeZone) {
  const FindingChartRange& range = data.range;
  // An `until` no more than one bucket before now counts as now. Example: bucket 300 and now 10000
  // give a cut of 9700, so an `until` of 9800 reads "Now". The saturating subtraction keeps the
  // cut from wrapping.
  const int64_t cut = Numeric::saturatingSubtract(wholeUnixSeconds(now), range.bucketSeconds);
  const bool endIsNow = range.until >= cut;
  // Axis labels carry a day only when `since` and `until` fall on different local days.
  const bool withDay = timeZone.startOfLocalDay(range.since) != timeZone.startOfLocalDay(range.until);
  const auto axisLabel = [&](int64_t seconds) {
    const std::string clock = clockTimeText(dateFromUnixSeconds(static_cast<double>(seconds)), timeZone);
    return withDay ? dayText(seconds, timeZone) + ", " + clock : clock;
  };

  FindingChartContent content;
  content.series = data.samples;
  content.gaps = data.gaps;
  content.start = dateFromUnixSeconds(static_cast<double>(range.since));
  content.end = dateFromUnixSeconds(static_cast<double>(range.until));
  content.bandStart = dateFromUnixSeconds(static_cast<double>(data.start));
  content.bandEnd = dateFromUnixSeconds(static_cast<double>(data.end));
  content.startLabel = axisLabel(range.since);
  content.endLabel = endIsNow ? "Now" : axisLabel(range.until);
  content.endIsNow = endIsNow;
  // The end dot is shown only for an ongoing finding with at least one sample.
  content.showsEndDot = data.ongoing && !data.samples.empty();

  // An error wins over empty samples. The summary doubles as the placeholder, and no averages or
  // bounds are computed, though series, gaps and labels are already set.
  if (data.error) {
    content.summary = "The power readings cannot be read: " + *data.error;
    content.placeholder = content.summary;
    return content;
  }
  if (data.samples.empty()) {
    content.summary = "No power readings in this period.";
    content.placeholder = content.summary;
    return content;
  }
  const Date bandStart = content.bandStart;
  const Date bandEnd = content.bandEnd;
  double insideSum = 0;
  double outsideSum = 0;
  size_t insideCount = 0;
  size_t outsideCount = 0;
  // Seeded from the first sample, which exists because empty samples returned above.
  double lowest = data.samples.front().watts;
  double highest = lowest;
  for (const PowerSample& sample : data.samples) {
    // A sample counts as inside when its date lies in the band, both ends included.
    if (sample.date >= bandStart && sample.date <= bandEnd) {
      insideSum += sample.watts;
      ++insideCount;
    } else {
      outsideSum += sample.watts;
      ++outsideCount;
    }
    lowest = std::min(lowest, sample.watts);
    highest = std::max(highest, sample.watts);
  }
  std::string subtitle;
  // With no inside readings there is no average. All readings inside give one average; a mix gives
  // both the inside and the surrounding average.
  if (insideCount == 0) {
    subtitle = "No readings during the finding (shaded)";
  } else if (outsideCount == 0) {
    subtitle = Format::watts(insideSum / static_cast<double>(insideCount)) + " on average during the finding (shaded)";
  } else {
    // Both means go to alignedWatts together, so they are formatted alike; index 0 is inside and
    // index 1 is around.
    const std::vector<std::string> means = Format::alignedWatts(
        {insideSum / static_cast<double>(insideCount), outsideSum / static_cast<double>(outsideCount)});
    subtitle = means[0] + " on average during the finding (shaded), " + means[1] + " around it";
  }
  // Lowest and highest are aligned the same way, as bounds[0] and bounds[1] for the summary.
  const std::vector<std::string> bounds = Format::alignedWatts({lowest, highest});
  content.subtitle = subtitle;
  // The summary names the axis range with "now" in lower case, the bounds, and the subtitle as its
  // last sentence.
  content.summary = "The " SYSTEM_WORD_COMPUTER "'s power from " + content.startLabel + " to " +
                    (endIsNow ? "now" : content.endLabel) + ", between " + bounds[0] + " and " + bounds[1] + ". " +
                    subtitle + ".";
  return content;
}

}  // namespace FindingsScreenPresentation
