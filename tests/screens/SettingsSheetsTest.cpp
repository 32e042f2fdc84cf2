/*
 * Drives the settings screen's two modal sheets, the guide preview and the uninstall confirmation,
 * with simulated clicks and key presses, and checks both what each sheet shows and which actions
 * reach the controls. Each screen test builds a SettingsScreen from a CallLog's controls, opens a
 * sheet through its button, and reads it back through guidePreviewSheet() or uninstallSheet(),
 * which the tests expect to be null once the sheet has closed. Actions arrive as strings in the
 * CallLog, and log.take() returns what was recorded so far, so each check sees only what happened
 * since the last one. The layout tests map widget rectangles into the sheet to prove that ticking
 * the box moves nothing under the pointer and that the texts stack without gaps. TearDown calls
 * ScreenTest::flushDeletes after every test.
 */
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QMargins>
#include <QPlainTextEdit>
#include <QPoint>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "design/TextLabel.h"
#include "screens/GuidePreview.h"
#include "screens/SettingsScreen.h"
#include "screens/UninstallConfirmation.h"
#include "tests/screens/ScreenTestSupport.h"
#include "ui/foundations/program/ScreenPlacement.h"

namespace settings_sheets_test {

using Calls = std::vector<std::string>;
using ScreenTest::button;

// A single guide row that starts out not installed, so the screen offers its "Install…" button;
// its path is the one the preview's sentence is expected to quote.
const RecordingSettings::GuideRow claudeGuide{"claudeCode", "Claude Code", "~/.claude/skills/quillmere/SKILL.md",
                                               AgentGuideFile::State::notInstalled};

// A plan with every removal flag set, two guides and both folders marked for the Trash; the tests
// expect six lines from it unticked and eight ticked.
UninstallPlan fullPlan() {
  UninstallPlan plan;
  plan.removesService = true;
  plan.removesLoginItem = true;
  plan.removesCommandLineLink = true;
  plan.guides = {"~/.claude/skills/quillmere/SKILL.md", "~/.codex/skills/quillmere/SKILL.md"};
  plan.removesLegacyAgent = true;
  plan.dataFolder = "~/Library/Application Support/Quillmere";
  plan.trashesDataFolder = true;
  plan.logFolder = "~/Library/Logs/Quillmere";
  plan.trashesLogFolder = true;
  return plan;
}

// Shared fixture: only cleanup after each test and a click helper.
class SettingsSheetsTest : public testing::Test {
 protected:
  void TearDown() override { ScreenTest::flushDeletes(); }

  // The click is asserted non-null first, so a button that cannot be found fails the test here
  // instead of crashing; it lands at the button's centre so it falls inside its rect.
  static void click(QAbstractButton* target) {
    ASSERT_NE(target, nullptr);
    QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
  }
};

// Opening the preview gives a window-modal sheet with the guide's full text in a box of fixed
// height and a sheet of fixed width, and nothing is installed until the person confirms.
TEST_F(SettingsSheetsTest, TheGuidePreviewShowsTheFileAndInstallsOnReturn) {
  CallLog log;
  SettingsControls controls = log.controls();
  controls.recording.guides = {claudeGuide};
  SettingsScreen screen(SettingsContent{}, controls);
  screen.show();
  click(button(screen, QStringLiteral("Install…")));
  QDialog* sheet = screen.guidePreviewSheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
  const GuidePreview* preview = sheet->findChild<GuidePreview*>();
  ASSERT_NE(preview, nullptr);
  EXPECT_TRUE(ScreenTest::showsText(*sheet, QStringLiteral("Install the agent guide for Claude Code?")));
  EXPECT_TRUE(ScreenTest::showsText(
      *sheet, QStringLiteral("Quillmere writes this file to ~/.claude/skills/quillmere/SKILL.md. Claude Code reads it "
                             "when a question is about this computer's performance or battery. Settings can remove it "
                             "again.")));
  EXPECT_EQ(preview->textBox()->toPlainText(), QString::fromStdString(AgentGuideFile::content));
  EXPECT_EQ(preview->textBox()->parentWidget()->height(), GuidePreview::boxHeight);
  EXPECT_EQ(preview->width(), GuidePreview::sheetWidth);
  // Opening and showing the sheet alone must record no action.
  EXPECT_EQ(log.take(), Calls{});

  // Return where the focus is, in the text, installs and closes the sheet.
  QTest::keyClick(preview->textBox(), Qt::Key_Return);
  // Return in the text box acts as the default Install button: exactly one install call, for this
  // guide's id, and the screen drops the sheet.
  EXPECT_EQ(log.take(), Calls{"installGuide(claudeCode)"});
  EXPECT_EQ(screen.guidePreviewSheet(), nullptr);
  // The screen's state also forgets the pending guide, not just the dialog pointer.
  EXPECT_FALSE(screen.state().guideToInstall());
  // The pointer taken before closing is still dereferenced here, so closing must hide the sheet
  // rather than destroy it at once.
  EXPECT_FALSE(sheet->isVisible());
}

// Both ways out, Escape on the dialog and the Cancel button, close the sheet; reopening after
// Escape checks that the first close left the screen able to open it again.
TEST_F(SettingsSheetsTest, EscapeAndCancelCloseTheGuidePreviewWithoutInstalling) {
  CallLog log;
  SettingsControls controls = log.controls();
  controls.recording.guides = {claudeGuide};
  SettingsScreen screen(SettingsContent{}, controls);
  screen.show();
  click(button(screen, QStringLiteral("Install…")));
  ASSERT_NE(screen.guidePreviewSheet(), nullptr);
  QTest::keyClick(screen.guidePreviewSheet(), Qt::Key_Escape);
  EXPECT_EQ(screen.guidePreviewSheet(), nullptr);

  click(button(screen, QStringLiteral("Install…")));
  ASSERT_NE(screen.guidePreviewSheet(), nullptr);
  click(screen.guidePreviewSheet()->findChild<GuidePreview*>()->cancelButton());
  EXPECT_EQ(screen.guidePreviewSheet(), nullptr);
  // Neither path may record an install.
  EXPECT_EQ(log.take(), Calls{});
}

// A 200-line guide must not stretch the sheet; its box keeps its fixed height and scrolls instead.
TEST_F(SettingsSheetsTest, ALongGuideScrollsInsideItsBox) {
  std::string text;
  for (int line = 0; line < 200; ++line) {
    text += "Line " + std::to_string(line) + " of a long guide\n";
  }
  // Both callbacks do nothing; this test checks only size and default buttons.
  GuidePreview preview(claudeGuide, text, [] {}, [] {});
  preview.resize(preview.sizeHint());
  preview.show();
  // Even with 200 lines the sheet stays under twice the box height, so the text's length does not
  // feed into the sheet's size hint.
  EXPECT_LT(preview.height(), 2 * GuidePreview::boxHeight);
  EXPECT_EQ(preview.textBox()->parentWidget()->height(), GuidePreview::boxHeight);
  EXPECT_GT(preview.textBox()->verticalScrollBar()->maximum(), 0);
  // Install is the default and Cancel is neither default nor auto-default, so Return pressed
  // anywhere in the sheet means Install.
  EXPECT_TRUE(preview.installButton()->isDefault());
  EXPECT_FALSE(preview.cancelButton()->isDefault());
  EXPECT_FALSE(preview.cancelButton()->autoDefault());
}

// Drives the confirmation directly through a bound bool, and compares its lines and closing note
// with what the same plan computes for each state of the box.
TEST_F(SettingsSheetsTest, TheCheckboxAddsTheDataLinesAndChangesTheClosingNote) {
  bool deletesData = false;
  UninstallConfirmation confirmation(fullPlan(), Binding<bool>::to(deletesData), [] {}, [] {});
  confirmation.show();
  const UninstallPlan plan = fullPlan();
  // Converts the plan's std::string lines into a QStringList so they compare directly with
  // lines().
  const auto texts = [](const std::vector<std::string>& lines) {
    QStringList converted;
    for (const std::string& line : lines) {
      converted.push_back(QString::fromStdString(line));
    }
    return converted;
  };
  // Unticked, the full plan yields six lines.
  EXPECT_EQ(confirmation.lines(), texts(plan.items(false)));
  EXPECT_EQ(confirmation.lines().size(), 6);
  EXPECT_EQ(confirmation.closingNote(), QString::fromStdString(plan.closingNote(false)));

  click(confirmation.checkBox());
  EXPECT_TRUE(deletesData);
  // Ticking adds two lines, to eight; the seventh is the recorded history's line.
  EXPECT_EQ(confirmation.lines(), texts(plan.items(true)));
  EXPECT_EQ(confirmation.lines().size(), 8);
  EXPECT_TRUE(confirmation.lines()[6].startsWith(QStringLiteral("Recorded history, statuses and notes: ")));
  // The ticked closing note is a fixed sentence rather than the plan's unticked one.
  EXPECT_EQ(confirmation.closingNote(), QStringLiteral("Then move Quillmere itself to the Trash."));

  // Unticking restores both the lines and the note exactly, so a tick and an untick leave nothing
  // behind.
  click(confirmation.checkBox());
  EXPECT_FALSE(deletesData);
  EXPECT_EQ(confirmation.lines(), texts(plan.items(false)));
  EXPECT_EQ(confirmation.closingNote(), QString::fromStdString(plan.closingNote(false)));
  // The label names the log because the full plan has a log folder marked for the Trash.
  EXPECT_EQ(confirmation.checkBox()->text(), QStringLiteral("Also move recorded history and the log to the Trash"));

  EXPECT_EQ(confirmation.heading(), QStringLiteral("This removes:"));

  // Nothing installed and no log yet (a collector run in a terminal): the
  // sheet says so instead of an empty list, and the log is not named.
  UninstallPlan bare;
  // This plan holds only the data folder: no service, login item, link, guides or log.
  bare.dataFolder = plan.dataFolder;
  bare.trashesDataFolder = true;
  deletesData = false;
  UninstallConfirmation nothing(bare, Binding<bool>::to(deletesData), [] {}, [] {});
  nothing.show();
  // With nothing else to remove the unticked list is empty and the heading comes from the plan's
  // heading(false), not "This removes:".
  EXPECT_EQ(nothing.lines(), QStringList());
  EXPECT_EQ(nothing.heading(), QString::fromStdString(bare.heading(false)));
  // Without a log folder the box's label leaves the log out.
  EXPECT_EQ(nothing.checkBox()->text(), QStringLiteral("Also move recorded history to the Trash"));
  click(nothing.checkBox());
  // Ticking gives the bare plan its data line and the usual heading back.
  EXPECT_EQ(nothing.lines(), texts(bare.items(true)));
  EXPECT_EQ(nothing.heading(), QStringLiteral("This removes:"));
}

// Uninstall must close the sheet before the action runs, and pass the box's ticked value to it.
TEST_F(SettingsSheetsTest, UninstallClosesFirstThenUninstallsWithTheCheckboxValue) {
  CallLog log;
  SettingsControls controls = log.controls();
  controls.recording.uninstall = fullPlan();
  SettingsScreen* screen = nullptr;
  std::vector<bool> openWhileCalled;
  // The action records whether the screen still confirms at the moment it is called; it captures
  // the screen pointer by reference, so the assignment made after construction is what it sees.
  controls.actions.uninstall = [&](bool deleting) {
    openWhileCalled.push_back(screen->state().confirmsUninstall());
    log.calls.push_back(deleting ? "uninstall(true)" : "uninstall(false)");
  };
  SettingsScreen created(SettingsContent{}, controls);
  screen = &created;
  created.show();

  click(button(created, QStringLiteral("Uninstall Quillmere…")));
  QDialog* sheet = created.uninstallSheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(ScreenTest::showsText(*sheet, QStringLiteral("Uninstall Quillmere?")));
  EXPECT_TRUE(ScreenTest::showsText(*sheet, QStringLiteral("This removes:")));
  UninstallConfirmation* confirmation = sheet->findChild<UninstallConfirmation*>();
  ASSERT_NE(confirmation, nullptr);
  // The destructive button is neither default nor auto-default, and Cancel is not auto-default
  // either, so no button can take Return.
  EXPECT_FALSE(confirmation->uninstallButton()->isDefault());
  EXPECT_FALSE(confirmation->uninstallButton()->autoDefault());
  EXPECT_FALSE(confirmation->cancelButton()->autoDefault());

  click(confirmation->checkBox());
  // The box writes straight through to the screen's state.
  EXPECT_TRUE(created.state().deletesData());
  // Return does nothing here, wherever it is pressed.
  QTest::keyClick(confirmation->checkBox(), Qt::Key_Return);
  QTest::keyClick(sheet, Qt::Key_Return);
  // After both Return presses the same sheet is still open.
  EXPECT_EQ(created.uninstallSheet(), sheet);
  EXPECT_EQ(log.take(), Calls{});

  click(confirmation->uninstallButton());
  // Clicking Uninstall closes the sheet and records one call carrying the ticked value.
  EXPECT_EQ(created.uninstallSheet(), nullptr);
  EXPECT_EQ(log.take(), Calls{"uninstall(true)"});
  // The single recorded value is false: the screen had already stopped confirming when the action
  // ran.
  EXPECT_EQ(openWhileCalled, std::vector<bool>{false});
}

// While a program Quillmere may not stop holds the database, Uninstall with
// the history is not offered: the button is disabled with why beside it, and
// a click does nothing. Unticking the box (the history stays) offers it
// again, and the open sheet follows the holder quitting.
TEST_F(SettingsSheetsTest, UninstallIsDisabledWithWhyWhileAnotherProgramHoldsTheDatabase) {
  CallLog log;
  SettingsControls controls = log.controls();
  // The plan gets a database path and an outside holder of its lock; only the ticked form, which
  // trashes the history, needs the database.
  UninstallPlan held = fullPlan();
  held.databasePath = "/home/u/.local/share/Quillmere/quillmere.sqlite";
  held.outsideCollector = CollectorLockHolder::Holder{4242, "it is flock, not Quillmere's collector", "flock"};
  controls.recording.uninstall = held;
  SettingsScreen screen(SettingsContent{}, controls);
  screen.show();
  click(button(screen, QStringLiteral("Uninstall Quillmere…")));
  ASSERT_NE(screen.uninstallSheet(), nullptr);
  auto* confirmation = screen.uninstallSheet()->findChild<UninstallConfirmation*>();
  ASSERT_NE(confirmation, nullptr);
  // Unticked, the holder does not matter: the button is enabled and there is no note.
  EXPECT_TRUE(confirmation->uninstallButton()->isEnabled());
  EXPECT_EQ(confirmation->blockedNote(), QString());

  click(confirmation->checkBox());
  EXPECT_FALSE(confirmation->uninstallButton()->isEnabled());
  const QString why = QStringLiteral(
      "Not while flock (pid 4242) holds the database. Untick the box to uninstall and keep the history.");
  EXPECT_EQ(confirmation->blockedNote(), why);
  EXPECT_TRUE(ScreenTest::showsText(*screen.uninstallSheet(), why));
  // The data's lines begin with what holds the database.
  ASSERT_EQ(confirmation->lines().size(), 9);
  // That extra line sits at index six, ahead of the data's lines, and is the plan's own
  // refusal(true) text.
  EXPECT_EQ(confirmation->lines()[6], QString::fromStdString(*held.refusal(true)));
  EXPECT_TRUE(confirmation->lines()[6].startsWith(QStringLiteral("Another program holds ")));
  // A click on the disabled button does nothing: the same confirmation stays open and no call is
  // recorded.
  click(confirmation->uninstallButton());
  EXPECT_EQ(screen.uninstallSheet()->findChild<UninstallConfirmation*>(), confirmation);
  EXPECT_EQ(log.take(), Calls{});

  // Keeping the history needs nothing of the database.
  click(confirmation->checkBox());
  EXPECT_TRUE(confirmation->uninstallButton()->isEnabled());
  EXPECT_EQ(confirmation->blockedNote(), QString());

  // The holder quits while the sheet is open: the sheet follows, the box
  // and the buttons where they were under the pointer.
  click(confirmation->checkBox());
  EXPECT_FALSE(confirmation->uninstallButton()->isEnabled());
  // Events are processed before mapping so any pending relayout has been applied to the positions
  // read.
  const auto places = [confirmation] {
    QCoreApplication::processEvents();
    return std::vector<QPoint>{confirmation->checkBox()->mapTo(confirmation, QPoint()),
                               confirmation->cancelButton()->mapTo(confirmation, QPoint()),
                               confirmation->uninstallButton()->mapTo(confirmation, QPoint())};
  };
  const std::vector<QPoint> whileHeld = places();
  // A copy of the plan with the holder removed, fed in as new inputs while the sheet stays open.
  UninstallPlan freed = held;
  freed.outsideCollector.reset();
  controls.recording.uninstall = freed;
  screen.setInputs(SettingsContent{}, controls);
  // The open sheet keeps the same confirmation object instead of rebuilding it.
  ASSERT_EQ(screen.uninstallSheet()->findChild<UninstallConfirmation*>(), confirmation);
  // The box and both buttons stay exactly where they were while the lock was held.
  EXPECT_EQ(places(), whileHeld);
  EXPECT_TRUE(confirmation->uninstallButton()->isEnabled());
  EXPECT_EQ(confirmation->blockedNote(), QString());
  // Back to the eight ticked lines, the holder's line gone, and the uninstall goes through with
  // the history.
  EXPECT_EQ(confirmation->lines().size(), 8);
  click(confirmation->uninstallButton());
  EXPECT_EQ(screen.uninstallSheet(), nullptr);
  EXPECT_EQ(log.take(), Calls{"uninstall(true)"});
}

// Quick clicks on one spot, where the box was, each tick or untick it: the
// lines and the note the box brings move neither the box nor the buttons,
// for a plan with every line, one whose list is empty until the box is
// ticked and one whose ticked list names what holds the database, in the
// Settings window at its size on a 1366x768 and a 1920x1080 screen and at a
// narrow size.
TEST_F(SettingsSheetsTest, TickingTheBoxMovesNeitherItNorTheButtonsFromUnderThePointer) {
  UninstallPlan bare;
  bare.dataFolder = fullPlan().dataFolder;
  bare.trashesDataFolder = true;
  UninstallPlan held = fullPlan();
  held.databasePath = "/home/u/.local/share/Quillmere/quillmere.sqlite";
  held.outsideCollector = CollectorLockHolder::Holder{4242, "it is flock, not Quillmere's collector", "flock"};
  // Three plans: the full one, one whose unticked list is empty, and one whose ticked list gains
  // the holder's line.
  const std::vector<std::pair<const char*, UninstallPlan>> plans{{"every line", fullPlan()}, {"bare", bare},
                                                                 {"held", held}};
  // Two common screen sizes plus a narrow 700x520 one, where the page must scroll.
  for (const QSize display : {QSize(1366, 768), QSize(1920, 1080), QSize(700, 520)}) {
    for (const auto& [name, plan] : plans) {
      SCOPED_TRACE(testing::Message() << display.width() << "x" << display.height() << ", " << name);
      CallLog log;
      SettingsControls controls = log.controls();
      controls.recording.uninstall = plan;
      SettingsScreen screen(SettingsContent{}, controls);
      // The display minus room for the title bar and borders: for 1366x768 that leaves 1350x728 at
      // (8, 32).
      const QRect available = QRect(QPoint(), display).marginsRemoved(QMargins(8, 32, 8, 8));
      // Only the size that ScreenPlacement::window gives is used; the window's position does not
      // matter here.
      screen.resize(ScreenPlacement::window(screen.sizeHint(), QRect(), available).size());
      screen.show();
      QAbstractButton* open = button(screen, QStringLiteral("Uninstall Quillmere…"));
      ASSERT_NE(open, nullptr);
      // Scroll the Uninstall button into view so the click lands on it in windows shorter than the
      // page.
      screen.findChild<QScrollArea*>()->ensureWidgetVisible(open);
      click(open);
      QDialog* sheet = screen.uninstallSheet();
      ASSERT_NE(sheet, nullptr);
      auto* confirmation = sheet->findChild<UninstallConfirmation*>();
      ASSERT_NE(confirmation, nullptr);
      // The box's and both buttons' rectangles in the sheet's coordinates, read after pending
      // events.
      const auto places = [&] {
        QCoreApplication::processEvents();
        return std::vector<QRect>{
            QRect(confirmation->checkBox()->mapTo(sheet, QPoint()), confirmation->checkBox()->size()),
            QRect(confirmation->cancelButton()->mapTo(sheet, QPoint()), confirmation->cancelButton()->size()),
            QRect(confirmation->uninstallButton()->mapTo(sheet, QPoint()), confirmation->uninstallButton()->size())};
      };
      const std::vector<QRect> unticked = places();
      // Every click aims at the centre the box had while unticked, as a person clicking again
      // without moving would.
      const QPoint spot = unticked[0].center();
      for (int clickCount = 1; clickCount <= 4; ++clickCount) {
        // Before each click the widget at that spot must still be the box, so a box that moved
        // fails here instead of the click landing elsewhere.
        QWidget* target = sheet->childAt(spot);
        ASSERT_EQ(target, confirmation->checkBox()) << "click " << clickCount;
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(sheet, spot));
        // Odd clicks tick and even clicks untick: clicks 1 and 3 give true, 2 and 4 give false.
        EXPECT_EQ(screen.state().deletesData(), clickCount % 2 == 1) << "click " << clickCount;
        EXPECT_EQ(places(), unticked) << "click " << clickCount;
      }
      // Each box's lines are shown in full in the room kept for them.
      click(confirmation->checkBox());
      QCoreApplication::processEvents();
      for (const TextLabel* line : ScreenTest::visible<TextLabel>(*confirmation)) {
        EXPECT_GE(line->height(), line->heightForWidth(line->width())) << line->text().toStdString();
      }
      // No click on the box may reach an action.
      EXPECT_EQ(log.take(), Calls{});
    }
  }
}

// Whether the box is ticked or not, from the title down to the closing note
// each text follows the one above it at no more than the layout's spacing:
// no blank room stands above the box or inside the list; what the longer form
// needs more stays above the buttons.
TEST_F(SettingsSheetsTest, TheSheetsTextsFollowOneAnotherWithNoGapTickedOrNot) {
  UninstallPlan bare;
  bare.dataFolder = fullPlan().dataFolder;
  bare.trashesDataFolder = true;
  // Two plans, each built already ticked and already unticked, so no click decides the layout.
  for (const auto& [name, plan] : std::vector<std::pair<const char*, UninstallPlan>>{{"every line", fullPlan()},
                                                                                     {"bare", bare}}) {
    for (const bool ticked : {false, true}) {
      SCOPED_TRACE(testing::Message() << name << (ticked ? ", ticked" : ", unticked"));
      // The bound value starts at the case's state, so the confirmation opens in that state.
      bool deletesData = ticked;
      UninstallConfirmation confirmation(plan, Binding<bool>::to(deletesData), [] {}, [] {});
      confirmation.resize(confirmation.sizeHint());
      confirmation.show();
      QCoreApplication::processEvents();
      // A widget's top edge in the confirmation's coordinates.
      const auto top = [&](const QWidget& widget) { return widget.mapTo(&confirmation, QPoint()).y(); };
      const int buttonsTop = top(*confirmation.cancelButton());
      // Each text's top, bottom and words, top to bottom.
      struct Block {
        int top;
        int bottom;
        QString text;
        // Ordered by top only, so sorting lists the blocks from the top of the sheet down.
        bool operator<(const Block& other) const { return top < other.top; }
      };
      const auto block = [&](const QWidget& widget, const QString& text) {
        return Block{top(widget), top(widget) + widget.height(), text};
      };
      // The box's text is added by hand because the box is not a TextLabel.
      std::vector<Block> blocks{block(*confirmation.checkBox(), confirmation.checkBox()->text())};
      for (const TextLabel* label : ScreenTest::visible<TextLabel>(confirmation)) {
        // Texts at or below the buttons' top are left out; only those above the buttons are
        // measured.
        if (top(*label) < buttonsTop) {
          blocks.push_back(block(*label, label->text()));
        }
      }
      std::sort(blocks.begin(), blocks.end());
      // At least the title, the box, the heading and the closing note.
      ASSERT_GE(blocks.size(), 4u);
      EXPECT_EQ(blocks[0].text, QStringLiteral("Uninstall Quillmere?"));
      EXPECT_EQ(blocks[1].text, confirmation.checkBox()->text());
      EXPECT_EQ(blocks[2].text, confirmation.heading());
      // The closing note must be the last text above the buttons.
      EXPECT_EQ(blocks.back().text, confirmation.closingNote());
      for (size_t index = 1; index < blocks.size(); ++index) {
        // Each text starts at or below the previous one's bottom and no more than 12 pixels after
        // it: no overlap and no blank room.
        const int gap = blocks[index].top - blocks[index - 1].bottom;
        EXPECT_GE(gap, 0) << blocks[index].text.toStdString();
        EXPECT_LE(gap, 12) << blocks[index].text.toStdString();
      }
      // At least 12 pixels must separate the closing note from the buttons.
      EXPECT_GE(buttonsTop, blocks.back().bottom + 12);
    }
  }
}

// Escape after ticking leaves the screen's state ticked, but reopening the sheet must start
// unticked again.
TEST_F(SettingsSheetsTest, ReopeningAfterACancelledTickedSheetStartsUnticked) {
  CallLog log;
  SettingsControls controls = log.controls();
  SettingsScreen screen(SettingsContent{}, controls);
  screen.show();
  click(button(screen, QStringLiteral("Uninstall Quillmere…")));
  click(screen.uninstallSheet()->findChild<UninstallConfirmation*>()->checkBox());
  QTest::keyClick(screen.uninstallSheet(), Qt::Key_Escape);
  EXPECT_EQ(screen.uninstallSheet(), nullptr);
  // The cancelled sheet's tick is still in the screen's state at this point; the reset happens on
  // reopening.
  EXPECT_TRUE(screen.state().deletesData());

  click(button(screen, QStringLiteral("Uninstall Quillmere…")));
  UninstallConfirmation* confirmation = screen.uninstallSheet()->findChild<UninstallConfirmation*>();
  EXPECT_FALSE(confirmation->checkBox()->isChecked());
  EXPECT_FALSE(screen.state().deletesData());
  click(confirmation->cancelButton());
  EXPECT_EQ(screen.uninstallSheet(), nullptr);
  // Neither the cancelled nor the reopened sheet may uninstall anything.
  EXPECT_EQ(log.take(), Calls{});
}

// A page with every row a running collector and a database give it.
SettingsContent recordingContent() {
  SettingsContent content;
  // One collector row and five database rows, with the collector marked running.
  content.collector = {{"Last sample", "Today 11:58 (2 min ago)", std::nullopt}};
  content.collectorRunning = true;
  content.database = {{"Path", "~/.local/share/Quillmere/quillmere.sqlite", std::nullopt},
                      {"Size", "48.2 MB", std::nullopt},
                      {"Samples", "21,406", std::nullopt},
                      {"First sample", "2 Nov 2026 09:14", std::nullopt},
                      {"Schema version", "9", std::nullopt}};
  return content;
}

// The uninstall with the history, refused because the Trash is a file: the
// error comes once the sheet has closed, and is wholly in view at once and
// after the window's next layout, at the size the Settings window opens at
// on a 1366x768 and a 1920x1080 screen, whether the person stayed at the
// Uninstall row or scrolled to the top meanwhile.
TEST_F(SettingsSheetsTest, ARefusedUninstallsErrorIsWhollyInViewAtTheWindowsSizes) {
  // A long error made of paths, so it wraps over several lines and tests room and scrolling.
  const QString why = QStringLiteral(
      "Could not move /home/annemarie.lindqvist-bergstrom/.local/share/Quillmere to the Trash: the Trash, "
      "/home/annemarie.lindqvist-bergstrom/.local/share/Trash, is not a folder.");
  for (const QSize display : {QSize(1366, 768), QSize(1920, 1080)}) {
    for (const bool scrolledToTop : {false, true}) {
      SCOPED_TRACE(testing::Message() << display.width() << "x" << display.height()
                                      << (scrolledToTop ? ", scrolled to the top" : ", at the Uninstall row"));
      CallLog log;
      SettingsControls controls = log.controls();
      controls.recording.uninstall = fullPlan();
      SettingsScreen screen(recordingContent(), controls);
      // The window manager's title bar and borders, as the app leaves room for them.
      const QRect available = QRect(QPoint(), display).marginsRemoved(QMargins(8, 32, 8, 8));
      screen.resize(ScreenPlacement::window(screen.sizeHint(), QRect(), available).size());
      screen.show();
      QCoreApplication::processEvents();
      auto* scroll = screen.findChild<QScrollArea*>();
      ASSERT_NE(scroll, nullptr);
      QAbstractButton* uninstall = button(screen, QStringLiteral("Uninstall Quillmere…"));
      ASSERT_NE(uninstall, nullptr);
      // Scroll to the Uninstall row, as the person would have before clicking.
      scroll->ensureWidgetVisible(uninstall);

      click(uninstall);
      ASSERT_NE(screen.uninstallSheet(), nullptr);
      auto* confirmation = screen.uninstallSheet()->findChild<UninstallConfirmation*>();
      ASSERT_NE(confirmation, nullptr);
      click(confirmation->checkBox());
      click(confirmation->uninstallButton());
      // Ticking and uninstalling records one call carrying true.
      EXPECT_EQ(log.take(), Calls{"uninstall(true)"});
      // When scrolled to the top, the error arrives out of view, so the screen itself must bring
      // it into view.
      if (scrolledToTop) {
        scroll->verticalScrollBar()->setValue(0);
      }

      // The failure arrives as new inputs after the sheet has closed, as it would from the
      // action's result.
      controls.recording.error = why.toStdString();
      controls.recording.uninstallFailed = true;
      screen.setInputs(recordingContent(), controls);
      // Checked twice, once straight after the inputs and once after pending events, so a later
      // layout pass cannot push the error out of view.
      for (const char* when : {"at once", "after the next layout"}) {
        TextLabel* error = nullptr;
        // The error's label is found by its exact text among the visible labels.
        for (TextLabel* label : ScreenTest::visible<TextLabel>(screen)) {
          if (label->text() == why) {
            error = label;
          }
        }
        ASSERT_NE(error, nullptr) << when;
        // The label's rectangle in the viewport's coordinates: it must be full height for its
        // width and lie wholly inside the visible viewport.
        const QRect shown(error->mapTo(scroll->viewport(), QPoint()), error->size());
        EXPECT_GE(shown.height(), error->heightForWidth(error->width())) << when;
        EXPECT_TRUE(scroll->viewport()->rect().contains(shown))
            << when << ": " << shown.top() << "-" << shown.bottom() << " in " << scroll->viewport()->height();
        QCoreApplication::processEvents();
      }
    }
  }
}

}  // namespace settings_sheets_test
