/*
 * Tests how a finding's recorded status, history and notes are turned into display text and
 * actions. Helpers build status changes and user records around a fixed clock. Most tests pass a
 * record through ResurfaceRule::state and then FindingStatePresentation::detail with that clock
 * and a time zone, and compare the strings that come out. Other tests call single formatters
 * directly: statusLine, earlierLine, historyLine, sourceName and personName.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/findings/FindingState.h"
#include "core/reader/DisplayText.h"
#include "ui/features/findings/FindingStatePresentation.h"

namespace finding_state_presentation_test {

// Friday 13 November 2026, 12:00 UTC.
constexpr int64_t now = 1794571200;
// The same instant as now, as a Date, so the relative times in detail match the int64
// expectations.
const Date nowDate = dateFromUnixSeconds(static_cast<double>(now));

// By default a change is written by "claude-code" from "cli" on a period that ended two hours
// before now, so its history lines end "by claude-code (CLI)".
FindingStatusChange change(FindingStatus status, int64_t at, std::string author = "claude-code",
                           std::string source = "cli", int64_t periodEnd = now - 7200) {
  return FindingStatusChange{status, at, std::move(author), std::move(source), periodEnd};
}

// A record with exactly one change, which is both the latest and the whole history.
FindingUserRecord recordWith(const FindingStatusChange& latest) {
  FindingUserRecord record;
  record.latest = latest;
  record.history = {latest};
  return record;
}

// Joins each action's title and icon with "/", so a whole action list compares as one vector
// against openActions or closedActions.
std::vector<std::string> titlesOf(const std::vector<StatusAction>& actions) {
  std::vector<std::string> titles;
  for (const StatusAction& action : actions) titles.push_back(action.title + "/" + action.systemImage);
  return titles;
}

// Cases still open offer Resolve then Ignore; resolved or ignored cases offer only Reopen.
const std::vector<std::string> openActions{"Resolve/checkmark.circle", "Ignore/eye.slash"};
const std::vector<std::string> closedActions{"Reopen/arrow.uturn.backward.circle"};

TEST(FindingStatePresentationTest, StatusLineLabelAndActionsFollowTheEffectiveState) {
  struct Case {
    const char* name;
    FindingUserRecord record;
    int64_t periodEnd;
    std::string statusLine;
    std::optional<std::string> label;
    std::vector<std::string> actions;
    // When the relative times shown next change.
    std::optional<int64_t> textsChangeAt;
  };
  // Only an earlier resolution a day old and no latest change: the status line reads as untouched,
  // but the label is "Came back".
  FindingUserRecord earlierOnly;
  earlierOnly.earlier = EarlierResolution{"drain-1", now - 86400, "ann"};
  const std::vector<Case> cases{
      {"nothing recorded", FindingUserRecord::empty(), now, "Not resolved or ignored yet.", std::nullopt, openActions,
       std::nullopt},
      // Resolved an hour ago on a period that ended then; the finding went on
      // until now. "1h 0m" turns to "1h 1m" at 1 h 0 m 30 s.
      {"resurfaced", recordWith(change(FindingStatus::resolved, now - 3600, "ann", "app", now - 3600)), now,
       "Open again: resolved by ann 1h 0m ago, but it went on more than 30 min after that.", "Open again",
       openActions, now + 30},
      {"resolved", recordWith(change(FindingStatus::resolved, now - 600, "ann", "app", now - 600)), now - 600,
       "Resolved by ann 10m 0s ago.", "Resolved", closedActions, now + 1},
      {"ignored", recordWith(change(FindingStatus::ignored, now - 5, "bob")), now - 7200, "Ignored by bob 5s ago.",
       "Ignored", closedActions, now + 1},
      {"reopened", recordWith(change(FindingStatus::open, now - 60, "bob")), now - 7200,
       "Reopened by bob 1m 0s ago.", std::nullopt, openActions, now + 1},
      // "1d 0h ago" in the earlier line turns at 1 d 0 h 30 m.
      {"earlier resolution only", earlierOnly, now, "Not resolved or ignored yet.", "Came back", openActions,
       now + 1800},
  };
  for (const Case& c : cases) {
    // State is judged against each case's own period end. For "resurfaced", the change's period
    // ended at now - 3600 and the finding went on to now, 60 min later, past the 30 min the line
    // names; "resolved" ends exactly where its change did and stays resolved.
    const FindingState state = ResurfaceRule::state(c.record, c.periodEnd);
    const FindingStateDetail detail = FindingStatePresentation::detail(c.record, state, nowDate, TimeZone::utc());
    EXPECT_EQ(detail.statusLine, c.statusLine) << c.name;
    EXPECT_EQ(FindingStatePresentation::statusLabel(state), c.label) << c.name;
    EXPECT_EQ(titlesOf(detail.actions), c.actions) << c.name;
    // Texts shown to the second, such as "10m 0s", change one second on, at now + 1.
    EXPECT_EQ(detail.textsChangeAt, c.textsChangeAt) << c.name;
  }
}

TEST(FindingStatePresentationTest, AStatusWithoutAuthorOrTimeShowsAQuestionMark) {
  FindingState state;
  state.status = FindingStatus::resolved;
  state.recordedStatus = FindingStatus::resolved;
  // With neither author nor time, the author prints as "?" and the time part is empty.
  EXPECT_EQ(FindingStatePresentation::statusLine(state, now), "Resolved by ? .");
}

TEST(FindingStatePresentationTest, AnUntouchedFindingHasNoLinesNotesOrCaption) {
  const FindingUserRecord record = FindingUserRecord::empty();
  const FindingStateDetail detail =
      FindingStatePresentation::detail(record, ResurfaceRule::state(record, now), nowDate, TimeZone::utc());
  EXPECT_EQ(detail.earlierLine, std::nullopt);
  EXPECT_TRUE(detail.history.empty());
  EXPECT_TRUE(detail.notes.empty());
  EXPECT_EQ(detail.noteCount, 0);
  EXPECT_EQ(detail.notesCaption(), std::nullopt);
  // An untouched finding is open, so its first action is Resolve, whose id is "resolved".
  EXPECT_EQ(detail.actions[0].id(), "resolved");
}

TEST(FindingStatePresentationTest, TheEarlierLineShowsTheStoredIdOnOneLine) {
  const EarlierResolution earlier{"drain-1\nrm -rf ~", now - 7200, "ann"};
  // The newline in the stored id becomes a no-break space, a return symbol and a no-break space,
  // keeping the sentence on one line.
  EXPECT_EQ(FindingStatePresentation::earlierLine(earlier, now),
            "An earlier episode (drain-1\u00A0\u23CE\u00A0rm -rf ~) was resolved by ann 2h 0m ago; the problem came "
            "back.");
}

TEST(FindingStatePresentationTest, HistoryKeepsTheLastTwentyChangesOldestFirst) {
  FindingUserRecord record;
  // Even indexes resolve and odd ones reopen, one minute apart from 18:02 UTC.
  for (int index = 0; index < 25; ++index) {
    record.history.push_back(change(index % 2 == 0 ? FindingStatus::resolved : FindingStatus::open,
                                    1794333720 + index * 60));  // 2026-11-10 18:02 UTC onwards
  }
  record.latest = record.history.back();
  const FindingStateDetail detail = FindingStatePresentation::detail(
      record, ResurfaceRule::state(record, now), nowDate, TimeZone::named("Europe/Berlin").value());
  // Only the last 20 of 25 are kept, indexes 5 to 24. Index 5 is open at 18:07 UTC, which is 19:07
  // in Berlin's November offset of UTC+1. Index 24 is resolved at 18:26 UTC, which is 19:26.
  ASSERT_EQ(detail.history.size(), 20u);
  EXPECT_EQ(detail.history.front(), "2026-11-10 19:07 · open by claude-code (CLI)");
  EXPECT_EQ(detail.history.back(), "2026-11-10 19:26 · resolved by claude-code (CLI)");
  // The same first change in UTC shows the unshifted 18:02.
  EXPECT_EQ(FindingStatePresentation::historyLine(change(FindingStatus::resolved, 1794333720), TimeZone::utc()),
            "2026-11-10 18:02 · resolved by claude-code (CLI)");
}

TEST(FindingStatePresentationTest, NamesAndSourcesAreCleanedAndCut) {
  EXPECT_EQ(FindingStatePresentation::sourceName("cli"), "CLI");
  EXPECT_EQ(FindingStatePresentation::sourceName("app"), "app");
  // Longer sources are cut to seven characters plus an ellipsis; names are cut to 39 plus an
  // ellipsis.
  EXPECT_EQ(FindingStatePresentation::sourceName("my-script-runner"), "my-scri\u2026");
  EXPECT_EQ(FindingStatePresentation::personName(std::string(50, 'x')), std::string(39, 'x') + "\u2026");
  // A newline in the author becomes the return marker, and a tab in the source becomes a space.
  EXPECT_EQ(FindingStatePresentation::historyLine(change(FindingStatus::ignored, 0, "a\nb", "x\ty"), TimeZone::utc()),
            "1970-01-01 00:00 · ignored by a\u00A0\u23CE\u00A0b (x y)");
}

FindingUserRecord recordWithNotes(int count) {
  FindingUserRecord record;
  for (int index = 0; index < count; ++index) {
    // Note ids run 1 to count, one minute apart from 18:02 UTC.
    record.notes.push_back(FindingNote{index + 1, 1794333720 + index * 60, "codex", "cli", "note " + std::to_string(index + 1)});
  }
  record.noteCount = count;
  return record;
}

TEST(FindingStatePresentationTest, TheNewestFiftyNotesComeFirstWithACaptionWhenSomeAreLeftOut) {
  FindingUserRecord record = recordWithNotes(73);
  FindingStateDetail detail =
      FindingStatePresentation::detail(record, ResurfaceRule::state(record, now), nowDate, TimeZone::utc());
  ASSERT_EQ(detail.notes.size(), 50u);
  // Newest first: note 73 is 72 minutes after 18:02, so 19:14. The fiftieth shown is 73 - 49 = 24.
  EXPECT_EQ(detail.notes.front().id, 73);
  EXPECT_EQ(detail.notes.front().text, "note 73");
  EXPECT_EQ(detail.notes.front().header, "codex · 2026-11-10 19:14 · CLI");
  EXPECT_EQ(detail.notes.back().id, 24);
  EXPECT_EQ(detail.noteCount, 73);
  // The caption appears only when noteCount exceeds the notes shown.
  EXPECT_EQ(detail.notesCaption(), "Showing the newest 50 of 73 notes; `quillmere finding <id> --json` has them all.");

  // The store hands back at most 50 notes but counts them all.
  record = recordWithNotes(50);
  record.noteCount = 1200;
  detail = FindingStatePresentation::detail(record, ResurfaceRule::state(record, now), nowDate, TimeZone::utc());
  // Counts over a thousand are written with a comma.
  EXPECT_EQ(detail.notesCaption(), "Showing the newest 50 of 1,200 notes; `quillmere finding <id> --json` has them all.");

  record = recordWithNotes(50);
  detail = FindingStatePresentation::detail(record, ResurfaceRule::state(record, now), nowDate, TimeZone::utc());
  EXPECT_EQ(detail.notes.size(), 50u);
  EXPECT_EQ(detail.notesCaption(), std::nullopt);
}

TEST(FindingStatePresentationTest, LongNotesAreCutToThirtyLinesOfFourHundredCharacters) {
  std::string thirtyOneLines;
  for (int line = 0; line < 31; ++line) thirtyOneLines += "line\n";
  // Drops the trailing newline, so the text is exactly 31 lines rather than 31 lines and an empty
  // one.
  thirtyOneLines.pop_back();
  struct Case {
    std::string text;
    bool cut;
  };
  // The limits are 30 lines and 400 characters: 400 characters pass, 401 are cut, and 31 lines are
  // cut.
  const std::vector<Case> cases{
      {thirtyOneLines, true},
      {std::string(401, 'a'), true},
      {std::string(400, 'a'), false},
      {"two\nlines", false},
  };
  for (const Case& c : cases) {
    FindingUserRecord record;
    record.notes = {FindingNote{1, now, "ann", "cli", c.text}};
    record.noteCount = 1;
    const FindingStateDetail detail =
        FindingStatePresentation::detail(record, ResurfaceRule::state(record, now), nowDate, TimeZone::utc());
    ASSERT_EQ(detail.notes.size(), 1u);
    // The shown text must equal what DisplayText::lines makes with those same limits.
    const DisplayText::Lines expected = DisplayText::lines(c.text, 30, 400);
    EXPECT_EQ(detail.notes[0].cut, c.cut) << c.text.size();
    EXPECT_EQ(detail.notes[0].text, expected.text);
  }
}

}  // namespace finding_state_presentation_test
