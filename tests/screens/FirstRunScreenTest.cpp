/*
 * Checks the first-run screen and the content value that drives it, using GoogleTest with QTest
 * for clicks and keys. Each test builds a FirstRunContent, constructs a FirstRunScreen with a
 * start callback (and sometimes a new-database callback) that bumps a local counter, then shows
 * the screen. The ScreenTest helpers read back the visible texts, the red texts or the widgets of
 * one type. Several tests then call setContent on the same live screen to check that rows, buttons
 * and the Return key follow the new state without rebuilding the window.
 */
#include "screens/FirstRunScreen.h"

#include <QApplication>
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QTest>

#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

#include "design/AppIcon.h"
#include "design/Buttons.h"
#include "design/DesignColor.h"
#include "design/TextLabel.h"
#include "screens/ActivitySpinner.h"
#include "tests/screens/ScreenTestSupport.h"
#include "ui/foundations/collector/WelcomeDatabase.h"

namespace first_run_screen_test {

using ScreenTest::redTexts;
using ScreenTest::showsText;
using ScreenTest::texts;
using ScreenTest::visible;

// A location problem reused across tests; as a non-empty locationProblem it makes canStart false
// and is shown in red.
const std::string problem =
    "Move Quillmere to the Applications folder and open it from there, then start recording. The collector stays "
    "tied to the place it was started from.";

class FirstRunScreenTest : public testing::Test {
 protected:
  // Runs after every test, so widgets one test left for later deletion are dealt with before the
  // next test starts.
  void TearDown() override { ScreenTest::flushDeletes(); }

  // Shows the screen as its own active window, so that its Return key works.
  static void showActive(FirstRunScreen& screen) {
    screen.show();
    // The window must be active for QTest::keyClick with Return to reach the screen's default
    // button; waiting makes the activation finish before any key is sent.
    QApplication::setActiveWindow(&screen);
    // A fatal assertion inside a helper only returns from the helper, so the calling test goes on
    // even if activation failed.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
  }

  // The Close button, and Return, each close the shown window.
  static void expectCloseCloses(FirstRunScreen& screen) {
    // Runs twice on one screen, first with the mouse and then with Return; showActive reopens the
    // window each time because the pass before hid it.
    for (const bool byKey : {false, true}) {
      showActive(screen);
      if (byKey) {
        QTest::keyClick(&screen, Qt::Key_Return);
      } else {
        ASSERT_NE(screen.closeButton(), nullptr);
        QTest::mouseClick(screen.closeButton(), Qt::LeftButton);
      }
      // Streaming byKey labels a failure with the pass that failed.
      EXPECT_FALSE(screen.isVisible()) << byKey;
    }
  }
};

// Positional fields as used here: the replacing flag, the location problem, the activity and the
// error; the fifth is left empty throughout. Changing any one of these makes the content differ
// from the default.
TEST_F(FirstRunScreenTest, ContentIsEqualOnlyWhenAllFieldsAre) {
  const FirstRunContent plain;
  EXPECT_EQ(plain, FirstRunContent{});
  EXPECT_NE(plain, (FirstRunContent{true, std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_NE(plain, (FirstRunContent{false, problem, std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_NE(plain, (FirstRunContent{false, std::nullopt, "Starting…", std::nullopt, std::nullopt}));
  EXPECT_NE(plain, (FirstRunContent{false, std::nullopt, std::nullopt, "failed", std::nullopt}));
  EXPECT_NE((FirstRunContent{false, std::nullopt, std::nullopt, "failed", std::nullopt}),
            (FirstRunContent{false, std::nullopt, std::nullopt, "failed again", std::nullopt}));
  // Two contents built from the same values compare equal, so equality is by value and not by
  // identity.
  EXPECT_EQ((FirstRunContent{true, std::nullopt, std::nullopt, "failed", std::nullopt}),
            (FirstRunContent{true, std::nullopt, std::nullopt, "failed", std::nullopt}));
  // An error alone still allows a start, but a location problem or a running activity blocks it.
  EXPECT_TRUE(plain.canStart());
  EXPECT_TRUE((FirstRunContent{false, std::nullopt, std::nullopt, "failed", std::nullopt}).canStart());
  EXPECT_FALSE((FirstRunContent{false, problem, std::nullopt, std::nullopt, std::nullopt}).canStart());
  EXPECT_FALSE((FirstRunContent{false, std::nullopt, "Starting…", std::nullopt, std::nullopt}).canStart());
}

// Table of machine traits and the words the recorded row must contain. A battery with a meter
// names all three; a meter alone drops only the battery; neither names none of them.
TEST_F(FirstRunScreenTest, WhatIsRecordedNamesTheBatteryAndThePowerDrawOnlyWhereTheMachineHasThem) {
  struct Case {
    bool battery;
    bool meter;
    bool namesBattery;
    bool namesDraw;
    bool namesEnergy;
  };
  for (const Case& c : {Case{true, true, true, true, true}, Case{false, true, false, true, true},
                        Case{false, false, false, false, false}}) {
    FirstRunContent content;
    content.hasBattery = c.battery;
    content.measuresPower = c.meter;
    FirstRunScreen screen(content, [] {});
    showActive(screen);
    const std::vector<QString> shown = texts(screen);
    // Guards the shown[2] and shown[3] reads below; index 0 is the title and 1 the subtitle.
    ASSERT_GE(shown.size(), 4u);
    ASSERT_EQ(shown[2], QStringLiteral("What is recorded"));
    const QString& recorded = shown[3];
    // Prints the row text with any failure in this loop pass.
    SCOPED_TRACE(recorded.toStdString());
    EXPECT_EQ(recorded.contains(QStringLiteral("battery")), c.namesBattery);
    EXPECT_EQ(recorded.contains(QStringLiteral("power draw")), c.namesDraw);
    EXPECT_EQ(recorded.contains(QStringLiteral("energy")), c.namesEnergy);
    // The rest of the row is the same on every machine.
    EXPECT_TRUE(recorded.startsWith(QStringLiteral("Once a minute while the computer is awake: the names of apps")));
    EXPECT_TRUE(recorded.contains(QStringLiteral("memory, disk and GPU each used;")));
    EXPECT_TRUE(recorded.endsWith(QStringLiteral("which apps kept it awake; the kinds of diagnostic reports the "
                                                 "system wrote.")));
  }
}

// A default content gives exactly ten texts: title, subtitle and four heading/body pairs whose
// bodies come from fixedRows(). No spinner shows, and the start button is enabled and reacts to
// one click.
TEST_F(FirstRunScreenTest, ThePlainScreenHasTheFourRowsAndAnEnabledButton) {
  int starts = 0;
  FirstRunScreen screen(FirstRunContent{}, [&starts] { ++starts; });
  showActive(screen);
  EXPECT_EQ(screen.width(), FirstRunScreen::screenWidth);
  const std::vector<QString> shown = texts(screen);
  const std::vector<QString> expected{
      QStringLiteral("Quillmere records what uses your computer"),
      QStringLiteral("So you and your coding agent can see what kept it busy or awake and what slowed it down."),
      QStringLiteral("What is recorded"),
      QString::fromUtf8(FirstRunScreen::fixedRows()[0].text.data()),
      QStringLiteral("What is not"),
      QString::fromUtf8(FirstRunScreen::fixedRows()[1].text.data()),
      QStringLiteral("Nothing leaves this computer"),
      QString::fromUtf8(FirstRunScreen::fixedRows()[2].text.data()),
      QStringLiteral("It runs in the background"),
      QString::fromUtf8(FirstRunScreen::fixedRows()[3].text.data()),
  };
  EXPECT_EQ(shown, expected);
  // Index 9 is the body of "It runs in the background", the last of the four pairs.
  EXPECT_TRUE(shown[9].contains(QStringLiteral("as a systemd user service that starts when you log in")));
  EXPECT_TRUE(visible<ActivitySpinner>(screen).empty());
  ASSERT_NE(screen.startButton(), nullptr);
  EXPECT_EQ(screen.startButton()->text(), QStringLiteral("Start Recording"));
  EXPECT_TRUE(screen.startButton()->isEnabled());
  // The button sits at the trailing edge.
  EXPECT_EQ(screen.startButton()->mapTo(&screen, QPoint(screen.startButton()->width(), 0)).x(),
            FirstRunScreen::screenWidth - 28);

  // Clicking at the centre keeps the click inside the button whatever its size.
  QTest::mouseClick(screen.startButton(), Qt::LeftButton, {}, screen.startButton()->rect().center());
  EXPECT_EQ(starts, 1);
}

// The first positional field adds a fifth heading/body pair at indices 10 and 11, which makes 12
// texts. Resetting to the default content on the same screen takes it back to 10.
TEST_F(FirstRunScreenTest, TheReplacingRowFollowsTheFourRowsOnlyWithTheFlag) {
  FirstRunScreen screen(FirstRunContent{true, std::nullopt, std::nullopt, std::nullopt, std::nullopt}, [] {});
  screen.show();
  std::vector<QString> shown = texts(screen);
  ASSERT_EQ(shown.size(), 12u);
  EXPECT_EQ(shown[10], QStringLiteral("Replaces the developer script's collector"));
  EXPECT_EQ(shown[11], QStringLiteral("A collector installed by scripts/collector.sh is recording on this computer. "
                                      "Quillmere's own takes its place and keeps the same database, so the history "
                                      "stays."));
  screen.setContent(FirstRunContent{});
  EXPECT_EQ(texts(screen).size(), 10u);
  EXPECT_FALSE(showsText(screen, QStringLiteral("Replaces the developer script's collector")));
}

// An activity shows one spinner with its text and disables the start. Both Return and a direct
// click must leave the counter at 0.
TEST_F(FirstRunScreenTest, AnActivityShowsTheSpinnerAndBlocksTheButtonAndReturn) {
  int starts = 0;
  FirstRunScreen screen(FirstRunContent{false, std::nullopt, "Starting…", std::nullopt, std::nullopt},
                        [&starts] { ++starts; });
  showActive(screen);
  EXPECT_EQ(visible<ActivitySpinner>(screen).size(), 1u);
  EXPECT_TRUE(showsText(screen, QStringLiteral("Starting…")));
  EXPECT_FALSE(screen.startButton()->isEnabled());
  // Spinner and text at the leading edge of the bar.
  EXPECT_EQ(visible<ActivitySpinner>(screen).front()->mapTo(&screen, QPoint()).x(), 28);
  QTest::keyClick(&screen, Qt::Key_Return);
  QTest::mouseClick(screen.startButton(), Qt::LeftButton, {}, screen.startButton()->rect().center());
  EXPECT_EQ(starts, 0);
}

// Red texts keep a fixed order: the location problem first, then the error. The problem disables
// the start and brings a Close button that takes Return.
TEST_F(FirstRunScreenTest, AProblemThenTheErrorShowInRedAndOnlyTheProblemBlocks) {
  int starts = 0;
  FirstRunScreen screen(
      FirstRunContent{false, problem, std::nullopt, "The collector could not be registered.", std::nullopt},
      [&starts] { ++starts; });
  showActive(screen);
  EXPECT_EQ(redTexts(screen), (std::vector<QString>{QString::fromStdString(problem),
                                                    QStringLiteral("The collector could not be registered.")}));
  EXPECT_TRUE(visible<ActivitySpinner>(screen).empty());
  EXPECT_FALSE(screen.startButton()->isEnabled());
  // Return presses Close, which stands beside the disabled start.
  ASSERT_NE(screen.closeButton(), nullptr);
  QTest::keyClick(&screen, Qt::Key_Return);
  EXPECT_FALSE(screen.isVisible());
  EXPECT_EQ(starts, 0);

  // With only the error, the button is enabled and Return presses it once.
  showActive(screen);
  // Dropping the problem leaves only the error in red. Start is enabled again, so Return now
  // presses it once.
  screen.setContent(
      FirstRunContent{false, std::nullopt, std::nullopt, "The collector could not be registered.", std::nullopt});
  EXPECT_EQ(redTexts(screen), (std::vector<QString>{QStringLiteral("The collector could not be registered.")}));
  EXPECT_TRUE(screen.startButton()->isEnabled());
  QTest::keyClick(&screen, Qt::Key_Return);
  EXPECT_EQ(starts, 1);
}

// Under the reasons, not in red: what still records, as text the person can
// select and copy into a terminal.
TEST_F(FirstRunScreenTest, TheWayForwardFollowsTheReasonsAsSelectableText) {
  // The way forward is not red: only the problem appears in redTexts, yet the start stays
  // disabled.
  FirstRunContent content;
  content.locationProblem = problem;
  content.wayForward = "The collector can still record from a terminal: ~/q/quillmered";
  FirstRunScreen screen(content, [] {});
  showActive(screen);
  EXPECT_EQ(redTexts(screen), (std::vector<QString>{QString::fromStdString(problem)}));
  QLabel* line = nullptr;
  // Looks for the QLabel whose text equals the way forward; if several match, the last one is
  // kept.
  for (QLabel* label : visible<QLabel>(screen)) {
    if (label->text() == QString::fromStdString(*content.wayForward)) {
      line = label;
    }
  }
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(line->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
  // Vertical position of a widget's top-left corner in the screen's coordinates, used to compare
  // rows that sit in different parent widgets.
  const auto top = [&screen](const QWidget* widget) { return widget->mapTo(&screen, QPoint()).y(); };
  for (const TextLabel* label : visible<TextLabel>(screen)) {
    if (label->text() == QString::fromStdString(problem)) {
      EXPECT_LT(top(label), top(line));
    }
  }
  EXPECT_FALSE(screen.startButton()->isEnabled());
}

// Where Quillmere cannot set its service up, the background row sends no one
// to Settings for a pause they do not offer; a pause marker is said between
// the reasons and the way forward, as text whose path can be copied.
TEST_F(FirstRunScreenTest, WithoutAServiceToSetUpNoSettingsAreNamedAndAPauseIsSaid) {
  // With a location problem the background row is backgroundText(false), which names no Settings.
  FirstRunContent content;
  content.locationProblem = problem;
  content.paused =
      "Recording is paused: no collector records while the pause marker is there, not even one run "
      "from a terminal. Delete it to record again (rm ~/q.sqlite.paused).";
  content.wayForward = "The collector can still record from a terminal: ~/q/quillmered";
  FirstRunScreen screen(content, [] {});
  showActive(screen);
  EXPECT_EQ(texts(screen)[9], QString::fromStdString(FirstRunScreen::backgroundText(false)));
  EXPECT_FALSE(texts(screen)[9].contains(QStringLiteral("Settings")));
  std::vector<QLabel*> labels = visible<QLabel>(screen);
  // Sorting visible labels top to bottom and keeping only the mouse-selectable ones must give
  // exactly the pause text followed by the way forward. So both are selectable, the pause sits
  // above, and no other label is selectable.
  std::sort(labels.begin(), labels.end(), [&screen](const QLabel* left, const QLabel* right) {
    return left->mapTo(&screen, QPoint()).y() < right->mapTo(&screen, QPoint()).y();
  });
  std::vector<QString> below;
  for (const QLabel* label : labels) {
    if (label->textInteractionFlags().testFlag(Qt::TextSelectableByMouse)) {
      below.push_back(label->text());
    }
  }
  EXPECT_EQ(below, (std::vector<QString>{QString::fromStdString(*content.paused),
                                         QString::fromStdString(*content.wayForward)}));

  // With the service to set up, Settings pause and remove it.
  content = FirstRunContent{};
  screen.setContent(content);
  EXPECT_EQ(texts(screen)[9], QString::fromStdString(FirstRunScreen::backgroundText(true)));
  EXPECT_TRUE(texts(screen)[9].endsWith(QStringLiteral("Pause it or remove it any time in Quillmere's Settings.")));
  content.startedOutside = "Recording, started outside Quillmere.";
  screen.setContent(content);
  EXPECT_EQ(texts(screen)[9], QString::fromStdString(FirstRunScreen::backgroundText(false)));
}

// A collector started elsewhere blocks starting and makes the content differ from the default. It
// adds one plain, non-red text at index 10, so there are 11 texts. No start button exists at all:
// the only pill is Close.
TEST_F(FirstRunScreenTest, ACollectorStartedOutsideIsSaidInPlainTextNothingStartsAndCloseDismisses) {
  int starts = 0;
  FirstRunContent content;
  content.startedOutside = "Recording, started outside Quillmere. No systemd user manager is running.";
  EXPECT_FALSE(content.canStart());
  EXPECT_NE(content, FirstRunContent{});
  FirstRunScreen screen(content, [&starts] { ++starts; });
  showActive(screen);
  const std::vector<QString> shown = texts(screen);
  ASSERT_EQ(shown.size(), 11u);
  EXPECT_EQ(shown[10], QString::fromStdString(*content.startedOutside));
  EXPECT_TRUE(redTexts(screen).empty());
  EXPECT_EQ(screen.startButton(), nullptr);
  // The one button closes the window, as Return does.
  ASSERT_NE(screen.closeButton(), nullptr);
  EXPECT_EQ(visible<PillButton>(screen), std::vector<PillButton*>{screen.closeButton()});
  EXPECT_EQ(screen.closeButton()->title(), QStringLiteral("Close"));
  expectCloseCloses(screen);
  EXPECT_EQ(starts, 0);

  // Once it stopped, the start button is back and Return presses it.
  showActive(screen);
  // Back to the default content, the start button is created again and Close is removed. Return
  // then presses start exactly once.
  screen.setContent(FirstRunContent{});
  ASSERT_NE(screen.startButton(), nullptr);
  EXPECT_EQ(screen.closeButton(), nullptr);
  QTest::keyClick(&screen, Qt::Key_Return);
  EXPECT_EQ(starts, 1);
}

// Where something that lasts keeps the start disabled (the collector is
// unavailable, the database refuses recording), Close stands before it,
// closes the window and is the Return key; a running operation alone offers
// no Close.
TEST_F(FirstRunScreenTest, WhatKeepsTheStartDisabledForGoodOffersCloseBesideIt) {
  // Each case gives a content and whether it must offer Close. Location problems and database
  // refusals do, even while an activity runs. An activity alone and the plain default do not.
  struct Case {
    const char* name;
    FirstRunContent content;
    bool close;
  };
  FirstRunContent unavailable;
  unavailable.locationProblem = problem;
  FirstRunContent refused;
  refused.databaseRefusal = "Quillmere cannot record into ~/q.sqlite: the file is damaged.";
  FirstRunContent refusedWhileStarting = refused;
  refusedWhileStarting.activity = "Restarting…";
  const Case cases[] = {
      {"unavailable", unavailable, true},
      {"refused", refused, true},
      {"refused while an operation runs", refusedWhileStarting, true},
      {"starting", FirstRunContent{false, std::nullopt, "Starting…", std::nullopt, std::nullopt}, false},
      {"plain", FirstRunContent{}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Checks offersClose on the value itself before the screen's widgets are checked.
    EXPECT_EQ(c.content.offersClose(), c.close);
    int starts = 0;
    FirstRunScreen screen(c.content, [&starts] { ++starts; });
    showActive(screen);
    ASSERT_NE(screen.startButton(), nullptr);
    // The start button always exists here; only its enabled state follows canStart, so "starting"
    // is disabled and "plain" enabled.
    EXPECT_EQ(screen.startButton()->isEnabled(), c.content.canStart());
    if (!c.close) {
      EXPECT_EQ(screen.closeButton(), nullptr);
      // Without Close, the start button is the only visible pill.
      EXPECT_EQ(visible<PillButton>(screen), std::vector<PillButton*>{screen.startButton()});
      continue;
    }
    EXPECT_FALSE(screen.startButton()->isEnabled());
    ASSERT_NE(screen.closeButton(), nullptr);
    EXPECT_EQ(screen.closeButton()->title(), QStringLiteral("Close"));
    EXPECT_EQ(screen.closeButton()->role(), PillRole::secondary);
    // With Close, exactly two pills are shown: the secondary Close, then the disabled start to its
    // right. Close hides the window both by click and by Return.
    EXPECT_EQ(visible<PillButton>(screen), (std::vector<PillButton*>{screen.closeButton(), screen.startButton()}));
    EXPECT_LT(screen.closeButton()->mapTo(&screen, QPoint()).x(), screen.startButton()->mapTo(&screen, QPoint()).x());
    expectCloseCloses(screen);
    EXPECT_EQ(starts, 0);
  }
}

// A database that refuses recording is said in red after the other reasons;
// where a newer Quillmere wrote it, "Start a New Database…" follows it and
// hands the press to the host.
TEST_F(FirstRunScreenTest, ARefusedDatabaseIsSaidInRedAndANewerOneOffersANewDatabase) {
  // A location problem plus a refusal from a newer database file. The refusal is red after the
  // problem. The new-database button sits below the refusal and above Close, and its click reaches
  // only the third callback.
  FirstRunContent content;
  content.locationProblem = problem;
  content.databasePath = "~/newer.sqlite";
  content.databaseRefusal =
      "Quillmere cannot record into ~/newer.sqlite: it was written by a newer version of Quillmere (schema 10; this "
      "version reads up to 9).";
  content.offersNewDatabase = true;
  EXPECT_NE(content, FirstRunContent{});
  int starts = 0;
  int newDatabases = 0;
  // The third constructor argument is the new-database callback; other tests use the two-argument
  // form.
  FirstRunScreen screen(content, [&starts] { ++starts; }, [&newDatabases] { ++newDatabases; });
  showActive(screen);
  EXPECT_EQ(redTexts(screen), (std::vector<QString>{QString::fromStdString(problem),
                                                    QString::fromStdString(*content.databaseRefusal)}));
  ASSERT_NE(screen.newDatabaseButton(), nullptr);
  EXPECT_EQ(screen.newDatabaseButton()->title(), QStringLiteral("Start a New Database…"));
  EXPECT_TRUE(screen.newDatabaseButton()->isEnabled());
  TextLabel* refusal = nullptr;
  for (TextLabel* label : visible<TextLabel>(screen)) {
    if (label->text() == QString::fromStdString(*content.databaseRefusal)) {
      refusal = label;
    }
  }
  ASSERT_NE(refusal, nullptr);
  EXPECT_GT(screen.newDatabaseButton()->mapTo(&screen, QPoint()).y(), refusal->mapTo(&screen, QPoint()).y());
  EXPECT_LT(screen.newDatabaseButton()->mapTo(&screen, QPoint()).y(),
            screen.closeButton()->mapTo(&screen, QPoint()).y());
  QTest::mouseClick(screen.newDatabaseButton(), Qt::LeftButton);
  EXPECT_EQ(newDatabases, 1);
  EXPECT_FALSE(screen.startButton()->isEnabled());
  EXPECT_EQ(starts, 0);

  // A refusal that setting aside does not mend offers no new database.
  content.offersNewDatabase = false;
  // Turning offersNewDatabase off removes the button while both red texts stay.
  screen.setContent(content);
  EXPECT_EQ(screen.newDatabaseButton(), nullptr);
  EXPECT_EQ(redTexts(screen).size(), 2u);
}

// "Nothing leaves this computer" keeps the home folder for the default
// database there, and names any other database where it lies.
TEST_F(FirstRunScreenTest, TheDataRowNamesTheDatabaseUnlessItIsTheDefaultOneAtHome) {
  // The default data row text names only the home folder.
  EXPECT_EQ(FirstRunScreen::fixedRows()[2].text,
            "Everything stays in a database in your home folder. Quillmere has no account and sends nothing; your "
            "agent sees the data only when you hand it over.");
  struct Case {
    const char* path;
    bool isDefault;
    std::optional<std::string> named;
  };
  // shownPath with home "/home/al": the default file under home gives no name, so the fixed row is
  // kept. The default file outside home gives its full path. Another file under home gets a "~/"
  // prefix, and anything else keeps its full path. "/home/alice" is not treated as inside
  // "/home/al", so the match is by folder, not by string prefix.
  const Case cases[] = {
      {"/home/al/.local/share/Quillmere/quillmere.sqlite", true, std::nullopt},
      // The default place under an XDG data folder outside the home folder.
      {"/data/xdg/Quillmere/quillmere.sqlite", true, "/data/xdg/Quillmere/quillmere.sqlite"},
      {"/home/al/newer.sqlite", false, "~/newer.sqlite"},
      {"/srv/data/q.sqlite", false, "/srv/data/q.sqlite"},
      // A folder that only shares the home folder's name is elsewhere.
      {"/home/alice/q.sqlite", false, "/home/alice/q.sqlite"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    FirstRunContent content;
    content.databasePath = WelcomeDatabase::shownPath(c.path, c.isDefault, "/home/al");
    EXPECT_EQ(content.databasePath, c.named);
    FirstRunScreen screen(content, [] {});
    screen.show();
    const std::vector<QString> shown = texts(screen);
    ASSERT_GE(shown.size(), 8u);
    EXPECT_EQ(shown[6], QStringLiteral("Nothing leaves this computer"));
    // When a path is named, the row becomes "Everything stays in the database " plus that path
    // plus the shared closing sentences. Otherwise it is fixedRows()[2] unchanged.
    const std::string expected =
        c.named ? "Everything stays in the database " + *c.named +
                      ". Quillmere has no account and sends nothing; your agent sees the data only when you hand it "
                      "over."
                : std::string(FirstRunScreen::fixedRows()[2].text);
    EXPECT_EQ(shown[7], QString::fromStdString(expected));

    // Another program's file at that path is never where anything stays.
    content.databaseIsAnotherProgramsFile = true;
    screen.setContent(content);
    EXPECT_EQ(texts(screen)[7],
              QStringLiteral("Nothing is recorded into another program's file; what Quillmere records stays in a "
                             "database of its own on this computer. Quillmere has no account and sends nothing; your "
                             "agent sees the data only when you hand it over."));
  }
}

// The start callback calls setContent on the screen while its own click is still being handled.
// The test expects the click to return normally and the button to show the new activity state.
TEST_F(FirstRunScreenTest, AStartThatHandsBackNewContentAtOnceIsSafe) {
  FirstRunScreen* screen = nullptr;
  int starts = 0;
  // The lambda captures screen by reference, so setting it after construction is enough; it is
  // null until then, and no click happens before.
  FirstRunScreen created(FirstRunContent{}, [&] {
    ++starts;
    screen->setContent(FirstRunContent{false, std::nullopt, "Starting…", std::nullopt, std::nullopt});
  });
  screen = &created;
  showActive(created);
  QTest::mouseClick(created.startButton(), Qt::LeftButton, {}, created.startButton()->rect().center());
  EXPECT_EQ(starts, 1);
  EXPECT_FALSE(created.startButton()->isEnabled());
}

TEST_F(FirstRunScreenTest, LongTextsWrapAndMakeTheScreenTaller) {
  FirstRunScreen plain(FirstRunContent{}, [] {});
  // One error with a 120-character word and a 400-character word. The height must grow by more
  // than 40 over the plain screen while the width stays screenWidth, so long unbroken text wraps
  // rather than widening the window.
  FirstRunScreen tall(FirstRunContent{false, std::nullopt, std::nullopt, "word " + std::string(120, 'w') + " " +
                                                                             std::string(400, 'y'), std::nullopt},
                      [] {});
  EXPECT_GT(tall.sizeHint().height(), plain.sizeHint().height() + 40);
  EXPECT_EQ(tall.sizeHint().width(), FirstRunScreen::screenWidth);
}

TEST_F(FirstRunScreenTest, TheHeaderDrawsTheAppsOwnIconAt56Points) {
  // Accent pixels in the header's icon slot (left of the title, above the
  // rows): none without a window icon, a tile of them with the app's.
  const auto accentPixelsInSlot = [](FirstRunScreen& screen) {
    // Grabs the rendered window and scans the top-left 90 x 120 pixels. It counts those whose red
    // and blue channels are each within 10 of the given values; green is ignored.
    const QImage image = screen.grab().toImage();
    int count = 0;
    for (int y = 0; y < 120; ++y) {
      for (int x = 0; x < 90; ++x) {
        const QColor colour = image.pixelColor(x, y);
        count += std::abs(colour.red() - 0x5B) < 10 && std::abs(colour.blue() - 0xD6) < 10 ? 1 : 0;
      }
    }
    return count;
  };
  // Keeps the application's icon so it can be restored at the end. EXPECT failures do not return
  // early, so the restore always runs.
  const QIcon before = QApplication::windowIcon();
  QApplication::setWindowIcon(QIcon());
  FirstRunScreen without(FirstRunContent{}, [] {});
  without.show();
  EXPECT_EQ(accentPixelsInSlot(without), 0);

  QApplication::setWindowIcon(AppIcon::icon());
  FirstRunScreen with(FirstRunContent{}, [] {});
  with.show();
  // Most of the 56 x 56 tile; the white mark takes the rest.
  EXPECT_GT(accentPixelsInSlot(with), 56 * 56 / 2);
  EXPECT_LT(accentPixelsInSlot(with), 56 * 56);
  QApplication::setWindowIcon(before);
}

}  // namespace first_run_screen_test
