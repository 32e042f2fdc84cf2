/*
 * Turns a finding's stored user state into the detail's texts: a status line, an earlier-episode
 * line, up to 20 history lines, up to 50 of the notes, the status actions and the second at which
 * the relative times next change. detail builds all of these from a loaded record. unreadDetail
 * reuses detail with an empty record when only the list's summary state is known, or fills a
 * reading or unreadable placeholder without one. Names of people and sources pass through
 * personName and sourceName, which make them single lines and cut them.
 */
#include "ui/features/findings/FindingStatePresentation.h"

#include <algorithm>

#include "core/reader/DisplayText.h"
#include "core/reader/Format.h"
#include "ui/foundations/text/AgoRefresh.h"
#include "ui/foundations/text/FindingStatusWords.h"

std::optional<std::string> FindingStateDetail::notesCaption() const {
  // Absent once the shown notes reach noteCount; 50 shown of 73 counted gives a caption.
  if (static_cast<int64_t>(notes.size()) >= noteCount) return std::nullopt;
  return "Showing the newest " + std::to_string(notes.size()) + " of " + Format::count(noteCount) +
         " notes; `quillmere finding <id> --json` has them all.";
}

namespace FindingStatePresentation {

namespace {

// Nothing recorded: the finding is open, which beside an ended finding's
// chip must not read as if the problem still went on.
constexpr std::string_view untouchedLine = "Not resolved or ignored yet.";

}  // namespace

std::string sourceName(std::string_view source) {
  if (source == "cli") return "CLI";
  if (source == "app") return "app";
  return DisplayText::singleLine(source, maxSourceCharacters);
}

std::string personName(std::string_view name) { return DisplayText::singleLine(name, maxPersonCharacters); }

FindingStateDetail detail(const FindingUserRecord& record, const FindingState& state, Date now,
                          const TimeZone& timeZone) {
  const int64_t nowSeconds = wholeUnixSeconds(now);
  FindingStateDetail result;
  result.statusLine = statusLine(state, nowSeconds);
  if (state.earlierResolved) result.earlierLine = earlierLine(*state.earlierResolved, nowSeconds);

  // Only the last maxHistoryLines changes are kept: with 25 changes, indexes 5 to 24, oldest
  // first.
  const size_t historyStart = record.history.size() > maxHistoryLines ? record.history.size() - maxHistoryLines : 0;
  for (size_t index = historyStart; index < record.history.size(); ++index) {
    result.history.push_back(historyLine(record.history[index], timeZone));
  }

  const size_t shownNotes = std::min(record.notes.size(), static_cast<size_t>(maxNotes));
  for (size_t taken = 0; taken < shownNotes; ++taken) {
    // Reads the record's notes from its end backward, so the last stored note is shown first.
    const FindingNote& note = record.notes[record.notes.size() - 1 - taken];
    const DisplayText::Lines text = DisplayText::lines(note.text, maxNoteLines, maxNoteLineCharacters);
    result.notes.push_back(NoteRow{
        .id = note.id,
        .header = personName(note.author) + " · " + Format::localTime(note.at, timeZone, false) + " · " +
                  sourceName(note.source),
        .text = text.text,
        .cut = text.truncated,
    });
  }
  result.noteCount = record.noteCount;
  result.actions = actions(state.status);
  // Only a status line that names a time (resurfaced or recorded) and an earlier resolution carry
  // relative times, so only their instants feed the refresh time; an untouched finding's line
  // names none.
  const bool saysWhen = state.resurfaced || state.recordedStatus.has_value();
  result.textsChangeAt = AgoRefresh::nextChange(
      {saysWhen ? state.setAt : std::nullopt,
       state.earlierResolved ? std::optional<int64_t>(state.earlierResolved->resolvedAt) : std::nullopt},
      nowSeconds);
  return result;
}

FindingStateDetail unreadDetail(const std::optional<FindingState>& summary, bool unreadable, Date now,
                                const TimeZone& timeZone) {
  // Without a summary nothing about the finding is known: the open finding's actions only fill the
  // slot, and statusKnown false marks them as not to be used.
  if (!summary) {
    FindingStateDetail result;
    result.statusLine = std::string(unreadable ? unreadableLine : readingLine);
    result.actions = actions(FindingStatus::open);
    result.statusKnown = false;
    return result;
  }
  // The notes themselves come with the record: none are counted as shown.
  FindingStateDetail result = detail(FindingUserRecord::empty(), *summary, now, timeZone);
  // The notes line appears only when the summary counts notes, since none are read here.
  if (summary->noteCount > 0) {
    result.notesLine = std::string(unreadable ? unreadableNotesLine : readingNotesLine);
  }
  return result;
}

std::string statusLine(const FindingState& state, int64_t now) {
  // A missing setter reads as "?" and a missing time as nothing, so the line still forms.
  const std::string who = state.setBy ? personName(*state.setBy) : "?";
  const std::string when = state.setAt ? Format::ago(*state.setAt, now) : "";
  // Resurfacing is checked first: it outranks any recorded status.
  if (state.resurfaced) {
    // The grace period is shown in whole minutes, truncated by the integer division.
    return "Open again: resolved by " + who + " " + when + ", but it went on more than " +
           std::to_string(ResurfaceRule::graceSeconds / 60) + " min after that.";
  }
  if (!state.recordedStatus) return std::string(untouchedLine);
  switch (*state.recordedStatus) {
    case FindingStatus::open:
      return "Reopened by " + who + " " + when + ".";
    case FindingStatus::resolved:
      return "Resolved by " + who + " " + when + ".";
    case FindingStatus::ignored:
      return "Ignored by " + who + " " + when + ".";
  }
  // Reached only for a status value outside the three cases.
  return std::string(untouchedLine);
}

std::optional<std::string> statusLabel(const FindingState& state) {
  if (state.resurfaced) return std::string(FindingStatusWords::openAgain);
  switch (state.status) {
    case FindingStatus::resolved:
      return std::string(FindingStatusWords::resolved);
    case FindingStatus::ignored:
      return std::string(FindingStatusWords::ignored);
    case FindingStatus::open:
      // An open finding whose earlier episode was resolved is labelled as having come back; a
      // plain open one gets no label.
      if (state.earlierResolved) return "Came back";
      return std::nullopt;
  }
  return std::nullopt;
}

std::vector<StatusAction> actions(FindingStatus status) {
  if (status == FindingStatus::open) {
    return {
        StatusAction{FindingStatus::resolved, std::string(FindingStatusWords::resolve), "checkmark.circle"},
        StatusAction{FindingStatus::ignored, std::string(FindingStatusWords::ignore), "eye.slash"},
    };
  }
  // Resolved and ignored findings both offer only Reopen.
  return {StatusAction{FindingStatus::open, std::string(FindingStatusWords::reopen), "arrow.uturn.backward.circle"}};
}

std::string earlierLine(const EarlierResolution& earlier, int64_t now) {
  // The id is stored text that an agent may have written: one clean line.
  return "An earlier episode (" + DisplayText::singleLine(earlier.id, 256) + ") was resolved by " +
         personName(earlier.resolvedBy) + " " + Format::ago(earlier.resolvedAt, now) + "; the problem came back.";
}

std::string historyLine(const FindingStatusChange& change, const TimeZone& timeZone) {
  return Format::localTime(change.at, timeZone, false) + " · " + std::string(toString(change.status)) + " by " +
         personName(change.author) + " (" + sourceName(change.source) + ")";
}

}  // namespace FindingStatePresentation
