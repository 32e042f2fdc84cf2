/*
 * Checks SectionHostRules, the pure functions behind the section host. They build the timeline
 * window's key string, fill an empty findings list and decide when its message shows, route the
 * missing-finding notice and status-write failures between the detail card and the footnotes, and
 * copy a prompt to a Pasteboard while logging its length. The tests call each function directly
 * with literal inputs and a recording pasteboard, so they need no store or view.
 */
#include "ui/model/SectionHostRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/LogCapture.h"
#include "ui/foundations/services/Pasteboard.h"

namespace section_host_rules_test {

using namespace SectionHostRules;

TEST(SectionHostRulesTest, TheTimelineWindowKeyNamesSpanEndAndScope) {
  struct Case {
    TimelineWindow window;
    std::optional<TimelineScope> scope;
    std::string key;
  };
  // The key joins span, window end and scope with '|'. An unset end reads "latest", a set end is
  // its unix seconds with one decimal, and a missing scope reads "automatic".
  const std::vector<Case> cases{
      {{TimelineSpan::sixHours, std::nullopt}, std::nullopt, "6h|latest|automatic"},
      {{TimelineSpan::hour, std::nullopt}, std::nullopt, "1h|latest|automatic"},
      {{TimelineSpan::twelveHours, dateFromUnixSeconds(1'700'000'000)}, std::nullopt, "12h|1700000000.0|automatic"},
      {{TimelineSpan::day, dateFromUnixSeconds(1'700'000'000.5)}, TimelineScope::sinceUnplugged,
       "1d|1700000000.5|sinceUnplugged"},
      {{TimelineSpan::day, std::nullopt}, TimelineScope::wholeDay, "1d|latest|wholeDay"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(timelineWindowKey(c.window, c.scope), c.key);
  }
}

// The boolean says whether a report has arrived. Before one has, an empty list's line becomes the
// reading message; once one has, the content's own line is kept.
TEST(SectionHostRulesTest, AnEmptyListReadsUntilTheFirstReport) {
  FindingsListContent empty;
  empty.emptyLine = "No findings in the last 7 days.";
  EXPECT_EQ(findingsList(empty, false).emptyLine, "Reading the findings…");
  EXPECT_EQ(findingsList(empty, true).emptyLine, "No findings in the last 7 days.");

  FindingsListContent listed;
  listed.sections.push_back({FindingGroup::open, {}});
  EXPECT_EQ(findingsList(listed, false), listed) << "a list with sections is left as it is";
}

// Only a report with samples, no findings and a false flag hides the message. Having no report,
// having zero samples, having a finding or setting the flag all show it.
TEST(SectionHostRulesTest, OnlyAQuietlyEmptyReportHidesTheMessage) {
  FindingsReport quiet;
  quiet.sampleCount = 120;
  FindingsReport withoutSamples;
  FindingsReport found = quiet;
  found.findings.push_back(Finding{});

  EXPECT_TRUE(findingsShowMessage(std::nullopt, false)) << "before the first rules run";
  EXPECT_FALSE(findingsShowMessage(quiet, false));
  EXPECT_TRUE(findingsShowMessage(quiet, true));
  EXPECT_TRUE(findingsShowMessage(withoutSamples, false));
  EXPECT_TRUE(findingsShowMessage(found, false));
}

// A linked finding that is not there is said where it would have shown,
// the detail area, while no detail shows; beside a finding picked since, it
// heads the footnotes.
TEST(SectionHostRulesTest, TheMissingFindingStandsInTheDetailAreaElseHeadsTheFootnotes) {
  // With no detail showing, the notice stands in the detail area and stays out of the footnotes.
  // With a detail showing, the notice is null and instead heads the footnotes, ahead of the read
  // error.
  const std::string missing = "Finding f1 is not among the findings in the last 7 days.";
  EXPECT_EQ(missingFindingNotice("f1", false), missing);
  EXPECT_EQ(findingsFootnotes("f1", "Broken."), std::vector<std::string>{"Broken."});
  EXPECT_EQ(missingFindingNotice("f1", true), std::nullopt);
  EXPECT_EQ(findingsFootnotes("f1", "Broken.", std::nullopt, true), (std::vector<std::string>{missing, "Broken."}));
  EXPECT_EQ(missingFindingNotice(std::nullopt, false), std::nullopt);
  EXPECT_EQ(findingsFootnotes(std::nullopt, "Broken."), std::vector<std::string>{"Broken."});
  EXPECT_TRUE(findingsFootnotes(std::nullopt, std::nullopt).empty());
}

// A failed status write shows in the detail card that asked for it, and as a
// footnote while no detail shows; statuses and notes that cannot be read stay
// a footnote beside it either way.
TEST(SectionHostRulesTest, AFailedStatusWriteShowsInTheDetailCardNotUnderTheList) {
  const std::string missing = "Finding f1 is not among the findings in the last 7 days.";
  const std::string saveFailure = "The status could not be saved: The disk is full.";
  const std::string readFailure = "Statuses and notes cannot be read: Broken.";
  using Text = std::optional<std::string>;
  struct Case {
    Text missingID;
    Text readError;
    Text saveError;
    bool detailShown;
    Text inCard;
    std::vector<std::string> footnotes;
  };
  // Each row gives inputs and outcomes. A save error goes into the card only while a detail shows;
  // otherwise it becomes a footnote after any read failure. A read failure is always a footnote.
  const Case cases[] = {
      {"f1", std::nullopt, saveFailure, true, saveFailure, {missing}},
      {std::nullopt, std::nullopt, saveFailure, false, std::nullopt, {saveFailure}},
      {std::nullopt, readFailure, std::nullopt, true, std::nullopt, {readFailure}},
      {std::nullopt, readFailure, saveFailure, true, saveFailure, {readFailure}},
      {std::nullopt, readFailure, saveFailure, false, std::nullopt, {readFailure, saveFailure}},
      {std::nullopt, std::nullopt, std::nullopt, true, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    // Prints the inputs of each row, so a failing case can be told apart.
    SCOPED_TRACE(testing::PrintToString(std::make_tuple(c.missingID, c.readError, c.saveError, c.detailShown)));
    EXPECT_EQ(statusSaveFailure(c.saveError, c.detailShown), c.inCard);
    EXPECT_EQ(findingsFootnotes(c.missingID, c.readError, c.saveError, c.detailShown), c.footnotes);
  }
}

TEST(SectionHostRulesTest, CopyPromptReplacesTheClipboardAndCountsCharacters) {
  struct RecordingPasteboard final : Pasteboard {
    std::vector<std::string> texts;
    void setText(const std::string& text) override { texts.push_back(text); }
  } pasteboard;
  LogCapture log;
  copyPrompt(pasteboard, "Look at f1 \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD");
  EXPECT_EQ(pasteboard.texts, std::vector<std::string>{"Look at f1 \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"});
  // The logged count is 12 rather than the byte length: the eleven ASCII characters, plus the
  // multi-byte sequence at the end counted as one.
  EXPECT_EQ(log.messages(), std::vector<std::string>{"copied 12 characters"}) << "the thumb with its tone is one";
}

}  // namespace section_host_rules_test
