/*
 * Builds the plain text the tool prints: a database's status, the list of recent findings, one
 * finding in full, a query's rows as a table, and an error line. Each public function appends
 * lines to one std::string and returns it. Texts that come from the data pass through DisplayText
 * (singleLine, escaped or name) before they are added, while ids, enum names and Format results
 * are written as they are. The small helpers at the top are shared by these forms, and no state is
 * kept between calls.
 */
#include "cli/ToolText.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "core/findings/NoteText.h"
#include "core/findings/StoreFindings.h"
#include "core/reader/DisplayText.h"
#include "core/reader/Format.h"
#include "core/storage/StoreTier.h"

namespace ToolText {

namespace {

// A text from the data on one line.
std::string shown(std::string_view text) { return DisplayText::singleLine(text); }

// " about 5s apart": the awake seconds a reading stands for on average,
// which is the collector's interval; empty for fewer than two readings.
std::string readingInterval(const StoreSummary& summary) {
  // Only the first minute-tier span counts, and it needs at least two readings and half a second
  // recorded; any other store gets no interval phrase.
  for (const TierSpan& span : summary.tiers) {
    if (span.tier == StoreTier::minute && span.samples >= 2 && span.recordedSeconds >= 0.5) {
      // Example: 3600 recorded seconds over 720 readings rounds to 5, giving " about 5s apart".
      // With 1 second over 4 readings, llround gives 0, and the max lifts it to 1 so the phrase
      // never shows a zero interval.
      const auto seconds = static_cast<int64_t>(std::llround(span.recordedSeconds / static_cast<double>(span.samples)));
      return " about " + Format::roundedDuration(std::max<int64_t>(seconds, 1)) + " apart";
    }
  }
  return "";
}

// A stretch of time as the tool's other durations read ("5s", "1m 5s"):
// nothing at all is "0s", and a moment too short to show a tenth "under 0.1s"
// rather than a "0.0s" that reads as nothing.
std::string durationText(double seconds) {
  // Only an exact zero takes this branch; negative values fall through to Format::duration.
  if (seconds == 0) {
    return "0s";
  }
  // 0.04 reads "under 0.1s", while 0.05 and above go to Format::duration.
  if (seconds > 0 && seconds < 0.05) {
    return "under 0.1s";
  }
  return Format::duration(seconds);
}

std::string statusText(const FindingState& state) {
  std::string text(toString(state.status));
  // The resurfaced remark follows the status name, so both show on the same line.
  if (state.resurfaced) {
    text += " (resolved, but still happening: resurfaced)";
  }
  return text;
}

// The lines of a text from the data, each indented.
std::string indented(std::string_view text, const std::string& indent) {
  std::string result;
  size_t start = 0;
  // The `<=` keeps an empty text as one indented empty line and keeps a trailing line feed as a
  // last empty line: "a\n" becomes "    a\n    \n".
  while (start <= text.size()) {
    const size_t end = text.find('\n', start);
    const std::string_view line =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    result += indent + std::string(line) + "\n";
    if (end == std::string_view::npos) {
      break;
    }
    start = end + 1;
  }
  return result;
}

void addValues(std::string& text, const std::string& heading, const std::vector<FindingValue>& values) {
  // An empty list adds nothing, not even its heading.
  if (values.empty()) {
    return;
  }
  text += heading + ":\n";
  for (const FindingValue& value : values) {
    text += "  " + shown(value.label) + ": " + value.valueText();
    // The threshold is added only when thresholdText returns a value.
    if (const std::optional<std::string> threshold = value.thresholdText()) {
      text += " (threshold " + *threshold + ")";
    }
    text += "\n";
  }
}

// A query cell on one line: NULL as "NULL", texts escaped.
std::string cell(const QueryValue& value) {
  if (value.isNull()) {
    return "NULL";
  }
  // Text cells are escaped rather than quoted. Other values go through to_json: a JSON string is
  // taken without its quotes, and anything else is written with dump.
  if (const auto* text = std::get_if<std::string>(&value.value)) {
    return DisplayText::escaped(*text);
  }
  JsonForm::Json json;
  to_json(json, value);
  return json.is_string() ? json.get<std::string>() : json.dump();
}

// A duration as seconds with two decimals ("1.31 s").
std::string seconds(std::chrono::nanoseconds duration) {
  char text[32];
  // snprintf truncates to the 32-byte buffer rather than overflowing it; 1310 milliseconds prints
  // "1.31 s".
  std::snprintf(text, sizeof text, "%.2f s", std::chrono::duration<double>(duration).count());
  return text;
}

}  // namespace

std::string status(const StoreSummary& summary, const std::optional<CollectorLockHolder::Holder>& lockHolder,
                   const CollectorPause::Marker& pause,
                   const std::string& markerPath, const std::string& userStatePath, int64_t now,
                   const TimeZone& zone, const StoreReader::IntactCheck& check, std::optional<uid_t> otherOwner) {
  // The owner remark goes on the Database line only when `otherOwner` holds a uid.
  std::string text = "Database: " + DisplayText::escaped(summary.path) +
                     (otherOwner ? ", which belongs to another user (uid " + std::to_string(*otherOwner) + ")" : "") +
                     "\n";
  text += "Schema version: " + std::to_string(summary.schemaVersion) + "\n";
  // Both ends must be known for the range line; when either is missing the text reads "none yet".
  if (summary.firstSampleAt && summary.lastSampleAt) {
    text += "Readings: " + Format::counted(summary.sampleCount, "reading", "readings") + readingInterval(summary) + ", from " +
            Format::localTime(*summary.firstSampleAt, zone, false) + " to " +
            Format::localTime(*summary.lastSampleAt, zone, false) + " (" + Format::ago(*summary.lastSampleAt, now) +
            ")\n";
  } else {
    text += "Readings: none yet\n";
  }
  for (const TierSpan& span : summary.tiers) {
    text += "Tier " + std::string(toString(span.tier)) + ": " + Format::counted(span.rows, "row", "rows") + " for " +
            Format::counted(span.samples, "reading", "readings") + ", " + Format::timeRange(span.from, span.until, zone) + "\n";
  }
  text += "Size: " + Format::fileBytes(summary.sizeBytes) + " (" + Format::fileBytes(summary.freeBytes) + " free)\n";
  // Three cases: no lock holder, a holder seen as a collector, or some other holder that
  // heldSentence describes.
  if (!lockHolder) {
    text += "Collector: none is recording to this database\n";
  } else if (lockHolder->isSeenCollector()) {
    text += "Collector: recording to this database\n";
  } else {
    text += "Collector: not recording. " + DisplayText::escaped(CollectorLockHolder::heldSentence(*lockHolder)) + "\n";
  }
  // A marker that pauses names its path and, when known, the collector's uid. A marker standing
  // for another collector shows its ignored line instead, and any other marker adds nothing.
  if (pause.pauses()) {
    const std::string whose =
        pause.collectorUser ? ", the database owner's (uid " + std::to_string(*pause.collectorUser) + ")" : "";
    text += "Paused: by " + DisplayText::escaped(markerPath) + whose +
            "; no collector records to this database while it is there (delete it to record again)\n";
  } else if (pause.standing == CollectorPause::Marker::Standing::another) {
    text += "Not paused: " + DisplayText::escaped(pause.ignoredLine) + "\n";
  }
  text += "Notes and statuses: " + DisplayText::escaped(userStatePath) + "\n";
  const std::string took = seconds(check.time);
  // A partial check says the rest of the file was not checked, so a clean result is not read as
  // covering the whole file.
  text += check.complete ? "Damage check: none found in the whole file, in " + took + "\n"
                         : "Damage check: none found in the pages checked in " + took +
                               ", when the check stopped; the rest of the file was not checked\n";
  return text;
}

std::string findings(const FindingsReport& report, const std::map<std::string, FindingState>& states,
                     const TimeZone& zone) {
  std::string text;
  // With no readings, the function returns early; neither the count line nor any finding blocks
  // are written.
  if (report.sampleCount == 0) {
    text += "Nothing was recorded in the last 7 days, so there are no findings.\n";
    return text;
  }
  text += Format::counted(static_cast<int64_t>(report.findings.size()), "finding", "findings") + " in the last 7 days (" +
          Format::counted(report.sampleCount, "reading", "readings");
  if (report.firstSampleAt && report.lastSampleAt) {
    text += ", " + Format::timeRange(*report.firstSampleAt, *report.lastSampleAt, zone);
  }
  text += ").\n";
  for (const Finding& finding : report.findings) {
    const auto found = states.find(finding.id);
    // A finding with no stored state is shown with a default FindingState, so its status and note
    // count come from that default.
    const FindingState state = found == states.end() ? FindingState{} : found->second;
    text += "\n" + finding.id + "  " + std::string(toString(finding.severity)) + "  " + shown(finding.title) + "\n";
    text += "  " + shown(finding.summary) + "\n";
    text += "  " + Format::timeRange(finding.period.start, finding.period.end, zone) +
            (finding.period.ongoing ? ", ongoing" : "") + " · " + statusText(state) + " · " +
            Format::counted(state.noteCount, "note", "notes") + "\n";
  }
  // The pointer to `quillmere finding <id>` appears only when at least one finding is listed.
  if (!report.findings.empty()) {
    text += "\n`quillmere finding <id>` shows one in full.\n";
  }
  return text;
}

std::string finding(const Finding& finding, const FindingState& state, const FindingUserRecord& record,
                    const TimeZone& zone) {
  std::string text = shown(finding.title) + "\n";
  text += "id " + finding.id + " · rule " + std::string(toString(finding.rule)) + " · severity " +
          std::string(toString(finding.severity)) + " · " + statusText(state) + "\n";
  // The subject's name goes through DisplayText::name rather than shown, like the app names in the
  // related-apps lines below.
  text += DisplayText::name(finding.subject.displayName()) + " · " +
          Format::timeRange(finding.period.start, finding.period.end, zone) +
          (finding.period.ongoing ? ", ongoing" : "") + " (" + durationText(finding.period.recordedSeconds) +
          " recorded)\n";
  text += "\n" + shown(finding.summary) + "\n\n";
  addValues(text, "Evidence", finding.evidence);
  addValues(text, "Cost", finding.cost);
  if (!finding.relatedApps.empty()) {
    text += "Related apps:\n";
    for (const FindingApp& app : finding.relatedApps) {
      text +=
          "  " + shown(roleText(app.role)) + ": " + DisplayText::name(app.name) + " " + Format::value(app.value, app.unit, "");
      if (app.share) {
        text += " (" + Format::share(*app.share) + ")";
      }
      text += "\n";
    }
  }
  if (!finding.relatedProcesses.empty()) {
    text += "Related processes:\n";
    for (const FindingProcess& process : finding.relatedProcesses) {
      text += "  " + shown(StoreFindings::detailText(process, finding.rule)) + "\n";
    }
  }
  if (!finding.relatedFindings.empty()) {
    text += "Related findings:";
    for (const std::string& id : finding.relatedFindings) {
      text += " " + id;
    }
    text += "\n";
  }
  text += "Advice: " + shown(finding.advice) + "\n";
  // The reason is a clause that goes on from the level.
  text += "Confidence: " + std::string(toString(finding.confidence.level)) + " (" + shown(finding.confidence.reason) +
          ")\n";
  if (!finding.queries.empty()) {
    text += "Evidence queries (run them with quillmere query):\n";
    for (const FindingQuery& query : finding.queries) {
      text += "  " + shown(query.purpose) + ":\n" + indented(query.sql, "    ");
    }
  }
  if (!record.history.empty()) {
    text += "Status history:\n";
    for (const FindingStatusChange& change : record.history) {
      text += "  " + Format::localTime(change.at, zone, false) + " " + std::string(toString(change.status)) + " by " +
              shown(change.author) + " (" + shown(change.source) + ")\n";
    }
  }
  // The count comes from the state, while the lines below come from the record. The heading ends
  // in a colon only when there are notes to follow it.
  text += Format::counted(state.noteCount, "note", "notes") + (record.notes.empty() ? "\n" : ":\n");
  for (const FindingNote& note : record.notes) {
    text += "  " + Format::localTime(note.at, zone, false) + " " + shown(note.author) + " (" + shown(note.source) +
            "):\n" + indented(NoteText::display(note.text), "    ");
  }
  return text;
}

std::string table(const QueryResult& result) {
  std::string text;
  // Column names are separated by tabs with no leading tab, and each is escaped like a text cell.
  for (size_t index = 0; index < result.columns.size(); ++index) {
    text += index == 0 ? "" : "\t";
    text += DisplayText::escaped(result.columns[index]);
  }
  text += "\n";
  // Each row is written cell by cell in its own order, using the same tab rule as the header.
  for (const std::vector<QueryValue>& row : result.rows) {
    for (size_t index = 0; index < row.size(); ++index) {
      text += index == 0 ? "" : "\t";
      text += cell(row[index]);
    }
    text += "\n";
  }
  return text;
}

// The message is escaped as a whole, so a path or SQLite text with line breaks or control
// characters stays on this one line.
std::string errorLine(std::string_view message) { return "quillmere: " + DisplayText::escaped(message) + "\n"; }

}  // namespace ToolText
