#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/TimeZone.h"
#include "core/findings/Finding.h"
#include "core/findings/FindingState.h"
#include "ui/foundations/content/ChipContent.h"
#include "ui/foundations/environment/AppEnvironment.h"
#include "ui/features/findings/FindingChart.h"
#include "ui/features/findings/FindingStatePresentation.h"
#include "ui/features/findings/FindingsPresentation.h"
#include "ui/foundations/text/LabeledValue.h"

// Where a finding stands for the user; identified by its raw value.
enum class FindingGroup { open, ended, fixed, ignored };

namespace FindingGroups {
inline constexpr FindingGroup all[] = {FindingGroup::open, FindingGroup::ended, FindingGroup::fixed,
                                       FindingGroup::ignored};
}  // namespace FindingGroups

// "open", "ended", "fixed", "ignored".
std::string_view toString(FindingGroup group);
// The group of exactly one of the raw values, or none.
std::optional<FindingGroup> parseFindingGroup(std::string_view text);
// "Open", "Ended", "Resolved", "Ignored": the group of resolved findings
// keeps its raw value "fixed" but reads as the status.
std::string_view title(FindingGroup group);
// Resolved is fixed, ignored is ignored; open is open while the finding goes
// on and ended after that.
FindingGroup findingGroup(const Finding& finding, FindingStatus status);

// All findings, or those of one group.
struct FindingsFilter {
  std::optional<FindingGroup> group;

  static FindingsFilter all() { return {}; }
  static FindingsFilter only(FindingGroup group) { return {group}; }
  // "all" or the group's raw value.
  std::string id() const { return group ? std::string(toString(*group)) : "all"; }

  friend bool operator==(const FindingsFilter&, const FindingsFilter&) = default;
};

// One finding in the list; identified by `id`.
struct FindingListItem {
  std::string id;
  FindingGroup group = FindingGroup::open;
  std::string symbol;
  std::string title;
  // Subject and time.
  std::string subtitle;
  // The first cost figure.
  std::optional<std::string> cost;
  // Status label and note count.
  std::optional<std::string> badge;
  std::string accessibilityLabel;

  friend bool operator==(const FindingListItem&, const FindingListItem&) = default;
};

struct FindingsListContent {
  // Identified by the filter's id.
  struct Filter {
    FindingsFilter filter;
    std::string label;
    friend bool operator==(const Filter&, const Filter&) = default;
  };
  // Identified by the group's raw value.
  struct Section {
    FindingGroup group = FindingGroup::open;
    std::vector<FindingListItem> items;
    friend bool operator==(const Section&, const Section&) = default;
  };

  std::vector<Filter> filters;
  std::vector<Section> sections;
  std::optional<std::string> emptyLine;

  // The ids of all items, section after section: the keyboard selection's path.
  std::vector<std::string> itemIDs() const;

  friend bool operator==(const FindingsListContent&, const FindingsListContent&) = default;
};

// One figure: its number and, when it could be split off, its unit.
// Identified by `label`.
struct DetailTile {
  std::string label;
  std::string value;
  std::optional<std::string> unit;

  friend bool operator==(const DetailTile&, const DetailTile&) = default;
};

// The finding detail page.
struct FindingDetailContent {
  std::string id;
  FindingGroup group = FindingGroup::open;
  std::string symbol;
  std::string title;
  // Status, subject and start day.
  std::vector<ChipContent> chips;
  std::string summary;
  // Up to three figures.
  std::vector<DetailTile> tiles;
  std::string advice;
  std::string statusLine;
  std::optional<std::string> earlierLine;
  std::vector<NoteRow> notes;
  std::optional<std::string> notesCaption;
  std::vector<StatusAction> actions;
  // False while the finding's status is not read (or cannot be): the status
  // line says so, the chips name no status, the group is the one of an open
  // finding, and the actions are not to be used.
  bool statusKnown = true;
  // In place of the notes while they are not read (or cannot be).
  std::optional<std::string> notesLine;
  // Period, Rule, Confidence, Id and Linked.
  std::vector<LabeledValue> facts;
  std::vector<FindingDetail::Value> evidence;
  std::vector<FindingDetail::RelatedApp> relatedApps;
  std::vector<FindingDetail::Process> processes;
  // While the processes are read, or when they cannot be: said in their
  // place and after the advice.
  std::optional<std::string> processesNote;
  std::vector<FindingDetail::Query> queries;
  std::vector<std::string> history;
  FindingChartState chart;
  // When the relative times of the status and earlier lines next read
  // differently (unix seconds): the host builds the content again then.
  std::optional<int64_t> textsChangeAt;

  friend bool operator==(const FindingDetailContent&, const FindingDetailContent&) = default;

  // The same page but for its status and earlier lines (what time changes).
  bool differsOnlyInTimes(const FindingDetailContent& other) const;
};

// The Findings section's list and detail, built from the findings of the
// last seven days and their user states.
namespace FindingsScreenPresentation {

inline constexpr std::string_view windowText = "in the last 7 days";

// `states` maps finding ids to their effective states. The counts cover all
// findings; the filter picks the sections only.
FindingsListContent listContent(const std::vector<Finding>& findings, const std::map<std::string, FindingState>& states,
                                const FindingsFilter& filter, Date now, const TimeZone& timeZone);

// The list while the findings are read: the chips name their groups without
// a count (Ignored not at all), and no finding is listed.
FindingsListContent readingListContent(const FindingsFilter& filter);

FindingListItem listItem(const Finding& finding, const std::optional<FindingState>& state, Date now,
                         const TimeZone& timeZone);

FindingDetailContent detailContent(const Finding& finding, const FindingDetail& detail, const TimeZone& timeZone,
                                   const FindingChartState& chart);

// "Finding <id> is not among the findings in the last 7 days.": what a link
// to a finding the list does not hold is answered with.
std::string missingFindingText(const std::string& id);

// "Nov 13" of unix seconds in the zone.
std::string dayText(int64_t unixSeconds, const TimeZone& timeZone);

// "12:40–13:30", with "Nov 12, " before it when the start is not today; a
// range of a day or more also names the end's day: "Dec 8, 15:45–Dec 15, 15:45".
std::string endedRangeText(int64_t start, int64_t end, Date now, const TimeZone& timeZone);

// The date a finding reads as in every list, its chips and its detail: the
// local day its period starts on ("Nov 13"). A period from one local
// midnight to a later one reads as its days: "Nov 13", "Nov 12–Nov 13".
std::string findingDayText(const FindingPeriod& period, const TimeZone& timeZone);

// An ended finding's time in the list: its days when the period is whole
// local days, else the ended range.
std::string endedPeriodText(const FindingPeriod& period, Date now, const TimeZone& timeZone);

// The cost figure a tile shows: after a processor time, the first energy or
// percentage that is not zero, else the first figure.
std::optional<FindingValue> costTileValue(const std::vector<FindingValue>& cost);

// "12.3 W" splits into "12.3" and "W"; texts with numbers on both sides of
// their first space, or none before it, stay whole.
DetailTile tile(const std::string& label, const std::string& text);

// The finding's power chart from the loaded data.
FindingChartContent chartContent(const FindingChartData& data, Date now, const TimeZone& timeZone);

}  // namespace FindingsScreenPresentation
