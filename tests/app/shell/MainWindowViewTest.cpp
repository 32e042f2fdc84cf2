/*
 * Exercises the main window over a model built by the AppModelTest fixture: its title and default
 * size, the log lines and model visibility that opening and closing produce, the timed close from
 * a launch option, the Ctrl+digit section commands, and how the screen picks a live pill, a
 * placeholder or a registered screen for each section. The fixture's open() builds the model first
 * and only then the view, which is handed the model and clock. A last test checks
 * SectionHosts::placeholder alone, with no window.
 */
#include "app/shell/MainWindowView.h"

#include <QAction>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/SectionCommands.h"
#include "app/shell/SectionHosts.h"
#include "app/shell/VisibilityReporter.h"
#include "design/TextLabel.h"
#include "screens/LivePill.h"
#include "screens/MainWindowScreen.h"
#include "screens/SectionPlaceholder.h"
#include "tests/ui/AppModelFixture.h"

namespace main_window_view_test {

using namespace app_model_testing;

class MainWindowViewTest : public AppModelTest {
 protected:
  // Runs before the base fixture's destructor, so the view is destroyed while the model and clock
  // it was given still exist.
  ~MainWindowViewTest() override { window.reset(); }

  // Builds the model with the given options, then a shown, exposed window whose settings callback
  // only counts calls; one turn() runs before the window is returned, so every test starts from
  // that state.
  MainWindowView& open(LaunchOptions options = {}) {
    make(std::move(options));
    window = std::make_unique<MainWindowView>(*model, clock, [this] { ++settingsOpened; });
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    turn();
    return *window;
  }

  // The window's own lines, in order.
  std::vector<std::string> windowLines() {
    // Keeps only lines with one of the three prefixes, so other model lines do not upset the
    // exact-sequence comparisons below.
    std::vector<std::string> lines;
    for (const std::string& line : log.messages()) {
      if (line.starts_with("window opened") || line.starts_with("window closed") || line.starts_with("closing")) {
        lines.push_back(line);
      }
    }
    return lines;
  }

  // Counts settings-callback calls from windows made by open(); tests that build the view directly
  // pass nullptr.
  int settingsOpened = 0;
  std::unique_ptr<MainWindowView> window;
};

TEST_F(MainWindowViewTest, IsTheQuillmereWindowAtItsDefaultSize) {
  make();
  // Built with no settings callback and never shown, so the title and size checked are what the
  // constructor sets.
  MainWindowView view(*model, clock, nullptr);
  EXPECT_EQ(view.windowTitle(), QStringLiteral("Quillmere"));
  EXPECT_EQ(view.size(), QSize(1000, 700));
  EXPECT_FALSE(view.reporter()->ignoresOcclusion());
}

TEST_F(MainWindowViewTest, OpeningAndClosingWriteTheirLinesAndTellTheModel) {
  LaunchOptions options;
  options.openSection = AppSection::findings;
  make(options);
  // The model is put on findings too, and the opened line names that section.
  model->setSection(AppSection::findings);
  window = std::make_unique<MainWindowView>(*model, clock, nullptr);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  turn();
  EXPECT_TRUE(model->isWindowVisible());

  // Visibility drops as soon as close() returns, with no turn; the log lines are compared only
  // after the turn.
  window->close();
  EXPECT_FALSE(model->isWindowVisible());
  turn();
  EXPECT_EQ(windowLines(), (std::vector<std::string>{"window opened on findings; activation policy regular",
                                                     "window closed; activation policy accessory"}));
}

TEST_F(MainWindowViewTest, CloseAfterClosesTheWindowOnTheClockAndWritesItsLineFirst) {
  LaunchOptions options;
  options.closeWindowAfterSeconds = 2;
  open(options);
  // With a two-second close-after, 1999 ms leave the window open and the next 1 ms reaches exactly
  // 2000 ms, so the close fires at the deadline itself.
  clock->advance(std::chrono::milliseconds(1999));
  turn();
  EXPECT_TRUE(window->isOpen());
  clock->advance(std::chrono::milliseconds(1));
  turn();
  EXPECT_FALSE(window->isOpen());
  EXPECT_FALSE(window->isVisible());
  std::vector<std::string> lines = windowLines();
  const auto closing = std::find(lines.begin(), lines.end(), "closing the window (--debug-close-window-after)");
  const auto closed = std::find(lines.begin(), lines.end(), "window closed; activation policy accessory");
  ASSERT_NE(closing, lines.end());
  ASSERT_NE(closed, lines.end());
  // Both iterators point into the same vector, so this checks the closing line was logged before
  // the closed line.
  EXPECT_LT(closing, closed);
}

TEST_F(MainWindowViewTest, ClosingByHandStillWritesTheCloseAfterLineOnceAndClosesNothingMore) {
  LaunchOptions options;
  options.closeWindowAfterSeconds = 2;
  open(options);
  // Closed by hand before the deadline; five seconds later each line is still counted exactly
  // once, so the timer neither closes again nor writes a second closed line.
  window->close();
  turn();
  clock->advance(std::chrono::seconds(5));
  turn();
  const std::vector<std::string> lines = windowLines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "closing the window (--debug-close-window-after)"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "window closed; activation policy accessory"), 1);
}

TEST_F(MainWindowViewTest, WithoutCloseAfterTheWindowStaysOpen) {
  open();
  // An hour of clock time with no close-after option leaves the window open and visible.
  clock->advance(std::chrono::hours(1));
  turn();
  EXPECT_TRUE(window->isOpen());
  EXPECT_TRUE(window->isVisible());
}

TEST_F(MainWindowViewTest, ControlDigitsSelectSectionsAndTheMenuEndsWithASeparator) {
  open();
  // Shortcuts reach only an active window, so activation is awaited before any key click.
  QApplication::setActiveWindow(window.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  // Ctrl+3 selects the third section, consumers, in both the model and the screen.
  QTest::keyClick(window.get(), Qt::Key_3, Qt::ControlModifier);
  EXPECT_EQ(model->section(), AppSection::consumers);
  EXPECT_EQ(window->screen()->shownSection(), AppSection::consumers);
  QTest::keyClick(window.get(), Qt::Key_5, Qt::ControlModifier);
  EXPECT_EQ(model->section(), AppSection::week);

  const QList<QAction*>& actions = window->commands()->actions();
  // Five section actions with Ctrl+1 to Ctrl+5, then a sixth that is only a separator; the loop
  // checks the first five.
  ASSERT_EQ(actions.size(), 6);
  const std::vector<std::pair<QString, QString>> expected{
      {"Now", "Ctrl+1"}, {"Timeline", "Ctrl+2"}, {"Consumers", "Ctrl+3"}, {"Findings", "Ctrl+4"}, {"Week", "Ctrl+5"}};
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(actions[static_cast<qsizetype>(i)]->text(), expected[i].first);
    EXPECT_EQ(actions[static_cast<qsizetype>(i)]->shortcut().toString(), expected[i].second);
  }
  EXPECT_TRUE(actions.back()->isSeparator());
}

TEST_F(MainWindowViewTest, TheSectionCommandSelectsWithTheWindowClosed) {
  make();
  // Built from the model alone, so index 2, the third section, selects with no window at all.
  SectionCommands commands(*model);
  commands.actions()[2]->trigger();
  EXPECT_EQ(model->section(), AppSection::consumers);
}

TEST_F(MainWindowViewTest, TheLivePillShowsOnlyOnNow) {
  open();
  for (const AppSection section : AppSections::all) {
    model->setSection(section);
    turn();
    // qobject_cast gives null for any accessory that is not a LivePill, or for none, so the pill
    // must be present exactly on now.
    auto* pill = qobject_cast<LivePill*>(window->screen()->accessory());
    EXPECT_EQ(pill != nullptr, section == AppSection::now) << toString(section);
  }
}

TEST_F(MainWindowViewTest, EachSectionWithoutAScreenShowsItsPlaceholder) {
  open();
  for (const AppSection section : AppSections::all) {
    model->setSection(section);
    turn();
    // Every section must show a SectionPlaceholder titled with AppSections::title, which holds
    // only while no section has a registered screen.
    auto* placeholder = qobject_cast<SectionPlaceholder*>(window->screen()->content());
    ASSERT_NE(placeholder, nullptr) << toString(section);
    EXPECT_EQ(placeholder->titleLabel()->text().toStdString(),
              std::string(AppSections::title(section)));
  }
}

TEST_F(MainWindowViewTest, ARegisteredScreenReplacesThePlaceholder) {
  QWidget* made = nullptr;
  // The factory keeps the widget it makes so the test can compare pointers; registering nullptr at
  // the end removes it for later tests.
  SectionHosts::registerScreen(AppSection::week, [&made](AppModel&) { return made = new QWidget; });
  open();
  model->setSection(AppSection::week);
  turn();
  EXPECT_EQ(window->screen()->content(), made);
  SectionHosts::registerScreen(AppSection::week, nullptr);
  EXPECT_FALSE(SectionHosts::hasScreen(AppSection::week));
}

TEST(SectionHostsTest, ThePlaceholderHoldsTheSectionTitleAndTheMessage) {
  // With no message the two text fields are empty; with one, only its first two fields reach the
  // content and the rest are dropped.
  EXPECT_EQ(SectionHosts::placeholder(AppSection::timeline, std::nullopt),
            (SectionPlaceholderContent{"Timeline", "", ""}));
  const StateMessage message{"Reading the database", "One moment.", "hourglass", std::nullopt};
  EXPECT_EQ(SectionHosts::placeholder(AppSection::week, message),
            (SectionPlaceholderContent{"Week", "Reading the database", "One moment."}));
}

}  // namespace main_window_view_test
