/*
 * Checks what a FindingDetailCard, built from fixture content, a saving flag and a set of
 * FindingsActions, shows and what pressing its controls calls: icon tone, chips, status area,
 * notes, status and copy buttons, agent button and prompt preview. Calls builds actions that write
 * each call as a line of log, so one vector comparison checks which actions ran and in what order.
 * ManualTimer is passed in as the card's reset timer, so a test moves time itself with advanceTo.
 * Several tests call setContent on a living card to check what survives new content: the flags,
 * the widgets themselves and the save failure.
 */
#include "screens/FindingDetailCard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include "design/AgentButton.h"
#include "design/Buttons.h"
#include "design/FindingParts.h"
#include "design/TextLabel.h"
#include "screens/FindingFacts.h"
#include "screens/FindingPeriodChart.h"
#include "screens/fixtures/FindingsFixtures.h"
#include "tests/screens/ScreenTestSupport.h"
#include "ui/features/findings/FindingStatePresentation.h"

namespace finding_detail_card_test {

// A reset timer on a clock the test moves: each wait ends at its own time,
// and a wait whose owner is gone ends without a call.
struct ManualTimer {
  // One scheduled reset: its due time on the test clock, a guard on the object that asked for it,
  // and the callback, emptied once it has fired or been dropped.
  struct Wait {
    int at = 0;
    // QPointer turns null when its object is deleted, which tells advanceTo that the card is gone.
    QPointer<QObject> owner;
    std::function<void()> done;
  };
  int now = 0;
  std::vector<Wait> waits;

  // The card's timer only records the wait, due at now + milliseconds; nothing fires until
  // advanceTo. The lambda captures this, so the ManualTimer must outlive every card using it.
  FindingDetailCard::ResetTimer timer() {
    return [this](QObject* owner, int milliseconds, std::function<void()> done) {
      waits.push_back({now + milliseconds, owner, std::move(done)});
    };
  }
  // Fires every wait that is due by the new time, in the order they were scheduled. Swapping the
  // callback out first means a wait fires at most once over any number of calls, and a wait whose
  // owner was deleted is emptied without running. A wait made at 0 for 1500 ms fires at
  // advanceTo(1500), not at 1499.
  void advanceTo(int time) {
    now = time;
    for (Wait& wait : waits) {
      if (wait.done && wait.at <= now) {
        auto done = std::exchange(wait.done, {});
        if (wait.owner) {
          done();
        }
      }
    }
  }
};

// Each entry names the action and its arguments, e.g. "status bg ignored".
struct Calls {
  std::vector<std::string> log;

  FindingsActions actions(std::vector<AgentChoice> agents = {}, std::optional<QString> preferred = std::nullopt) {
    FindingsActions actions;
    actions.prompt = [this](const std::string& id) {
      log.push_back("prompt " + id);
      // The returned prompt holds markup-like tags, so the preview can be checked to show them
      // literally.
      return "Look into " + id + ".\n<b>as text</b>";
    };
    actions.copyPrompt = [this](const std::string& id) { log.push_back("copy " + id); };
    actions.setStatus = [this](const std::string& id, FindingStatus status) {
      log.push_back("status " + id + " " + std::string(toString(status)));
    };
    actions.agents = std::move(agents);
    actions.preferredAgentID = std::move(preferred);
    actions.openInAgent = [this](const std::string& id, const QString& agent) {
      log.push_back("agent " + id + " " + agent.toStdString());
    };
    return actions;
  }
};

// An agent with an id, a name and no icon; passing its id as the preferred one gives the card an
// agent button.
const AgentChoice claude{QStringLiteral("claude-code"), QStringLiteral("Claude Code"), std::nullopt};

// Header and text both carry the id, so note(3)'s text is "Note 3"; with cut set, the card shows
// the text with a trailing ellipsis, in italics.
NoteRow note(int64_t id, bool cut = false) {
  return {id, "me · 2026-11-1" + std::to_string(id) + " 10:00 · app", "Note " + std::to_string(id), cut};
}

TEST(FindingDetailCardTest, IconToneAndChipKindsFollowTheContent) {
  using Tone = IconCircle::Tone;
  // Each group maps to one tone, while the symbol stays the same for all four.
  const std::vector<std::pair<FindingGroup, Tone>> tones{{FindingGroup::open, Tone::warning},
                                                         {FindingGroup::ended, Tone::neutral},
                                                         {FindingGroup::fixed, Tone::data},
                                                         {FindingGroup::ignored, Tone::neutral}};
  for (const auto& [group, tone] : tones) {
    FindingDetailContent content = Fixtures::highDrainDetail();
    content.group = group;
    FindingDetailCard card(content, false, {});
    EXPECT_EQ(card.icon()->tone(), tone) << toString(group);
    EXPECT_EQ(card.icon()->symbol(), "waveform.path.ecg");
  }
  FindingDetailContent content = Fixtures::diskWritesDetail();
  // An added severity chip comes after the fixture's chips, and every chip uses the window size.
  content.chips.push_back({"High", ChipTone::severity});
  FindingDetailCard card(content, false, {});
  std::vector<std::pair<QString, Chip::Kind>> chips;
  for (const Chip* chip : card.chips()) {
    chips.emplace_back(chip->text(), chip->kind());
    EXPECT_EQ(chip->chipSize(), Chip::Size::window);
  }
  EXPECT_EQ(chips, (std::vector<std::pair<QString, Chip::Kind>>{{"Resolved", Chip::Kind::done},
                                                                {"Builder", Chip::Kind::neutral},
                                                                {"Nov 9", Chip::Kind::neutral},
                                                                {"High", Chip::Kind::severity}}));
  EXPECT_EQ(card.titleLabel()->text(), QStringLiteral("Heavy disk writes"));
}

// While the processes the advice names are read, the advice says so after
// its own sentences; once read, it reads as the finding gives it.
TEST(FindingDetailCardTest, TheAdviceSaysItsProcessesAreReadMeanwhile) {
  // With processesNote set, the TipBlock's accessible name is the advice followed by the note;
  // without it, the advice alone.
  FindingDetailContent content = Fixtures::diskWritesDetail();
  content.advice = "Find what writes.";
  content.processesNote = "Reading the recorded processes…";
  const FindingDetailCard reading(content, false, {});
  ASSERT_NE(reading.findChild<TipBlock*>(), nullptr);
  EXPECT_EQ(reading.findChild<TipBlock*>()->accessibleName(),
            TipBlock::accessibilityLabel(QStringLiteral("Find what writes. Reading the recorded processes…")));
  content.processesNote.reset();
  content.advice = "Find what writes. Recorded processes that wrote the most: cc (1 GB).";
  const FindingDetailCard read(content, false, {});
  EXPECT_EQ(read.findChild<TipBlock*>()->accessibleName(), TipBlock::accessibilityLabel(QString::fromStdString(content.advice)));
}

TEST(FindingDetailCardTest, StatusAreaShowsForAllButAQuietOpenFinding) {
  FindingDetailContent open = Fixtures::highDrainDetail();
  // A plain open finding with no earlier line and no notes gets no status area; an earlier line, a
  // note or any other group brings one.
  EXPECT_EQ(FindingDetailCard(open, false, {}).statusArea(), nullptr);
  FindingDetailContent withEarlier = open;
  withEarlier.earlierLine = "Resolved once before, 3d ago.";
  EXPECT_NE(FindingDetailCard(withEarlier, false, {}).statusArea(), nullptr);
  FindingDetailContent withNote = open;
  withNote.notes = {note(1)};
  EXPECT_NE(FindingDetailCard(withNote, false, {}).statusArea(), nullptr);
  for (const FindingGroup group : {FindingGroup::ended, FindingGroup::fixed, FindingGroup::ignored}) {
    FindingDetailContent quiet = open;
    quiet.group = group;
    FindingDetailCard card(quiet, false, {});
    ASSERT_NE(card.statusArea(), nullptr) << toString(group);
    // For these groups, with the open fixture's other fields, the first label in the status area
    // reads this line.
    EXPECT_EQ(card.statusArea()->findChildren<TextLabel*>()[0]->text(), QStringLiteral("Not resolved or ignored yet."));
  }
}

TEST(FindingDetailCardTest, ShowsThreeNotesWithACaptionForTheRest) {
  FindingDetailContent content = Fixtures::diskWritesDetail();
  // Five notes: three are shown and the remaining 5 − 3 = 2 are counted in the caption. The first
  // is cut, so it ends in an ellipsis, in italics, as plain text that can still be selected.
  content.notes = {note(1, true), note(2), note(3), note(4), note(5)};
  FindingDetailCard five(content, false, {});
  ASSERT_EQ(five.noteTexts().size(), 3u);
  EXPECT_EQ(five.noteTexts()[0]->text(), QStringLiteral("Note 1 \u2026"));
  EXPECT_EQ(five.noteTexts()[1]->text(), QStringLiteral("Note 2"));
  EXPECT_TRUE(five.noteTexts()[0]->font().italic());
  EXPECT_EQ(five.noteTexts()[0]->textFormat(), Qt::PlainText);
  EXPECT_TRUE(five.noteTexts()[0]->textInteractionFlags() & Qt::TextSelectableByMouse);
  EXPECT_EQ(five.noteHeaders()[2]->text(), QStringLiteral("me · 2026-11-13 10:00 · app"));
  ASSERT_NE(five.notesCaptionLabel(), nullptr);
  EXPECT_EQ(five.notesCaptionLabel()->text(), QStringLiteral("2 more notes under Evidence and details."));

  // Exactly three notes need no caption unless the content gives one, which is then shown as it
  // stands.
  content.notes.resize(3);
  EXPECT_EQ(FindingDetailCard(content, false, {}).notesCaptionLabel(), nullptr);
  content.notesCaption = "Showing the newest notes.";
  FindingDetailCard captioned(content, false, {});
  ASSERT_NE(captioned.notesCaptionLabel(), nullptr);
  EXPECT_EQ(captioned.notesCaptionLabel()->text(), QStringLiteral("Showing the newest notes."));
}

TEST(FindingDetailCardTest, SavingDisablesOnlyTheStatusButtonsWhichReportTheirStatus) {
  Calls calls;
  // Saving set: only the status buttons are disabled, while copy, agent and preview stay usable.
  FindingDetailCard card(Fixtures::highDrainDetail(), true, calls.actions({claude}, claude.id));
  ASSERT_EQ(card.statusButtons().size(), 2u);
  for (PillButton* button : card.statusButtons()) {
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->role(), PillRole::secondary);
    EXPECT_EQ(button->pillHeight(), 36);
  }
  EXPECT_TRUE(card.copyButton()->isEnabled());
  ASSERT_NE(card.agentButton(), nullptr);
  EXPECT_TRUE(card.agentButton()->isEnabled());
  EXPECT_TRUE(card.previewLink()->isEnabled());

  // Saving over: a click on a status button reports that status, then the agent button reports the
  // preferred agent; "bg" is the fixture's id.
  card.setContent(Fixtures::highDrainDetail(), false, calls.actions({claude}, claude.id));
  EXPECT_EQ(card.statusButtons()[0]->title(), QStringLiteral("Resolve"));
  EXPECT_EQ(card.statusButtons()[1]->title(), QStringLiteral("Ignore"));
  card.statusButtons()[1]->click();
  card.agentButton()->pillButton()->click();
  EXPECT_EQ(calls.log, (std::vector<std::string>{"status bg ignored", "agent bg claude-code"}));
}

// While the status is not read the card says so where the status line goes,
// names no status, and its status buttons wait; the status that arrives
// takes the same line, so the buttons below stay where they were. A known
// status whose notes are read says so where the notes go.
TEST(FindingDetailCardTest, AStatusNotReadYetIsSaidAndItsButtonsWaitInPlace) {
  Calls calls;
  FindingDetailCard card(Fixtures::diskWritesReadingDetail(), false, calls.actions({claude}, claude.id));
  ASSERT_NE(card.statusLineLabel(), nullptr);
  EXPECT_EQ(card.statusLineLabel()->text(), QStringLiteral("Reading the status and notes\u2026"));
  std::vector<QString> chips;
  for (const Chip* chip : card.chips()) {
    chips.push_back(chip->text());
  }
  // While the status is unread there is no status chip, only the fixture's two other chips.
  EXPECT_EQ(chips, (std::vector<QString>{QStringLiteral("Builder"), QStringLiteral("Nov 9")}));
  EXPECT_EQ(card.icon()->tone(), IconCircle::Tone::neutral);
  ASSERT_EQ(card.statusButtons().size(), 2u);
  for (PillButton* button : card.statusButtons()) {
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->toolTip(), QStringLiteral("The finding's status is not read yet"));
    // Clicking the disabled buttons must log nothing.
    button->click();
  }
  EXPECT_TRUE(calls.log.empty());
  EXPECT_TRUE(card.copyButton()->isEnabled());

  // An ended finding nobody resolved: its status line takes the reading
  // line's place, and its buttons stand where they stood.
  FindingDetailContent ended = Fixtures::fastDrainDetail();
  // Built from the ended fixture by dropping its first chip, setting the reading line and marking
  // the status unknown, so only the status differs between the two contents.
  FindingDetailContent reading = ended;
  reading.chips.erase(reading.chips.begin());
  reading.statusLine = std::string(FindingStatePresentation::readingLine);
  reading.statusKnown = false;
  FindingDetailCard arriving(reading, false, calls.actions({claude}, claude.id));
  // A fixed width, so the heights, and with them the buttons' places, depend on the content alone.
  arriving.setFixedWidth(640);
  arriving.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&arriving));
  QApplication::processEvents();
  const auto placesOf = [&arriving] {
    std::vector<QRect> places;
    for (const PillButton* button : arriving.statusButtons()) {
      places.emplace_back(button->mapTo(&arriving, QPoint(0, 0)), button->size());
    }
    places.emplace_back(arriving.copyButton()->mapTo(&arriving, QPoint(0, 0)), arriving.copyButton()->size());
    return places;
  };
  // The buttons' rectangles in card coordinates before the status arrives; they must be the same
  // afterwards.
  const std::vector<QRect> before = placesOf();
  arriving.setContent(ended, false, calls.actions({claude}, claude.id));
  QApplication::processEvents();
  ASSERT_EQ(arriving.statusButtons().size(), 2u);
  EXPECT_TRUE(arriving.statusButtons()[0]->isEnabled());
  EXPECT_EQ(placesOf(), before);

  // Status known but notes unread: a reading line stands where the notes go, and the one status
  // button is enabled.
  FindingDetailCard notesRead(Fixtures::diskWritesReadingNotesDetail(), false, calls.actions());
  ASSERT_NE(notesRead.notesLineLabel(), nullptr);
  EXPECT_EQ(notesRead.notesLineLabel()->text(), QStringLiteral("Reading the notes\u2026"));
  EXPECT_TRUE(notesRead.noteTexts().empty());
  ASSERT_EQ(notesRead.statusButtons().size(), 1u);
  EXPECT_TRUE(notesRead.statusButtons()[0]->isEnabled());
}

// Time passing changes the relative times of the status lines in place: the
// page, its buttons and its flags stay; any other change builds it anew.
TEST(FindingDetailCardTest, NewRelativeTimesChangeOnlyTheStatusLines) {
  Calls calls;
  FindingDetailContent resolved = Fixtures::diskWritesDetail();
  resolved.earlierLine = "An earlier episode (d-1) was resolved by ann 9s ago; the problem came back.";
  // later differs from resolved only in its status line, its earlier line and textsChangeAt, so
  // the card applies it in place.
  resolved.textsChangeAt = 100;
  FindingDetailCard card(resolved, false, calls.actions());
  card.setShowsDetails(true);
  // QPointers watch the old widgets: being equal after setContent shows they were kept, and isNull
  // later shows one was deleted.
  const QPointer<QWidget> area = card.statusArea();
  const QPointer<PillButton> reopen = card.statusButtons().at(0);

  FindingDetailContent later = resolved;
  later.statusLine = "Resolved by claude-code 3d 3h ago.";
  later.earlierLine = "An earlier episode (d-1) was resolved by ann 10s ago; the problem came back.";
  later.textsChangeAt = 101;
  card.setContent(later, false, calls.actions());
  EXPECT_EQ(card.statusArea(), area.data());
  EXPECT_EQ(card.statusButtons().at(0), reopen.data());
  EXPECT_TRUE(card.showsDetails());
  ASSERT_NE(card.statusLineLabel(), nullptr);
  ASSERT_NE(card.earlierLineLabel(), nullptr);
  EXPECT_EQ(card.statusLineLabel()->text(), QStringLiteral("Resolved by claude-code 3d 3h ago."));
  EXPECT_EQ(card.earlierLineLabel()->text(),
            QStringLiteral("An earlier episode (d-1) was resolved by ann 10s ago; the problem came back."));
  // content() gives the content last set, even when it was applied in place.
  EXPECT_EQ(card.content(), later);

  // Reopened: other actions, so other buttons.
  FindingDetailContent reopened = Fixtures::highDrainDetail();
  reopened.group = FindingGroup::ended;
  // A different finding changes more than the times, so the card builds its page anew. The old
  // reopen button is deleted only once the DeferredDelete events are sent.
  card.setContent(reopened, false, calls.actions());
  ASSERT_EQ(card.statusButtons().size(), 2u);
  EXPECT_EQ(card.statusButtons()[0]->title(), QStringLiteral("Resolve"));
  EXPECT_EQ(card.earlierLineLabel(), nullptr);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(reopen.isNull());
}

// A status that could not be saved is said under the buttons that asked
// for it, and goes with the next content that carries no failure.
TEST(FindingDetailCardTest, AStatusThatCouldNotBeSavedIsSaidUnderItsButtons) {
  Calls calls;
  FindingDetailCard card(Fixtures::highDrainDetail(), false, calls.actions());
  EXPECT_EQ(card.saveFailureLabel(), nullptr);
  // The failure is shown as a label under the buttons, which stay enabled.
  card.setSaveFailure("The status could not be saved: The disk is full.");
  ASSERT_NE(card.saveFailureLabel(), nullptr);
  EXPECT_EQ(card.saveFailureLabel()->text(), QStringLiteral("The status could not be saved: The disk is full."));
  EXPECT_TRUE(card.statusButtons()[0]->isEnabled()) << "the person may try again";
  // New content keeps it; none clears it.
  card.setContent(Fixtures::highDrainDetail(), false, calls.actions());
  ASSERT_NE(card.saveFailureLabel(), nullptr);
  card.setSaveFailure(std::nullopt);
  EXPECT_EQ(card.saveFailureLabel(), nullptr);
}

TEST(FindingDetailCardTest, CopyButtonRoleAndAgentButtonFollowTheAgents) {
  Calls calls;
  // No agents: copy is primary and there is no agent button. Agents without a preferred id make
  // copy secondary, still with no agent button. A preferred id that matches an agent brings the
  // agent button, with that agent as its primary choice.
  FindingDetailCard none(Fixtures::highDrainDetail(), false, calls.actions());
  EXPECT_EQ(none.copyButton()->role(), PillRole::primary);
  EXPECT_EQ(none.agentButton(), nullptr);
  EXPECT_EQ(none.copyButton()->toolTip(),
            QStringLiteral("Copies a prompt that asks your agent to investigate this finding"));

  FindingDetailCard noPreference(Fixtures::highDrainDetail(), false, calls.actions({claude}));
  EXPECT_EQ(noPreference.copyButton()->role(), PillRole::secondary);
  EXPECT_EQ(noPreference.agentButton(), nullptr);

  FindingDetailCard preferred(Fixtures::highDrainDetail(), false, calls.actions({claude}, claude.id));
  ASSERT_NE(preferred.agentButton(), nullptr);
  EXPECT_EQ(preferred.agentButton()->primaryChoice(), (AgentButtonChoice{claude.id, claude.name, claude.icon}));
}

TEST(FindingDetailCardTest, CopiedReadsUntilTheFirstResetEnds) {
  Calls calls;
  ManualTimer timer;
  // The timer is the last constructor argument; the one before it is left null.
  FindingDetailCard card(Fixtures::highDrainDetail(), false, calls.actions(), nullptr, timer.timer());
  EXPECT_EQ(card.copyButton()->title(), QStringLiteral("Copy prompt"));
  card.copyButton()->click();
  EXPECT_TRUE(card.copied());
  EXPECT_EQ(card.copyButton()->title(), QStringLiteral("Copied"));
  // The second press, at 1000, schedules its own reset due at 2500; the first press's reset, due
  // at 1500, is the one that clears copied.
  timer.advanceTo(1000);
  card.copyButton()->click();
  EXPECT_EQ(calls.log, (std::vector<std::string>{"copy bg", "copy bg"}));
  timer.advanceTo(1499);
  EXPECT_TRUE(card.copied());
  // The first reset ends at 1.5 s; the second press did not extend it.
  timer.advanceTo(1500);
  EXPECT_FALSE(card.copied());
  EXPECT_EQ(card.copyButton()->title(), QStringLiteral("Copy prompt"));
  timer.advanceTo(2500);
  EXPECT_FALSE(card.copied());

  // A card gone before its reset ends drops it.
  auto* gone = new FindingDetailCard(Fixtures::highDrainDetail(), false, calls.actions(), nullptr, timer.timer());
  gone->copyButton()->click();
  delete gone;
  timer.advanceTo(5000);
}

TEST(FindingDetailCardTest, PreviewShowsThePromptAsPlainMonospacedTextAndTheFlagsSurviveNewContent) {
  Calls calls;
  FindingDetailCard card(Fixtures::highDrainDetail(), false, calls.actions());
  // Sized to its height for 700 px, so every part is laid out before the clicks.
  card.resize(700, card.heightForWidth(700));
  card.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
  const auto titles = card.findChildren<TextLabel*>();
  EXPECT_TRUE(std::any_of(titles.begin(), titles.end(),
                          [](const TextLabel* label) { return label->text() == QStringLiteral("Ask your agent"); }));
  EXPECT_EQ(card.previewLink()->title(), QStringLiteral("Preview prompt \u203a"));
  EXPECT_FALSE(card.promptPreview()->isVisible());

  card.detailsToggle()->click();
  EXPECT_TRUE(card.showsDetails());
  ASSERT_NE(card.facts(), nullptr);
  // Copy is pressed before the preview opens, so the log shows the copy first and the prompt asked
  // for only when the preview opens.
  card.copyButton()->click();

  card.previewLink()->click();
  EXPECT_TRUE(card.showsPrompt());
  PromptPreview* preview = card.promptPreview();
  EXPECT_TRUE(preview->isVisible());
  EXPECT_FALSE(preview->isWindow());
  // The preview is a child inside the card, with a fixed size of 460 × 280.
  EXPECT_EQ(preview->size(), QSize(460, 280));
  // The tags of the prompt appear as they are, because the label uses plain text.
  EXPECT_EQ(preview->text()->text(), QStringLiteral("Look into bg.\n<b>as text</b>"));
  EXPECT_EQ(preview->text()->textFormat(), Qt::PlainText);
  EXPECT_EQ(preview->text()->font().pixelSize(), 12);
  EXPECT_TRUE(QFontInfo(preview->text()->font()).fixedPitch());
  EXPECT_EQ(calls.log, (std::vector<std::string>{"copy bg", "prompt bg"}));

  // Another finding in the same card keeps all three flags, and the preview
  // shows its prompt.
  card.setContent(Fixtures::fastDrainDetail(), false, calls.actions());
  // All three flags survive setContent, and the same preview widget now shows the new finding's
  // prompt.
  EXPECT_TRUE(card.showsPrompt());
  EXPECT_TRUE(card.showsDetails());
  EXPECT_TRUE(card.copied());
  EXPECT_NE(card.facts(), nullptr);
  EXPECT_EQ(preview->text()->text(), QStringLiteral("Look into drain.\n<b>as text</b>"));

  // Escape in the preview closes it, and the link opens and closes it.
  ASSERT_TRUE(ScreenTest::sendKey(*preview, Qt::Key_Escape));
  EXPECT_FALSE(card.showsPrompt());
  EXPECT_FALSE(preview->isVisible());
  card.previewLink()->click();
  EXPECT_TRUE(preview->isVisible());
  card.previewLink()->click();
  EXPECT_FALSE(card.showsPrompt());
  EXPECT_FALSE(preview->isVisible());
}

// Open, the preview stands in the card's column between the prompt's row and
// "Evidence and details", which move down for it: nothing of the card lies
// under it, at the detail's width in the window on a 1366x768 and on a
// 1920x1080 screen, details folded or expanded.
TEST(FindingDetailCardTest, TheOpenPreviewPushesEvidenceAndDetailsDownAndCoversNothing) {
  Calls calls;
  for (const int width : {632, 900}) {
    for (const bool details : {false, true}) {
      SCOPED_TRACE(testing::Message() << width << (details ? ", details expanded" : ""));
      FindingDetailCard card(Fixtures::highDrainDetail(), false, calls.actions());
      card.setShowsDetails(details);
      card.resize(width, card.heightForWidth(width));
      card.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
      const auto area = [&card](const QWidget& widget) { return QRect(widget.mapTo(&card, QPoint()), widget.size()); };
      // The toggle's top before opening, to check that it moves down by at least the preview's
      // height.
      const int toggleBefore = area(*card.detailsToggle()).top();

      card.previewLink()->click();
      // Opening the preview makes the card taller, so the card is resized to its new
      // heightForWidth.
      card.resize(width, card.heightForWidth(width));
      QApplication::processEvents();
      const QRect preview = area(*card.promptPreview());
      ASSERT_TRUE(card.promptPreview()->isVisible());
      EXPECT_GT(preview.top(), area(*card.copyButton()).bottom());
      EXPECT_GT(preview.top(), area(*card.previewLink()).bottom());
      EXPECT_GT(area(*card.detailsToggle()).top(), preview.bottom());
      EXPECT_GE(area(*card.detailsToggle()).top(), toggleBefore + preview.height());
      EXPECT_LE(preview.bottom(), card.height());
      // No text or control of the card but the preview's own lies under it.
      for (const QWidget* widget : ScreenTest::visible<QWidget>(card)) {
        // Skips the preview, its children, its ancestors and any widget with a layout, since such
        // containers may span the preview; every other visible widget must not overlap it.
        if (widget == card.promptPreview() || card.promptPreview()->isAncestorOf(widget) ||
            widget->isAncestorOf(card.promptPreview()) || widget->layout() != nullptr) {
          continue;
        }
        EXPECT_FALSE(area(*widget).intersects(preview)) << widget->metaObject()->className();
      }
    }
  }
}

}  // namespace finding_detail_card_test
