#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/TimeZone.h"
#include "core/findings/FindingState.h"
#include "core/findings/FindingStatus.h"
#include "core/findings/FindingUserRecord.h"
#include "ui/foundations/environment/AppEnvironment.h"

// One note as the finding detail shows it.
struct NoteRow {
  int64_t id = 0;
  // Author, local time and source.
  std::string header;
  // The note cut to the line limits.
  std::string text;
  // Lines or characters were cut from the text.
  bool cut = false;

  friend bool operator==(const NoteRow&, const NoteRow&) = default;
};

// A status change the user may make now.
struct StatusAction {
  // The status the action sets.
  FindingStatus status = FindingStatus::open;
  std::string title;
  // A symbol name.
  std::string systemImage;

  // The raw value of the status.
  std::string_view id() const { return toString(status); }

  friend bool operator==(const StatusAction&, const StatusAction&) = default;
};

// The user-state texts of one finding's detail.
struct FindingStateDetail {
  std::string statusLine;
  std::optional<std::string> earlierLine;
  // One line per status change, oldest first, at most 20.
  std::vector<std::string> history;
  // The newest notes, newest first.
  std::vector<NoteRow> notes;
  // The notes the finding has in total.
  int64_t noteCount = 0;
  std::vector<StatusAction> actions;
  // The unix second at which the relative times of the status and earlier
  // lines ("5m ago") next read differently; none when they hold none.
  std::optional<int64_t> textsChangeAt;
  // False while the finding's status is not known yet (or cannot be read):
  // the status line then says so, and the actions are those of an open
  // finding, not to be used.
  bool statusKnown = true;
  // Said in place of the notes while the finding has notes that are not
  // read yet (or cannot be read).
  std::optional<std::string> notesLine;

  // Says that not all notes are shown; absent when they are.
  std::optional<std::string> notesCaption() const;

  friend bool operator==(const FindingStateDetail&, const FindingStateDetail&) = default;
};

// Status, history, notes and actions of a finding as texts. Names of people
// and programs come from the user-state database, which agents write to, so
// they are cleaned and cut before they are shown.
namespace FindingStatePresentation {

inline constexpr int64_t maxNotes = 50;
inline constexpr int64_t maxNoteLines = 30;
inline constexpr int64_t maxNoteLineCharacters = 400;
inline constexpr size_t maxHistoryLines = 20;
inline constexpr int64_t maxPersonCharacters = 40;
inline constexpr int64_t maxSourceCharacters = 8;

FindingStateDetail detail(const FindingUserRecord& record, const FindingState& state, Date now,
                          const TimeZone& timeZone);

inline constexpr std::string_view readingLine = "Reading the status and notes\u2026";
inline constexpr std::string_view unreadableLine = "The status and notes cannot be read.";
inline constexpr std::string_view readingNotesLine = "Reading the notes\u2026";
inline constexpr std::string_view unreadableNotesLine = "The notes cannot be read.";

// The detail of a finding whose own record (history and notes) is not read
// yet, or whose read failed (`unreadable`): its status, earlier line and
// actions from `summary`, the state the list holds of it, with the notes it
// counts said to be read; without a summary, a status line that says the
// state is being read (or cannot be), and no state of its own.
FindingStateDetail unreadDetail(const std::optional<FindingState>& summary, bool unreadable, Date now,
                                const TimeZone& timeZone);

// Who set the current status and how long ago. It speaks of the status in
// words that hold beside the chip of a finding that has ended: an untouched
// finding is "Not resolved or ignored yet.", not "Open.".
std::string statusLine(const FindingState& state, int64_t now);

// "Open again", "Resolved", "Ignored", "Came back", or none.
std::optional<std::string> statusLabel(const FindingState& state);

// Resolve and Ignore for an open finding; Reopen otherwise.
std::vector<StatusAction> actions(FindingStatus status);

// The line about an earlier resolved episode of the same problem.
std::string earlierLine(const EarlierResolution& earlier, int64_t now);

// "2026-11-10 18:02 · resolved by claude-code (CLI)".
std::string historyLine(const FindingStatusChange& change, const TimeZone& timeZone);

// "CLI" for "cli", "app" for "app", otherwise cleaned and cut to 8 characters.
std::string sourceName(std::string_view source);
// Cleaned and cut to 40 characters.
std::string personName(std::string_view name);

}  // namespace FindingStatePresentation
