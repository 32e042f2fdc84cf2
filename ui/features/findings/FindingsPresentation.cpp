/*
 * Turns findings and their user state into the texts the findings views show: a list row, a full
 * detail page, a detail for a finding whose record is not yet read, and the short recent list.
 * `detail` builds its row with `row`, and `unreadDetail` builds a full `detail` without a record,
 * then swaps in the row and user state from the summary it is given. `recentFindings` picks
 * ongoing findings before recently ended ones, keeping input order within each group.
 */
#include "ui/features/findings/FindingsPresentation.h"

#include <algorithm>
#include <cctype>

#include "base/Numeric.h"
#include "core/reader/DisplayText.h"
#include "core/reader/Format.h"
#include "ui/foundations/agent/AgentPrompt.h"
#include "ui/foundations/text/JoinedText.h"

namespace FindingsPresentation {

namespace {

// Only evidence passes `withThreshold`; cost figures, and evidence without a threshold text, get
// an empty threshold.
FindingDetail::Value valueOf(const FindingValue& figure, bool withThreshold) {
  return FindingDetail::Value{
      .id = figure.name,
      .label = DisplayText::singleLine(figure.label, maxNameCharacters),
      .value = Format::value(figure.value, figure.unit, figure.name),
      .threshold = withThreshold ? figure.thresholdText().value_or("") : "",
  };
}

// A system subject is always "System"; otherwise the bundle id, when present, follows the name in
// parentheses.
std::string subjectLine(const FindingSubject& subject) {
  if (subject.kind == FindingSubject::Kind::system) return "System";
  std::string line = DisplayText::name(subject.name.value_or(""), maxNameCharacters);
  if (subject.bundleID) line += " (" + DisplayText::singleLine(*subject.bundleID, maxNameCharacters) + ")";
  return line;
}

}  // namespace

// Upper-cases only the first byte of the level's text, so a text such as "medium" becomes
// "Medium"; an empty text stays empty.
std::string confidenceLevelText(FindingConfidence::Level level) {
  std::string text(toString(level));
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

// Without a state, the row keeps the default status, status label and note count.
FindingRow row(const Finding& finding, const std::optional<FindingState>& state, Date now) {
  const FindingPeriod& period = finding.period;
  FindingRow result;
  result.id = finding.id;
  result.title = DisplayText::singleLine(finding.title, maxNameCharacters);
  result.severity = finding.severity;
  result.summary = DisplayText::singleLine(finding.summary);
  // A subject without a name reads "System"; an ended finding reads "ended" plus how long ago its
  // period ended, measured from `now` in whole seconds.
  result.context = DisplayText::name(finding.subject.name.value_or("System"), maxNameCharacters) + " · " +
                   (period.ongoing ? std::string("ongoing") : "ended " + Format::ago(period.end, wholeUnixSeconds(now)));
  // Cost stays at its default when the finding has no cost figures; otherwise each figure reads
  // value then label, joined by commas.
  if (!finding.cost.empty()) {
    std::vector<std::string> parts;
    for (const FindingValue& figure : finding.cost) {
      parts.push_back(Format::value(figure.value, figure.unit, figure.name) + " " +
                      DisplayText::singleLine(figure.label, maxNameCharacters));
    }
    result.cost = joinedText(parts, ", ");
  }
  result.ongoing = period.ongoing;
  if (state) {
    result.status = state->status;
    result.statusLabel = FindingStatePresentation::statusLabel(*state);
    result.noteCount = state->noteCount;
  }
  return result;
}

FindingDetail detail(const Finding& finding, const std::optional<FindingUserRecord>& record, Date now,
                     const TimeZone& timeZone, const std::optional<std::string>& databasePath) {
  const FindingPeriod& period = finding.period;
  std::optional<FindingState> state;
  // The state is derived only from a record that was read, judged at the period's end.
  if (record) state = ResurfaceRule::state(*record, period.end);

  FindingDetail result;
  result.row = row(finding, state, now);
  // With no record the page shows an empty record, and the state of that empty record stands in
  // for the missing one.
  const FindingUserRecord shownRecord = record.value_or(FindingUserRecord::empty());
  result.userState = FindingStatePresentation::detail(
      shownRecord, state.value_or(ResurfaceRule::state(shownRecord, period.end)), now, timeZone);
  result.rule = std::string(toString(finding.rule));
  result.period = Format::timeRange(period.start, period.end, timeZone) + " " + timeZone.abbreviation(period.end) +
                  ", " + Format::duration(period.recordedSeconds) + " awake" + (period.ongoing ? ", ongoing" : "");
  result.subject = subjectLine(finding.subject);
  result.confidence = confidenceLevelText(finding.confidence.level) + ": " +
                      DisplayText::singleLine(finding.confidence.reason);
  for (const FindingValue& figure : finding.evidence) result.evidence.push_back(valueOf(figure, true));
  for (const FindingValue& figure : finding.cost) result.cost.push_back(valueOf(figure, false));
  for (size_t index = 0; index < finding.relatedApps.size(); ++index) {
    const FindingApp& app = finding.relatedApps[index];
    // The index leads the id, so two related apps with the same role and name still get distinct
    // ids.
    result.relatedApps.push_back(FindingDetail::RelatedApp{
        .id = std::to_string(index) + "-" + app.role + "-" + app.name,
        .name = DisplayText::name(app.name, maxNameCharacters),
        .role = roleText(app.role),
        .value = Format::value(app.value, app.unit, app.role),
        .share = app.share ? std::optional(Format::share(*app.share)) : std::nullopt,
    });
  }
  for (const FindingProcess& process : finding.relatedProcesses) {
    result.processes.push_back(FindingDetail::Process{
        .name = DisplayText::name(process.name, maxNameCharacters),
        .pids = Format::counted(process.pidCount, "pid", "pids"),
        .cpuTime = Format::duration(process.cpuSeconds),
        // Negative and fractional byte counts cannot be shown as bytes.
        .written = Format::fileBytes(Numeric::clampToUInt64(process.diskWrittenBytes)),
        .peakMemory = Format::memoryBytes(Numeric::clampToUInt64(process.maxFootprintBytes)),
    });
  }
  for (const std::string& id : finding.relatedFindings) {
    result.linkedFindings.push_back(DisplayText::singleLine(id, maxNameCharacters));
  }
  // The overlap warning appears only when there are related findings.
  if (!result.linkedFindings.empty()) {
    result.linkedText =
        joinedText(result.linkedFindings, ", ") + " (same time; the costs overlap, so do not add them up)";
  }
  result.advice = DisplayText::singleLine(finding.advice);
  for (const FindingQuery& query : finding.queries) {
    result.queries.push_back(FindingDetail::Query{
        .purpose = DisplayText::singleLine(query.purpose, maxNameCharacters),
        .sql = query.sql,
        .command = AgentPrompt::queryCommand(query.sql, databasePath),
    });
  }
  return result;
}

std::string processesUnreadable(const std::string& reason) {
  return "The recorded processes cannot be read: " + DisplayText::singleLine(reason);
}

FindingDetail unreadDetail(const Finding& finding, const std::optional<FindingState>& summary, bool unreadable,
                           Date now, const TimeZone& timeZone, const std::optional<std::string>& databasePath) {
  // Builds the page as if no record existed, then replaces the row and user state so they reflect
  // the states summary rather than an empty record.
  FindingDetail result = detail(finding, std::nullopt, now, timeZone, databasePath);
  result.row = row(finding, summary, now);
  result.userState = FindingStatePresentation::unreadDetail(summary, unreadable, now, timeZone);
  return result;
}

std::vector<Finding> recentFindings(const std::vector<Finding>& findings, Date now, int64_t limit,
                                    const std::function<bool(const Finding&)>& counts) {
  // Saturating subtraction keeps a `now` far in the past from overflowing the cutoff.
  const int64_t cutoff = Numeric::saturatingSubtract(wholeUnixSeconds(now), recentWindowSeconds);
  const auto take = [&counts](const Finding& finding) { return !counts || counts(finding); };
  // The live views ask on every reading: only the findings kept are copied.
  const size_t kept = static_cast<size_t>(std::max<int64_t>(limit, 0));
  std::vector<Finding> recent;
  // Two passes: every ongoing finding comes first, then those that ended after the cutoff. With a
  // limit of 3 and findings [recently ended A, ongoing B, ongoing C, ongoing D], the result is B,
  // C, D, and A is dropped.
  for (const Finding& finding : findings) {
    if (recent.size() == kept) return recent;
    if (finding.period.ongoing && take(finding)) recent.push_back(finding);
  }
  for (const Finding& finding : findings) {
    if (recent.size() == kept) return recent;
    // A finding that ended exactly at the cutoff is left out, since the comparison is strict.
    if (!finding.period.ongoing && finding.period.end > cutoff && take(finding)) recent.push_back(finding);
  }
  return recent;
}

}  // namespace FindingsPresentation
