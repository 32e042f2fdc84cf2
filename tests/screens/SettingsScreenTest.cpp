/*
 * Drives a shown SettingsScreen with mouse clicks and key presses, then checks which rows, texts
 * and buttons appear, which are enabled, and which host callbacks run. CallLog supplies controls
 * whose callbacks record themselves as strings, and each take() returns only the calls made since
 * the one before it. The host's answer is played by changing SettingsControls and passing them to
 * setInputs, sometimes from inside a callback, the way a host that renders at once would. Widgets
 * are found by their visible text or accessible name, and the fixture calls
 * ScreenTest::flushDeletes after every test.
 */
#include "screens/SettingsScreen.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "design/DesignColor.h"
#include "screens/ActivitySpinner.h"
#include "screens/FocusHandOver.h"
#include "screens/FormParts.h"
#include "screens/NewDatabaseConfirmation.h"
#include "screens/ToggleSwitch.h"
#include "tests/screens/ScreenTestSupport.h"
#include "ui/features/settings/LoginItemTexts.h"

namespace settings_screen_test {

using Calls = std::vector<std::string>;
using ScreenTest::button;
using ScreenTest::showsText;
using ScreenTest::visible;

// Fixture for the screen tests. Its helpers find widgets on a shown screen and press them the way
// a person would.
class SettingsScreenTest : public testing::Test {
 protected:
  void TearDown() override { ScreenTest::flushDeletes(); }

  // An ASSERT inside a void helper returns only from the helper, so a missing target ends the
  // click and the test goes on to its next check.
  static void click(QAbstractButton* target) {
    ASSERT_NE(target, nullptr);
    QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
  }

  // The switch labelled with that title.
  static ToggleSwitch* toggle(const QWidget& screen, const QString& title) {
    // Switches are matched by accessible name, not by any text they show. The first visible match
    // wins, and nullptr lets tests check that a switch is absent.
    for (ToggleSwitch* candidate : visible<ToggleSwitch>(screen)) {
      if (candidate->accessibleName() == title) {
        return candidate;
      }
    }
    return nullptr;
  }
};

TEST_F(SettingsScreenTest, CreatingTheScreenCallsNothingAndSeedsTheSwitches) {
  // Each login state gets a fresh log and screen, so a call made for one state cannot show up
  // under another.
  for (const LoginItemState loginItem : {LoginItemState::enabled, LoginItemState::needsApproval,
                                         LoginItemState::disabled, LoginItemState::unavailable}) {
    CallLog log;
    SettingsControls controls = log.controls();
    controls.loginItem = loginItem;
    SettingsScreen screen(SettingsContent{}, controls);
    screen.show();
    ToggleSwitch* login = toggle(screen, QStringLiteral("Open at login"));
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->isChecked(), LoginItemStates::isOn(loginItem));
    // The log's controls start with the short status shown, so this switch is on whatever the
    // login state is.
    EXPECT_TRUE(toggle(screen, QStringLiteral("Short status next to the icon"))->isChecked());
    EXPECT_EQ(log.take(), Calls{});
  }
}

TEST_F(SettingsScreenTest, TheLoginSwitchFollowsTheHostsAnswer) {
  CallLog log;
  SettingsControls controls = log.controls();
  controls.loginItem = LoginItemState::disabled;
  std::optional<LoginItemState> answer;
  SettingsScreen* screen = nullptr;
  // The host registers, reads the state again and renders at once.
  controls.setLoginItem = [&](bool on) {
    log.calls.push_back(on ? "setLoginItem(true)" : "setLoginItem(false)");
    // With no answer set, the login state stays what it was, which plays a refused registration.
    controls.loginItem = answer.value_or(controls.loginItem);
    screen->setInputs(SettingsContent{}, controls);
  };
  SettingsScreen created(SettingsContent{}, controls);
  screen = &created;
  created.show();

  // Refused: the answer is the same state, and the switch goes back off.
  click(toggle(created, QStringLiteral("Open at login")));
  EXPECT_EQ(log.take(), Calls{"setLoginItem(true)"});
  EXPECT_FALSE(toggle(created, QStringLiteral("Open at login"))->isChecked());
  EXPECT_FALSE(created.state().opensAtLogin());

  // An answer of needsApproval keeps the switch on and adds the autostart hint and its Open
  // Autostart Folder… button, which calls openLoginItems.
  answer = LoginItemState::needsApproval;
  click(toggle(created, QStringLiteral("Open at login")));
  EXPECT_EQ(log.take(), Calls{"setLoginItem(true)"});
  EXPECT_TRUE(toggle(created, QStringLiteral("Open at login"))->isChecked());
  EXPECT_TRUE(showsText(created, QStringLiteral("Turned off in the desktop's autostart; turn it on there")));
  click(button(created, QStringLiteral("Open Autostart Folder…")));
  EXPECT_EQ(log.take(), Calls{"openLoginItems"});

  // Turning the switch off with a disabled answer removes the folder button again.
  answer = LoginItemState::disabled;
  click(toggle(created, QStringLiteral("Open at login")));
  EXPECT_EQ(log.take(), Calls{"setLoginItem(false)"});
  EXPECT_FALSE(toggle(created, QStringLiteral("Open at login"))->isChecked());
  EXPECT_EQ(button(created, QStringLiteral("Open Autostart Folder…")), nullptr);

  // Marking the login item unavailable disables the switch. A click on a disabled widget is never
  // delivered, so the log stays empty.
  controls.loginItem = LoginItemState::unavailable;
  created.setInputs(SettingsContent{}, controls);
  ToggleSwitch* unavailable = toggle(created, QStringLiteral("Open at login"));
  EXPECT_FALSE(unavailable->isEnabled());
  EXPECT_TRUE(showsText(created, QStringLiteral("Not available for this copy of the app")));
  EXPECT_EQ(button(created, QStringLiteral("Open Autostart Folder…")), nullptr);
  click(unavailable);
  EXPECT_EQ(log.take(), Calls{});
}

TEST_F(SettingsScreenTest, TheShortStatusSwitchStoresAndIgnoresLaterHostChanges) {
  CallLog log;
  SettingsControls controls = log.controls();
  SettingsScreen screen(SettingsContent{}, controls);
  screen.show();
  // The hint beside the switch is shown only while the switch is offered; the battery test checks
  // that it goes away with the switch.
  EXPECT_TRUE(showsText(screen, QStringLiteral("≈2h, only during a fast drain")));
  ToggleSwitch* shortStatus = toggle(screen, QStringLiteral("Short status next to the icon"));
  click(shortStatus);
  EXPECT_EQ(log.take(), Calls{"setShortStatus(false)"});

  // The host reports off and then on. Neither report moves the switch away from where the click
  // put it.
  controls.showsShortStatus = false;
  screen.setInputs(SettingsContent{}, controls);
  controls.showsShortStatus = true;
  screen.setInputs(SettingsContent{}, controls);
  // Nothing the section shows changed, so it is the same switch: a row is
  // rebuilt only when its texts or buttons change, and keeps the focus.
  EXPECT_EQ(toggle(screen, QStringLiteral("Short status next to the icon")), shortStatus);
  EXPECT_FALSE(shortStatus->isChecked());
  EXPECT_EQ(log.take(), Calls{});
}

TEST_F(SettingsScreenTest, WithoutABatteryTheShortStatusIsNotOfferedAndKeepsItsSetting) {
  CallLog log;
  SettingsControls controls = log.controls();
  // Without a battery the short-status switch and its hint are left out, but the login switch is
  // still there.
  controls.hasBattery = false;
  controls.showsShortStatus = false;
  SettingsScreen screen(SettingsContent{}, controls);
  screen.show();
  EXPECT_EQ(toggle(screen, QStringLiteral("Short status next to the icon")), nullptr);
  EXPECT_FALSE(showsText(screen, QStringLiteral("≈2h, only during a fast drain")));
  ASSERT_NE(toggle(screen, QStringLiteral("Open at login")), nullptr);

  // Before a live reading showed no battery the switch is there, where the
  // stored setting put it; taking it away again calls nothing.
  controls.hasBattery = true;
  // The switch comes back showing the stored setting, off. Hiding it again with hasBattery false
  // calls nothing.
  screen.setInputs(SettingsContent{}, controls);
  ToggleSwitch* shortStatus = toggle(screen, QStringLiteral("Short status next to the icon"));
  ASSERT_NE(shortStatus, nullptr);
  EXPECT_FALSE(shortStatus->isChecked());
  controls.hasBattery = false;
  screen.setInputs(SettingsContent{}, controls);
  EXPECT_EQ(toggle(screen, QStringLiteral("Short status next to the icon")), nullptr);
  EXPECT_EQ(log.take(), Calls{});
}

TEST_F(SettingsScreenTest, TheAgentPickerStoresOnlyAnotherAgent) {
  CallLog log;
  SettingsControls controls = log.controls();
  SettingsScreen screen(SettingsContent{}, controls);
  screen.show();
  EXPECT_TRUE(showsText(screen,
                        QStringLiteral("Opens with the prompt filled in, in ~/.local/share/Quillmere/Agent")));
  // Only the agent picker is a combo box on this form, so exactly one is expected.
  const std::vector<QComboBox*> pickers = visible<QComboBox>(screen);
  ASSERT_EQ(pickers.size(), 1u);
  QComboBox* picker = pickers.front();
  ASSERT_EQ(picker->count(), 2);
  EXPECT_EQ(picker->itemText(0), QStringLiteral("Claude Code"));
  EXPECT_EQ(picker->itemText(1), QStringLiteral("Codex"));
  EXPECT_EQ(picker->currentText(), QStringLiteral("Claude Code"));

  // Key_Up on the first item cannot move, so nothing is stored. Key_Down moves to the second agent
  // and stores only that one.
  QTest::keyClick(picker, Qt::Key_Up);
  EXPECT_EQ(log.take(), Calls{});
  QTest::keyClick(picker, Qt::Key_Down);
  EXPECT_EQ(log.take(), Calls{"setAgent(codex)"});
  EXPECT_EQ(picker->currentText(), QStringLiteral("Codex"));

  // The chosen agent went away: the first one is shown and stored.
  controls.preferredAgentID.reset();
  // Dropping the second agent and the preferred one leaves only the first. The screen shows it and
  // stores it itself, so setAgent runs with no user action.
  controls.agents.pop_back();
  screen.setInputs(SettingsContent{}, controls);
  EXPECT_EQ(log.take(), Calls{"setAgent(claudeCode)"});
  ASSERT_EQ(visible<QComboBox>(screen).size(), 1u);
  EXPECT_EQ(visible<QComboBox>(screen).front()->currentText(), QStringLiteral("Claude Code"));
}

TEST_F(SettingsScreenTest, WithoutAgentsTheRowSaysWhichWorkAndThePromptIsCopied) {
  CallLog log;
  SettingsControls controls = log.controls();
  // With no agents there is no picker. The row lists the agents that work instead, and the prompt
  // destination reads Clipboard.
  controls.agents.clear();
  controls.preferredAgentID.reset();
  SettingsScreen screen(SettingsContent{}, controls);
  screen.show();
  EXPECT_TRUE(visible<QComboBox>(screen).empty());
  EXPECT_TRUE(showsText(screen, QStringLiteral("No coding agent with prompt links found: Claude Code, Codex, Cursor, "
                                               "VS Code, Zed")));
  // Where the prompt goes, as a value: no text that reads like a button.
  EXPECT_TRUE(showsText(screen, QStringLiteral("Clipboard")));
  EXPECT_FALSE(showsText(screen, QStringLiteral("Copy prompt")));
  EXPECT_TRUE(showsText(screen, QStringLiteral("CLAUDE.md and AGENTS.md in the agent's folder")));
  click(button(screen, QStringLiteral("Show in Folder")));
  EXPECT_EQ(log.take(), Calls{"revealAgentFolder"});
  // With an empty agent list, the state's agent ID stays empty after the folder button is used.
  EXPECT_EQ(screen.state().agentID(), QString());
}

TEST_F(SettingsScreenTest, TheCommandLineRowOffersWhatTheLinkAllows) {
  CallLog log;
  SettingsControls controls = log.controls();
  SettingsScreen screen(SettingsContent{}, controls);
  screen.show();
  // The sample's link is installed, and so is the Claude Code guide: two
  // Remove buttons, the first for the link.
  std::vector<QPushButton*> removes;
  // The test relies on visible returning buttons in form order, so that the link's Remove comes
  // before the guide's.
  for (QPushButton* candidate : visible<QPushButton>(screen)) {
    if (candidate->text() == QStringLiteral("Remove")) {
      removes.push_back(candidate);
    }
  }
  ASSERT_EQ(removes.size(), 2u);
  click(removes[0]);
  click(removes[1]);
  EXPECT_EQ(log.take(), (Calls{"removeCommandLine", "removeGuide(claudeCode)"}));

  // A replaceable link pointing elsewhere brings back Install along with the text about linking
  // into ~/.local/bin.
  controls.recording.commandLine = {CommandLineLink::State::Kind::replaceable, "/old/quillmere"};
  screen.setInputs(SettingsContent{}, controls);
  EXPECT_TRUE(showsText(screen, QStringLiteral("Agents need quillmere on the path. Install links "
                                               "~/.local/bin/quillmere to the tool inside Quillmere.")));
  click(button(screen, QStringLiteral("Install")));
  EXPECT_EQ(log.take(), Calls{"installCommandLine"});

  // An occupied path offers no Install. It shows the manual command instead.
  controls.recording.commandLine = {CommandLineLink::State::Kind::occupied, {}};
  screen.setInputs(SettingsContent{}, controls);
  EXPECT_EQ(button(screen, QStringLiteral("Install")), nullptr);
  EXPECT_TRUE(showsText(screen, QStringLiteral("~/.local/bin/quillmere is something else; Quillmere leaves it alone. "
                                               "Once you have moved it away, link it yourself:")));
  // The manual command is found by its exact text. If more than one label matched, the last match
  // would be the one kept.
  QLabel* manual = nullptr;
  for (QLabel* label : visible<QLabel>(screen)) {
    if (label->text() == QString::fromStdString(controls.recording.commandLineManual)) {
      manual = label;
    }
  }
  ASSERT_NE(manual, nullptr);
  // The command can be selected with the mouse and is set in a 12-pixel fixed-pitch font.
  EXPECT_TRUE(manual->textInteractionFlags() & Qt::TextSelectableByMouse);
  EXPECT_TRUE(QFontInfo(manual->font()).fixedPitch());
  EXPECT_EQ(manual->font().pixelSize(), 12);
}

TEST_F(SettingsScreenTest, AGuideTakenBySomethingElseCannotBeInstalledOrRemoved) {
  CallLog log;
  SettingsControls controls = log.controls();
  // The only guide is occupied, and the command-line link is occupied as well, so that row offers
  // no Remove either. Any Install… or Remove found would therefore have to belong to the guide.
  controls.recording.guides = {
      {"codex", "Codex", "~/.codex/skills/quillmere/SKILL.md", AgentGuideFile::State::occupied}};
  controls.recording.commandLine = {CommandLineLink::State::Kind::occupied, {}};
  SettingsScreen screen(SettingsContent{}, controls);
  screen.show();
  EXPECT_TRUE(showsText(screen, QStringLiteral("Not Quillmere's")));
  EXPECT_EQ(button(screen, QStringLiteral("Install…")), nullptr);
  EXPECT_EQ(button(screen, QStringLiteral("Remove")), nullptr);
}

TEST_F(SettingsScreenTest, TheCollectorRowShowsTheActivityOrThePrimaryButton) {
  CallLog log;
  SettingsControls controls = log.controls();
  // legacyInstalled adds a row for the developer script's collector, which has its own Remove
  // button.
  controls.recording.legacyInstalled = true;
  SettingsScreen screen(SettingsContent{}, controls);
  screen.show();
  EXPECT_TRUE(showsText(screen, QStringLiteral("Recording")));
  EXPECT_TRUE(showsText(screen, QStringLiteral("One reading a minute of awake time, also when Quillmere is closed.")));
  EXPECT_TRUE(visible<ActivitySpinner>(screen).empty());
  EXPECT_TRUE(showsText(screen, QStringLiteral("Developer script's collector")));
  click(button(screen, QStringLiteral("Pause")));
  EXPECT_EQ(log.take(), Calls{"perform(pause)"});

  // While an activity runs, a spinner and the activity text take the place of the primary button,
  // and the legacy Remove is disabled.
  controls.recording.activity = "Pausing…";
  controls.recording.error = "The collector did not stop.";
  screen.setInputs(SettingsContent{}, controls);
  EXPECT_TRUE(showsText(screen, QStringLiteral("Pausing…")));
  EXPECT_EQ(visible<ActivitySpinner>(screen).size(), 1u);
  EXPECT_EQ(button(screen, QStringLiteral("Pause")), nullptr);
  for (QPushButton* remove : visible<QPushButton>(screen)) {
    // A Remove button belongs to the legacy row when the first TextLabel under its parent reads
    // that row's title.
    if (remove->text() == QStringLiteral("Remove") &&
        remove->parentWidget()->findChild<TextLabel*>()->text() == QStringLiteral("Developer script's collector")) {
      EXPECT_FALSE(remove->isEnabled());
    }
  }
  screen.resize(screen.sizeHint());
  // The error text is the only red text on the screen.
  EXPECT_EQ(ScreenTest::redTexts(screen), std::vector<QString>{QStringLiteral("The collector did not stop.")});

  controls.recording.activity.reset();
  // A paused collector offers Resume, and with no activity running the legacy Remove is enabled
  // again. Both presses are recorded in order.
  controls.recording.state = CollectorState::of(CollectorState::Kind::paused);
  screen.setInputs(SettingsContent{}, controls);
  click(button(screen, QStringLiteral("Resume")));
  for (QPushButton* remove : visible<QPushButton>(screen)) {
    if (remove->text() == QStringLiteral("Remove") && remove->isEnabled() &&
        remove->parentWidget()->findChild<TextLabel*>()->text() == QStringLiteral("Developer script's collector")) {
      click(remove);
    }
  }
  EXPECT_EQ(log.take(), (Calls{"perform(resume)", "removeLegacy"}));

  // An unavailable collector shows its reason and offers no Start.
  controls.recording.state = CollectorState::unavailable("No collector.");
  screen.setInputs(SettingsContent{}, controls);
  EXPECT_TRUE(showsText(screen, QStringLiteral("Unavailable")));
  EXPECT_TRUE(showsText(screen, QStringLiteral("No collector.")));
  EXPECT_EQ(button(screen, QStringLiteral("Start")), nullptr);
}

// The form's section that holds `widget`.
FormSection* sectionOf(QWidget* widget) {
  // Climbs parent widgets until one is a FormSection, and gives nullptr if none is. Two widgets in
  // the same section therefore give the same pointer.
  while (widget != nullptr && qobject_cast<FormSection*>(widget) == nullptr) {
    widget = widget->parentWidget();
  }
  return qobject_cast<FormSection*>(widget);
}

// The label showing `text`, else none.
TextLabel* labelShowing(const QWidget& root, const QString& text) {
  // Gives the first visible TextLabel whose text matches exactly.
  for (TextLabel* label : visible<TextLabel>(root)) {
    if (label->text() == text) {
      return label;
    }
  }
  return nullptr;
}

// The uninstall's error comes once its sheet has closed, while the person
// is at the Uninstall button: it shows there, in view, not at the top of
// the form; any other error stays in the collector's section.
TEST_F(SettingsScreenTest, TheUninstallsErrorShowsBesideUninstallInView) {
  CallLog log;
  SettingsControls controls = log.controls();
  SettingsScreen screen(SettingsContent{}, controls);
  // At the minimum height the form must scroll, and the ASSERT checks this. Scrolling to the top
  // puts the view as far as it can be from a section near the form's end.
  screen.resize(SettingsScreen::formWidth, SettingsScreen::minimumFormHeight);
  screen.show();
  QScrollArea* scroll = screen.findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0);
  scroll->verticalScrollBar()->setValue(0);

  const QString why = QStringLiteral("Could not move /data/q.sqlite to the Trash: another item took its place.");
  controls.recording.error = why.toStdString();
  // uninstallFailed sends the error to the section that holds Uninstall Quillmere… instead of the
  // collector's.
  controls.recording.uninstallFailed = true;
  screen.setInputs(SettingsContent{}, controls);
  EXPECT_EQ(ScreenTest::redTexts(screen), std::vector<QString>{why});
  TextLabel* shown = labelShowing(screen, why);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(sectionOf(shown), sectionOf(button(screen, QStringLiteral("Uninstall Quillmere…"))));
  // The label's top-left corner is mapped into the viewport's coordinates. The whole label must
  // fit inside the viewport; the y value printed on failure shows how far off it is.
  const QRect inView(shown->mapTo(scroll->viewport(), QPoint()), shown->size());
  EXPECT_TRUE(scroll->viewport()->rect().contains(inView)) << inView.y();

  // Another operation's error is the collector's.
  controls.recording.uninstallFailed = false;
  // With the same text but uninstallFailed false, the error moves to the section holding Pause and
  // is still shown only once.
  screen.setInputs(SettingsContent{}, controls);
  EXPECT_EQ(ScreenTest::redTexts(screen), std::vector<QString>{why});
  ASSERT_NE(labelShowing(screen, why), nullptr);
  EXPECT_EQ(sectionOf(labelShowing(screen, why)), sectionOf(button(screen, QStringLiteral("Pause"))));
}

TEST_F(SettingsScreenTest, ANewerSchemaOffersTheUpdateAndANewDatabaseAfterConfirmation) {
  CallLog log;
  SettingsControls controls = log.controls();
  SettingsContent content;
  // A path, an unreadable file with its error, and schema 10 give the newer-schema section with
  // both of its buttons.
  content.database = {{"Path", "/data/quillmere.sqlite", std::nullopt},
                      {"File", "Cannot be read", std::string("file is not a database")}};
  content.newerSchema = 10;
  SettingsScreen screen(content, controls);
  screen.show();
  EXPECT_TRUE(showsText(screen, QStringLiteral("Database")));
  EXPECT_TRUE(showsText(screen, QStringLiteral("file is not a database")));
  EXPECT_TRUE(showsText(screen, QStringLiteral("Recorded by a newer version of Quillmere (schema 10). Install the "
                                               "latest version: nothing is lost. Or set this database aside and "
                                               "start a new one.")));
  click(button(screen, QStringLiteral("Download Latest Quillmere")));
  EXPECT_EQ(log.take(), Calls{"downloadUpdate"});

  // The dialog is reached through newDatabaseDialog(). Cancel clears it, leaves confirmsSetAside
  // false and calls nothing.
  click(button(screen, QStringLiteral("Start a New Database…")));
  QMessageBox* dialog = screen.newDatabaseDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->text(), QStringLiteral("Start a new database?"));
  EXPECT_EQ(dialog->informativeText(),
            QStringLiteral("The current database is renamed, not deleted, and stays in the same folder; a newer "
                           "Quillmere can still read it. History starts again from now."));
  click(dialog->button(QMessageBox::Cancel));
  EXPECT_EQ(screen.newDatabaseDialog(), nullptr);
  EXPECT_FALSE(screen.state().confirmsSetAside());
  EXPECT_EQ(log.take(), Calls{});

  click(button(screen, QStringLiteral("Start a New Database…")));
  dialog = screen.newDatabaseDialog();
  ASSERT_NE(dialog, nullptr);
  // confirmButton finds the dialog's confirming button, since that button is not one of the
  // standard buttons that dialog->button can look up.
  click(NewDatabaseConfirmation::confirmButton(*dialog));
  EXPECT_EQ(screen.newDatabaseDialog(), nullptr);
  EXPECT_EQ(log.take(), Calls{"setDatabaseAside"});

  // Where no collector can record, history does not start again.
  controls.recording.state = CollectorState::unavailable("No collector.");
  // An unavailable collector changes only the dialog's informative text; it still opens and can be
  // cancelled.
  screen.setInputs(content, controls);
  click(button(screen, QStringLiteral("Start a New Database…")));
  dialog = screen.newDatabaseDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->informativeText(),
            QStringLiteral("The current database is renamed, not deleted, and stays in the same folder; a newer "
                           "Quillmere can still read it. No collector can record here, so nothing is recorded into "
                           "the new database until one can; the Collector section says why."));
  click(dialog->button(QMessageBox::Cancel));

  // Where a collector run in a terminal still records, the new database fills from there.
  controls.recording.terminalRecords = true;
  // With terminalRecords set, the text is compared with
  // NewDatabaseConfirmation::messageWithTerminal rather than a literal.
  screen.setInputs(content, controls);
  click(button(screen, QStringLiteral("Start a New Database…")));
  dialog = screen.newDatabaseDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->informativeText(), QString::fromUtf8(NewDatabaseConfirmation::messageWithTerminal));
  click(dialog->button(QMessageBox::Cancel));
}

// The section, and both of its buttons, depend on there being database rows; newerSchema 10 alone
// shows nothing.
TEST_F(SettingsScreenTest, NoDatabaseFactsHideTheSectionEvenWithANewerSchema) {
  SettingsContent content;
  content.newerSchema = 10;
  SettingsScreen screen(content, SettingsControls::sample());
  screen.show();
  EXPECT_FALSE(showsText(screen, QStringLiteral("Database")));
  EXPECT_EQ(button(screen, QStringLiteral("Start a New Database…")), nullptr);
  EXPECT_EQ(button(screen, QStringLiteral("Download Latest Quillmere")), nullptr);

  // A single path row is enough to bring the section back.
  content.database = {{"Path", "/data/quillmere.sqlite", std::nullopt}};
  screen.setInputs(content, SettingsControls::sample());
  EXPECT_TRUE(showsText(screen, QStringLiteral("Database")));
  EXPECT_NE(button(screen, QStringLiteral("Start a New Database…")), nullptr);
}



// After an action the page is built anew around the control that was pressed:
// the focus stays where the person acted and the page does not scroll; a
// destructive button never takes the focus by itself.
TEST_F(SettingsScreenTest, AfterAnActionTheFocusAndTheScrollStayWhereThePersonActed) {
  CallLog log;
  SettingsControls controls = log.controls();
  // A missing link starts with Install, which the first step presses.
  controls.recording.commandLine = {CommandLineLink::State::Kind::missing, {}};
  SettingsScreen screen(SettingsContent{}, controls);
  screen.resize(SettingsScreen::formWidth, SettingsScreen::minimumFormHeight);
  screen.show();
  QApplication::setActiveWindow(&screen);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
  auto* scroll = screen.findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the form must scroll for this test";

  // Each step presses the link's button, lets the host answer with the next link state, and names
  // the button that must then hold the focus.
  const struct {
    const char* name;
    CommandLineLink::State next;
    QString focused;  // empty: any control that is not destructive
  } steps[] = {
      // Install makes the link: Remove stands where Install stood.
      {"installed", {CommandLineLink::State::Kind::installed, {}}, QStringLiteral("Remove")},
      // And back: Install where Remove stood, not the guide's Remove below.
      {"replaceable", {CommandLineLink::State::Kind::replaceable, "/old/quillmere"}, QStringLiteral("Install")},
      // No button there any more: a control nearby, never Uninstall.
      {"occupied", {CommandLineLink::State::Kind::occupied, {}}, QString()},
  };
  for (const auto& step : steps) {
    QPushButton* pressed = nullptr;
    // Install is searched for before Remove, and pressed keeps the first match. Step one presses
    // Install, and steps two and three press whichever of the two buttons the previous step's
    // answer left in the link row.
    for (const QString& title : {QStringLiteral("Install"), QStringLiteral("Remove")}) {
      for (QPushButton* candidate : visible<QPushButton>(screen)) {
        if (candidate->text() == title && pressed == nullptr) {
          pressed = candidate;
        }
      }
    }
    ASSERT_NE(pressed, nullptr) << step.name;
    // The scroll position is taken with the button in view, so it can be compared after the page
    // is rebuilt.
    scroll->ensureWidgetVisible(pressed);
    const int scrolled = scroll->verticalScrollBar()->value();
    pressed->setFocus(Qt::TabFocusReason);
    // The button is focused and pressed with Space, so the focus is on it when the host's answer
    // rebuilds the page.
    QTest::keyClick(pressed, Qt::Key_Space);
    // The call is dropped unchecked, because this test looks only at focus and scrolling.
    log.take();

    // The host answers with what the action changed.
    controls.recording.commandLine = step.next;
    screen.setInputs(SettingsContent{}, controls);
    // Pending events and deletions are handled before the focus is read, so the result reflects
    // the rebuilt page.
    QCoreApplication::processEvents();
    ScreenTest::flushDeletes();

    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr) << step.name;
    EXPECT_TRUE(screen.isAncestorOf(focused)) << step.name;
    EXPECT_FALSE(FocusHandOver::isDestructive(*focused)) << step.name;
    if (!step.focused.isEmpty()) {
      auto* button = qobject_cast<QPushButton*>(focused);
      ASSERT_NE(button, nullptr) << step.name;
      EXPECT_EQ(button->text(), step.focused) << step.name;
    }
    EXPECT_EQ(scroll->verticalScrollBar()->value(), scrolled) << step.name;
  }
  // The one destructive button of the page is marked as such.
  QAbstractButton* uninstall = button(screen, QStringLiteral("Uninstall Quillmere\u2026"));
  ASSERT_NE(uninstall, nullptr);
  EXPECT_TRUE(FocusHandOver::isDestructive(*uninstall));
}

}  // namespace settings_screen_test
