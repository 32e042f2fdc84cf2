/*
 * Builds the card for the moment selected on the Timeline chart. `content` finds the point nearest
 * the selection and gives it a clock-time title and a power and battery subtitle. While no read
 * has arrived for this exact selection, the card shows "Reading…". A failed read shows its error
 * instead. Otherwise the card takes the app rows built by `rows` from the read report. `rows`
 * ranks the grouped apps by average watts when any of them has energy and by CPU share otherwise,
 * each bar scaled to the leader.
 */
#include "ui/features/timeline/TimelineMomentPresentation.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "base/CLocale.h"
#include "core/reader/Format.h"
#include "ui/foundations/content/GroupIdentity.h"
#include "ui/foundations/text/DateTexts.h"
#include "ui/foundations/text/JoinedText.h"
#include "ui/features/timeline/TimelinePresentation.h"
#include "base/SystemWords.h"

namespace TimelineMomentPresentation {
namespace {

// A period this short is shown as one clock time.
constexpr double instantSeconds = 60;
// Used both to build the title and to strip it from the accessibility label, so the two stay in
// step.
constexpr std::string_view atPrefix = "At ";

// The label and its figure joined by no-break spaces, the figure's own
// spaces too: a line that wraps never parts "battery" from "90%" or "12"
// from "W".
std::string labelled(std::string_view label, const std::string& figure) {
  // The loop works byte by byte, which is sound for UTF-8 because a space byte never occurs inside
  // a multi-byte character. Example: "12 W" becomes "12", a no-break space, then "W".
  std::string result(label);
  result += "\u00A0";
  for (const char c : figure) {
    if (c == ' ') {
      result += "\u00A0";
    } else {
      result += c;
    }
  }
  return result;
}

std::optional<std::string> subtitle(const TimelinePoint& point) {
  std::vector<std::string> parts;
  if (const std::optional<double> watts = point.watts()) {
    parts.push_back(labelled("Whole " SYSTEM_WORD_COMPUTER, Format::watts(*watts)));
  }
  if (point.batteryPercent) {
    parts.push_back(labelled("battery", Format::percent(*point.batteryPercent)));
  }
  // With neither watts nor a battery percent, the card has no subtitle.
  if (parts.empty()) {
    return std::nullopt;
  }
  return joinedText(parts, " \u00B7 ");
}

// Rounds to a whole percent: 12.6 becomes "13%".
std::string cpuPercentText(double percent) { return CLocale::printed("%.0f%%", percent); }

}  // namespace

std::optional<TimelineMomentContent> content(Date selection, const DayTimelineData& data,
                                             const std::optional<TimelineMomentData>& moment,
                                             const TimeZone& timeZone) {
  const std::optional<TimelinePoint> point = TimelinePresentation::nearestPoint(selection, data);
  if (!point) {
    return std::nullopt;
  }
  const Date start = point->start;
  // The end is capped at `until` and never falls before the start. A point running past the
  // present therefore ends at `until`, and one starting after it has zero length.
  const Date end = std::max(start, std::min(point->end, data.until));

  TimelineMomentContent card;
  // A moment is named by the instant the chart draws it at and its hover
  // names, so that what was pointed at and what opens read alike.
  card.title = secondsBetween(end, start) <= instantSeconds
                   ? std::string(atPrefix) + clockTimeText(TimelinePresentation::sampleDate(*point, data.until), timeZone)
                   : clockTimeText(start, timeZone) + "\u2013" + clockTimeText(end, timeZone);
  card.subtitle = subtitle(*point);
  card.accessibilityLabel =
      "Selected moment, " + (card.title.starts_with(atPrefix) ? card.title.substr(atPrefix.size()) : card.title);

  // A read made for an earlier selection is stale and treated like no read.
  if (!moment || moment->selection != selection) {
    card.placeholder = "Reading\u2026";
    return card;
  }
  if (!moment->report) {
    card.placeholder = moment->error ? *moment->error : "Cannot read this moment.";
    return card;
  }
  const UsageReport& report = *moment->report;
  // Rows are taken even when a placeholder is set, since a placeholder can stand above them.
  Rows shown = rows(report);
  card.rows = std::move(shown.rows);
  if (report.sampleCount == 0 || report.recordedSeconds <= 0) {
    const bool slept = point->asleepSeconds && *point->asleepSeconds >= TimelineContent::minimumAsleepSeconds;
    // Asleep only from `minimumAsleepSeconds` on; a shorter sleep reads as nothing recorded.
    card.placeholder = slept ? "The " SYSTEM_WORD_COMPUTER " was asleep." : "Nothing was recorded then.";
  } else if (card.rows.empty()) {
    card.placeholder = "No app used the CPU then.";
  }
  if (!card.rows.empty()) {
    card.footnote = shown.showsPower ? "Apps' CPU power: the display, GPU and radios are not in it."
                                     : "Share of one CPU core.";
  }
  return card;
}

Rows rows(const UsageReport& report) {
  const double recorded = report.recordedSeconds;
  // Also rejects NaN, and keeps every division below from dividing by zero.
  if (!(recorded > 0)) {
    return {};
  }
  std::vector<const GroupTotal*> groups;
  for (const GroupTotal& group : report.groups) {
    // Ungrouped totals are left out of the rows and of the watts-or-CPU choice.
    if (!group.ungrouped) {
      groups.push_back(&group);
    }
  }
  const bool showsPower =
      std::any_of(groups.begin(), groups.end(), [](const GroupTotal* group) { return group->energyJoules > 0; });
  struct Entry {
    const GroupTotal* group;
    double value;
  };
  std::vector<Entry> entries;
  for (const GroupTotal* group : groups) {
    // Watts are joules per recorded second. Percent counts 100 per core: 30 CPU seconds over 60 s
    // give 50.
    const double value = showsPower ? group->energyJoules / recorded : group->cpuSeconds / recorded * 100;
    if (value > 0) {
      entries.push_back({group, value});
    }
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    // Stored names in code point order: UTF-8 bytes sort the same way.
    return a.value != b.value ? a.value > b.value : a.group->name < b.group->name;
  });
  // Trimming after the sort keeps the top `maximumRows`.
  if (entries.size() > maximumRows) {
    entries.resize(maximumRows);
  }

  Rows result{{}, showsPower};
  // Bars are relative to the leader: values 4 and 1 give fractions 1 and 0.25.
  const double top = entries.empty() ? 0 : entries.front().value;
  for (const Entry& entry : entries) {
    const GroupTotal& group = *entry.group;
    GroupIdentity::Identity identity =
        GroupIdentity::identity(group.name, group.bundleID, group.owner, group.processCount);
    BarRowContent row;
    // Groups can share owner, name and bundle id, so `makeIDsUnique` runs after all rows are
    // built.
    row.id = std::string(toString(group.owner)) + "|" + group.name + "|" + group.bundleID.value_or("");
    row.name = std::move(identity.name);
    row.bundleID = group.bundleID;
    row.symbol = std::move(identity.symbol);
    row.value = showsPower ? Format::watts(entry.value) : cpuPercentText(entry.value);
    row.fraction = top > 0 ? entry.value / top : 0;
    row.isLeader = result.rows.empty();
    row.accessibilityLabel = row.name;
    if (showsPower) {
      row.accessibilityLabel += ", " + row.value;
    }
    // The label always ends with the CPU share, even when the row's value shows watts.
    row.accessibilityLabel += ", " + cpuPercentText(group.cpuSeconds / recorded * 100) + " CPU";
    result.rows.push_back(std::move(row));
  }
  // Simulator devices of one name are separate groups with one stored name.
  GroupIdentity::makeIDsUnique(result.rows);
  return result;
}

}  // namespace TimelineMomentPresentation
